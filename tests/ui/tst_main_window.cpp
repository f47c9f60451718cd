// The device window as a pupil uses it: typing, pressing, reading outputs and captions, keyboard,
// looks.
#include <QAccessible>
#include <QAction>
#include <QFontMetrics>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QtTest>

#include <memory>
#include <span>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

#include "logic/processing_rule.h"
#include "platform/controls.h"
#include "platform/decimal_symbol.h"
#include "platform/edit_boxes.h"
#include "platform/forms.h"
#include "ui/Unit1.h"
#include "ui_test_support.h"

using uitest::Control;

namespace {

using uitest::Enter;
using uitest::Refusal1;
using uitest::Refusal2;

// QTest::mouseClick without a position hits the centre of the button with a press and a release,
// so the click goes through Qt's normal event handling and moves the focus as a pupil's click
// would.
void Press(QPushButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

}  // namespace

// Drives the global Form1 through real key and mouse events, then reads the child widgets back by
// object name. The tests share no state: each starts from windows made by init(), so none may rely
// on text left by another. From the expected values, output 1 is twice input 2 and output 2 is the
// square root of input 1: inputs 4 and 5 give 10 and 2.
class MainWindowTests : public QObject {
  Q_OBJECT

 private:
  // Owned here and not by the tests, so that the windows go away in cleanup() even when a failed
  // check has returned early from a test.
  std::unique_ptr<uitest::TWindows> windows_;

 private slots:
  // Qt Test runs init() and cleanup() around each data row as well as around each plain test, so a
  // row of processesTypedInputs also starts with new windows.
  void init() { windows_ = std::make_unique<uitest::TWindows>(); }
  // Destroying the windows here matters for the order. The assignment in init() builds the new
  // object before it releases the old one, so without this reset two sets of windows would be
  // alive at once.
  void cleanup() { windows_.reset(); }

  // Turns the shared device cases into rows. The order of the column names must match the order of
  // the values given to TextRow below, because all the columns are strings and a swap would still
  // compile.
  void processesTypedInputs_data() {
    for (const char* column : {"input1", "input2", "output1", "output2", "caption1", "caption2"})
      QTest::addColumn<QString>(column);
    // The spans give both tables one type, so one loop can walk arrays of different lengths, the
    // accepted cases first and then the refused ones.
    for (const auto table : {std::span<const devicecases::TDeviceCase>(devicecases::Accepted),
                             std::span<const devicecases::TDeviceCase>(devicecases::Refused)}) {
      for (const devicecases::TDeviceCase& c : table) {
        uitest::TextRow(c.name, {QString::fromUtf8(c.input1), QString::fromUtf8(c.input2),
                                 QString::fromUtf8(c.output1), QString::fromUtf8(c.output2),
                                 QString::fromUtf8(c.caption1), QString::fromUtf8(c.caption2)});
      }
    }
  }
  // Each row is typed, processed with one click and compared as a whole, with both outputs and
  // both captions. A refused case thus also proves what the outputs hold, and an accepted one that
  // no caption appears unless its row says so.
  void processesTypedInputs() {
    QFETCH(QString, input1);
    QFETCH(QString, input2);
    Enter(Control<QLineEdit>(Form1, "Edit1"), input1);
    Enter(Control<QLineEdit>(Form1, "Edit2"), input2);
    Press(Control<QPushButton>(Form1, "Button1"));
    // QTEST compares the actual text with the value in the named column of the current row, so the
    // expected columns need no QFETCH.
    QTEST(Control<QLineEdit>(Form1, "Edit3")->text(), "output1");
    QTEST(Control<QLineEdit>(Form1, "Edit4")->text(), "output2");
    QTEST(Control<platform::TLabel>(Form1, "Label5")->text(), "caption1");
    QTEST(Control<platform::TLabel>(Form1, "Label6")->text(), "caption2");
    // The inputs are left as typed and the clicked button keeps the focus.
    QCOMPARE(Control<QLineEdit>(Form1, "Edit1")->text(), input1);
    QCOMPARE(Control<QLineEdit>(Form1, "Edit2")->text(), input2);
    QCOMPARE(QApplication::focusWidget(), Control<QPushButton>(Form1, "Button1"));
    // A caption shows whole.
    for (QLabel* label : {static_cast<QLabel*>(Control<platform::TLabel>(Form1, "Label5")),
                          static_cast<QLabel*>(Control<platform::TLabel>(Form1, "Label6"))}) {
      // A label narrower than its text would cut the caption off on screen while text() still
      // returned all of it, so the size is checked against the font in use.
      QVERIFY(label->width() >= label->fontMetrics().horizontalAdvance(label->text()));
      QVERIFY(label->height() >= label->fontMetrics().height());
    }
  }

  // Walks one window through good, refused, unreadable and good input again, because what is
  // tested is the clearing of results left by the press before. Input 2 stays 5 throughout, so 150
  // in input 1 alone is enough to empty both outputs.
  void refusalEmptiesEarlierOutputs() {
    Enter(Control<QLineEdit>(Form1, "Edit1"), "4");
    Enter(Control<QLineEdit>(Form1, "Edit2"), "5");
    Press(Control<QPushButton>(Form1, "Button1"));
    QCOMPARE(Control<QLineEdit>(Form1, "Edit3")->text(), QString("10"));
    Enter(Control<QLineEdit>(Form1, "Edit1"), "150");
    Press(Control<QPushButton>(Form1, "Button1"));
    // Output 1 depends on input 2, which is still good, yet it is emptied too: a refusal leaves no
    // half result.
    QCOMPARE(Control<QLineEdit>(Form1, "Edit3")->text(), QString());
    QCOMPARE(Control<QLineEdit>(Form1, "Edit4")->text(), QString());
    QCOMPARE(Control<platform::TLabel>(Form1, "Label5")->text(), Refusal1);
    // Then an unreadable text: the same refusal.
    Enter(Control<QLineEdit>(Form1, "Edit1"), "abc");
    Press(Control<QPushButton>(Form1, "Button1"));
    QCOMPARE(Control<QLineEdit>(Form1, "Edit3")->text(), QString());
    QCOMPARE(Control<QLineEdit>(Form1, "Edit4")->text(), QString());
    QCOMPARE(Control<platform::TLabel>(Form1, "Label5")->text(), Refusal1);
    QCOMPARE(Control<platform::TLabel>(Form1, "Label6")->text(), QString());
    // And good inputs again take the captions away.
    Enter(Control<QLineEdit>(Form1, "Edit1"), "81");
    Press(Control<QPushButton>(Form1, "Button1"));
    // With 81 and the 5 still in input 2, the outputs are 2 * 5 = 10 and the root of 81, which is
    // 9.
    QCOMPARE(Control<QLineEdit>(Form1, "Edit3")->text(), QString("10"));
    QCOMPARE(Control<QLineEdit>(Form1, "Edit4")->text(), QString("9"));
    QCOMPARE(Control<platform::TLabel>(Form1, "Label5")->text(), QString());
  }

  // The output boxes accept typing, so text of the pupil's own may stand in them when the button
  // is pressed. An accepted press overwrites it, and a refused press empties it.
  void typedOutputTextIsReplaced() {
    Enter(Control<QLineEdit>(Form1, "Edit1"), "4");
    Enter(Control<QLineEdit>(Form1, "Edit2"), "5");
    Enter(Control<QLineEdit>(Form1, "Edit3"), "моё");
    Enter(Control<QLineEdit>(Form1, "Edit4"), "123");
    // Confirms that the typed text really reached the output box. Otherwise the later comparison
    // with 10 would not show that anything was replaced.
    QCOMPARE(Control<QLineEdit>(Form1, "Edit3")->text(), QString("моё"));
    Press(Control<QPushButton>(Form1, "Button1"));
    QCOMPARE(Control<QLineEdit>(Form1, "Edit3")->text(), QString("10"));
    QCOMPARE(Control<QLineEdit>(Form1, "Edit4")->text(), QString("2"));
    Enter(Control<QLineEdit>(Form1, "Edit3"), "x");
    Enter(Control<QLineEdit>(Form1, "Edit4"), "y");
    Enter(Control<QLineEdit>(Form1, "Edit2"), "1000");
    Press(Control<QPushButton>(Form1, "Button1"));
    QCOMPARE(Control<QLineEdit>(Form1, "Edit3")->text(), QString());
    QCOMPARE(Control<QLineEdit>(Form1, "Edit4")->text(), QString());
  }

  // Fills all four boxes and raises a caption first, so that each thing the second button must
  // empty has something in it beforehand.
  void clearEmptiesEverythingAndFocusesInput1() {
    // Input 2 is the refused one here: 1000 brings up its caption in Label6, which must then
    // vanish with the texts.
    Enter(Control<QLineEdit>(Form1, "Edit1"), "100");
    Enter(Control<QLineEdit>(Form1, "Edit2"), "1000");
    Press(Control<QPushButton>(Form1, "Button1"));
    QCOMPARE(Control<platform::TLabel>(Form1, "Label6")->text(), Refusal2);
    // The refusal has just emptied the outputs, so they are filled by hand to give the clearing
    // something to remove.
    Enter(Control<QLineEdit>(Form1, "Edit3"), "a");
    Enter(Control<QLineEdit>(Form1, "Edit4"), "b");
    Press(Control<QPushButton>(Form1, "Button2"));
    for (QLineEdit* edit :
         {Control<QLineEdit>(Form1, "Edit1"), Control<QLineEdit>(Form1, "Edit2"),
          Control<QLineEdit>(Form1, "Edit3"), Control<QLineEdit>(Form1, "Edit4")}) {
      QCOMPARE(edit->text(), QString());
    }
    QCOMPARE(Control<platform::TLabel>(Form1, "Label5")->text(), QString());
    QCOMPARE(Control<platform::TLabel>(Form1, "Label6")->text(), QString());
    QCOMPARE(QApplication::focusWidget(), Control<QLineEdit>(Form1, "Edit1"));
    // Typing goes on in input 1.
    uitest::TypeText(QApplication::focusWidget(), "9");
    QCOMPARE(Control<QLineEdit>(Form1, "Edit1")->text(), QString("9"));
  }

  // Follows the focus from box to button without using the mouse. Later keys are sent to the
  // current focus widget, so a wrong tab step would put the text in the wrong box and fail the
  // checks.
  void keyboardOnlyUse() {
    QWidget* focus = QApplication::focusWidget();
    QCOMPARE(focus, Control<QLineEdit>(Form1, "Edit1"));
    uitest::TypeText(focus, "16");
    QTest::keyClick(focus, Qt::Key_Tab);
    uitest::TypeText(QApplication::focusWidget(), "21");
    QCOMPARE(Control<QLineEdit>(Form1, "Edit2")->text(), QString("21"));
    // Tab over both outputs to "Обработать", press it with the space bar.
    for (int i = 0; i < 3; ++i) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), Control<QPushButton>(Form1, "Button1"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    // Inputs 16 and 21 give 2 * 21 = 42 and the root of 16, which is 4.
    QCOMPARE(Control<QLineEdit>(Form1, "Edit3")->text(), QString("42"));
    QCOMPARE(Control<QLineEdit>(Form1, "Edit4")->text(), QString("4"));
    // Enter presses nothing: no default button.
    QTest::keyClick(Control<QLineEdit>(Form1, "Edit1"), Qt::Key_Return);
    // Input 1 is changed before Return is sent again, because with the same input a press would
    // give the same outputs and go unnoticed. If Return did press the button, output 2 would turn
    // from 4 into 1.
    Enter(Control<QLineEdit>(Form1, "Edit1"), "1");
    QTest::keyClick(Control<QLineEdit>(Form1, "Edit1"), Qt::Key_Return);
    QCOMPARE(Control<QLineEdit>(Form1, "Edit4")->text(), QString("4"));
  }

  // Checks the full ring in both directions, including the wrap from the last button back to the
  // first box.
  void tabOrder() {
    const QList<QWidget*> order = {
        Control<QLineEdit>(Form1, "Edit1"),     Control<QLineEdit>(Form1, "Edit2"),
        Control<QLineEdit>(Form1, "Edit3"),     Control<QLineEdit>(Form1, "Edit4"),
        Control<QPushButton>(Form1, "Button1"), Control<QPushButton>(Form1, "Button2")};
    QCOMPARE(QApplication::focusWidget(), Control<QLineEdit>(Form1, "Edit1"));
    for (int round = 0; round < 2; ++round) {
      // Counts from 1 because the focus already stands on order[0]. The remainder makes the sixth
      // step, 6 % 6 = 0, expect Edit1 again, and the second round shows that the ring repeats.
      for (int i = 1; i <= order.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), order[i % order.size()]);
      }
    }
    // The forward rounds end on Edit1, so the first step back must wrap to Button2 at index 5 and
    // the last one returns to Edit1 at index 0.
    for (int i = order.size() - 1; i >= 0; --i) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
      QCOMPARE(QApplication::focusWidget(), order[i]);
    }
    // Both properties matter: an auto-default button in a dialog can become the default one when
    // it gets the focus, and Return would then press it.
    QVERIFY(!Control<QPushButton>(Form1, "Button1")->isDefault() &&
            !Control<QPushButton>(Form1, "Button1")->autoDefault());
    QVERIFY(!Control<QPushButton>(Form1, "Button2")->isDefault() &&
            !Control<QPushButton>(Form1, "Button2")->autoDefault());
  }

  void captionsAndTitle() {
    QCOMPARE(Control<QPushButton>(Form1, "Button1")->text(), QString("Обработать"));
    QCOMPARE(Control<QPushButton>(Form1, "Button2")->text(), QString("Очистить входы и выходы"));
    QCOMPARE(Form1->windowTitle(), QString("Глоксон №2"));
  }

  // The fixed size belongs to the area under the menu bar, so the menu's height is added on top of
  // it and not taken from it.
  void clientAreaAndTitleBarAreFixed() {
    // The expected size passes through Scaled because the form's size in pixels may differ from
    // the nominal 536 by 329.
    const QSize client = uitest::Scaled(Form1, QSize(536, 329));
    QCOMPARE(Control<QWidget>(Form1, "centralwidget")->size(), client);
    // QRect::bottom() is the last row inside the rectangle, top + height - 1, so the row just
    // below the menu bar is bottom() + 1.
    QCOMPARE(Control<QWidget>(Form1, "centralwidget")->geometry().top(),
             Form1->menuBar()->geometry().bottom() + 1);
    QCOMPARE(Form1->size(), QSize(client.width(), client.height() + Form1->menuBar()->height()));
    // Equal minimum and maximum sizes are what make the window fixed: Qt clamps a resize to them,
    // which the request for 100 more pixels each way below relies on.
    QCOMPARE(Form1->minimumSize(), Form1->maximumSize());
    const Qt::WindowFlags flags = Form1->windowFlags();
    QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(flags.testFlag(Qt::WindowSystemMenuHint));
    QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
    // A request to grow the window changes nothing.
    Form1->resize(Form1->width() + 100, Form1->height() + 100);
    QCOMPARE(Control<QWidget>(Form1, "centralwidget")->size(), client);
  }

  // Compares the shown window with the placing rule first, then checks the rule itself with fixed
  // numbers that do not depend on the screen of the test machine.
  void centredOnTheDesktop() {
    // The virtual geometry spans all the screens of the desktop and need not begin at (0, 0). The
    // rule sees only sizes, so the desktop's top left corner is added to its result.
    const QRect desktop = Form1->screen()->virtualGeometry();
    const QPoint expected = desktop.topLeft() + platform::CenteredOnDesktop(
                                                    Form1->frameGeometry().size(), desktop.size());
    QCOMPARE(Form1->frameGeometry().topLeft(), expected);
    // Half of 1280 - 536 is 372, and half of 1024 - 349 is 337.5, which is rounded down to 337.
    QCOMPARE(platform::CenteredOnDesktop(QSize(536, 349), QSize(1280, 1024)), QPoint(372, 337));
    // One pixel more each way moves the rounding to the other axis: 743 / 2 gives 371, while 674 /
    // 2 is exactly 337.
    QCOMPARE(platform::CenteredOnDesktop(QSize(537, 350), QSize(1280, 1024)), QPoint(371, 337));
    // A window larger than the desktop would get a negative position, -130 and -110 here. The
    // result stops at 0, so the title bar and menu stay within reach.
    QCOMPARE(platform::CenteredOnDesktop(QSize(900, 700), QSize(640, 480)), QPoint(0, 0));
  }

  // Looks at painted pixels and not at palette or style settings, since a style can paint
  // something other than what the settings say.
  void greyRaisedPanel() {
    // Inside the bevel the panel is grey, and the labels on it show that grey.
    QCOMPARE(uitest::PaintedPixel(Control<platform::TPanel>(Form1, "Panel1"), QPoint(8, 8)),
             QColor(128, 128, 128));
    // The pixel in the label's top right corner is read because it shows the background there and
    // not a letter.
    QCOMPARE(
        uitest::PaintedPixel(Control<platform::TLabel>(Form1, "Label1"),
                             QPoint(Control<platform::TLabel>(Form1, "Label1")->width() - 1, 0)),
        QColor(128, 128, 128));
    // Raised: the top edge is lighter than the bottom edge.
    const QImage panel = Control<platform::TPanel>(Form1, "Panel1")->grab().toImage();
    QVERIFY(panel.pixelColor(panel.width() / 2, 0).lightness() >
            panel.pixelColor(panel.width() / 2, panel.height() - 1).lightness());
  }

  // The boxes have no text of their own to be known by, so a screen reader needs a name for each.
  // The rows pair the object name with the name to be read out.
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
    // The Name text is checked apart from the role: the first tells the user which box it is, the
    // second that text can be typed there.
    QTEST(accessible->text(QAccessible::Name), "accessibleName");
    QCOMPARE(accessible->role(), QAccessible::EditableText);
  }

  // Pressing the button with nothing typed refuses both inputs, so both captions are up at the
  // same time. Each must be exposed under its own text and not marked as invisible.
  void refusalCaptionsAreReadByAssistiveTechnology() {
    Press(Control<QPushButton>(Form1, "Button1"));
    for (auto [label, caption] :
         {std::pair{Control<platform::TLabel>(Form1, "Label5"), Refusal1},
          std::pair{Control<platform::TLabel>(Form1, "Label6"), Refusal2}}) {
      QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(label);
      QVERIFY(accessible != nullptr);
      QCOMPARE(accessible->text(QAccessible::Name), caption);
      QVERIFY(!accessible->state().invisible);
    }
  }

  void editBoxesHaveNoLengthLimit() {
    for (QLineEdit* edit :
         {Control<QLineEdit>(Form1, "Edit1"), Control<QLineEdit>(Form1, "Edit2"),
          Control<QLineEdit>(Form1, "Edit3"), Control<QLineEdit>(Form1, "Edit4")}) {
      // 32767 is the limit a QLineEdit has by default, so a larger value shows that the form has
      // raised it.
      QVERIFY(edit->maxLength() > 32767);
      QVERIFY(!edit->isReadOnly());
    }
  }

  // Long input must be taken whole, without being cut or refused for its length alone. Pasting is
  // used because typing so many characters one by one would take far too long.
  void pastedMegabyteInputsAreProcessed() {
    // As long as a box takes: leading spaces before 7, and leading zeros before 5, both readable.
    const int size = int{platform::MaxEditLength};
    QTest::mouseClick(Control<QLineEdit>(Form1, "Edit1"), Qt::LeftButton);
    // size - 1 fillers and one digit fill the box exactly to its limit, with the digit last. If
    // even one character were cut from the end, the digit would be lost and the input would become
    // unreadable.
    uitest::Paste(Control<QLineEdit>(Form1, "Edit1"), QString(size - 1, u' ') + u'7');
    QTest::mouseClick(Control<QLineEdit>(Form1, "Edit2"), Qt::LeftButton);
    uitest::Paste(Control<QLineEdit>(Form1, "Edit2"), QString(size - 1, u'0') + u'5');
    QCOMPARE(Control<QLineEdit>(Form1, "Edit1")->text().size(), size);
    QCOMPARE(Control<QLineEdit>(Form1, "Edit2")->text().size(), size);
    Press(Control<QPushButton>(Form1, "Button1"));
    QCOMPARE(Control<QLineEdit>(Form1, "Edit3")->text(), QString("10"));
    // The root of 7 shown with 15 significant digits. The comma is the decimal symbol in force
    // during the test.
    QCOMPARE(Control<QLineEdit>(Form1, "Edit4")->text(), QString("2,64575131106459"));
    // As many digits are far beyond 32 bits.
    QTest::mouseClick(Control<QLineEdit>(Form1, "Edit1"), Qt::LeftButton);
    // The box is full, so the old text must be selected for the paste to replace it.
    Control<QLineEdit>(Form1, "Edit1")->selectAll();
    uitest::Paste(Control<QLineEdit>(Form1, "Edit1"), QString(size, u'9'));
    QCOMPARE(Control<QLineEdit>(Form1, "Edit1")->text().size(), size);
    Press(Control<QPushButton>(Form1, "Button1"));
    QCOMPARE(Control<QLineEdit>(Form1, "Edit3")->text(), QString());
    QCOMPARE(Control<platform::TLabel>(Form1, "Label5")->text(), Refusal1);
  }

  // A test of the re-read on Qt's locale-change event, not of a desktop: on Windows the event
  // follows a change of the regional settings; no Linux desktop announces one, so here the test
  // changes the environment and sends the event itself.
  void decimalSymbolIsReReadOnTheLocaleChangeEvent() {
#ifdef Q_OS_WIN
    // Windows keeps the symbol in the user's regional settings, not in the POSIX variables.
    wchar_t saved[8] = {};
    QVERIFY(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, saved, 8) > 0);
    // A failed check returns from the test at once. The guard puts the user's own symbol back on
    // that path too, as the setting outlives the test program.
    const auto restore =
        qScopeGuard([&saved] { SetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, saved); });
#else
    const QByteArray saved = qgetenv("LC_ALL");
#endif
    Enter(Control<QLineEdit>(Form1, "Edit1"), "2");
    Enter(Control<QLineEdit>(Form1, "Edit2"), "0");
    Press(Control<QPushButton>(Form1, "Button1"));
    // The root of 2 to 15 significant digits is 1.41421356237310. The closing zero is dropped,
    // which leaves 13 decimals, and the symbol is still the comma.
    QCOMPARE(Control<QLineEdit>(Form1, "Edit4")->text(), QString("1,4142135623731"));

#ifdef Q_OS_WIN
    QVERIFY(SetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, L"."));
#else
    qputenv("LC_ALL", "C.UTF-8");
#endif
    Press(Control<QPushButton>(Form1, "Button1"));
    // Unannounced, a change goes unseen.
    QCOMPARE(Control<QLineEdit>(Form1, "Edit4")->text(), QString("1,4142135623731"));
    QEvent change(QEvent::LocaleChange);
    // sendEvent delivers before it returns and does not take ownership, so the event can live on
    // the stack and the next press already uses the new symbol.
    QCoreApplication::sendEvent(qApp, &change);
    Press(Control<QPushButton>(Form1, "Button1"));
    QCOMPARE(Control<QLineEdit>(Form1, "Edit4")->text(), QString("1.4142135623731"));

#ifdef Q_OS_WIN
    QVERIFY(SetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, saved));
#else
    qputenv("LC_ALL", saved);
#endif
    // Announced to a window this time, as a platform may do.
    QEvent back(QEvent::LocaleChange);
    QCoreApplication::sendEvent(Form1, &back);
    Press(Control<QPushButton>(Form1, "Button1"));
    QCOMPARE(Control<QLineEdit>(Form1, "Edit4")->text(), QString("1,4142135623731"));
  }

#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
  // The C library's order: LC_ALL, then LC_NUMERIC, then LANG; a locale that is not installed
  // is the C locale.
  void decimalSymbolFromTheEnvironment_data() {
    QTest::addColumn<QString>("all");
    QTest::addColumn<QString>("numeric");
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QString>("ctype");
    QTest::addColumn<QString>("symbol");
    // The rows with ru and ps need those locales installed, since a locale that is missing would
    // give the full stop. The default-constructed none is an empty string, which the test turns
    // into an unset variable.
    const QString ru = "ru_RU.UTF-8", c = "C.UTF-8", ps = "ps_AF.UTF-8", none;
    // U+066B, the Arabic decimal separator: two bytes in UTF-8.
    const QString arabic = QString(QChar(0x066B));
    uitest::TextRow("LC_ALL", {ru, c, c, none, ","});
    uitest::TextRow("LC_ALL before LC_NUMERIC", {c, ru, ru, none, "."});
    uitest::TextRow("LC_NUMERIC before LANG", {none, ru, c, none, ","});
    uitest::TextRow("LC_NUMERIC over LANG", {none, c, ru, none, "."});
    uitest::TextRow("LANG alone", {none, none, ru, none, ","});
    uitest::TextRow("nothing set", {none, none, none, none, "."});
    // A bad LC_ALL still wins over the good variables after it: the result is the full stop of the
    // C locale, not the comma of LC_NUMERIC.
    uitest::TextRow("not installed", {"xx_NOWHERE.UTF-8", ru, ru, none, "."});
    // Qt's own tables know it, with a comma; the C library has no such locale here.
    uitest::TextRow("not installed, known to Qt", {"ru_UA.UTF-8", none, none, none, "."});
    uitest::TextRow("not installed, later variable", {none, "xx_NOWHERE.UTF-8", ru, none, "."});
    // The symbol's bytes are read in LC_NUMERIC's codeset, not in LC_CTYPE's.
    uitest::TextRow("not ASCII, LANG", {none, none, ps, none, arabic});
    uitest::TextRow("not ASCII, LC_NUMERIC beside LANG=C", {none, ps, "C", none, arabic});
    uitest::TextRow("not ASCII, LC_CTYPE=C", {none, ps, ps, "C", arabic});
    uitest::TextRow("not ASCII, all in the C locale's codeset", {none, ps, "C", "C", arabic});
    uitest::TextRow("LC_ALL over a non-ASCII LC_NUMERIC", {ru, ps, ps, none, ","});
  }
  // Changes the process environment, reads the symbol once and puts things back before it
  // compares.
  void decimalSymbolFromTheEnvironment() {
    QFETCH(QString, all);
    QFETCH(QString, numeric);
    QFETCH(QString, lang);
    QFETCH(QString, ctype);
    const QByteArray saved = qgetenv("LC_ALL");
    // An empty value removes the variable, so that a row without it is tested as truly unset.
    const auto set = [](const char* variable, const QString& value) {
      if (value.isEmpty()) {
        qunsetenv(variable);
      } else {
        qputenv(variable, value.toUtf8());
      }
    };
    set("LC_ALL", all);
    set("LC_NUMERIC", numeric);
    set("LANG", lang);
    set("LC_CTYPE", ctype);
    platform::RereadDecimalSymbol();
    const QString symbol = platform::DecimalSymbol();
    qputenv("LC_ALL", saved);
    qunsetenv("LC_NUMERIC");
    qunsetenv("LANG");
    qunsetenv("LC_CTYPE");
    // Read again under the restored variables, because the platform code keeps the symbol between
    // reads. This comes before QTEST, which returns on failure and would leave the row's symbol in
    // force for later tests.
    platform::RereadDecimalSymbol();
    QTEST(symbol, "symbol");
  }
#endif

  // Covers the rule apart from any system setting, including texts that a real locale seldom
  // supplies.
  void decimalSymbolRule_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("symbol");
    uitest::TextRow("comma", {",", ","});
    uitest::TextRow("full stop", {".", "."});
    uitest::TextRow("none", {"", "."});
    uitest::TextRow("longer", {"٫x", "٫"});
    // This character takes two UTF-16 units, a surrogate pair. Taking only the first QChar would
    // return half a character, so the expected symbol is two units long.
    QTest::newRow("outside BMP") << QString::fromUcs4(U"\U0001D7CEz")
                                 << QString::fromUcs4(U"\U0001D7CE");
  }
  void decimalSymbolRule() {
    QFETCH(QString, locale);
    QTEST(platform::FirstCharacterOrFullStop(locale), "symbol");
  }

  // Comparing the whole action lists fixes the order of the entries and also catches an extra
  // entry or separator.
  void menuHasNoShortcutsOrAccelerators() {
    QCOMPARE(Control<QMenu>(Form1, "N1")->title(), QString("Файл"));
    QCOMPARE(Control<QMenu>(Form1, "N2")->title(), QString("Помощь"));
    QCOMPARE(Control<QMenu>(Form1, "N1")->actions(),
             QList<QAction*>({Control<QAction>(Form1, "N3")}));
    QCOMPARE(Control<QMenu>(Form1, "N2")->actions(),
             QList<QAction*>({Control<QAction>(Form1, "N4"), Control<QAction>(Form1, "N5")}));
    QCOMPARE(Control<QAction>(Form1, "N3")->text(), QString("Выход"));
    QCOMPARE(Control<QAction>(Form1, "N4")->text(), QString("О программе"));
    QCOMPARE(Control<QAction>(Form1, "N5")->text(), QString("Справка"));
    for (QAction* action :
         {Control<QMenu>(Form1, "N1")->menuAction(), Control<QMenu>(Form1, "N2")->menuAction(),
          Control<QAction>(Form1, "N3"), Control<QAction>(Form1, "N4"),
          Control<QAction>(Form1, "N5")}) {
      QVERIFY(action->shortcut().isEmpty());
      // In a menu or button text Qt reads an ampersand as the mark of an accelerator letter. Its
      // absence means that no Alt key combination is set up through the text.
      QVERIFY(!action->text().contains(u'&'));
    }
    for (QPushButton* button :
         {Control<QPushButton>(Form1, "Button1"), Control<QPushButton>(Form1, "Button2")})
      QVERIFY(!button->text().contains(u'&'));
  }
};

// The .moc file is included after the class because moc's code for a Q_OBJECT class defined in a
// .cpp needs the full class definition before it.
GLOKSON_UI_TEST_MAIN(MainWindowTests)
#include "tst_main_window.moc"
