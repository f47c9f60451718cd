// The program as a whole: start-up order, ending with the main window, and the general error
// report.
#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <stdexcept>

#include "platform/application.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"
#include "ui/Unit3.h"
#include "ui/program.h"
#include "ui_test_support.h"

using uitest::Control;

namespace {

struct TReport {
  bool shown = false;
  QString caption, text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  int buttons = 0;
};

// Collects the error box's looks from inside its loop and dismisses it with OK.
QTimer* CollectReport(TReport* report) {
  auto* poll = new QTimer(qApp);
  poll->setInterval(5);
  QObject::connect(poll, &QTimer::timeout, poll, [poll, report] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr || !box->isVisible()) return;
    poll->stop();
    poll->deleteLater();
    report->shown = true;
    report->caption = box->windowTitle();
    report->text = box->text();
    report->icon = box->icon();
    report->buttons = static_cast<int>(box->buttons().size());
    QAbstractButton* ok = box->button(QMessageBox::Ok);
    if (ok != nullptr) {
      QTest::mouseClick(ok, Qt::LeftButton);
    } else {
      box->close();
    }
  });
  poll->start();
  return poll;
}

// A control whose click handler throws, connected the way the windows connect theirs.
void ClickThrowing(std::function<void()> handler) {
  QPushButton button("throws");
  platform::Connect(&button, &QPushButton::clicked, &button, handler);
  button.show();
  QTest::mouseClick(&button, Qt::LeftButton);
}

// An object whose own event handler throws, for what reaches the application's notify().
class TThrowingReceiver : public QObject {
 public:
  static constexpr QEvent::Type Poke = QEvent::User;

 protected:
  bool event(QEvent* event) override {
    if (event->type() == Poke) throw std::runtime_error("Поломка в обработчике");
    return QObject::event(event);
  }
};

template <class Form>
int CountWindows() {
  int count = 0;
  for (QWidget* window : QApplication::topLevelWidgets())
    if (qobject_cast<Form*>(window) != nullptr) ++count;
  return count;
}

// What the application saw of the start-up: whether the hidden windows existed when the main
// window was shown, and when the first click or key press reached the program.
class TStartWatch : public QObject {
 public:
  bool mainShown = false;
  bool hiddenExistedAtShow = false;
  bool inputSeen = false;
  bool hiddenReadyAtFirstInput = false;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (!mainShown && event->type() == QEvent::Show && watched == Form1) {
      mainShown = true;
      hiddenExistedAtShow = AboutBox != nullptr || Form3 != nullptr;
    } else if (!inputSeen &&
               (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::KeyPress)) {
      inputSeen = true;
      hiddenReadyAtFirstInput =
          AboutBox != nullptr && Form3 != nullptr && !AboutBox->isVisible() && !Form3->isVisible();
    }
    return false;
  }
};

class ProgramTests : public QObject {
  Q_OBJECT

  platform::TApplication* app() { return platform::Application(); }

  // The start-up of the program's entry, then the given actions from inside its event loop.
  int RunProgram(std::function<void()> actions, bool* ended) {
    CreateProgramForms(*app());
    QTimer::singleShot(0, actions);
    // Only so that a broken build ends the test instead of hanging it.
    QTimer watchdog;
    watchdog.setSingleShot(true);
    connect(&watchdog, &QTimer::timeout, app(), [] { QCoreApplication::exit(99); });
    watchdog.start(30000);
    const int code = app()->Run();
    *ended = code != 99;
    return code;
  }

 private slots:
  void cleanup() { app()->DestroyForms(); }

  void hiddenWindowsComeInTheFirstTurnAfterTheMainWindowShows() {
    TStartWatch watch;
    app()->installEventFilter(&watch);
    CreateProgramForms(*app());
    QVERIFY(Form1 != nullptr);
    QCOMPARE(app()->MainForm(), Form1);
    QVERIFY(!Form1->isVisible());
    QVERIFY(AboutBox == nullptr && Form3 == nullptr);
    app()->ShowMainForm();
    QVERIFY(watch.mainShown);
    QVERIFY(!watch.hiddenExistedAtShow);
    QCoreApplication::processEvents();
    QVERIFY(AboutBox != nullptr && Form3 != nullptr);
    QVERIFY(!AboutBox->isVisible());
    QVERIFY(!Form3->isVisible());
    QCOMPARE(app()->MainForm(), Form1);
  }

  void windowsDestroyedBeforeTheFirstTurnAreNotMadeAfterIt() {
    CreateProgramForms(*app());
    app()->ShowMainForm();
    app()->DestroyForms();
    QCoreApplication::processEvents();
    QVERIFY(Form1 == nullptr && AboutBox == nullptr && Form3 == nullptr);
    QVERIFY(app()->MainForm() == nullptr);
    // A new start-up after that makes each window once.
    CreateProgramForms(*app());
    app()->ShowMainForm();
    QCoreApplication::processEvents();
    QVERIFY(AboutBox != nullptr && Form3 != nullptr);
    // Each once: nothing left over from the start-up that was ended.
    QCOMPARE(CountWindows<TAboutBox>(), 1);
    QCOMPARE(CountWindows<TForm3>(), 1);
  }

  void onlyTheMainWindowShowsAtStart() {
    bool mainVisible = false, aboutHidden = false, helpHidden = false, mainActiveFocus = false;
    bool ended = false;
    TStartWatch watch;
    app()->installEventFilter(&watch);
    RunProgram(
        [&] {
          QVERIFY(QTest::qWaitForWindowActive(Form1));
          mainVisible = Form1->isVisible();
          aboutHidden = AboutBox != nullptr && !AboutBox->isVisible();
          helpHidden = Form3 != nullptr && !Form3->isVisible();
          mainActiveFocus = QApplication::focusWidget() == Control<QLineEdit>(Form1, "Edit1");
          uitest::ClickMenu(Form1, Control<QMenu>(Form1, "N1"), Control<QAction>(Form1, "N3"));
        },
        &ended);
    QVERIFY(ended);
    QVERIFY(mainVisible);
    QVERIFY(aboutHidden);
    QVERIFY(helpHidden);
    QVERIFY(mainActiveFocus);
    QCOMPARE(app()->MainForm(), Form1);
    QVERIFY(!watch.hiddenExistedAtShow);
    // The menu click was the first input; both hidden windows were there for it.
    QVERIFY(watch.inputSeen);
    QVERIFY(watch.hiddenReadyAtFirstInput);
  }

  void exitMenuEndsTheProgram() {
    bool ended = false;
    const int code = RunProgram(
        [] {
          QVERIFY(QTest::qWaitForWindowExposed(Form1));
          uitest::ClickMenu(Form1, Control<QMenu>(Form1, "N1"), Control<QAction>(Form1, "N3"));
        },
        &ended);
    QVERIFY(ended);
    QCOMPARE(code, 0);
    QVERIFY(!Form1->isVisible());
    app()->DestroyForms();
    QVERIFY(Form1 == nullptr && AboutBox == nullptr && Form3 == nullptr);
  }

  void closingTheMainWindowEndsTheProgramWithHelpOpen() {
    bool ended = false, helpWasOpen = false;
    const int code = RunProgram(
        [&] {
          QVERIFY(QTest::qWaitForWindowExposed(Form1));
          uitest::ClickMenu(Form1, Control<QMenu>(Form1, "N2"), Control<QAction>(Form1, "N5"));
          QVERIFY(QTest::qWaitForWindowExposed(Form3));
          helpWasOpen = Form3->isVisible();
          // The title bar's close box.
          Form1->windowHandle()->close();
        },
        &ended);
    QVERIFY(helpWasOpen);
    QVERIFY(ended);
    QCOMPARE(code, 0);
  }

  void closingTheHelpWindowDoesNotEndTheProgram() {
    bool ended = false, stillRunning = false;
    RunProgram(
        [&] {
          QVERIFY(QTest::qWaitForWindowExposed(Form1));
          uitest::ClickMenu(Form1, Control<QMenu>(Form1, "N2"), Control<QAction>(Form1, "N5"));
          QVERIFY(QTest::qWaitForWindowExposed(Form3));
          Form3->windowHandle()->close();
          // Had the loop been told to end, it would end here, before the next timer.
          QTimer::singleShot(50, [&] {
            stillRunning = Form1->isVisible();
            Form1->close();
          });
        },
        &ended);
    QVERIFY(ended);
    QVERIFY(stillRunning);
  }

  void escapingErrorIsReportedAndTheProgramGoesOn() {
    uitest::TWindows windows;
    TReport report;
    CollectReport(&report);
    ClickThrowing([] { throw std::runtime_error("Invalid floating point operation"); });
    QVERIFY(report.shown);
    QCOMPARE(report.caption,
             platform::ApplicationTitleFromPath(QCoreApplication::applicationFilePath()));
    QCOMPARE(report.caption, QString("tst_program"));
    QCOMPARE(report.text, QString("Invalid floating point operation."));
    QCOMPARE(report.icon, QMessageBox::Critical);
    QCOMPARE(report.buttons, 1);
    // The device still works.
    uitest::Enter(Control<QLineEdit>(Form1, "Edit1"), "4");
    uitest::Enter(Control<QLineEdit>(Form1, "Edit2"), "5");
    QTest::mouseClick(Control<QPushButton>(Form1, "Button1"), Qt::LeftButton);
    QCOMPARE(Control<QLineEdit>(Form1, "Edit3")->text(), QString("10"));
  }

  void errorEscapingAnEventHandlerIsCaughtAroundDelivery() {
    TThrowingReceiver receiver;
    TReport report;
    CollectReport(&report);
    QCoreApplication::postEvent(&receiver, new QEvent(TThrowingReceiver::Poke));
    QTRY_VERIFY(report.shown);
    QCOMPARE(report.text, QString("Поломка в обработчике."));
    QCOMPARE(report.icon, QMessageBox::Critical);
    // Delivered directly as well.
    report = TReport();
    CollectReport(&report);
    QEvent poke(TThrowingReceiver::Poke);
    QCOMPARE(QCoreApplication::sendEvent(&receiver, &poke), false);
    QVERIFY(report.shown);
    // The loop goes on delivering.
    bool delivered = false;
    QTimer::singleShot(0, [&delivered] { delivered = true; });
    QTRY_VERIFY(delivered);
  }

  void reportTexts_data() {
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    uitest::TextRow("letter", {"Ошибка", "Ошибка."});
    uitest::TextRow("digit", {"code 7", "code 7."});
    uitest::TextRow("full stop", {"Done.", "Done."});
    uitest::TextRow("exclamation", {"Stop!", "Stop!"});
    uitest::TextRow("bracket", {"(x)", "(x)"});
    uitest::TextRow("minus below full stop", {"a-", "a-"});
    uitest::TextRow("slash above full stop", {"a/", "a/."});
    uitest::TextRow("empty", {"", ""});
  }
  void reportTexts() {
    QFETCH(QString, message);
    QTEST(platform::MessageWithFullStop(message), "shown");
    // And through the real box for one escaping error each.
    TReport report;
    CollectReport(&report);
    const std::string what = message.toStdString();
    ClickThrowing([what] { throw std::runtime_error(what); });
    QVERIFY(report.shown);
    QTEST(report.text, "shown");
  }

  void otherThrownThingsAreReportedToo() {
    TReport report;
    CollectReport(&report);
    ClickThrowing([] { throw 42; });
    QVERIFY(report.shown);
    QCOMPARE(report.icon, QMessageBox::Critical);
    QVERIFY(!report.text.isEmpty());
  }

  void silentAbortShowsNothing() {
    TReport report;
    QTimer* collector = CollectReport(&report);
    bool after = false;
    ClickThrowing([] { throw platform::EAbort(); });
    QTimer::singleShot(0, [&after] { after = true; });
    QTRY_VERIFY(after);
    QVERIFY(!report.shown);
    delete collector;
    // A real error right after is reported as usual.
    CollectReport(&report);
    ClickThrowing([] { throw std::runtime_error("x"); });
    QVERIFY(report.shown);
  }

  void applicationTitleFromExecutableName_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("title");
    uitest::TextRow("plain", {"/usr/bin/glokson2", "glokson2"});
    uitest::TextRow("capitals", {"/opt/G/GLOKSON2.BIN", "Glokson2"});
    uitest::TextRow("first dot cuts", {"/x.y/Prog.tar.gz", "Prog"});
    uitest::TextRow("cyrillic", {"/home/ГЛОКСОН", "Глоксон"});
    uitest::TextRow("hidden file", {"/tmp/.run", ""});
#ifdef Q_OS_WIN
    uitest::TextRow("windows", {"C:\\Program Files\\PROJECT1.EXE", "Project1"});
#else
    uitest::TextRow("backslash is a letter here", {"/tmp/A\\B.exe", "A\\b"});
#endif
  }
  void applicationTitleFromExecutableName() {
    QFETCH(QString, path);
    QTEST(platform::ApplicationTitleFromPath(path), "title");
  }

  void realProgramStartsAndKeepsRunning() {
#ifdef GLOKSON_TESTS_UNDER_QEMU_USER
    // qemu's user mode refuses the vfork-style clone QProcess starts children with; the
    // ARM64 stage starts the real program under qemu itself.
    QSKIP("qemu user mode cannot start a child process");
#endif
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    program.setProcessEnvironment(environment);
    program.start(GLOKSON2_EXECUTABLE, QStringList());
    QVERIFY(program.waitForStarted());
    // A program that cannot build its windows (missing resources, a crash) is gone by now.
    QVERIFY2(!program.waitForFinished(3000), program.readAllStandardError().constData());
    QCOMPARE(program.state(), QProcess::Running);
    program.terminate();
    if (!program.waitForFinished(10000)) program.kill();
  }
};

}  // namespace

GLOKSON_UI_TEST_MAIN(ProgramTests)
#include "tst_program.moc"
