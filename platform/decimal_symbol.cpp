// The decimal symbol of the user's regional settings, cached between announced changes.
#include "platform/decimal_symbol.h"

#include <QLocale>

#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN) && !defined(Q_OS_ANDROID)
#include <langinfo.h>
#include <locale.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cwchar>
#endif

#ifdef Q_OS_WIN
#include "platform/windows_settings.h"
#endif

namespace platform {
namespace {

#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN) && !defined(Q_OS_ANDROID)
QString FromCodePoint(char32_t c) {
  if (c == 0 || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return QString();
  return QString::fromUcs4(&c, 1);
}

#ifndef __GLIBC__
// The locale LC_NUMERIC names, in the C library's order of the variables.
const char* NumericLocaleName() {
  for (const char* variable : {"LC_ALL", "LC_NUMERIC", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') return value;
  }
  return "C";
}
#endif

// The symbol's bytes are in the codeset of the LC_NUMERIC locale, which need not be LC_CTYPE's.
QString NumericDecimalPoint() {
  const locale_t numeric = newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(nullptr));
  if (numeric == static_cast<locale_t>(nullptr)) return QStringLiteral(".");
  QString symbol;
#ifdef __GLIBC__
  // glibc keeps the symbol as a wide character too, whatever LC_CTYPE is; the item is a
  // number in the pointer's place.
  symbol = FromCodePoint(static_cast<char32_t>(static_cast<std::uint32_t>(
      reinterpret_cast<std::uintptr_t>(nl_langinfo_l(_NL_NUMERIC_DECIMAL_POINT_WC, numeric)))));
  freelocale(numeric);
#else
  const locale_t bytes = newlocale(LC_CTYPE_MASK, NumericLocaleName(), numeric);
  if (bytes == static_cast<locale_t>(nullptr)) {
    freelocale(numeric);
    return QStringLiteral(".");
  }
  const char* radix = nl_langinfo_l(RADIXCHAR, bytes);
  const locale_t previous = uselocale(bytes);
  std::mbstate_t state{};
  wchar_t wide = 0;
  const std::size_t length = std::mbrtowc(&wide, radix, MB_LEN_MAX, &state);
  uselocale(previous);
  freelocale(bytes);
  if (length != static_cast<std::size_t>(-1) && length != static_cast<std::size_t>(-2))
    symbol = FromCodePoint(static_cast<char32_t>(wide));
#endif
  return symbol;
}
#endif

// No Linux desktop tells running programs that the regional formats changed (GNOME applies
// its Formats setting at the next login), so the symbol is the one of the environment the
// program was started in, as for every other program. Qt reads the POSIX locale variables once
// per process, so the C library is asked instead, and each time: LC_ALL, then LC_NUMERIC, then
// LANG, and a locale that is not installed counts as the C locale, whose symbol is ".". On
// Windows the setting is read from where the regional settings keep it.
QString SystemDecimalPoint() {
#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN) && !defined(Q_OS_ANDROID)
  return NumericDecimalPoint();
#elif defined(Q_OS_WIN)
  return WindowsUserDecimalSymbol();
#else
  return QLocale::system().decimalPoint();
#endif
}

QString& Cached() {
  static QString symbol;
  return symbol;
}

}  // namespace

QString FirstCharacterOrFullStop(const QString& localeDecimalPoint) {
  if (localeDecimalPoint.isEmpty()) return QStringLiteral(".");
  // A character outside the BMP takes two UTF-16 units; keep both halves together.
  const qsizetype length =
      localeDecimalPoint.size() > 1 && localeDecimalPoint.at(0).isHighSurrogate() ? 2 : 1;
  return localeDecimalPoint.left(length);
}

QString DecimalSymbol() {
  if (Cached().isEmpty()) RereadDecimalSymbol();
  return Cached();
}

void RereadDecimalSymbol() { Cached() = FirstCharacterOrFullStop(SystemDecimalPoint()); }

}  // namespace platform
