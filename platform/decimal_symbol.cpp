// The decimal symbol of the user's regional settings, cached between announced changes.
#include "platform/decimal_symbol.h"

#include <QLocale>

#ifdef Q_OS_WIN
#include "platform/windows_settings.h"
#endif

namespace platform {
namespace {

// Qt reads the POSIX locale variables once per process, so a change announced later would go
// unseen; they are read here the way the C library does. Windows' setting is read from where the
// regional settings store it. Elsewhere Qt asks the system each time.
QString SystemDecimalPoint() {
#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN) && !defined(Q_OS_ANDROID)
  for (const char* variable : {"LC_ALL", "LC_NUMERIC", "LANG"}) {
    const QString name = qEnvironmentVariable(variable);
    if (!name.isEmpty()) return QLocale(name).decimalPoint();
  }
  return QLocale::c().decimalPoint();
#elif defined(Q_OS_WIN)
  const QString symbol = WindowsUserDecimalSymbol();
  return symbol.isEmpty() ? QLocale::system().decimalPoint() : symbol;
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
