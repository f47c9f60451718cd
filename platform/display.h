// Starting without a display: one line on standard error and exit status 1 instead of Qt's abort.
#pragma once

#include <QString>

namespace platform {

// Installs, before the application object is built, a message handler that turns Qt's fatal
// "no platform plugin could be initialized" into one line naming the display tried, then ends
// the process with status 1. Qt's messages from the start-up are held meanwhile, so that line
// is all a failed start prints; after a good start they go out as usual. Returns argc, so the
// call fits into the application's base initialiser.
int& WithDisplayCheck(int& argc, char** argv);

// That line, without its line break. platform is the plugin Qt tried ("xcb", "wayland", ...),
// display the display it named (empty when none was set).
QString NoDisplayMessage(const QString& program, const QString& platform, const QString& display);

}  // namespace platform
