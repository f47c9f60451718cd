// Windows only: WM_SETTINGCHANGE "intl", sent when the user changes the regional settings, becomes
// a locale change event for the application.
#include "platform/windows_settings.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QEvent>

#include <windows.h>

#include <cwchar>
#include <vector>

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
  // Windows allows three characters; a registry edit, any number, so the value is read whole.
  const wchar_t* const key = L"Control Panel\\International";
  std::vector<wchar_t> symbol;
  for (int attempt = 0; attempt < 3; ++attempt) {
    DWORD size = 0;
    if (RegGetValueW(HKEY_CURRENT_USER, key, L"sDecimal", RRF_RT_REG_SZ, nullptr, nullptr, &size) !=
        ERROR_SUCCESS) {
      break;
    }
    symbol.assign(size / sizeof(wchar_t) + 1, L'\0');
    size = static_cast<DWORD>(symbol.size() * sizeof(wchar_t));
    const LSTATUS read = RegGetValueW(HKEY_CURRENT_USER, key, L"sDecimal", RRF_RT_REG_SZ, nullptr,
                                      symbol.data(), &size);
    if (read == ERROR_SUCCESS) return QString::fromWCharArray(symbol.data());
    // Grown between the two reads: measure again.
    if (read != ERROR_MORE_DATA) break;
  }
  // Not readable: the system's answer, asked now (Qt's QLocale::system() is kept from the start).
  const int length = GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_SDECIMAL, nullptr, 0);
  if (length <= 0) return QString();
  symbol.assign(static_cast<std::size_t>(length), L'\0');
  if (GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_SDECIMAL, symbol.data(), length) <= 0)
    return QString();
  return QString::fromWCharArray(symbol.data());
}

void FollowWindowsRegionalSettings(QCoreApplication& application) {
  static RegionalSettingsFilter filter;
  application.installNativeEventFilter(&filter);
}

}  // namespace platform
