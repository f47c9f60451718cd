// Windows only: WM_SETTINGCHANGE "intl", sent when the user changes the regional settings, becomes
// a locale change event for the application.
#include "platform/windows_settings.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QEvent>

#include <windows.h>

#include <cwchar>

namespace platform {
namespace {

class RegionalSettingsFilter : public QAbstractNativeEventFilter {
 public:
  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
    if (eventType != "windows_generic_MSG") return false;
    const MSG* msg = static_cast<const MSG*>(message);
    if (msg->message != WM_SETTINGCHANGE || msg->lParam == 0) return false;
    if (std::wcscmp(reinterpret_cast<const wchar_t*>(msg->lParam), L"intl") != 0) return false;
    // The broadcast reaches each top-level window, so one change may come several times;
    // posting keeps the re-reading out of the window procedure.
    QCoreApplication::postEvent(QCoreApplication::instance(), new QEvent(QEvent::LocaleChange));
    return false;
  }
};

}  // namespace

QString WindowsUserDecimalSymbol() {
  // The regional settings write the user's choice here. GetLocaleInfo would give the same, but
  // Wine keeps its first answer for the life of the process, so a change would go unseen there.
  wchar_t symbol[8] = {};  // Windows allows three characters and the terminator
  DWORD size = sizeof symbol;
  if (RegGetValueW(HKEY_CURRENT_USER, L"Control Panel\\International", L"sDecimal", RRF_RT_REG_SZ,
                   nullptr, symbol, &size) != ERROR_SUCCESS) {
    return QString();
  }
  return QString::fromWCharArray(symbol);
}

void FollowWindowsRegionalSettings(QCoreApplication& application) {
  static RegionalSettingsFilter filter;
  application.installNativeEventFilter(&filter);
}

}  // namespace platform
