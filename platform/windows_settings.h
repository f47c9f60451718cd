// Windows only: the regional settings followed while the program runs.
#pragma once

#include <QString>

class QCoreApplication;

namespace platform {

// Qt 6 does not turn Windows' "intl" settings change into a locale change, so a new decimal
// symbol would go unseen until the next start; this makes the application hear of it.
void FollowWindowsRegionalSettings(QCoreApplication& application);

// The decimal symbol of the user's regional settings as Windows stores it, whole whatever its
// length; when that cannot be read, the system's answer asked afresh; an empty text when neither
// gives one.
QString WindowsUserDecimalSymbol();

}  // namespace platform
