// Starting up: the window platform chosen, a start without one or on a screen Qt cannot paint
// refused in one plain line, Qt's messages held meanwhile, and a closed pipe survived.
#pragma once

#include <QString>
#include <QStringList>

namespace platform {

// What the environment says about the desktop session the program starts in.
struct TSession {
  QString qpaPlatform;     // QT_QPA_PLATFORM, an explicit choice
  QString display;         // DISPLAY: an X server, XWayland on a Wayland session
  QString waylandDisplay;  // WAYLAND_DISPLAY: the compositor's socket, a name or a path
  QString waylandSocket;   // WAYLAND_SOCKET: a connection handed over by the launcher
  QString sessionType;     // XDG_SESSION_TYPE
  QString runtimeDir;      // XDG_RUNTIME_DIR, where the compositor's socket lives
};

TSession SessionFromEnvironment();

// The compositor's socket libwayland would connect to: WAYLAND_DISPLAY (wayland-0 when unset)
// inside XDG_RUNTIME_DIR, or WAYLAND_DISPLAY itself when it is a path. Empty when it cannot be
// located, which is when XDG_RUNTIME_DIR is unset or relative and the name is not a path.
QString WaylandSocketPath(const TSession& session);

// The name the Wayland socket goes by in messages: WAYLAND_DISPLAY, else wayland-0.
QString WaylandDisplayName(const TSession& session);

struct TPlatformChoice {
  QString platform;  // for QT_QPA_PLATFORM; empty: leave it as it is
  bool possible = true;
};

// The window platform for this session. An explicit QT_QPA_PLATFORM wins. Otherwise X11
// whenever DISPLAY is set, Wayland sessions included (there the window manager draws the title
// bar from the window's own hints through XWayland, with Wayland to fall back on), and Wayland
// where it is the only display.
// Wayland is never tried where its socket cannot be located: libwayland would only print its
// own complaint past Qt's messages, and a connection could not come of it.
TPlatformChoice ChooseWindowPlatform(const TSession& session);

// The ways a start can fail before any window exists, each told in its own line.
enum class TStartFailure {
  NoDisplay,             // neither DISPLAY nor WAYLAND_DISPLAY set
  XUnreachable,          // what: the X display, empty when DISPLAY is unset
  WaylandUnreachable,    // what: the socket tried
  WaylandNoRuntimeDir,   // what: the Wayland display's name
  WaylandPluginMissing,  // Qt has platform plugins, but not Wayland's
  PluginNotFound,        // what: the plugin; where: the folders Qt looked in
  PluginFailed,          // what: the plugin, found but not started, for no reason it gave
};

// That line, without its line break.
QString StartFailureMessage(const QString& program, TStartFailure failure,
                            const QString& what = QString(), const QStringList& where = {});

// Sets the window platform for this session, then installs, before the application object is
// built, the program's one message handler. It turns Qt's fatal "no platform plugin could be
// initialized" into its one line and ends the process with status 1; and it holds Qt's messages
// until ReleaseStartMessages, so that a start refused, by this check or by a later one such as
// the screen's below, prints its one line and nothing else. Returns argc, so the
// call fits into the application's base initialiser.
int& WithDisplayCheck(int& argc, char** argv);

// While one exists, the messages Qt gives during the start are dropped rather than held: what a
// probe of the screen makes Qt say is about the probe, not the program.
class TStartMessagesDropped {
 public:
  TStartMessagesDropped();
  ~TStartMessagesDropped();
  TStartMessagesDropped(const TStartMessagesDropped&) = delete;
  TStartMessagesDropped& operator=(const TStartMessagesDropped&) = delete;
};

// Once every start-up check has passed: the held messages go out, in order, and later ones as
// usual.
void ReleaseStartMessages();

// Before the application object exists. The program writes nothing on purpose, but Qt's
// warnings go to standard error; a closed pipe there must not end the program.
void IgnoreBrokenPipes();

// Once the application object exists, while Qt's start-up messages are still held: on an X
// screen whose pixels Qt cannot make (an 8-bit PseudoColor one, say) every window would stay
// blank, so the program says so in one line on standard error and ends with status 1. What the
// probe makes Qt say is dropped.
void ExitUnlessScreenPaints();

// That line, without its line break; program (the executable's name) prefixes it.
QString UnpaintableScreenMessage(const QString& program, const QString& display, int depth);

// Sends the window system what the program has asked of it so far (on X11, Qt's requests wait in
// its connection until the event loop next waits): a window just shown goes on the screen while
// the program goes on working.
void SendWindowRequests();

}  // namespace platform
