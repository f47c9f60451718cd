// Qt's own texts in the windows (the boxes' menus, the buttons' accessibility action) in the
// pupil's language, Russian here, from Qt's catalogue for it.
#include <QAccessible>
#include <QContextMenuEvent>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTranslator>
#include <QtTest>

#include <memory>

#include "ui/Unit1.h"
#include "ui/Unit3.h"
#include "ui_test_support.h"

using uitest::Control;

namespace {

// The captions of the menu a right click on the widget opens, without their shortcuts.
QStringList MenuCaptions(QWidget* widget) {
  // The event carries the widget's centre twice, in its own coordinates and in screen coordinates.
  // sendEvent runs the handler before it returns, so the popup can be looked up on the next line
  // without waiting.
  const QPoint at = widget->rect().center();
  QContextMenuEvent event(QContextMenuEvent::Mouse, at, widget->mapToGlobal(at));
  QCoreApplication::sendEvent(widget, &event);
  auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
  if (menu == nullptr) return {};
  QStringList captions;
  // Qt puts the shortcut after a tab in the action's text, so "Copy\tCtrl+C" yields "Copy". Left
  // in, the shortcut's Latin letters would fail the caller's check.
  for (QAction* action : menu->actions())
    if (!action->isSeparator()) captions << action->text().section(u'\t', 0, 0);
  // The captions are copied by now, so nothing here needs the menu once it closes. Left open, it
  // would still be the active popup for whatever runs next.
  menu->close();
  return captions;
}

}  // namespace

class ToolkitTextsTests : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<uitest::TWindows> windows_;
  // Loaded once for the whole run and used for lookups only. It is not installed on the
  // application here, so it cannot itself change what the windows show.
  QTranslator catalogue_;

  // Gives an empty string when the catalogue has no entry for the pair, which is why callers check
  // for that before comparing.
  QString Russian(const char* context, const char* source) const {
    return catalogue_.translate(context, source);
  }

 private slots:
  void initTestCase() {
    // Read here on its own, so that what the windows show is checked against the catalogue.
#ifdef Q_OS_WIN
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/translations");
#else
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
#endif
    // A failure here makes Qt Test skip the test functions, so none of them runs against an empty
    // catalogue.
    QVERIFY2(catalogue_.load(QStringLiteral("qtbase_ru"), folder),
             qPrintable("Qt's Russian catalogue is not in " + folder));
  }
  void init() { windows_ = std::make_unique<uitest::TWindows>(); }
  void cleanup() { windows_.reset(); }

  void menusAreInThePupilsLanguage_data() {
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("context");
    QTest::newRow("input 1") << "Form1"
                             << "Edit1"
                             << "QLineEdit";
    QTest::newRow("output 2") << "Form1"
                              << "Edit4"
                              << "QLineEdit";
    // The context is the class Qt files the text under: the memo's menu is built by its inner text
    // control, not by QPlainTextEdit.
    QTest::newRow("the help text") << "Form3"
                                   << "Memo1"
                                   << "QWidgetTextControl";
  }
  void menusAreInThePupilsLanguage() {
    QFETCH(QString, window);
    QFETCH(QString, control);
    QFETCH(QString, context);
    QWidget* form = window == "Form1" ? static_cast<QWidget*>(Form1) : Form3;
    if (form == Form3) {
      Form3->Show();
      QTRY_VERIFY(Form3->isVisible());
    }
    QWidget* widget = Control<QWidget>(form, control.toLatin1().constData());
    // A scroll area gets its context menu events through its viewport, so the event has to be sent
    // there.
    if (auto* text = qobject_cast<QPlainTextEdit*>(widget)) widget = text->viewport();
    const QStringList captions = MenuCaptions(widget);
    QVERIFY(!captions.isEmpty());
    // Every menu has Select All; what it reads is the catalogue's, not Qt's English.
    const QString selectAll = Russian(context.toLatin1().constData(), "Select All");
    QVERIFY(!selectAll.isEmpty() && selectAll != "Select All");
    QVERIFY2(captions.contains(selectAll), qPrintable(captions.join(" | ")));
    // One Latin letter marks a caption left in English, so entries other than Select All are
    // covered too.
    static const QRegularExpression latin(QStringLiteral("[A-Za-z]"));
    for (const QString& caption : captions) QVERIFY2(!caption.contains(latin), qPrintable(caption));
  }

  void buttonsActionIsNamedInThePupilsLanguage() {
    QAccessibleInterface* button =
        QAccessible::queryAccessibleInterface(Control<QPushButton>(Form1, "Button1"));
    QVERIFY(button != nullptr && button->actionInterface() != nullptr);
    // This is the action's untranslated key; localizedActionName turns it into the text to show.
    const QString press = QAccessibleActionInterface::pressAction();
    const QString expected = Russian("QAccessibleActionInterface", "Press");
    QVERIFY(!expected.isEmpty() && expected != "Press");
    QCOMPARE(button->actionInterface()->localizedActionName(press), expected);
  }
};

GLOKSON_UI_TEST_MAIN(ToolkitTextsTests)
#include "tst_toolkit_texts.moc"
