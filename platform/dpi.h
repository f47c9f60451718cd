// The screen's dpi: where it comes from, the bounds it is held to, and the one the forms scale for.
#pragma once

#include <QByteArray>

#include <optional>

namespace platform {

// Layouts are drawn for this screen resolution.
inline constexpr int DesignPixelsPerInch = 96;

// The screen resolutions the windows are laid out for. Below half the designed 96 dpi no text
// is legible; 480 dpi is Windows' largest scaling (500 %). A setting outside is held to the
// nearer bound, for every font the program and Qt use, the menu bar's included.
inline constexpr int MinimumDpi = 48;
inline constexpr int MaximumDpi = 480;

int BoundedDpi(int dpi);

// The screen's logical resolution the forms are scaled for: on X11 the Xft.dpi resource where
// set, else 96; on Windows the system dpi; QT_FONT_DPI overrides both.
int ScreenDpi();

// Before the application object exists, which is when Qt reads the dpi for good: a QT_FONT_DPI
// or an X server's Xft.dpi outside the bounds is replaced by the nearer bound, given to Qt as
// QT_FONT_DPI. Qt's own rule stays: QT_FONT_DPI first, then Xft.dpi (the XSETTINGS manager's
// over the resource database's); a value that is not a positive number is ignored.
void BoundScreenDpi();

// The dpi Qt's X11 platform takes from the resource database (the RESOURCE_MANAGER text): the
// last "Xft.dpi" line that reads as a number, rounded; none when no line does.
std::optional<int> XftDpiFromResources(const QByteArray& resources);

// The dpi Qt's X11 platform takes from an XSETTINGS manager's settings (the _XSETTINGS_SETTINGS
// data): "Xft/DPI", kept in 1/1024 dpi; none when the data does not hold it.
std::optional<int> XftDpiFromXSettings(const QByteArray& settings);

}  // namespace platform
