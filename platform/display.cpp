// Choosing the window platform, and Qt's fatal start-up message caught and replaced by a plain one.
#include "platform/display.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QRegularExpression>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace platform {
namespace {

// Picks the platform name Qt will read, then gathers what Qt logs while the application object is
// being built and, if that ends in a fatal message, prints one line chosen from the evidence and
// exits with status 1. WithDisplayCheck is the way in: it settles the environment, resets the
// shared state below and installs HandleMessage, which holds each message and has it searched for
// causes. A good start ends in StartedWell, which replays the held messages to the previous
// handler. ChooseWindowPlatform and StartFailureMessage work from their arguments alone and leave
// that state untouched.
struct THeldMessage {
  QtMsgType type;
  std::string category;
  QString text;
};

struct TPluginTried {
  QString name;
  // False when Qt could not find the plugin, true when it found the plugin but could not load it.
  bool found = false;
};

// Only the GUI thread starts the application, before any other thread exists.
QtMessageHandler PreviousHandler = nullptr;
// Decides what HandleMessage does: hold messages while true, pass them straight on while false.
bool Starting = false;
std::vector<THeldMessage> Held;
QString Program;
// Kept in the order Qt reported them, because ExitWithoutPlatform judges the failure by the first
// entry.
std::vector<TPluginTried> PluginsTried;
bool XConnectionFailed = false;
QString XDisplayTried;
bool WaylandConnectionFailed = false;

QString Environment(const char* name) { return QString::fromLocal8Bit(qgetenv(name)); }

bool IsWayland(const QString& platform) { return platform.startsWith(QLatin1String("wayland")); }

// What Qt and its plugins say on the way to the fatal message: which plugins were tried and
// whether each was there, and which connection failed.
void NoteWhatWasTried(const QString& text) {
  static const QRegularExpression notFound(
      QStringLiteral("Could not find the Qt platform plugin \"([^\"]*)\""));
  static const QRegularExpression notLoaded(
      QStringLiteral("Could not load the Qt platform plugin \"([^\"]*)\""));
  static const QRegularExpression xcb(QStringLiteral("could not connect to display ?(.*)$"));
  if (const auto match = notFound.match(text); match.hasMatch())
    PluginsTried.push_back({match.captured(1), false});
  if (const auto match = notLoaded.match(text); match.hasMatch())
    PluginsTried.push_back({match.captured(1), true});
  if (const auto match = xcb.match(text); match.hasMatch()) {
    XConnectionFailed = true;
    // From "could not connect to display :5" this keeps ":5"; it stays empty when the message
    // names no display.
    XDisplayTried = match.captured(1).trimmed();
  }
  if (text.startsWith(QLatin1String("Failed to create wl_display"))) WaylandConnectionFailed = true;
}

// The folders Qt's plugin loader searched for platform plugins, the configured one first even
// where it does not exist (Qt leaves such a folder out of its own list).
QStringList PlatformPluginFolders() {
  QStringList folders;
  auto add = [&folders](const QString& folder) {
    const QString clean = QDir::cleanPath(folder);
    // Comparing cleaned paths keeps a folder reached by two spellings, such as one with a doubled
    // slash, from being listed twice.
    if (!clean.isEmpty() && !folders.contains(clean)) folders.append(clean);
  };
  const QString explicitPath = Environment("QT_QPA_PLATFORM_PLUGIN_PATH");
  // This variable names the plugin folder itself, so unlike the paths below it gets no
  // "/platforms" added.
  if (!explicitPath.isEmpty()) add(explicitPath);
  add(QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platforms"));
  for (const QString& path : QCoreApplication::libraryPaths())
    add(path + QStringLiteral("/platforms"));
  return folders;
}

[[noreturn]] void ExitWithLine(const QString& text) {
  const QByteArray line = (text + u'\n').toLocal8Bit();
  std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), stderr);
  // std::_Exit need not flush open streams, so the line is pushed out here.
  std::fflush(stderr);
  // Half-built, the application object must not be torn down by exit handlers.
  std::_Exit(1);
}

[[noreturn]] void ExitWithoutPlatform(const QString& fatalText) {
  static const QRegularExpression available(
      QStringLiteral("Available platform plugins are: ([^\\n]*)\\."));
  const bool anyPlugin = available.match(fatalText).hasMatch();
  const TSession session = SessionFromEnvironment();
  TPluginTried first;
  if (!PluginsTried.empty()) {
    first = PluginsTried.front();
  } else {
    // SetWindowPlatform may have written its choice to the environment, so this can be that
    // choice: "xcb;wayland" gives "xcb".
    first.name = session.qpaPlatform.section(u';', 0, 0);
    if (first.name.isEmpty()) first.name = QStringLiteral("xcb");
    // With no report of a missing plugin, treating it as found leads on to the connection checks
    // below.
    first.found = true;
  }
  if (!first.found) {
    // The advice to install the Wayland plugin is given only if Qt lists other plugins; with none
    // listed, the folders searched say more.
    if (IsWayland(first.name) && anyPlugin)
      ExitWithLine(StartFailureMessage(Program, TStartFailure::WaylandPluginMissing));
    ExitWithLine(StartFailureMessage(Program, TStartFailure::PluginNotFound, first.name,
                                     PlatformPluginFolders()));
  }
  if (first.name == QLatin1String("xcb") && XConnectionFailed) {
    // The display Qt reported comes before DISPLAY, as it is the one the connection was tried on.
    const QString display = XDisplayTried.isEmpty() ? session.display : XDisplayTried;
    if (display.isEmpty() && session.waylandDisplay.isEmpty())
      ExitWithLine(StartFailureMessage(Program, TStartFailure::NoDisplay));
    ExitWithLine(StartFailureMessage(Program, TStartFailure::XUnreachable, display));
  }
  if (IsWayland(first.name) && WaylandConnectionFailed) {
    const QString socket = WaylandSocketPath(session);
    // Can happen when WAYLAND_SOCKET is set, since ChooseWindowPlatform then accepts Wayland
    // without a socket path.
    if (socket.isEmpty()) {
      ExitWithLine(StartFailureMessage(Program, TStartFailure::WaylandNoRuntimeDir,
                                       WaylandDisplayName(session)));
    }
    ExitWithLine(StartFailureMessage(Program, TStartFailure::WaylandUnreachable, socket));
  }
  ExitWithLine(StartFailureMessage(Program, TStartFailure::PluginFailed, first.name));
}

void HandleMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (!Starting) {
    if (PreviousHandler != nullptr) PreviousHandler(type, context, text);
    return;
  }
  // The one fatal message the start-up gives is the platform's failure.
  if (type == QtFatalMsg) ExitWithoutPlatform(text);
  NoteWhatWasTried(text);
  // The category is copied because the context's pointer is only good during this call; a null one
  // becomes an empty string. File, line and function are not kept.
  Held.push_back({type, context.category != nullptr ? context.category : "", text});
}

// Runs once the application object has its platform.
void StartedWell() {
  // Must come before the replay: while Starting is true, HandleMessage would put every message
  // back into Held instead of passing it on.
  Starting = false;
  std::vector<THeldMessage> held;
  held.swap(Held);
  for (const THeldMessage& message : held) {
    // The context only borrows the category's characters, which live in held until the loop is
    // done.
    const QMessageLogContext context(nullptr, 0, nullptr, message.category.c_str());
    HandleMessage(message.type, context, message.text);
  }
}

// Before the application object exists, where Qt reads QT_QPA_PLATFORM.
void SetWindowPlatform() {
#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN) && !defined(Q_OS_ANDROID)
  const TSession session = SessionFromEnvironment();
  const TPlatformChoice choice = ChooseWindowPlatform(session);
  if (!choice.possible) {
    ExitWithLine(StartFailureMessage(Program, TStartFailure::WaylandNoRuntimeDir,
                                     WaylandDisplayName(session)));
  }
  // Written only when it differs from what is set. With DISPLAY set, no explicit choice and no
  // Wayland session, this writes "xcb", and later calls of SessionFromEnvironment read it back.
  if (!choice.platform.isEmpty() && choice.platform != session.qpaPlatform)
    qputenv("QT_QPA_PLATFORM", choice.platform.toLocal8Bit());
#endif
}

}  // namespace

TSession SessionFromEnvironment() {
  // The values are matched to TSession's fields by position, so both orders must change together.
  // An unset variable and an empty one both give an empty string.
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
  if (!session.runtimeDir.startsWith(u'/')) return QString();
  // "/run/user/1000" and "wayland-1" give "/run/user/1000/wayland-1". The path is only put
  // together; whether a socket exists there is not checked.
  return QDir::cleanPath(session.runtimeDir + u'/' + name);
}

TPlatformChoice ChooseWindowPlatform(const TSession& session) {
  // A handed-over connection needs no socket.
  const bool waylandReachable =
      !session.waylandSocket.isEmpty() || !WaylandSocketPath(session).isEmpty();
  if (!session.qpaPlatform.isEmpty()) {
    // An explicit list is passed on unchanged, order included.
    if (waylandReachable) return {session.qpaPlatform, true};
    // Without a reachable socket the Wayland entries are dropped: "wayland;xcb" becomes "xcb",
    // while "wayland" alone leaves nothing and makes the start impossible.
    QStringList kept = session.qpaPlatform.split(u';', Qt::SkipEmptyParts);
    kept.removeIf([](const QString& platform) { return IsWayland(platform); });
    if (kept.isEmpty()) return {QString(), false};
    return {kept.join(u';'), true};
  }
  // Being in a Wayland session and being able to reach its socket are separate questions: a
  // session type of "wayland" counts here even if no socket path can be formed.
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
  switch (failure) {
    case TStartFailure::NoDisplay:
      return prefix +
             QStringLiteral("cannot open display: neither DISPLAY nor WAYLAND_DISPLAY is set");
    case TStartFailure::XUnreachable:
      if (what.isEmpty())
        return prefix + QStringLiteral("cannot open X display: DISPLAY is not set");
      // The argument is filled in before the prefix is joined on, so a percent sign in the
      // program's name is never read as a placeholder.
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
    case TStartFailure::PluginNotFound:
      // Both arguments go in with one call, so a "%2" inside the plugin's name is not replaced by
      // the folders.
      return prefix + QStringLiteral("Qt's platform plugin \"%1\" was not found in %2")
                          .arg(what, where.join(QStringLiteral(", ")));
    case TStartFailure::PluginFailed:
      break;
  }
  return prefix +
         QStringLiteral("Qt's platform plugin \"%1\" was found but could not start").arg(what);
}

int& WithDisplayCheck(int& argc, char** argv) {
  if (argc > 0 && argv != nullptr && argv[0] != nullptr) {
    // Keeps what follows the last slash, "/usr/bin/tool" giving "tool". It is set before
    // SetWindowPlatform, which may already exit with a message that starts with it.
    Program = QString::fromLocal8Bit(argv[0]).section(u'/', -1);
  }
  SetWindowPlatform();
  Starting = true;
  PluginsTried.clear();
  XConnectionFailed = false;
  XDisplayTried.clear();
  WaylandConnectionFailed = false;
  PreviousHandler = qInstallMessageHandler(HandleMessage);
  // Qt runs this routine while constructing the application object, so this function has to be
  // called before that.
  qAddPreRoutine(StartedWell);
  return argc;
}

}  // namespace platform
