// What the program holds in bounds as it starts: writes to a closed pipe, the screen's dpi, and a
// screen that Qt cannot paint on.
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace platform {

// The screen resolutions the windows are laid out for. Below half the designed 96 dpi no text
// is legible; 480 dpi is Windows' largest scaling (500 %). A setting outside is held to the
// nearer bound, for every font the program and Qt use, the menu bar's included.
inline constexpr int MinimumDpi = 48;
inline constexpr int MaximumDpi = 480;

int BoundedDpi(int dpi);

// Before the application object exists. The program writes nothing on purpose, but Qt's
// warnings go to standard error; a closed pipe there must not end the program.
void IgnoreBrokenPipes();

// Before the application object exists, which is when Qt reads the dpi for good: a QT_FONT_DPI
// or an X server's Xft.dpi outside the bounds is replaced by the nearer bound, given to Qt as
// QT_FONT_DPI. Qt's own rule stays: QT_FONT_DPI first, then Xft.dpi (the XSETTINGS manager's
// over the resource database's); a value that is not a positive number is ignored.
void BoundScreenDpi();

// Once the application object exists, while Qt's start-up messages are still held (display.h):
// on an X screen whose pixels Qt cannot make (an 8-bit PseudoColor one, say) every window would
// stay blank, so the program says so in one line on standard error and ends with status 1.
// What the probe makes Qt say is dropped.
void ExitUnlessScreenPaints();

// Sends the window system what the program has asked of it so far (on X11, Qt's requests wait in
// its connection until the event loop next waits): a window just shown goes on the screen while
// the program goes on working.
void SendWindowRequests();

// That line, without its line break; program (the executable's name) prefixes it.
QString UnpaintableScreenMessage(const QString& program, const QString& display, int depth);

// The dpi Qt's X11 platform takes from the resource database (the RESOURCE_MANAGER text): the
// last "Xft.dpi" line that reads as a number, rounded; none when no line does.
std::optional<int> XftDpiFromResources(const QByteArray& resources);

// The dpi Qt's X11 platform takes from an XSETTINGS manager's settings (the _XSETTINGS_SETTINGS
// data): "Xft/DPI", kept in 1/1024 dpi; none when the data does not hold it.
std::optional<int> XftDpiFromXSettings(const QByteArray& settings);

}  // namespace platform
