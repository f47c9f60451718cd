// Seeded monkey: thousands of random pupil actions on the real windows, the outcome checked after
// every press.
#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

#include <array>
#include <memory>
#include <random>

#include "logic/processing_rule.h"
#include "platform/controls.h"
#include "platform/decimal_symbol.h"
#include "ui/Unit1.h"
#include "ui/Unit3.h"
#include "ui_test_support.h"

using uitest::Control;

namespace {

using uitest::Refusal1;
using uitest::Refusal2;

// Falls back when the variable is unset or is not a whole number. A value of 0 that was really
// given is kept, because ok and not the value decides.
int EnvironmentNumber(const char* name, int fallback) {
  bool ok = false;
  const int value = qEnvironmentVariableIntValue(name, &ok);
  return ok ? value : fallback;
}

// All choices come from one generator, so a seed fixes the whole run, and one more or one fewer
// draw changes everything after it. The standard fixes the numbers of mt19937 but not how
// uniform_int_distribution uses them, so a seed may play out differently with another standard
// library.
class TMonkey {
 public:
  explicit TMonkey(unsigned seed) : random_(seed) {}

  // Gives 0 to n - 1, as the distribution includes both ends. n must be at least 1.
  int Below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }
  // Below(100) gives 0 to 99, so 30 is true for the thirty values 0 to 29; 0 is never true and 100
  // always is.
  bool Chance(int percent) { return Below(100) < percent; }

  // Both ends are included, and low must not exceed high.
  QString Number(long long low, long long high) {
    return QString::number(std::uniform_int_distribution<long long>(low, high)(random_));
  }

  // Texts a pupil (or a curious one) might type.
  QString Text() {
    static const std::array<const char*, 5> hexPrefixes = {"$", "x", "X", "0x", "0X"};
    static const std::array<const char*, 6> words = {"привет", "Глоксон", "вход",
                                                     "ёж",     "abc",     "1e3"};
    // Nine equally likely draws, two of them for small numbers; default stands for 8 alone.
    switch (Below(9)) {
      case 0:
      case 1:
        return Number(-20, 120);
      case 2:
        return Number(-1200, 1200);
      case 3:
        // Reaches past both ends of the 32-bit range, which is about 2.1 billion either way, so
        // the literals and the distribution need long long.
        return Number(-5000000000LL, 5000000000LL);
      case 4: {
        QString hex = QString(Chance(20) ? "-" : "") + hexPrefixes[Below(5)];
        // From 0 to 9 digits: none leaves a bare prefix, and nine can pass 32 bits.
        const int digits = Below(10);
        for (int i = 0; i < digits; ++i) hex += QString::number(Below(16), 16).toUpper();
        return hex;
      }
      case 5:
        // Up to three leading spaces, and sometimes one trailing.
        return QString(Below(4), u' ') + Number(0, 99) + QString(Chance(30) ? " " : "");
      case 6: {
        QString word = QString::fromUtf8(words[Below(6)]);
        const int extra = Below(4);
        // 0x0430 plus 0 to 31 covers the small Cyrillic letters from а to я.
        for (int i = 0; i < extra; ++i) word += QChar(0x0430 + Below(32));
        return word;
      }
      case 7: {
        QString noise;
        const int length = 1 + Below(10);
        // 32 to 126 are the printable ASCII characters, space included.
        for (int i = 0; i < length; ++i) noise += QChar(32 + Below(95));
        return noise;
      }
      default:
        return QString(Chance(50) ? "+" : "-") + Number(0, 150);
    }
  }

  // Pasted texts: sometimes very long.
  QString PasteText() {
    if (!Chance(25)) return Text();
    // From 1000 to 200999 characters of filling. Behind spaces or zeros there is still a small
    // number; the last kind is one digit from 1 to 9 repeated, a number of at least a thousand
    // digits.
    const int length = 1000 + Below(200000);
    switch (Below(3)) {
      case 0:
        return QString(length, u' ') + Number(0, 99);
      case 1:
        return QString(length, u'0') + Number(0, 999);
      default:
        return QString(length, QChar(u'1' + Below(9)));
    }
  }

 private:
  std::mt19937 random_;
};

}  // namespace

// One long test plays random actions on a single set of windows and keeps a second rule state
// beside them. Each press and each clearing in the window must be repeated on that state, or the
// two drift apart and later comparisons fail for no fault of the window.
class MonkeyTests : public QObject {
  Q_OBJECT

 private slots:
  void randomActionsKeepTheOutcomeShape() {
    // Both numbers can be set from the environment, to repeat a failed run or to make a longer
    // one.
    const unsigned seed = static_cast<unsigned>(EnvironmentNumber("GLOKSON_MONKEY_SEED", 20260417));
    const int steps = EnvironmentNumber("GLOKSON_MONKEY_STEPS", 4000);
    qInfo("monkey seed %u, %d steps", seed, steps);
    TMonkey monkey(seed);
    // Must come before the lookups below, which need a live Form1. It lives to the end of the
    // test, so the pointers stay valid and state can build up between steps.
    uitest::TWindows windows;
    const std::array<QLineEdit*, 4> edits = {
        Control<QLineEdit>(Form1, "Edit1"), Control<QLineEdit>(Form1, "Edit2"),
        Control<QLineEdit>(Form1, "Edit3"), Control<QLineEdit>(Form1, "Edit4")};
    const QList<QWidget*> tabOrder = {
        Control<QLineEdit>(Form1, "Edit1"),     Control<QLineEdit>(Form1, "Edit2"),
        Control<QLineEdit>(Form1, "Edit3"),     Control<QLineEdit>(Form1, "Edit4"),
        Control<QPushButton>(Form1, "Button1"), Control<QPushButton>(Form1, "Button2")};
    // The oracle is ProcessInputs itself, applied beside the window to the same texts: this
    // test finds faults in the window's wiring (what reaches the rule, what comes back, the
    // state kept between presses), never in the rule. The rule is tested against the device's
    // own cases, the shared table the logic tests and the main window test go through.
    logic::TRuleState shadow;
    int presses = 0, refusals = 0;

    // Activation is asynchronous, so the result tells whether the window became active before the
    // wait ran out.
    auto backToMain = [&] {
      Form1->activateWindow();
      return QTest::qWaitForWindowActive(Form1);
    };
    // Call it exactly once after each press, since it moves the shadow state on by one press as
    // well. A failed QVERIFY2 leaves only this lambda; the loop has to notice the failure itself.
    auto checkPress = [&](int step) {
      const logic::TProcessOutcome expected =
          logic::ProcessInputs(shadow, Control<QLineEdit>(Form1, "Edit1")->text().toStdString(),
                               Control<QLineEdit>(Form1, "Edit2")->text().toStdString(),
                               platform::DecimalSymbol().toStdString());
      const QString out1 = Control<QLineEdit>(Form1, "Edit3")->text(),
                    out2 = Control<QLineEdit>(Form1, "Edit4")->text();
      const QString cap1 = Control<platform::TLabel>(Form1, "Label5")->text(),
                    cap2 = Control<platform::TLabel>(Form1, "Label6")->text();
      // The six texts go into one arg() call on purpose: chained calls would take a typed "%5" for
      // a place marker. Inputs are cut to 40 characters because pasted ones can be huge.
      const QString where =
          QString("seed %1 step %2: [%3] [%4] -> [%5] [%6] [%7] [%8]")
              .arg(seed)
              .arg(step)
              .arg(Control<QLineEdit>(Form1, "Edit1")->text().left(40),
                   Control<QLineEdit>(Form1, "Edit2")->text().left(40), out1, out2, cap1, cap2);
      const bool shown = !out1.isEmpty() && !out2.isEmpty() && cap1.isEmpty() && cap2.isEmpty();
      const bool refused = out1.isEmpty() && out2.isEmpty() && (!cap1.isEmpty() || !cap2.isEmpty());
      // Exactly one of the two must hold. A mixed result, such as one filled output or a caption
      // beside outputs, makes both false and fails here.
      QVERIFY2(shown != refused, qPrintable(where));
      QVERIFY2(cap1.isEmpty() || cap1 == Refusal1, qPrintable(where));
      QVERIFY2(cap2.isEmpty() || cap2 == Refusal2, qPrintable(where));
      QVERIFY2(out1 == QString::fromStdString(expected.Output1Text) &&
                   out2 == QString::fromStdString(expected.Output2Text) &&
                   cap1 == QString::fromStdString(expected.Caption1Text) &&
                   cap2 == QString::fromStdString(expected.Caption2Text),
               qPrintable(where));
      for (QLabel* label : {static_cast<QLabel*>(Control<platform::TLabel>(Form1, "Label5")),
                            static_cast<QLabel*>(Control<platform::TLabel>(Form1, "Label6"))}) {
        QVERIFY2(label->width() >= label->fontMetrics().horizontalAdvance(label->text()),
                 qPrintable(where));
      }
      // Reached only when all checks above have passed, as each failed one returns.
      ++presses;
      if (refused) ++refusals;
    };

    for (int step = 0; step < steps; ++step) {
      // Twelve equally likely draws; actions with two case labels come up twice as often, and
      // default is 11 alone.
      switch (monkey.Below(12)) {
        case 0: {  // a fresh pair the device may well accept
          uitest::Enter(Control<QLineEdit>(Form1, "Edit1"), monkey.Number(0, 110));
          uitest::Enter(Control<QLineEdit>(Form1, "Edit2"), monkey.Number(-1100, 1100));
          break;
        }
        case 1:
        case 2: {  // click into a box and type
          // Any of the four boxes, outputs included, so a press may find foreign text where its
          // results belong.
          QLineEdit* edit = edits[monkey.Below(4)];
          QTest::mouseClick(edit, Qt::LeftButton);
          // In the other half of the cases the text is added to what the box already holds.
          if (monkey.Chance(50)) edit->selectAll();
          uitest::TypeText(edit, monkey.Text());
          break;
        }
        case 3: {  // paste, replacing or adding to what is there
          QLineEdit* edit = edits[monkey.Below(4)];
          QTest::mouseClick(edit, Qt::LeftButton);
          if (monkey.Chance(60)) QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
          uitest::Paste(edit, monkey.PasteText());
          break;
        }
        case 4: {  // erase
          QLineEdit* edit = edits[monkey.Below(4)];
          QTest::mouseClick(edit, Qt::LeftButton);
          QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
          QTest::keyClick(edit, Qt::Key_Backspace);
          break;
        }
        case 5:
        case 6:  // "Обработать" with the mouse
          QTest::mouseClick(Control<QPushButton>(Form1, "Button1"), Qt::LeftButton);
          checkPress(step);
          break;
        case 7:  // "Обработать" from the keyboard, when the focus is on it
          // Space presses only the button that has the focus, so in other states the step does
          // nothing and the shadow must not move either.
          if (QApplication::focusWidget() == Control<QPushButton>(Form1, "Button1")) {
            QTest::keyClick(Control<QPushButton>(Form1, "Button1"), Qt::Key_Space);
            checkPress(step);
          }
          break;
        case 8: {  // "Очистить входы и выходы"
          QTest::mouseClick(Control<QPushButton>(Form1, "Button2"), Qt::LeftButton);
          // Keeps the shadow in step: the window's own state is cleared by the click, and the next
          // press is compared against both.
          logic::ClearState(shadow);
          for (QLineEdit* edit : edits) {
            QVERIFY2(edit->text().isEmpty(), qPrintable(QString("step %1").arg(step)));
          }
          QVERIFY(Control<platform::TLabel>(Form1, "Label5")->text().isEmpty() &&
                  Control<platform::TLabel>(Form1, "Label6")->text().isEmpty());
          QCOMPARE(QApplication::focusWidget(), Control<QLineEdit>(Form1, "Edit1"));
          break;
        }
        case 9: {  // Tab or Shift+Tab
          QWidget* focus = QApplication::focusWidget();
          const qsizetype at = tabOrder.indexOf(focus);
          // The focus may be outside the ring or nowhere, which gives -1; there is no expected
          // neighbour then, and the step is skipped.
          if (at < 0) break;
          const bool back = monkey.Chance(30);
          QTest::keyClick(focus, back ? Qt::Key_Backtab : Qt::Key_Tab,
                          back ? Qt::ShiftModifier : Qt::NoModifier);
          const qsizetype n = tabOrder.size();
          // Adding n - 1 is a step back without going negative: from 0 with six stops, (0 + 5) % 6
          // is 5, the last button.
          QCOMPARE(QApplication::focusWidget(), tabOrder[(at + (back ? n - 1 : 1)) % n]);
          break;
        }
        case 10:  // the help window: open, poke at it, back to the device
          uitest::ClickMenu(Form1, Control<QMenu>(Form1, "N2"), Control<QAction>(Form1, "N5"));
          // Polls until the window shows, since opening it from the menu need not be finished when
          // ClickMenu returns.
          QTRY_VERIFY(Form3->isVisible());
          if (monkey.Chance(50))
            uitest::TypeText(Control<QPlainTextEdit>(Form3, "Memo1"), monkey.Text());
          // The following steps type and click in the main window and read the focus there, so it
          // must be active again.
          QVERIFY(backToMain());
          break;
        default:  // close the help window, by its button or its close box
          if (Form3->isVisible()) {
            if (monkey.Chance(50)) {
              QTest::mouseClick(Control<QPushButton>(Form3, "Button1"), Qt::LeftButton);
            } else {
              // Closes the underlying system window and not the widget, so that the close request
              // takes the way of the close box.
              Form3->windowHandle()->close();
            }
            QVERIFY(!Form3->isVisible());
            QVERIFY(backToMain());
          }
          break;
      }
      // The checks in checkPress cannot end this function, so the run stops here at the first
      // failure and its message stays the last word.
      if (QTest::currentTestFailed()) return;
    }
    qInfo("%d presses, %d refused", presses, refusals);
    // A run that never pressed, or never saw both kinds of outcome, proves little.
    QVERIFY(presses > steps / 10);
    // With only one kind of outcome, the change between results and refusals would never have been
    // tried.
    QVERIFY(refusals > 0 && refusals < presses);
  }
};

// As the test class is defined in a .cpp, its moc output has to be included after it.
GLOKSON_UI_TEST_MAIN(MonkeyTests)
#include "tst_monkey.moc"
