// Windows only: the regional settings followed while the program runs.
#pragma once

class QCoreApplication;

namespace platform {

// Qt 6 does not turn Windows' "intl" settings change into a locale change, so a new decimal
// symbol would go unseen until the next start; this makes the application hear of it.
void FollowWindowsRegionalSettings(QCoreApplication& application);

}  // namespace platform
