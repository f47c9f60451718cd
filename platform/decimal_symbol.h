// The decimal symbol of the user's regional settings, as the number texts need it.
#pragma once

#include <QString>

namespace platform {

// One character: the first of the system locale's decimal symbol, or "." when it has none.
// Read once on first use and again by RereadDecimalSymbol.
QString DecimalSymbol();

// Called when the platform announces a change of regional settings.
void RereadDecimalSymbol();

// The rule itself, for a given locale decimal symbol text.
QString FirstCharacterOrFullStop(const QString& localeDecimalPoint);

}  // namespace platform
