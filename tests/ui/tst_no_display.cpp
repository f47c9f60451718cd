// Started where no window can be shown: the program says why in one line and ends with status 1,
// whether Qt's Wayland plugin is installed or not.
#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QtTest>

#include "platform/startup.h"

namespace {

// No X server listens on a display this high, and no compositor on this socket.
const QString UnreachableX = QStringLiteral(":59999");
// A bare socket name, which is looked up inside XDG_RUNTIME_DIR. That is why the expected error
// line shows it after the runtime folder.
const QString UnreachableWayland = QStringLiteral("wayland-59999");

// Serves both the rows that always lack the plugin and, through needsWaylandPlugin, the rows whose
// outcome depends on the machine.
const QString WaylandPluginMissing = QStringLiteral(
    "glokson2: cannot open a window on Wayland: Qt's Wayland platform plugin is not installed "
    "(Debian package qt6-wayland); setting DISPLAY to use XWayland also works");

// Which platform plugins the started program finds.
enum class TPlugins { System, OnlyXcb, None };

// Asks the Qt library this test runs with, so the path follows the installed Qt and is not fixed
// in the test.
QString SystemPlatformPlugins() {
  return QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platforms");
}

// Checks for the plugin's file only and does not load it, so it works in a test that has no
// display.
bool SystemHasWaylandPlugin() {
  return QFile::exists(SystemPlatformPlugins() + QStringLiteral("/libqwayland-generic.so"));
}

}  // namespace

// Lets QTest store the enum in a data column and QFETCH read it back. It specialises a Qt
// template, so it has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(TPlugins)

class NoDisplayTests : public QObject {
  Q_OBJECT

 private slots:
  // Runs once before all the tests and prepares what the rows of startFailsWithOneLine share: an
  // empty runtime folder and two copies of the program. A failed check here stops the rest from
  // running.
  void initTestCase() {
    QVERIFY(runtime_.isValid());
    // Only the owner may have access: Qt warns on stderr about a runtime folder with other
    // permissions, and that extra line would break the comparison with the single expected one.
    QVERIFY(QFile::setPermissions(runtime_.path(),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    // Copies of the program whose qt.conf points Qt at a plugin folder of their own: one that
    // holds only the X11 plugin, as on a machine without qt6-wayland, and one that is missing.
    // QT_QPA_PLATFORM_PLUGIN_PATH could not hide the Wayland plugin: Qt falls back to its own
    // folder.
    QVERIFY(copies_.isValid());
    const QString onlyXcb = copies_.filePath("only-xcb");
    QVERIFY(QDir().mkpath(onlyXcb + "/plugins/platforms"));
    // The X11 plugin comes from the installed Qt, so it matches the libraries the copy loads.
    QVERIFY(QFile::copy(SystemPlatformPlugins() + "/libqxcb.so",
                        onlyXcb + "/plugins/platforms/libqxcb.so"));
    MakeCopy(onlyXcb, onlyXcb + "/plugins");
    const QString none = copies_.filePath("none");
    QVERIFY(QDir().mkpath(none));
    // The folder none/missing is never created, so the path in qt.conf leads nowhere, while the
    // program itself still starts from none.
    MakeCopy(none, none + "/missing");
    // Leaves a note in the log about which of the two expected lines the Wayland rows were
    // compared with on this machine.
    qInfo("Qt's Wayland plugin is %s here", SystemHasWaylandPlugin() ? "installed" : "absent");
  }

  // A row is a session as the program would find it, then the one line it must print. An empty
  // string means that the variable is unset, and runtimeDir tells whether XDG_RUNTIME_DIR is set
  // at all.
  void startFailsWithOneLine_data() {
    QTest::addColumn<TPlugins>("plugins");
    QTest::addColumn<QString>("qpaPlatform");
    QTest::addColumn<QString>("sessionType");
    QTest::addColumn<QString>("currentDesktop");
    QTest::addColumn<QString>("waylandDisplay");
    QTest::addColumn<QString>("display");
    QTest::addColumn<bool>("runtimeDir");
    // {runtime} stands for the runtime folder, {copy} for the started copy's folder.
    QTest::addColumn<QString>("expected");
    // Whether the line depends on Qt's Wayland plugin being installed.
    QTest::addColumn<bool>("needsWaylandPlugin");

    const auto S = TPlugins::System;
    // Only %1 is filled in here. {runtime} stays in the text until the test itself runs and puts
    // the real path in.
    const QString waylandSocket =
        QStringLiteral("glokson2: cannot open Wayland display \"{runtime}/%1\"")
            .arg(UnreachableWayland);
    const QString xUnreachable =
        QStringLiteral("glokson2: cannot open X display \"%1\"").arg(UnreachableX);
    const QString noRuntimeDir =
        QStringLiteral("glokson2: cannot open Wayland display \"%1\": XDG_RUNTIME_DIR is not set")
            .arg(UnreachableWayland);
    const QString none =
        "glokson2: cannot open display: neither DISPLAY nor WAYLAND_DISPLAY is set";

    // Neither kind of display is named, so no plugin is to blame and the line names the two
    // variables instead.
    QTest::newRow("no display") << S << ""
                                << "tty"
                                << ""
                                << ""
                                << "" << true << none << false;
    QTest::newRow("X11 session, display unreachable")
        << S << ""
        << "x11"
        << "XFCE"
        << "" << UnreachableX << true << xUnreachable << false;
    // XWayland is preferred: the X display is the one tried.
    QTest::newRow("Wayland session with DISPLAY")
        << S << ""
        << "wayland"
        << "GNOME" << UnreachableWayland << UnreachableX << true << xUnreachable << false;
    // DISPLAY is unset, so Wayland is tried. On a machine without the plugin, the last column
    // swaps the expected line for WaylandPluginMissing.
    QTest::newRow("Wayland only") << S << ""
                                  << "wayland"
                                  << "GNOME" << UnreachableWayland << "" << true << waylandSocket
                                  << true;
    // With WAYLAND_DISPLAY unset, the session type still points to Wayland, and the line names the
    // default socket wayland-0 in the runtime folder.
    QTest::newRow("Wayland only, default socket")
        << S << ""
        << "wayland"
        << "labwc:wlroots"
        << ""
        << "" << true << "glokson2: cannot open Wayland display \"{runtime}/wayland-0\"" << true;
    // An explicit choice in QT_QPA_PLATFORM beats both the x11 session and the DISPLAY that is
    // set. The error is about Wayland, with no fall back to X.
    QTest::newRow("Wayland asked for, DISPLAY set")
        << S << "wayland"
        << "x11"
        << "XFCE" << UnreachableWayland << UnreachableX << true << waylandSocket << true;
    // The request for xcb is kept although the session is Wayland, so the line speaks of the
    // missing DISPLAY and not of the Wayland socket.
    QTest::newRow("X11 asked for on Wayland")
        << S << "xcb"
        << "wayland"
        << "GNOME" << UnreachableWayland << "" << true
        << "glokson2: cannot open X display: DISPLAY is not set" << false;
    // libwayland would add its own line here; Wayland is not tried without its runtime folder.
    QTest::newRow("Wayland only, XDG_RUNTIME_DIR unset")
        << S << ""
        << "wayland"
        << "GNOME" << UnreachableWayland << "" << false << noRuntimeDir << false;
    // Asking for Wayland by name does not get round the runtime folder check: the line is the same
    // as when Wayland was chosen from the session.
    QTest::newRow("Wayland asked for, XDG_RUNTIME_DIR unset")
        << S << "wayland"
        << "wayland"
        << "GNOME" << UnreachableWayland << "" << false << noRuntimeDir << false;

    const auto X = TPlugins::OnlyXcb;
    // The copy never has the Wayland plugin, so the line is known beforehand and the last column
    // is false whatever the machine has installed.
    QTest::newRow("absent: Wayland only")
        << X << ""
        << "wayland"
        << "GNOME" << UnreachableWayland << "" << true << WaylandPluginMissing << false;
    // DISPLAY is set, yet X is not tried in place of the Wayland that was asked for. The line only
    // suggests it.
    QTest::newRow("absent: Wayland asked for")
        << X << "wayland"
        << "wayland"
        << "GNOME" << UnreachableWayland << UnreachableX << true << WaylandPluginMissing << false;
    // The missing Wayland plugin is not mentioned, because X comes first in this session and its
    // failure is the one reported.
    QTest::newRow("absent: Wayland session with DISPLAY")
        << X << ""
        << "wayland"
        << "GNOME" << UnreachableWayland << UnreachableX << true << xUnreachable << false;
    // Two things are wrong at once here. The unset runtime folder is reported before the missing
    // plugin, with the same line as in the rows that use the system's plugins.
    QTest::newRow("absent: XDG_RUNTIME_DIR unset")
        << X << ""
        << "wayland"
        << "GNOME" << UnreachableWayland << "" << false << noRuntimeDir << false;
    QTest::newRow("absent: no display") << X << ""
                                        << ""
                                        << ""
                                        << ""
                                        << "" << true << none << false;

    // Qt's plugins not found: the plugin and the folders are named, the display is not blamed.
    const auto N = TPlugins::None;
    // The line lists the folders in the order they are searched: platforms under the folder named
    // in qt.conf, then platforms beside the program.
    QTest::newRow("no plugins: X11") << N << ""
                                     << "x11"
                                     << "XFCE"
                                     << "" << UnreachableX << true
                                     << "glokson2: Qt's platform plugin \"xcb\" was not found in "
                                        "{copy}/missing/platforms, {copy}/platforms"
                                     << false;
    QTest::newRow("no plugins: Wayland only")
        << N << ""
        << "wayland"
        << "GNOME" << UnreachableWayland << "" << true
        << "glokson2: Qt's platform plugin \"wayland\" was not "
           "found in {copy}/missing/platforms, {copy}/platforms"
        << false;
  }
  // Starts the real program in the environment of the row and compares its complete output, so one
  // extra line from Qt or a library fails the test as surely as a wrong message.
  void startFailsWithOneLine() {
    QFETCH(TPlugins, plugins);
    QFETCH(QString, qpaPlatform);
    QFETCH(QString, sessionType);
    QFETCH(QString, currentDesktop);
    QFETCH(QString, waylandDisplay);
    QFETCH(QString, display);
    QFETCH(bool, runtimeDir);
    QFETCH(QString, expected);
    QFETCH(bool, needsWaylandPlugin);
    // This must come before the placeholders are filled in, since it replaces the whole expected
    // line.
    if (needsWaylandPlugin && !SystemHasWaylandPlugin()) expected = WaylandPluginMissing;

    QString program = GLOKSON2_EXECUTABLE;
    if (plugins == TPlugins::OnlyXcb) program = copies_.filePath("only-xcb/glokson2");
    if (plugins == TPlugins::None) program = copies_.filePath("none/glokson2");
    expected.replace("{runtime}", runtime_.path());
    // For the system rows the expected line holds no {copy}, so this changes nothing there.
    expected.replace("{copy}", QFileInfo(program).absolutePath());

    // Starts from the tester's own environment, because the program may need other variables from
    // it, such as library paths. What describes the session is then replaced below.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const std::pair<const char*, QString> session[] = {
        {"QT_QPA_PLATFORM", qpaPlatform},
        {"XDG_SESSION_TYPE", sessionType},
        {"XDG_CURRENT_DESKTOP", currentDesktop},
        {"WAYLAND_DISPLAY", waylandDisplay},
        {"DISPLAY", display},
        {"XDG_RUNTIME_DIR", runtimeDir ? runtime_.path() : ""},
    };
    for (const auto& [name, value] : session) {
      // Removing first matters for the empty values: without it the tester's own DISPLAY would
      // pass to the program, which could then open a window and not fail.
      environment.remove(name);
      if (!value.isEmpty()) environment.insert(name, value);
    }
    // These could also change the outcome: WAYLAND_SOCKET hands over an open connection, the
    // plugin paths lead to other plugins, and the debug and logging variables can add lines to
    // stderr.
    for (const char* name : {"WAYLAND_SOCKET", "QT_QPA_PLATFORM_PLUGIN_PATH", "QT_PLUGIN_PATH",
                             "XDG_SESSION_DESKTOP", "QT_DEBUG_PLUGINS", "QT_LOGGING_RULES"})
      environment.remove(name);

    QProcess started;
    started.setProcessEnvironment(environment);
    started.start(program, {});
    QVERIFY(started.waitForStarted());
    // If the program found a display after all, it would stay open, so the wait is limited to 30
    // seconds and then counts as a failure.
    QVERIFY(started.waitForFinished(30000));
    // Qt aborts the process when it cannot load a platform plugin itself. This check tells such an
    // abort from an orderly exit with status 1.
    QCOMPARE(started.exitStatus(), QProcess::NormalExit);
    QCOMPARE(started.readAllStandardOutput(), QByteArray());
    // Compares all of stderr with the line and one newline, so nothing may come before or after
    // it.
    QCOMPARE(QString::fromLocal8Bit(started.readAllStandardError()), expected + u'\n');
    QCOMPARE(started.exitCode(), 1);
  }

  // Tests the choice alone, from values passed in and without starting the program. The result is
  // a platform name, a list separated by semicolons in the order Qt tries it, or a dash.
  void choosesThePlatform_data() {
    QTest::addColumn<QString>("qpaPlatform");
    QTest::addColumn<QString>("display");
    QTest::addColumn<QString>("waylandDisplay");
    QTest::addColumn<QString>("waylandSocket");
    QTest::addColumn<QString>("sessionType");
    QTest::addColumn<QString>("runtimeDir");
    QTest::addColumn<QString>("platform");  // "-" where none can work
    QTest::newRow("X11 session") << ""
                                 << ":0"
                                 << ""
                                 << ""
                                 << "x11"
                                 << "/run/user/1000"
                                 << "xcb";
    // X goes first through XWayland, and Wayland stays in the list as the second try.
    QTest::newRow("Wayland session with XWayland") << ""
                                                   << ":0"
                                                   << "wayland-0"
                                                   << ""
                                                   << "wayland"
                                                   << "/run/user/1000"
                                                   << "xcb;wayland";
    // The same session without a runtime folder: the socket name cannot be resolved, so Wayland
    // drops out of the list and xcb is left alone.
    QTest::newRow("Wayland session with XWayland, no runtime folder") << ""
                                                                      << ":0"
                                                                      << "wayland-0"
                                                                      << ""
                                                                      << "wayland"
                                                                      << ""
                                                                      << "xcb";
    QTest::newRow("Wayland only") << ""
                                  << ""
                                  << "wayland-1"
                                  << ""
                                  << "wayland"
                                  << "/run/user/1000"
                                  << "wayland";
    // WAYLAND_DISPLAY is enough by itself. The session type is not needed to recognise Wayland.
    QTest::newRow("Wayland display, no session type") << ""
                                                      << ""
                                                      << "wayland-1"
                                                      << ""
                                                      << ""
                                                      << "/run/user/1000"
                                                      << "wayland";
    // WAYLAND_SOCKET holds the number of an already open descriptor, here 5, so neither a socket
    // name nor a runtime folder is needed.
    QTest::newRow("Wayland session, socket handed over") << ""
                                                         << ""
                                                         << ""
                                                         << "5"
                                                         << "wayland"
                                                         << ""
                                                         << "wayland";
    // An absolute path names the socket by itself, so the empty runtime folder does no harm here,
    // unlike in the next row.
    QTest::newRow("socket given as a path, no runtime folder") << ""
                                                               << ""
                                                               << "/tmp/w/wayland-1"
                                                               << ""
                                                               << "wayland"
                                                               << ""
                                                               << "wayland";
    QTest::newRow("Wayland only, no runtime folder") << ""
                                                     << ""
                                                     << "wayland-1"
                                                     << ""
                                                     << "wayland"
                                                     << ""
                                                     << "-";
    // The value lacks the leading slash. A relative runtime folder counts as none, and the result
    // is the same as in the row before.
    QTest::newRow("runtime folder not a path") << ""
                                               << ""
                                               << "wayland-1"
                                               << ""
                                               << "wayland"
                                               << "run/user/1000"
                                               << "-";
    // With nothing to go on the choice is still xcb and counts as possible.
    QTest::newRow("nothing") << ""
                             << ""
                             << ""
                             << ""
                             << ""
                             << ""
                             << "xcb";
    QTest::newRow("explicit Wayland beats DISPLAY") << "wayland"
                                                    << ":0"
                                                    << "wayland-0"
                                                    << ""
                                                    << "x11"
                                                    << "/run/user/1000"
                                                    << "wayland";
    // DISPLAY is unset, yet the request stands. The choice does not turn to Wayland by itself.
    QTest::newRow("explicit X11 on Wayland") << "xcb"
                                             << ""
                                             << "wayland-0"
                                             << ""
                                             << "wayland"
                                             << "/run/user/1000"
                                             << "xcb";
    // A platform that is neither X nor Wayland is passed on unchanged and needs no display.
    QTest::newRow("explicit other platform") << "offscreen"
                                             << ""
                                             << ""
                                             << ""
                                             << ""
                                             << ""
                                             << "offscreen";
    // The list is filtered and not refused as a whole: wayland goes because there is no runtime
    // folder, and xcb remains.
    QTest::newRow("explicit list, Wayland unreachable") << "wayland;xcb"
                                                        << ":0"
                                                        << "wayland-0"
                                                        << ""
                                                        << "wayland"
                                                        << ""
                                                        << "xcb";
    // The variant wayland-egl falls under the same check as wayland. Nothing else was asked for,
    // so no platform is left even though DISPLAY is set.
    QTest::newRow("explicit Wayland unreachable") << "wayland-egl"
                                                  << ":0"
                                                  << "wayland-0"
                                                  << ""
                                                  << "wayland"
                                                  << ""
                                                  << "-";
  }
  void choosesThePlatform() {
    QFETCH(QString, qpaPlatform);
    QFETCH(QString, display);
    QFETCH(QString, waylandDisplay);
    QFETCH(QString, waylandSocket);
    QFETCH(QString, sessionType);
    QFETCH(QString, runtimeDir);
    QFETCH(QString, platform);
    // The braces fill the fields by position and all the values are strings, so the order here
    // must follow the struct: a swap would compile and test the wrong thing.
    const platform::TPlatformChoice choice = platform::ChooseWindowPlatform(
        {qpaPlatform, display, waylandDisplay, waylandSocket, sessionType, runtimeDir});
    QCOMPARE(choice.possible, platform != "-");
    // The platform is compared only where one is possible, as the dash is a mark used by the rows
    // and not a platform name.
    if (choice.possible) QCOMPARE(choice.platform, platform);
  }

 private:
  // Puts a copy of the program and a qt.conf side by side, because Qt reads that file from the
  // program's own folder. The folder must exist already and hold no earlier copy, as QFile::copy
  // neither creates folders nor overwrites.
  void MakeCopy(const QString& folder, const QString& pluginsFolder) {
    QVERIFY(QFile::copy(GLOKSON2_EXECUTABLE, folder + "/glokson2"));
    // The file object closes at the end of the function, which writes the text out before any copy
    // is started.
    QFile conf(folder + "/qt.conf");
    QVERIFY(conf.open(QIODevice::WriteOnly));
    conf.write("[Paths]\nPlugins = " + pluginsFolder.toLocal8Bit() + "\n");
  }

  // Stays empty during the tests, so no Wayland socket can be found in it. Both folders are
  // deleted along with the test object.
  QTemporaryDir runtime_;
  QTemporaryDir copies_;
};

// The test needs no window of its own. A main without a GUI lets it run on a machine that has no
// display.
QTEST_GUILESS_MAIN(NoDisplayTests)
#include "tst_no_display.moc"
