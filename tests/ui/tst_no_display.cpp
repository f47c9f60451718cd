// Started where no window can be shown: the program says so in one line and ends with status 1.
#include <QProcess>
#include <QProcessEnvironment>
#include <QtTest>

#include "platform/display.h"

namespace {

// No X server listens on a display this high.
const QString Unreachable = QStringLiteral(":59999");

}  // namespace

class NoDisplayTests : public QObject {
  Q_OBJECT

 private slots:
  void startWithoutDisplayEndsWithOneLine_data() {
    QTest::addColumn<QString>("display");
    QTest::addColumn<QString>("waylandDisplay");
    QTest::addColumn<QString>("platform");
    QTest::addColumn<QString>("expected");
    QTest::newRow("DISPLAY unset") << QString() << QString() << QString()
                                   << "glokson2: cannot open display: DISPLAY is not set";
    QTest::newRow("DISPLAY unreachable")
        << Unreachable << QString() << QString()
        << QString("glokson2: cannot open display \"%1\"").arg(Unreachable);
    // A Wayland-only session: Qt tries Wayland or falls back to X11, and gets neither.
    QTest::newRow("Wayland only") << QString() << "wayland-59999" << QString() << QString();
    QTest::newRow("Wayland asked for") << QString() << "wayland-59999"
                                       << "wayland"
                                       << "glokson2: cannot open display \"wayland-59999\"";
  }
  void startWithoutDisplayEndsWithOneLine() {
    QFETCH(QString, display);
    QFETCH(QString, waylandDisplay);
    QFETCH(QString, platform);
    QFETCH(QString, expected);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE"})
      environment.remove(name);
    if (!display.isEmpty()) environment.insert("DISPLAY", display);
    if (!waylandDisplay.isEmpty()) {
      environment.insert("WAYLAND_DISPLAY", waylandDisplay);
      environment.insert("XDG_SESSION_TYPE", "wayland");
    }
    if (!platform.isEmpty()) environment.insert("QT_QPA_PLATFORM", platform);
    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(GLOKSON2_EXECUTABLE, {});
    QVERIFY(program.waitForStarted());
    QVERIFY(program.waitForFinished(30000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 1);
    QCOMPARE(program.readAllStandardOutput(), QByteArray());
    const QString error = QString::fromLocal8Bit(program.readAllStandardError());
    QCOMPARE(error.count(u'\n'), 1);
    QVERIFY(error.endsWith(u'\n'));
    QVERIFY2(!error.contains("Reinstalling"), qPrintable(error));
    QVERIFY2(error.startsWith("glokson2: cannot open"), qPrintable(error));
    if (!expected.isEmpty()) QCOMPARE(error.chopped(1), expected);
  }

  void messageNamesTheDisplay_data() {
    QTest::addColumn<QString>("platform");
    QTest::addColumn<QString>("display");
    QTest::addColumn<QString>("expected");
    QTest::newRow("X11") << "xcb"
                         << ":3"
                         << "app: cannot open display \":3\"";
    QTest::newRow("X11, none set") << "xcb"
                                   << ""
                                   << "app: cannot open display: DISPLAY is not set";
    QTest::newRow("Wayland") << "wayland"
                             << "wayland-1"
                             << "app: cannot open display \"wayland-1\"";
    QTest::newRow("another platform")
        << "eglfs"
        << ""
        << "app: cannot open a display: window platform \"eglfs\" unavailable";
  }
  void messageNamesTheDisplay() {
    QFETCH(QString, platform);
    QFETCH(QString, display);
    QFETCH(QString, expected);
    QCOMPARE(platform::NoDisplayMessage("app", platform, display), expected);
  }
};

QTEST_GUILESS_MAIN(NoDisplayTests)
#include "tst_no_display.moc"
