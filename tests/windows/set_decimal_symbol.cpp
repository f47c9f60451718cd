// Changes the Windows user's decimal symbol the way the regional settings do, and tells every
// window.
#include <windows.h>

#include <cstdio>
#include <cwchar>

// With no argument, prints the current decimal symbol; with one, makes it the decimal symbol,
// then broadcasts the "intl" settings change that the regional settings send.
int wmain(int argc, wchar_t** argv) {
  if (argc > 2) {
    std::fwprintf(stderr, L"usage: set_decimal_symbol [symbol]\n");
    return 2;
  }
  if (argc == 2) {
    if (!SetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, argv[1])) {
      std::fwprintf(stderr, L"SetLocaleInfoW failed: %lu\n", GetLastError());
      return 1;
    }
    DWORD_PTR result = 0;
    if (!SendMessageTimeoutW(HWND_BROADCAST, WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(L"intl"),
                             SMTO_ABORTIFHUNG, 5000, &result)) {
      std::fwprintf(stderr, L"the broadcast failed: %lu\n", GetLastError());
      return 1;
    }
  }
  wchar_t symbol[8] = {};
  if (!GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, symbol, 8)) {
    std::fwprintf(stderr, L"GetLocaleInfoW failed: %lu\n", GetLastError());
    return 1;
  }
  // The console may not show every character; the code is what a check can rely on.
  std::wprintf(L"U+%04X\n", static_cast<unsigned>(symbol[0]));
  return 0;
}
