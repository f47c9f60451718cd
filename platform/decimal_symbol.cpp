// The decimal symbol of the user's regional settings, cached between announced changes.
#include "platform/decimal_symbol.h"

#include <QLocale>

#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN) && !defined(Q_OS_ANDROID)
#include <langinfo.h>
#include <locale.h>

#include <QByteArray>
#include <QStringDecoder>
#endif

#ifdef Q_OS_WIN
#include "platform/windows_settings.h"
#endif

namespace platform {
namespace {

// No Linux desktop tells running programs that the regional formats changed (GNOME applies
// its Formats setting at the next login), so the symbol is the one of the environment the
// program was started in, as for every other program. Qt reads the POSIX locale variables once
// per process, so the C library is asked instead, and each time: LC_ALL, then LC_NUMERIC, then
// LANG, and a locale that is not installed counts as the C locale, whose symbol is ".". On
// Windows the setting is read from where the regional settings keep it.
QString SystemDecimalPoint() {
#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN) && !defined(Q_OS_ANDROID)
  const locale_t numeric = newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(nullptr));
  if (numeric == static_cast<locale_t>(nullptr)) return QStringLiteral(".");
  const QByteArray symbol = nl_langinfo_l(RADIXCHAR, numeric);
  const QByteArray codeset = nl_langinfo_l(CODESET, numeric);
  freelocale(numeric);
  QStringDecoder decoder(codeset.constData());
  return decoder.isValid() ? QString(decoder.decode(symbol)) : QString::fromUtf8(symbol);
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
