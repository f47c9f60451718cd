// The About box and the help window, opened from the main window's menu as a pupil does, and the
// windows kept to their own size whatever the desktop asks.
#include <QAction>
#include <QFont>
#include <QFontInfo>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QWindow>
#include <QtTest>

#include <functional>
#include <memory>

#include "build_info.h"
#include "platform/controls.h"
#include "platform/forms.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"
#include "ui/Unit3.h"
#include "ui_test_support.h"

using uitest::Control;

namespace {

// Runs check once a modal window is up, from inside its own event loop, then makes sure the
// window goes away so that the test never hangs on a failed check.
void WhenModal(std::function<void(QWidget*)> check, bool* seen) {
  // The timer has no parent and is its own connection context, so it lives past this call until
  // its slot deletes it. The call only arms it: it must come before the menu click that opens the
  // box, because that click does not return while the box is open.
  auto* poll = new QTimer;
  poll->setInterval(5);
  QObject::connect(poll, &QTimer::timeout, poll, [poll, check, seen] {
    QWidget* modal = QApplication::activeModalWidget();
    // A tick that finds no modal window, or one not yet shown, changes nothing; the next try
    // follows 5 ms later.
    if (modal == nullptr || !modal->isVisible()) return;
    // Stopped before the check runs: a QTRY_ macro in the check spins the event loop, and a live
    // timer would enter the same check a second time. Deletion is deferred because the timer is
    // still emitting the signal that called this slot.
    poll->stop();
    poll->deleteLater();
    *seen = true;
    // A failed QVERIFY or QCOMPARE returns only from the check itself, so control comes back here
    // with the box perhaps still open. The check may close the window but must not delete it, as
    // it is used on the next line.
    check(modal);
    if (modal->isVisible()) modal->close();
  });
  poll->start();
}

// Returns only after the box has closed, so callers arm WhenModal first and can look at the
// outcome straight afterwards without waiting.
void OpenAboutFromMenu() {
  uitest::ClickMenu(Form1, Control<QMenu>(Form1, "N2"), Control<QAction>(Form1, "N4"));
}
// Unlike the About box, the help window is not modal: this returns while it is open, and callers
// wait for its visibility or focus with the QTRY_ macros.
void OpenHelpFromMenu() {
  uitest::ClickMenu(Form1, Control<QMenu>(Form1, "N2"), Control<QAction>(Form1, "N5"));
}

}  // namespace

class SecondaryWindowsTests : public QObject {
  Q_OBJECT

 private:
  // Rebuilt before every test function and every data row, and destroyed after it, so window
  // pointers must not be kept from one test to the next.
  std::unique_ptr<uitest::TWindows> windows_;

 private slots:
  void init() { windows_ = std::make_unique<uitest::TWindows>(); }
  void cleanup() { windows_.reset(); }

  void aboutIsModalAndClosesWithOk() {
    // Valid input is in place before the box opens, so a click that reached Button1 through the
    // modal box would fill Edit3 and be noticed. The same input then gives 10 once the box is
    // closed.
    uitest::TypeText(Control<QLineEdit>(Form1, "Edit1"), "4");
    uitest::TypeText(Control<QLineEdit>(Form1, "Edit2"), "5");
    // -1 is neither Accepted (1) nor Rejected (0), so a finished signal that never came cannot
    // pass for an answer.
    int result = -1;
    connect(AboutBox, &QDialog::finished, this, [&result](int r) { result = r; });
    bool seen = false;
    WhenModal(
        [](QWidget* modal) {
          QCOMPARE(modal, AboutBox);
          QVERIFY(AboutBox->isModal());
          QTRY_COMPARE(QApplication::focusWidget(), Control<QPushButton>(AboutBox, "OKButton"));
          // The main window takes neither mouse nor keyboard meanwhile.
          QWindow* main = Form1->windowHandle();
          // Sent to the QWindow and not to the button widget: window events take the route on
          // which Qt blocks input for a modal dialog, while an event handed straight to a widget
          // would skip that test. The button's centre is therefore mapped into Form1's
          // coordinates.
          QTest::mouseClick(
              main, Qt::LeftButton, {},
              Control<QPushButton>(Form1, "Button1")
                  ->mapTo(Form1, Control<QPushButton>(Form1, "Button1")->rect().center()));
          QTest::keyClick(main, Qt::Key_Tab);
          QCOMPARE(Control<QLineEdit>(Form1, "Edit3")->text(), QString());
          QCOMPARE(QApplication::focusWidget(), Control<QPushButton>(AboutBox, "OKButton"));
          // The web line is plain text: a click on it does nothing.
          QTest::mouseClick(Control<platform::TLabel>(AboutBox, "Label3"), Qt::LeftButton);
          QVERIFY(AboutBox->isVisible());
          QTest::mouseClick(Control<QPushButton>(AboutBox, "OKButton"), Qt::LeftButton);
        },
        &seen);
    OpenAboutFromMenu();
    // Without this, a box that never appeared would leave the checks in the lambda unrun and the
    // test could pass on nothing.
    QVERIFY(seen);
    QVERIFY(!AboutBox->isVisible());
    QCOMPARE(result, int(QDialog::Accepted));
    // And the main window works again.
    QTest::mouseClick(Control<QPushButton>(Form1, "Button1"), Qt::LeftButton);
    QCOMPARE(Control<QLineEdit>(Form1, "Edit3")->text(), QString("10"));
  }

  // Kept above the main window and placed by it by the desktop, not by Qt's hidden group leader.
  void aboutIsTransientForTheMainWindow() {
    // Read while the box is up, and null unless the check ran. Afterwards the pointer is only
    // compared, never followed.
    const QWindow* owner = nullptr;
    bool seen = false;
    WhenModal(
        [&owner](QWidget*) {
          owner = AboutBox->windowHandle()->transientParent();
          AboutBox->accept();
        },
        &seen);
    OpenAboutFromMenu();
    QVERIFY(seen);
    QVERIFY(owner != nullptr);
    QCOMPARE(owner, Form1->windowHandle());
  }

  void aboutClosesWithEnterAndWithTheCloseBox() {
    int result = -1;
    connect(AboutBox, &QDialog::finished, this, [&result](int r) { result = r; });
    bool seen = false;
    WhenModal([](QWidget*) { QTest::keyClick(AboutBox->windowHandle(), Qt::Key_Return); }, &seen);
    OpenAboutFromMenu();
    QVERIFY(seen);
    QVERIFY(!AboutBox->isVisible());
    QCOMPARE(result, int(QDialog::Accepted));

    // Both openings share one connection and one result. It still holds Accepted from the first,
    // so the Rejected expected below can only come from the second.
    seen = false;
    // Closing the native window sends the dialog a close event, which QDialog answers with
    // reject().
    WhenModal([](QWidget*) { AboutBox->windowHandle()->close(); }, &seen);
    OpenAboutFromMenu();
    QVERIFY(seen);
    QVERIFY(!AboutBox->isVisible());
    QCOMPARE(result, int(QDialog::Rejected));
  }

  void aboutOpensCentredThenWhereItWasMoved() {
    QPoint first;
    bool seen = false;
    WhenModal(
        [&first](QWidget*) {
          first = AboutBox->frameGeometry().topLeft();
          // For a top-level window move() places the frame, the same corner that frameGeometry()
          // reports, so the shift of 40,30 can be compared exactly at the second opening.
          AboutBox->move(first + QPoint(40, 30));
          AboutBox->accept();
        },
        &seen);
    OpenAboutFromMenu();
    QVERIFY(seen);
    // The desktop's own corner is added because CenteredOnDesktop receives only sizes, and a
    // virtual desktop of several screens need not start at 0,0.
    const QRect desktop = AboutBox->screen()->virtualGeometry();
    QCOMPARE(first, desktop.topLeft() + platform::CenteredOnDesktop(
                                            AboutBox->frameGeometry().size(), desktop.size()));
    QPoint second;
    seen = false;
    WhenModal(
        [&second](QWidget*) {
          second = AboutBox->frameGeometry().topLeft();
          AboutBox->accept();
        },
        &seen);
    OpenAboutFromMenu();
    QVERIFY(seen);
    QCOMPARE(second, first + QPoint(40, 30));
  }

  void aboutContents() {
    QCOMPARE(AboutBox->windowTitle(), QString("О программе"));
    QCOMPARE(Control<platform::TLabel>(AboutBox, "Version")->text(),
             QString("Version ") + QString::fromUtf8(build_info::kVersionText));
    QCOMPARE(Control<platform::TLabel>(AboutBox, "Label3")->text(),
             QString::fromUtf8(build_info::kHomePage));
    QVERIFY(Control<platform::TLabel>(AboutBox, "Label1")->text().contains("2026"));
    QVERIFY(!Control<platform::TLabel>(AboutBox, "Label2")->text().isEmpty());
    QCOMPARE(Control<QPushButton>(AboutBox, "OKButton")->text(), QString("OK"));
    QVERIFY(Control<QPushButton>(AboutBox, "OKButton")->isDefault());
    QCOMPARE(Control<platform::TLabel>(AboutBox, "Label3")->foregroundRole(), QPalette::Link);
    // Only the OK button can take the focus.
    for (QWidget* child : AboutBox->findChildren<QWidget*>()) {
      if (child != Control<QPushButton>(AboutBox, "OKButton"))
        QCOMPARE(child->focusPolicy(), Qt::NoFocus);
    }
  }

  void fixedSizesAndTitleBars_data() {
    QTest::addColumn<QString>("window");
    QTest::addColumn<QSize>("client");
    QTest::newRow("AboutBox") << "AboutBox" << QSize(319, 234);
    QTest::newRow("Form3") << "Form3" << QSize(483, 336);
  }
  void fixedSizesAndTitleBars() {
    QFETCH(QString, window);
    QFETCH(QSize, client);
    QWidget* form = window == "AboutBox" ? static_cast<QWidget*>(AboutBox) : Form3;
    QCOMPARE(form->size(), uitest::Scaled(form, client));
    QCOMPARE(form->minimumSize(), form->maximumSize());
    const Qt::WindowFlags flags = form->windowFlags();
    QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
    QCOMPARE(form->windowType(), window == "AboutBox" ? Qt::Dialog : Qt::Window);
  }

#ifndef Q_OS_WIN
  // What a window manager or a compositor does to a window arrives through its handle; the
  // fixed-size windows go back to their own size and place. (Windows offers neither to a window
  // without a maximise box, and what Wine's window manager does arrives as a plain resize: the
  // Windows stage makes it.)
  void fullScreenAndMaximiseAreUndone_data() {
    QTest::addColumn<QString>("window");
    QTest::addColumn<Qt::WindowState>("state");
    for (const char* window : {"Form1", "Form3"}) {
      QTest::addRow("%s, full screen", window) << QString(window) << Qt::WindowFullScreen;
      QTest::addRow("%s, maximised", window) << QString(window) << Qt::WindowMaximized;
    }
  }
  void fullScreenAndMaximiseAreUndone() {
    QFETCH(QString, window);
    QFETCH(Qt::WindowState, state);
    QWidget* form = window == "Form1" ? static_cast<QWidget*>(Form1) : Form3;
    if (form == Form3) Form3->Show();
    QTRY_VERIFY(form->isVisible());
    QWindow* handle = form->windowHandle();
    const QRect geometry = handle->geometry();
    handle->setWindowStates(state);
    QCOMPARE(handle->windowStates(), state);
    QTRY_COMPARE(handle->windowStates(), Qt::WindowNoState);
    QTRY_COMPARE(handle->geometry(), geometry);
    QCOMPARE(form->windowState(), Qt::WindowNoState);
    QCOMPARE(form->geometry(), geometry);
  }
#endif

  // The layouts name the form toolkit's face; each window and its controls show the face Qt's
  // own substitution picks for it, the About box's large web line included.
  void everyWindowShowsTheFaceSubstitutedForTheLayoutFont_data() {
    QTest::addColumn<QString>("window");
    QTest::newRow("Form1") << "Form1";
    QTest::newRow("AboutBox") << "AboutBox";
    QTest::newRow("Form3") << "Form3";
  }
  void everyWindowShowsTheFaceSubstitutedForTheLayoutFont() {
    QFETCH(QString, window);
    QWidget* form = window == "Form1"      ? static_cast<QWidget*>(Form1)
                    : window == "AboutBox" ? static_cast<QWidget*>(AboutBox)
                                           : Form3;
    // QFontInfo names the face really used, where QFont::family() would only repeat the requested
    // name. Asking Qt for it keeps the expectation right on machines with different fonts
    // installed.
    const QString substituted = QFontInfo(QFont(QStringLiteral("MS Sans Serif"))).family();
    QVERIFY(!substituted.isEmpty());
    QCOMPARE(QFontInfo(form->font()).family(), substituted);
    int checked = 0;
    for (QWidget* control : form->findChildren<QWidget*>()) {
      // Only the controls that show text are compared; helper widgets inside them, such as a
      // scroll area's viewport, are passed over.
      if (qobject_cast<platform::TLabel*>(control) == nullptr &&
          qobject_cast<QLineEdit*>(control) == nullptr &&
          qobject_cast<QPushButton*>(control) == nullptr &&
          qobject_cast<QPlainTextEdit*>(control) == nullptr)
        continue;
      QCOMPARE(QFontInfo(control->font()).family(), substituted);
      ++checked;
    }
    // Guards against a loop that matched no control and so compared nothing.
    QVERIFY(checked > 0);
  }

  void helpOpensOnceInFrontWithFocusInTheText() {
    QVERIFY(!Form3->isVisible());
    OpenHelpFromMenu();
    QTRY_VERIFY(Form3->isVisible());
    QTRY_COMPARE(QApplication::activeWindow(), Form3);
    QTRY_COMPARE(QApplication::focusWidget(), Control<QPlainTextEdit>(Form3, "Memo1"));
    QCOMPARE(Form3->frameGeometry().topLeft(), QPoint(229, 107));
    // Back to the main window, then "Справка" again: the same window comes to the front.
    Form1->activateWindow();
    QTRY_COMPARE(QApplication::activeWindow(), Form1);
    OpenHelpFromMenu();
    QTRY_COMPARE(QApplication::activeWindow(), Form3);
    int helpWindows = 0;
    // The list also holds hidden windows, so visibility is tested too; a second help window opened
    // by the second click would make the count 2.
    for (QWidget* top : QApplication::topLevelWidgets()) {
      if (qobject_cast<TForm3*>(top) != nullptr && top->isVisible()) ++helpWindows;
    }
    QCOMPARE(helpWindows, 1);
  }

  void helpShownAgainHasTheFocusInTheTextAgain() {
    OpenHelpFromMenu();
    QTRY_COMPARE(QApplication::focusWidget(), Control<QPlainTextEdit>(Form3, "Memo1"));
    // Tab to «Закрыть» and press it from the keyboard: the focus was there when it hid.
    QTest::keyClick(Control<QPlainTextEdit>(Form3, "Memo1"), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), Control<QPushButton>(Form3, "Button1"));
    QTest::keyClick(Control<QPushButton>(Form3, "Button1"), Qt::Key_Space);
    QTRY_VERIFY(!Form3->isVisible());
    Form1->activateWindow();
    QTRY_COMPARE(QApplication::activeWindow(), Form1);
    OpenHelpFromMenu();
    QTRY_COMPARE(QApplication::activeWindow(), Form3);
    QTRY_COMPARE(QApplication::focusWidget(), Control<QPlainTextEdit>(Form3, "Memo1"));
    // Brought forward while open, it leaves the focus where the pupil put it.
    QTest::keyClick(Control<QPlainTextEdit>(Form3, "Memo1"), Qt::Key_Tab);
    Form1->activateWindow();
    QTRY_COMPARE(QApplication::activeWindow(), Form1);
    OpenHelpFromMenu();
    QTRY_COMPARE(QApplication::activeWindow(), Form3);
    QCOMPARE(QApplication::focusWidget(), Control<QPushButton>(Form3, "Button1"));
  }

  void helpTextCannotBeChanged() {
    OpenHelpFromMenu();
    QTRY_COMPARE(QApplication::focusWidget(), Control<QPlainTextEdit>(Form3, "Memo1"));
    // One comparison of the whole text at the end covers typing, deleting, a new line, pasting and
    // cutting together.
    const QString before = Control<QPlainTextEdit>(Form3, "Memo1")->toPlainText();
    QWidget* memo = QApplication::focusWidget();
    uitest::TypeText(memo, "abc привет");
    QTest::keyClick(memo, Qt::Key_Backspace);
    QTest::keyClick(memo, Qt::Key_Delete);
    QTest::keyClick(memo, Qt::Key_Return);
    uitest::Paste(memo, "вставка");
    QTest::keyClick(memo, Qt::Key_X, Qt::ControlModifier);
    QCOMPARE(Control<QPlainTextEdit>(Form3, "Memo1")->toPlainText(), before);
  }

  void helpTextIsTheExplanationAndShowsWhole() {
    Form3->Show();
    QTRY_VERIFY(Form3->isVisible());
    QPlainTextEdit* memo = Control<QPlainTextEdit>(Form3, "Memo1");
    const QStringList lines = memo->toPlainText().split(u'\n');
    // split() keeps empty parts, so blank lines count among the 15, the empty first line included.
    QCOMPARE(lines.size(), 15);
    QCOMPARE(lines.first(), QString());
    const QString text = memo->toPlainText();
    int at = 0;
    // Quoted exactly so, in this order.
    for (const QString quoted : {"«Обработать»", "«привет»", "«Не могу обработать вход N»"}) {
      // Each search starts where the previous quote was found, so a quote that occurs only before
      // that place gives -1 and fails. This is how the order is checked.
      const int found = text.indexOf(quoted, at);
      QVERIFY2(found >= 0, qPrintable(quoted));
      at = found;
    }
    QVERIFY(memo->isReadOnly());
    // A bar only when the text does not fit, which with the faces laid out for it never shows.
    QCOMPARE(memo->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    QTRY_VERIFY(!memo->verticalScrollBar()->isVisible());
    QCOMPARE(memo->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QCOMPARE(memo->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    QCOMPARE(Control<QPushButton>(Form3, "Button1")->text(), QString("Закрыть"));
    QCOMPARE(Form3->windowTitle(), QString("Справка"));
  }

  void helpIsHiddenByCloseAndByTheCloseBoxAndComesBack() {
    // A QPointer turns null when its object is deleted, which tells a window that was merely
    // hidden from one destroyed on closing.
    QPointer<TForm3> help = Form3;
    OpenHelpFromMenu();
    QTRY_VERIFY(Form3->isVisible());
    QTest::mouseClick(Control<QPushButton>(Form3, "Button1"), Qt::LeftButton);
    QVERIFY(!Form3->isVisible());
    QVERIFY(!help.isNull());
    OpenHelpFromMenu();
    QTRY_VERIFY(Form3->isVisible());
    QCOMPARE(Form3->frameGeometry().topLeft(), QPoint(229, 107));
    Form3->windowHandle()->close();
    QVERIFY(!Form3->isVisible());
    QVERIFY(!help.isNull());
    QVERIFY(Form1->isVisible());
  }

  void mainWindowWorksWhileHelpIsOpen() {
    OpenHelpFromMenu();
    QTRY_VERIFY(Form3->isVisible());
    uitest::Enter(Control<QLineEdit>(Form1, "Edit1"), "9");
    uitest::Enter(Control<QLineEdit>(Form1, "Edit2"), "7");
    // Through the window, as the pupil's click comes: a modal window would block it there, and
    // only there.
    auto* process = Control<QPushButton>(Form1, "Button1");
    QTest::mouseClick(Form1->windowHandle(), Qt::LeftButton, {},
                      process->mapTo(Form1, process->rect().center()));
    QCOMPARE(Control<QLineEdit>(Form1, "Edit3")->text(), QString("14"));
    QCOMPARE(Control<QLineEdit>(Form1, "Edit4")->text(), QString("3"));
    QVERIFY(Form3->isVisible());
  }
};

// The moc output is included after this because the Q_OBJECT class is defined in a source file and
// not in a header.
GLOKSON_UI_TEST_MAIN(SecondaryWindowsTests)
#include "tst_secondary_windows.moc"
