// The texts the result table of a statistics stores for its numbers.
#pragma once

// Room NumberText needs for any 32-bit float (the sums, totals and changes):
// up to 41 significant digits, sign, point and NUL.
constexpr int kNumberTextSize = 48;
// The width of a number column of the result table ("A10").
constexpr int kNumberFieldWidth = 10;

// x in the %g form with 3 significant digits when its integer part (rounded
// down) is 0, otherwise with as many as that part has digits, plus 2, plus 1
// more when x is negative: 1234.5 gives "1234.5", 0.125 "0.125", -12.5
// "-12.5". Not-a-number and the infinities give "nan", "inf", "-inf". A
// text longer than the buffer (a double beyond any float) is cut.
// Precondition: buffer holds kNumberTextSize bytes. Returns buffer.
char* NumberText(double x, char* buffer);

// What a number column of the result table holds: the NumberText, cut to
// kNumberFieldWidth characters as the column cuts it, as long as that only
// drops decimals; a text whose sign and integer digits alone are longer is
// written in the %g form with the most significant digits that fit
// ("1.5e+10", not the first ten characters of "15000000512"), so that the
// column never shows a number that reads ten times too small.
// Precondition: buffer holds kNumberTextSize bytes. Returns buffer.
char* NumberCellText(double x, char* buffer);
