// The decimal symbol of the user's regional settings, cached between announced changes.
#include "platform/decimal_symbol.h"

#include <QLocale>

namespace platform {
namespace {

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

void RereadDecimalSymbol() {
  Cached() = FirstCharacterOrFullStop(QLocale::system().decimalPoint());
}

}  // namespace platform
