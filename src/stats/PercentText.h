// The percentage text of a ratio, as the pie labels and the result table
// show it: 0.5 is "50%", 0.125 is "12.5%", 1 is "100%", 0 is "0%".
#pragma once

// Room PercentText needs: at most five characters, "%" and the NUL.
constexpr int kPercentTextSize = 7;

// ratio * 100 with 4 significant digits in the %g form (trailing zeros
// dropped, exponent form when the decimal exponent is below -4 or at least
// 4); a text shorter than 6 characters gets "%" appended, a longer one is cut
// after its 5th character and "%" takes the 6th place (123.456 gives "1.235%"
// from "1.235e+04"). Precondition: buffer holds kPercentTextSize bytes.
// Returns buffer.
char* PercentText(double ratio, char* buffer);
