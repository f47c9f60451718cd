// Keeping a fixed-size window to its title bar and close box, whatever the desktop asks of it.
#pragma once

class QWidget;

namespace platform {

// For a form whose size PrepareForm has fixed. A full-screen state the window manager or the
// compositor puts it in is undone at once, and so is a maximised one on X11, where nothing
// obliges a window to take it.
void KeepToCloseBox(QWidget* form);

// Called each time a form's size is fixed. A Wayland compositor may force a maximised or
// full-screen size (and ends a client that keeps its own there), so on Wayland the window takes
// any size at least its own: its contents stay at their fixed size on the window's background.
void TakeForcedSizes(QWidget* form);

// Whether the window platform is Qt's Wayland one.
bool OnWayland();

}  // namespace platform
