#pragma once
// The default text of a number on the pages: the shortest decimal digits that read back as the
// same double, with a point as decimal separator. Very small and very large magnitudes (decimal
// exponent below -4 or at least 6) are written in exponent form with a sign and at least two
// exponent digits (1.2345675e+06, 5e-05); whole numbers carry no decimals (100, not 100.0).
#include <string>

namespace platform {

// NaN reads "NaN", the infinities "+Inf" and "-Inf".
std::string defaultNumberText(double value);

// A money figure with two decimals: "€12.50", "$12.50", "£12.50", "12.50 CHF", else
// "12.50 <code>"; the minus sign follows the symbol ("€-3.00").
std::string moneyText(double value, const std::string& currency);
// A percentage with two decimals, a plus sign for values above zero: "+6.67%", "-4.00%", "0.00%".
std::string percentageText(double value);
// A money figure and its percentage in brackets: "€12.50 (+6.67%)".
std::string moneyAndPercentageText(double value, const std::string& currency, double percentage);

}  // namespace platform
