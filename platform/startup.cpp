// Starting up: the window platform chosen, Qt's messages held, its fatal one and an unpaintable
// screen made one plain line each.
#include "platform/startup.h"

#include <QBackingStore>
#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLibraryInfo>
#include <QPaintDevice>
#include <QRegion>
#include <QRegularExpression>
#include <QScreen>
#include <QWindow>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#ifdef Q_OS_UNIX
#include <csignal>
#endif
#ifdef GLOKSON_HAVE_XCB
#include <xcb/xcb.h>
#endif

namespace platform {
namespace {

// A message kept for later replay. The category is copied into a string of its own because the
// logging context belongs to the call that delivered it; file, line and function are not kept, so
// the replay passes none.
struct THeldMessage {
  QtMsgType type;
  std::string category;
  QString text;
};

// One entry for each plugin Qt complains about, in the order of the complaints. found is false
// after "Could not find" and true after "Could not load", where the plugin was there but did not
// start.
struct TPluginTried {
  QString name;
  bool found = false;
};

// Only the GUI thread starts the application, before any other thread exists.
QtMessageHandler PreviousHandler = nullptr;
bool Installed = false;
bool Holding = false;           // until ReleaseStartMessages
bool PlatformStarting = false;  // until the application object has its platform
// A count rather than a flag, so that overlapping guards keep dropping until the last one is gone.
int Dropping = 0;               // TStartMessagesDropped alive
// Grows until ReleaseStartMessages takes it. A start refused through _Exit leaves it unprinted,
// which is why a refusal shows one line.
std::vector<THeldMessage> Held;
QString Program;
std::vector<TPluginTried> PluginsTried;
bool XConnectionFailed = false;
QString XDisplayTried;
bool WaylandConnectionFailed = false;

// An unset variable and one set to nothing both come back empty, so the callers test isEmpty() for
// either.
QString Environment(const char* name) { return QString::fromLocal8Bit(qgetenv(name)); }

// A prefix test, so variants such as "wayland-egl" count as Wayland too.
bool IsWayland(const QString& platform) { return platform.startsWith(QLatin1String("wayland")); }

// What Qt and its plugins say on the way to the fatal message: which plugins were tried and
// whether each was there, and which connection failed.
void NoteWhatWasTried(const QString& text) {
  static const QRegularExpression notFound(
      QStringLiteral("Could not find the Qt platform plugin \"([^\"]*)\""));
  static const QRegularExpression notLoaded(
      QStringLiteral("Could not load the Qt platform plugin \"([^\"]*)\""));
  // The space and the name are optional: "could not connect to display :1" captures ":1", while a
  // message ending after "display" still matches with an empty capture. The failure is thus noted
  // even when there was no display name.
  static const QRegularExpression xcb(QStringLiteral("could not connect to display ?(.*)$"));
  if (const auto match = notFound.match(text); match.hasMatch())
    PluginsTried.push_back({match.captured(1), false});
  if (const auto match = notLoaded.match(text); match.hasMatch())
    PluginsTried.push_back({match.captured(1), true});
  if (const auto match = xcb.match(text); match.hasMatch()) {
    XConnectionFailed = true;
    XDisplayTried = match.captured(1).trimmed();
  }
  if (text.startsWith(QLatin1String("Failed to create wl_display"))) WaylandConnectionFailed = true;
}

// The folders Qt's plugin loader searched for platform plugins, the configured one first even
// where it does not exist (Qt leaves such a folder out of its own list).
QStringList PlatformPluginFolders() {
  QStringList folders;
  // Paths are cleaned before they are compared, so two spellings of one folder, "/a//platforms"
  // and "/a/platforms", are listed once, at the place of the first.
  auto add = [&folders](const QString& folder) {
    const QString clean = QDir::cleanPath(folder);
    if (!clean.isEmpty() && !folders.contains(clean)) folders.append(clean);
  };
  const QString explicitPath = Environment("QT_QPA_PLATFORM_PLUGIN_PATH");
  if (!explicitPath.isEmpty()) add(explicitPath);
  add(QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platforms"));
  for (const QString& path : QCoreApplication::libraryPaths())
    add(path + QStringLiteral("/platforms"));
  return folders;
}

// Writes straight to standard error: sent through Qt's logging, the line would end up in
// HandleMessage and could be held instead of shown.
[[noreturn]] void ExitWithLine(const QString& text) {
  const QByteArray line = (text + u'\n').toLocal8Bit();
  std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), stderr);
  std::fflush(stderr);
  // Half-built, the application object must not be torn down by exit handlers.
  std::_Exit(1);
}

// Picks the failure line from the fatal text and from what NoteWhatWasTried gathered before it.
// The first plugin tried decides, as it is the preferred one: with "xcb;wayland", an X server that
// refuses is reported even if the Wayland plugin is missing as well. Each branch ends the process.
[[noreturn]] void ExitWithoutPlatform(const QString& fatalText) {
  static const QRegularExpression available(
      QStringLiteral("Available platform plugins are: ([^\\n]*)\\."));
  // Tells a Qt that lacks just the Wayland plugin from one that lists no plugins at all; in the
  // second case the folders searched say more than advice to install one package.
  const bool anyPlugin = available.match(fatalText).hasMatch();
  const TSession session = SessionFromEnvironment();
  TPluginTried first;
  if (!PluginsTried.empty()) {
    first = PluginsTried.front();
  } else {
    // With no plugin complaint noted, the first entry of QT_QPA_PLATFORM stands in, "xcb" for
    // "xcb;wayland". It counts as found, so the connection checks below still apply and the last
    // line is the fallback.
    first.name = session.qpaPlatform.section(u';', 0, 0);
    if (first.name.isEmpty()) first.name = QStringLiteral("xcb");
    first.found = true;
  }
  if (!first.found) {
    if (IsWayland(first.name) && anyPlugin)
      ExitWithLine(StartFailureMessage(Program, TStartFailure::WaylandPluginMissing));
    ExitWithLine(StartFailureMessage(Program, TStartFailure::PluginNotFound, first.name,
                                     PlatformPluginFolders()));
  }
  if (first.name == QLatin1String("xcb") && XConnectionFailed) {
    const QString display = XDisplayTried.isEmpty() ? session.display : XDisplayTried;
    // With DISPLAY empty but WAYLAND_DISPLAY set, as when xcb was asked for explicitly, the next
    // line is used instead, and its empty display name becomes "DISPLAY is not set".
    if (display.isEmpty() && session.waylandDisplay.isEmpty())
      ExitWithLine(StartFailureMessage(Program, TStartFailure::NoDisplay));
    ExitWithLine(StartFailureMessage(Program, TStartFailure::XUnreachable, display));
  }
  if (IsWayland(first.name) && WaylandConnectionFailed) {
    const QString socket = WaylandSocketPath(session);
    // Can be empty here although Wayland was tried: a WAYLAND_SOCKET connection lets
    // ChooseWindowPlatform accept Wayland without a runtime directory.
    if (socket.isEmpty()) {
      ExitWithLine(StartFailureMessage(Program, TStartFailure::WaylandNoRuntimeDir,
                                       WaylandDisplayName(session)));
    }
    ExitWithLine(StartFailureMessage(Program, TStartFailure::WaylandUnreachable, socket));
  }
  ExitWithLine(StartFailureMessage(Program, TStartFailure::PluginFailed, first.name));
}

// Messages pass through three stages. While the platform starts they are noted and a fatal one
// ends the process; until the release they are held or dropped; after that they go to the handler
// that was there before.
void HandleMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (!Holding) {
    if (PreviousHandler != nullptr) PreviousHandler(type, context, text);
    return;
  }
  if (PlatformStarting) {
    // The one fatal message the platform's start gives is its failure.
    if (type == QtFatalMsg) ExitWithoutPlatform(text);
    // Comes before the test of Dropping, so a dropped message can still explain a failed start.
    NoteWhatWasTried(text);
  }
  if (Dropping > 0) return;
  Held.push_back({type, context.category != nullptr ? context.category : "", text});
}

// Runs once the application object has its platform.
void PlatformStarted() { PlatformStarting = false; }

// Before the application object exists, where Qt reads QT_QPA_PLATFORM.
void SetWindowPlatform() {
#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN) && !defined(Q_OS_ANDROID)
  const TSession session = SessionFromEnvironment();
  const TPlatformChoice choice = ChooseWindowPlatform(session);
  if (!choice.possible) {
    ExitWithLine(StartFailureMessage(Program, TStartFailure::WaylandNoRuntimeDir,
                                     WaylandDisplayName(session)));
  }
  // Written only when the choice differs, as when "wayland;xcb" without a reachable socket becomes
  // "xcb". ExitWithoutPlatform reads the variable again and so sees the value chosen here.
  if (!choice.platform.isEmpty() && choice.platform != session.qpaPlatform)
    qputenv("QT_QPA_PLATFORM", choice.platform.toLocal8Bit());
#endif
}

// Draws nothing: only asks the platform for the pixels a window would paint into.
bool ScreenPaints() {
  QWindow probe;
  probe.setSurfaceType(QSurface::RasterSurface);
  // Declared after the window it points to, so it is destroyed first.
  QBackingStore store(&probe);
  store.resize(QSize(1, 1));
  const QRegion area(0, 0, 1, 1);
  // The paint device is valid only between beginPaint and endPaint, so the verdict has to be
  // reached before endPaint.
  store.beginPaint(area);
  const QPaintDevice* device = store.paintDevice();
  bool paints = device != nullptr;
  // The device type is checked before the cast, as a backing store need not paint into a QImage. A
  // null image means there are no pixels to paint; another kind of device is accepted as it is.
  if (paints && device->devType() == QInternal::Image) {
    paints = !static_cast<const QImage*>(device)->isNull();
  }
  store.endPaint();
  return paints;
}

}  // namespace

TSession SessionFromEnvironment() {
  // Filled by position: the order must match the fields of TSession. All six are strings, so the
  // compiler would not notice two swapped.
  return TSession{Environment("QT_QPA_PLATFORM"),  Environment("DISPLAY"),
                  Environment("WAYLAND_DISPLAY"),  Environment("WAYLAND_SOCKET"),
                  Environment("XDG_SESSION_TYPE"), Environment("XDG_RUNTIME_DIR")};
}

QString WaylandDisplayName(const TSession& session) {
  return session.waylandDisplay.isEmpty() ? QStringLiteral("wayland-0") : session.waylandDisplay;
}

QString WaylandSocketPath(const TSession& session) {
  const QString name = WaylandDisplayName(session);
  if (name.startsWith(u'/')) return name;
  // One test covers both an unset and a relative directory, since neither starts with a slash.
  if (!session.runtimeDir.startsWith(u'/')) return QString();
  // With "/run/user/1000" and no WAYLAND_DISPLAY this gives "/run/user/1000/wayland-0". The path
  // is only put together; whether a socket exists there is not checked.
  return QDir::cleanPath(session.runtimeDir + u'/' + name);
}

TPlatformChoice ChooseWindowPlatform(const TSession& session) {
  // A handed-over connection needs no socket.
  const bool waylandReachable =
      !session.waylandSocket.isEmpty() || !WaylandSocketPath(session).isEmpty();
  if (!session.qpaPlatform.isEmpty()) {
    if (waylandReachable) return {session.qpaPlatform, true};
    // Without a reachable socket the Wayland entries go and the rest keep their order:
    // "wayland;xcb" becomes "xcb", while "wayland" alone leaves nothing and makes the start
    // impossible.
    QStringList kept = session.qpaPlatform.split(u';', Qt::SkipEmptyParts);
    kept.removeIf([](const QString& platform) { return IsWayland(platform); });
    if (kept.isEmpty()) return {QString(), false};
    return {kept.join(u';'), true};
  }
  // The session type alone is enough: the socket name then defaults to wayland-0.
  const bool waylandSession = !session.waylandDisplay.isEmpty() ||
                              !session.waylandSocket.isEmpty() ||
                              session.sessionType == QLatin1String("wayland");
  if (!session.display.isEmpty()) {
    // Should XWayland fail, the compositor itself is the next best.
    if (waylandSession && waylandReachable) return {QStringLiteral("xcb;wayland"), true};
    return {QStringLiteral("xcb"), true};
  }
  if (waylandSession) {
    if (!waylandReachable) return {QString(), false};
    return {QStringLiteral("wayland"), true};
  }
  // Nothing to show windows on: X11 says so in the plainest terms.
  return {QStringLiteral("xcb"), true};
}

QString StartFailureMessage(const QString& program, TStartFailure failure, const QString& what,
                            const QStringList& where) {
  const QString prefix = program.isEmpty() ? QString() : program + QStringLiteral(": ");
  // There is no default case, so a compiler can warn when a new failure has no line. PluginFailed
  // leaves the switch for the return at the end.
  switch (failure) {
    case TStartFailure::NoDisplay:
      return prefix +
             QStringLiteral("cannot open display: neither DISPLAY nor WAYLAND_DISPLAY is set");
    case TStartFailure::XUnreachable:
      if (what.isEmpty())
        return prefix + QStringLiteral("cannot open X display: DISPLAY is not set");
      return prefix + QStringLiteral("cannot open X display \"%1\"").arg(what);
    case TStartFailure::WaylandUnreachable:
      return prefix + QStringLiteral("cannot open Wayland display \"%1\"").arg(what);
    case TStartFailure::WaylandNoRuntimeDir:
      return prefix +
             QStringLiteral("cannot open Wayland display \"%1\": XDG_RUNTIME_DIR is not set")
                 .arg(what);
    case TStartFailure::WaylandPluginMissing:
      return prefix + QStringLiteral(
                          "cannot open a window on Wayland: Qt's Wayland platform plugin is not "
                          "installed (Debian package qt6-wayland); setting DISPLAY to use "
                          "XWayland also works");
    // Both arguments go into one arg() call, which replaces them in a single pass, so a "%2"
    // inside the plugin's name is not taken for the place of the folders.
    case TStartFailure::PluginNotFound:
      return prefix + QStringLiteral("Qt's platform plugin \"%1\" was not found in %2")
                          .arg(what, where.join(QStringLiteral(", ")));
    case TStartFailure::PluginFailed:
      break;
  }
  return prefix +
         QStringLiteral("Qt's platform plugin \"%1\" was found but could not start").arg(what);
}

// The order matters. Program is set first because SetWindowPlatform may already exit with a line
// that starts with it, and the flags are set before the handler is installed, so that its first
// message is held.
int& WithDisplayCheck(int& argc, char** argv) {
  if (argc > 0 && argv != nullptr && argv[0] != nullptr) {
    Program = QString::fromLocal8Bit(argv[0]).section(u'/', -1);
  }
  SetWindowPlatform();
  Holding = true;
  PlatformStarting = true;
  // Clears the notes of an earlier start, so that its failures are not blamed on this one.
  PluginsTried.clear();
  XConnectionFailed = false;
  XDisplayTried.clear();
  WaylandConnectionFailed = false;
  // A second application object reuses the handler rather than chaining it onto itself.
  if (!Installed) {
    Installed = true;
    PreviousHandler = qInstallMessageHandler(HandleMessage);
    qAddPreRoutine(PlatformStarted);
  }
  return argc;
}

TStartMessagesDropped::TStartMessagesDropped() { ++Dropping; }

TStartMessagesDropped::~TStartMessagesDropped() { --Dropping; }

void ReleaseStartMessages() {
  // Must be off before the loop: HandleMessage would otherwise put each message back into Held
  // instead of passing it on.
  Holding = false;
  PlatformStarting = false;
  std::vector<THeldMessage> held;
  held.swap(Held);
  for (const THeldMessage& message : held) {
    // The context only points at the category, which stays valid because the message outlives the
    // call.
    const QMessageLogContext context(nullptr, 0, nullptr, message.category.c_str());
    HandleMessage(message.type, context, message.text);
  }
}

void IgnoreBrokenPipes() {
#ifdef Q_OS_UNIX
  // A write to a closed pipe then fails with an error instead of ending the process. Programs
  // started from this one inherit the setting.
  std::signal(SIGPIPE, SIG_IGN);
#endif
}

void ExitUnlessScreenPaints() {
  // Other platforms give a window its pixels only once it is shown.
  if (QGuiApplication::platformName() != QLatin1String("xcb")) return;
  bool paints = false;
  {
    // The inner block limits the guard to the probe: messages held earlier stay held, and later
    // ones are kept again.
    const TStartMessagesDropped dropped;
    paints = ScreenPaints();
  }
  if (paints) return;
  const QString program = QCoreApplication::arguments().value(0).section(u'/', -1);
  const QScreen* screen = QGuiApplication::primaryScreen();
  const QByteArray line =
      (UnpaintableScreenMessage(program, QString::fromLocal8Bit(qgetenv("DISPLAY")),
                                screen != nullptr ? screen->depth() : 0) +
       u'\n')
          .toLocal8Bit();
  std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), stderr);
  std::fflush(stderr);
  // No window was shown; the application object is left to the operating system.
  std::_Exit(1);
}

// For program "app", display ":0" and depth 8 the line reads: app: cannot draw on display ":0":
// its 8-bit colour screen is not supported. An empty program name leaves out the prefix and its
// colon.
QString UnpaintableScreenMessage(const QString& program, const QString& display, int depth) {
  const QString prefix = program.isEmpty() ? QString() : program + QStringLiteral(": ");
  return prefix + QStringLiteral(
                      "cannot draw on display \"%1\": its %2-bit colour screen is not "
                      "supported")
                      .arg(display)
                      .arg(depth);
}

void SendWindowRequests() {
#ifdef GLOKSON_HAVE_XCB
  // The offscreen platform answers for X11 too, with no connection of its own.
  if (QGuiApplication::platformName() != QLatin1String("xcb")) return;
  const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  // Either pointer may be null, and then nothing is sent. The flush writes out the waiting
  // requests without waiting for the server to answer them.
  if (xcb_connection_t* connection = x11 != nullptr ? x11->connection() : nullptr)
    xcb_flush(connection);
#endif
}

}  // namespace platform
