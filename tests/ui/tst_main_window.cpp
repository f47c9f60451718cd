// The device window as a pupil uses it: typing, pressing, reading outputs and captions, keyboard,
// looks.
#include <QAccessible>
#include <QFontMetrics>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QtTest>

#include <memory>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

#include "logic/processing_rule.h"
#include "platform/decimal_symbol.h"
#include "platform/forms.h"
#include "ui/Unit1.h"
#include "ui_test_support.h"

namespace {

const QString Refusal1 = QStringLiteral("Не могу обработать вход 1");
const QString Refusal2 = QStringLiteral("Не могу обработать вход 2");

using uitest::Enter;

void Press(QPushButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

}  // namespace

class MainWindowTests : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<uitest::TWindows> windows_;
  Ui::TForm1& ui() { return Form1->ui; }

 private slots:
  void init() { windows_ = std::make_unique<uitest::TWindows>(); }
  void cleanup() { windows_.reset(); }

  void processesTypedInputs_data() {
    QTest::addColumn<QString>("input1");
    QTest::addColumn<QString>("input2");
    QTest::addColumn<QString>("output1");
    QTest::addColumn<QString>("output2");
    QTest::addColumn<QString>("caption1");
    QTest::addColumn<QString>("caption2");
    const QString none;
    uitest::TextRow("4 5", {"4", "5", "10", "2", none, none});
    uitest::TextRow("2 -7", {"2", "-7", "-14", "1,4142135623731", none, none});
    uitest::TextRow("99 999", {"99", "999", "1998", "9,9498743710662", none, none});
    uitest::TextRow("0 0", {"0", "0", "0", "0", none, none});
    uitest::TextRow("93 1", {"93", "1", "2", "9,64365076099296", none, none});
    uitest::TextRow("hex", {"$10", "x1F", "62", "4", none, none});
    uitest::TextRow("100 5", {"100", "5", none, none, Refusal1, none});
    uitest::TextRow("4 1000", {"4", "1000", none, none, none, Refusal2});
    uitest::TextRow("word", {"привет", "5", none, none, Refusal1, none});
    uitest::TextRow("both empty", {"", "", none, none, Refusal1, Refusal2});
    uitest::TextRow("spaces", {" 9", "9 ", none, none, none, Refusal2});
    uitest::TextRow("2^31", {"2147483648", "5", none, none, Refusal1, none});
    uitest::TextRow("negative input 1", {"-4", "5", none, none, Refusal1, none});
    uitest::TextRow("both refused", {"abc", "1e3", none, none, Refusal1, Refusal2});
  }
  void processesTypedInputs() {
    QFETCH(QString, input1);
    QFETCH(QString, input2);
    Enter(ui().Edit1, input1);
    Enter(ui().Edit2, input2);
    Press(ui().Button1);
    QTEST(ui().Edit3->text(), "output1");
    QTEST(ui().Edit4->text(), "output2");
    QTEST(ui().Label5->text(), "caption1");
    QTEST(ui().Label6->text(), "caption2");
    // The inputs are left as typed and the clicked button keeps the focus.
    QCOMPARE(ui().Edit1->text(), input1);
    QCOMPARE(ui().Edit2->text(), input2);
    QCOMPARE(QApplication::focusWidget(), ui().Button1);
    // A caption shows whole.
    for (QLabel* label : {static_cast<QLabel*>(ui().Label5), static_cast<QLabel*>(ui().Label6)}) {
      QVERIFY(label->width() >= label->fontMetrics().horizontalAdvance(label->text()));
      QVERIFY(label->height() >= label->fontMetrics().height());
    }
  }

  void refusalEmptiesEarlierOutputs() {
    Enter(ui().Edit1, "4");
    Enter(ui().Edit2, "5");
    Press(ui().Button1);
    QCOMPARE(ui().Edit3->text(), QString("10"));
    Enter(ui().Edit1, "150");
    Press(ui().Button1);
    QCOMPARE(ui().Edit3->text(), QString());
    QCOMPARE(ui().Edit4->text(), QString());
    QCOMPARE(ui().Label5->text(), Refusal1);
    // Then an unreadable text: the same refusal.
    Enter(ui().Edit1, "abc");
    Press(ui().Button1);
    QCOMPARE(ui().Edit3->text(), QString());
    QCOMPARE(ui().Edit4->text(), QString());
    QCOMPARE(ui().Label5->text(), Refusal1);
    QCOMPARE(ui().Label6->text(), QString());
    // And good inputs again take the captions away.
    Enter(ui().Edit1, "81");
    Press(ui().Button1);
    QCOMPARE(ui().Edit3->text(), QString("10"));
    QCOMPARE(ui().Edit4->text(), QString("9"));
    QCOMPARE(ui().Label5->text(), QString());
  }

  void typedOutputTextIsReplaced() {
    Enter(ui().Edit1, "4");
    Enter(ui().Edit2, "5");
    Enter(ui().Edit3, "моё");
    Enter(ui().Edit4, "123");
    QCOMPARE(ui().Edit3->text(), QString("моё"));
    Press(ui().Button1);
    QCOMPARE(ui().Edit3->text(), QString("10"));
    QCOMPARE(ui().Edit4->text(), QString("2"));
    Enter(ui().Edit3, "x");
    Enter(ui().Edit4, "y");
    Enter(ui().Edit2, "1000");
    Press(ui().Button1);
    QCOMPARE(ui().Edit3->text(), QString());
    QCOMPARE(ui().Edit4->text(), QString());
  }

  void clearEmptiesEverythingAndFocusesInput1() {
    Enter(ui().Edit1, "100");
    Enter(ui().Edit2, "1000");
    Press(ui().Button1);
    QCOMPARE(ui().Label6->text(), Refusal2);
    Enter(ui().Edit3, "a");
    Enter(ui().Edit4, "b");
    Press(ui().Button2);
    for (QLineEdit* edit : {ui().Edit1, ui().Edit2, ui().Edit3, ui().Edit4}) {
      QCOMPARE(edit->text(), QString());
    }
    QCOMPARE(ui().Label5->text(), QString());
    QCOMPARE(ui().Label6->text(), QString());
    QCOMPARE(QApplication::focusWidget(), ui().Edit1);
    // Typing goes on in input 1.
    uitest::TypeText(QApplication::focusWidget(), "9");
    QCOMPARE(ui().Edit1->text(), QString("9"));
  }

  void keyboardOnlyUse() {
    QWidget* focus = QApplication::focusWidget();
    QCOMPARE(focus, ui().Edit1);
    uitest::TypeText(focus, "16");
    QTest::keyClick(focus, Qt::Key_Tab);
    uitest::TypeText(QApplication::focusWidget(), "21");
    QCOMPARE(ui().Edit2->text(), QString("21"));
    // Tab over both outputs to "Обработать", press it with the space bar.
    for (int i = 0; i < 3; ++i) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), ui().Button1);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    QCOMPARE(ui().Edit3->text(), QString("42"));
    QCOMPARE(ui().Edit4->text(), QString("4"));
    // Enter presses nothing: no default button.
    QTest::keyClick(ui().Edit1, Qt::Key_Return);
    Enter(ui().Edit1, "1");
    QTest::keyClick(ui().Edit1, Qt::Key_Return);
    QCOMPARE(ui().Edit4->text(), QString("4"));
  }

  void tabOrder() {
    const QList<QWidget*> order = {ui().Edit1, ui().Edit2,   ui().Edit3,
                                   ui().Edit4, ui().Button1, ui().Button2};
    QCOMPARE(QApplication::focusWidget(), ui().Edit1);
    for (int round = 0; round < 2; ++round) {
      for (int i = 1; i <= order.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), order[i % order.size()]);
      }
    }
    for (int i = order.size() - 1; i >= 0; --i) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
      QCOMPARE(QApplication::focusWidget(), order[i]);
    }
    QVERIFY(!ui().Button1->isDefault() && !ui().Button1->autoDefault());
    QVERIFY(!ui().Button2->isDefault() && !ui().Button2->autoDefault());
  }

  void layoutIsTheDesignedOneScaled_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("design");
    QTest::newRow("Image1") << "Image1" << QRect(176, 0, 169, 41);
    QTest::newRow("Panel1") << "Panel1" << QRect(16, 56, 505, 137);
    QTest::newRow("Edit1") << "Edit1" << QRect(32, 32, 161, 21);
    QTest::newRow("Edit2") << "Edit2" << QRect(32, 88, 161, 21);
    QTest::newRow("Edit3") << "Edit3" << QRect(272, 32, 169, 21);
    QTest::newRow("Edit4") << "Edit4" << QRect(272, 88, 169, 21);
    QTest::newRow("Button1") << "Button1" << QRect(24, 208, 193, 41);
    QTest::newRow("Button2") << "Button2" << QRect(24, 280, 193, 41);
  }
  void layoutIsTheDesignedOneScaled() {
    QFETCH(QString, name);
    QFETCH(QRect, design);
    auto* control = Form1->findChild<QWidget*>(name);
    QVERIFY(control != nullptr);
    QCOMPARE(control->geometry(), uitest::Scaled(Form1, design));
  }

  void labelsSitWhereDesignedAndShowWhole_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QPoint>("design");
    QTest::addColumn<QString>("text");
    QTest::newRow("Label1") << "Label1" << QPoint(32, 16) << "Вход 1";
    QTest::newRow("Label2") << "Label2" << QPoint(32, 72) << "Вход 2";
    QTest::newRow("Label3") << "Label3" << QPoint(272, 16) << "Выход 1";
    QTest::newRow("Label4") << "Label4" << QPoint(272, 72) << "Выход 2";
    QTest::newRow("Label5") << "Label5" << QPoint(288, 200) << "";
    QTest::newRow("Label6") << "Label6" << QPoint(288, 240) << "";
  }
  void labelsSitWhereDesignedAndShowWhole() {
    QFETCH(QString, name);
    QFETCH(QPoint, design);
    auto* label = Form1->findChild<QLabel*>(name);
    QVERIFY(label != nullptr);
    QTEST(label->text(), "text");
    QCOMPARE(label->pos(), uitest::Scaled(Form1, QRect(design, QSize(1, 1))).topLeft());
    QVERIFY(label->width() >= label->fontMetrics().horizontalAdvance(label->text()));
    QVERIFY(!label->autoFillBackground());
    // Inside its parent's client area.
    QVERIFY(label->parentWidget()->rect().contains(label->geometry()));
  }

  void captionsShowWhole() {
    for (QPushButton* button : {ui().Button1, ui().Button2}) {
      QVERIFY2(button->width() >= button->fontMetrics().horizontalAdvance(button->text()) + 8,
               qPrintable(button->text()));
    }
    QCOMPARE(ui().Button1->text(), QString("Обработать"));
    QCOMPARE(ui().Button2->text(), QString("Очистить входы и выходы"));
    QCOMPARE(Form1->windowTitle(), QString("Глоксон №2"));
    // Both refusal captions at once stay inside the window.
    Press(ui().Button1);
    QCOMPARE(ui().Label6->text(), Refusal2);
    for (QWidget* label :
         {static_cast<QWidget*>(ui().Label5), static_cast<QWidget*>(ui().Label6)}) {
      QVERIFY(ui().centralwidget->rect().contains(label->geometry()));
    }
  }

  void clientAreaAndTitleBarAreFixed() {
    const QSize client = uitest::Scaled(Form1, QRect(0, 0, 536, 329)).size();
    QCOMPARE(ui().centralwidget->size(), client);
    QCOMPARE(ui().centralwidget->geometry().top(), Form1->menuBar()->geometry().bottom() + 1);
    QCOMPARE(Form1->size(), QSize(client.width(), client.height() + Form1->menuBar()->height()));
    QCOMPARE(Form1->minimumSize(), Form1->maximumSize());
    const Qt::WindowFlags flags = Form1->windowFlags();
    QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(flags.testFlag(Qt::WindowSystemMenuHint));
    QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
    // A request to grow the window changes nothing.
    Form1->resize(Form1->width() + 100, Form1->height() + 100);
    QCOMPARE(ui().centralwidget->size(), client);
  }

  void centredOnTheDesktop() {
    const QRect desktop = Form1->screen()->virtualGeometry();
    const QPoint expected = desktop.topLeft() + platform::CenteredOnDesktop(
                                                    Form1->frameGeometry().size(), desktop.size());
    QCOMPARE(Form1->frameGeometry().topLeft(), expected);
    QCOMPARE(platform::CenteredOnDesktop(QSize(536, 349), QSize(1280, 1024)), QPoint(372, 337));
    QCOMPARE(platform::CenteredOnDesktop(QSize(537, 350), QSize(1280, 1024)), QPoint(371, 337));
    QCOMPARE(platform::CenteredOnDesktop(QSize(900, 700), QSize(640, 480)), QPoint(0, 0));
  }

  void greyRaisedPanelAndBanner() {
    // Inside the bevel the panel is grey, and the labels on it show that grey.
    QCOMPARE(uitest::PaintedPixel(ui().Panel1, QPoint(8, 8)), QColor(128, 128, 128));
    QCOMPARE(uitest::PaintedPixel(ui().Label1, QPoint(ui().Label1->width() - 1, 0)),
             QColor(128, 128, 128));
    // Raised: the top edge is lighter than the bottom edge.
    const QImage panel = ui().Panel1->grab().toImage();
    QVERIFY(panel.pixelColor(panel.width() / 2, 0).lightness() >
            panel.pixelColor(panel.width() / 2, panel.height() - 1).lightness());

    const QImage& picture = ui().Image1->Picture();
    QCOMPARE(picture.size(), QSize(166, 39));
    const QImage painted = ui().Image1->grab().toImage();
    // Natural size in the top-left corner: the picture's own pixels there, background beyond.
    for (const QPoint p : {QPoint(0, 0), QPoint(83, 19), QPoint(165, 38)}) {
      QCOMPARE(painted.pixelColor(p), picture.pixelColor(p));
    }
    const QColor background = Form1->palette().color(QPalette::Window);
    if (painted.width() > 166) QCOMPARE(painted.pixelColor(painted.width() - 1, 10), background);
    if (painted.height() > 39) QCOMPARE(painted.pixelColor(10, painted.height() - 1), background);
  }

  void boxesAreNamedForAssistiveTechnology_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("accessibleName");
    uitest::TextRow("Edit1", {"Edit1", "Вход 1"});
    uitest::TextRow("Edit2", {"Edit2", "Вход 2"});
    uitest::TextRow("Edit3", {"Edit3", "Выход 1"});
    uitest::TextRow("Edit4", {"Edit4", "Выход 2"});
  }
  void boxesAreNamedForAssistiveTechnology() {
    QFETCH(QString, name);
    auto* edit = Form1->findChild<QLineEdit*>(name);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(edit);
    QVERIFY(accessible != nullptr);
    QTEST(accessible->text(QAccessible::Name), "accessibleName");
    QCOMPARE(accessible->role(), QAccessible::EditableText);
  }

  void refusalCaptionsAreReadByAssistiveTechnology() {
    Press(ui().Button1);
    for (auto [label, caption] :
         {std::pair{ui().Label5, Refusal1}, std::pair{ui().Label6, Refusal2}}) {
      QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(label);
      QVERIFY(accessible != nullptr);
      QCOMPARE(accessible->text(QAccessible::Name), caption);
      QVERIFY(!accessible->state().invisible);
    }
  }

  void editBoxesHaveNoLengthLimit() {
    for (QLineEdit* edit : {ui().Edit1, ui().Edit2, ui().Edit3, ui().Edit4}) {
      QVERIFY(edit->maxLength() > 32767);
      QVERIFY(!edit->isReadOnly());
    }
  }

  void pastedMegabyteInputsAreProcessed() {
    const int size = 1 << 20;
    // A mebibyte of leading spaces before 7, and of leading zeros before 5: both readable.
    QTest::mouseClick(ui().Edit1, Qt::LeftButton);
    uitest::Paste(ui().Edit1, QString(size - 1, u' ') + u'7');
    QTest::mouseClick(ui().Edit2, Qt::LeftButton);
    uitest::Paste(ui().Edit2, QString(size - 1, u'0') + u'5');
    QCOMPARE(ui().Edit1->text().size(), size);
    QCOMPARE(ui().Edit2->text().size(), size);
    Press(ui().Button1);
    QCOMPARE(ui().Edit3->text(), QString("10"));
    QCOMPARE(ui().Edit4->text(), QString("2,64575131106459"));
    // A mebibyte of digits is far beyond 32 bits.
    QTest::mouseClick(ui().Edit1, Qt::LeftButton);
    ui().Edit1->selectAll();
    uitest::Paste(ui().Edit1, QString(size, u'9'));
    QCOMPARE(ui().Edit1->text().size(), size);
    Press(ui().Button1);
    QCOMPARE(ui().Edit3->text(), QString());
    QCOMPARE(ui().Label5->text(), Refusal1);
  }

  void decimalSymbolFollowsLocaleChange() {
#ifdef Q_OS_WIN
    // Windows keeps the symbol in the user's regional settings, not in the POSIX variables.
    wchar_t saved[8] = {};
    QVERIFY(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, saved, 8) > 0);
    const auto restore =
        qScopeGuard([&saved] { SetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, saved); });
#else
    const QByteArray saved = qgetenv("LC_ALL");
#endif
    Enter(ui().Edit1, "2");
    Enter(ui().Edit2, "0");
    Press(ui().Button1);
    QCOMPARE(ui().Edit4->text(), QString("1,4142135623731"));

#ifdef Q_OS_WIN
    QVERIFY(SetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, L"."));
#else
    qputenv("LC_ALL", "en_US.UTF-8");
#endif
    QEvent change(QEvent::LocaleChange);
    QCoreApplication::sendEvent(qApp, &change);
    QCOMPARE(platform::DecimalSymbol(), QString("."));
    Press(ui().Button1);
    QCOMPARE(ui().Edit4->text(), QString("1.4142135623731"));

#ifdef Q_OS_WIN
    QVERIFY(SetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, saved));
#else
    qputenv("LC_ALL", saved);
#endif
    // Announced to a window this time, as a platform may do.
    QEvent back(QEvent::LocaleChange);
    QCoreApplication::sendEvent(Form1, &back);
    Press(ui().Button1);
    QCOMPARE(ui().Edit4->text(), QString("1,4142135623731"));
  }

  void decimalSymbolRule_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("symbol");
    uitest::TextRow("comma", {",", ","});
    uitest::TextRow("full stop", {".", "."});
    uitest::TextRow("none", {"", "."});
    uitest::TextRow("longer", {"٫x", "٫"});
    QTest::newRow("outside BMP") << QString::fromUcs4(U"\U0001D7CEz")
                                 << QString::fromUcs4(U"\U0001D7CE");
  }
  void decimalSymbolRule() {
    QFETCH(QString, locale);
    QTEST(platform::FirstCharacterOrFullStop(locale), "symbol");
  }

  void menuHasNoShortcutsOrAccelerators() {
    QCOMPARE(ui().N1->title(), QString("Файл"));
    QCOMPARE(ui().N2->title(), QString("Помощь"));
    QCOMPARE(ui().N1->actions(), QList<QAction*>({ui().N3}));
    QCOMPARE(ui().N2->actions(), QList<QAction*>({ui().N4, ui().N5}));
    QCOMPARE(ui().N3->text(), QString("Выход"));
    QCOMPARE(ui().N4->text(), QString("О программе"));
    QCOMPARE(ui().N5->text(), QString("Справка"));
    for (QAction* action :
         {ui().N1->menuAction(), ui().N2->menuAction(), ui().N3, ui().N4, ui().N5}) {
      QVERIFY(action->shortcut().isEmpty());
      QVERIFY(!action->text().contains(u'&'));
    }
    for (QPushButton* button : {ui().Button1, ui().Button2})
      QVERIFY(!button->text().contains(u'&'));
  }
};

GLOKSON_UI_TEST_MAIN(MainWindowTests)
#include "tst_main_window.moc"
