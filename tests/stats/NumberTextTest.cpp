/*
 * Checks the text forms of sums and percentages against exact strings. NumberText chooses its
 * count of significant digits from the size of the number, NumberCellText further fits such a text
 * into a table column, and PercentText turns a ratio into a short percentage. Each writes into a
 * buffer of the caller and returns it, so the buffer must have the size constant that belongs to
 * the function.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "stats/NumberText.h"
#include "stats/PercentText.h"

namespace {

TEST(NumberText, SignificantDigitsFromTheIntegerPart) {
    struct Case {
        double x;
        const char* text;
    };
    // The digits allowed are those of the integer part plus two, and one more for a negative
    // number. 1234.5 gets 4 + 2 = 6, and -0.123456 counts as -1, so 1 + 2 + 1 = 4 digits give
    // -0.1235. Trailing zeros are dropped, which turns 99.999 at four digits into 100.
    const Case cases[] = {
        {1234.5, "1234.5"},  // 4 digits + 2
        {0.125, "0.125"},    // integer part 0: 3 digits
        {-12.5, "-12.5"},    // 2 digits + 2 + 1 for the sign
        {0.0, "0"},
        {0.12345, "0.123"},
        {-0.5, "-0.5"},  // rounded down to -1: 1 digit + 2 + 1
        {-0.123456, "-0.1235"},
        {99.999, "100"},     // 2 + 2 digits
        {999.9999, "1000"},  // 3 + 2 digits round up to the next power
        {1.0, "1"},
        {12345678.0f, "12345678"},
        {1234567808.0, "1234567808"},
        {15000000512.0, "15000000512"},
        {-1234567.5, "-1234567.5"},
    };
    for (const Case& c : cases) {
        char buffer[kNumberTextSize];
        EXPECT_STREQ(NumberText(c.x, buffer), c.text) << "x " << c.x;
    }
}

TEST(NumberText, AnyFloatFitsAndTheOddValuesHaveTexts) {
    char buffer[kNumberTextSize + 8];
    // The eight extra bytes are filled with a mark, so a write past kNumberTextSize shows up
    // below.
    std::memset(buffer, '#', sizeof buffer);
    NumberText(-std::numeric_limits<float>::max(), buffer);
    EXPECT_EQ(std::strlen(buffer), 40u);  // 39 digits and the sign
    for (std::size_t i = kNumberTextSize; i < sizeof buffer; ++i) EXPECT_EQ(buffer[i], '#');
    EXPECT_STREQ(NumberText(std::numeric_limits<double>::infinity(), buffer), "inf");
    EXPECT_STREQ(NumberText(-std::numeric_limits<double>::infinity(), buffer), "-inf");
    EXPECT_STREQ(NumberText(std::nan(""), buffer), "nan");
    NumberText(1e300, buffer);  // beyond any float: cut, never overrun
    EXPECT_EQ(std::strlen(buffer), static_cast<std::size_t>(kNumberTextSize - 1));
}

TEST(NumberText, TheNumberColumnsCutDecimalsButNeverIntegerDigits) {
    struct Case {
        double x;
        const char* text;
    };
    // A column holds ten characters. Decimals may be cut off to fit, but an integer part longer
    // than ten characters, its sign included, would read as a smaller number, so such values
    // switch to four digits with an exponent.
    const Case cases[] = {
        {1234.5, "1234.5"},
        {-12.5, "-12.5"},
        {1234567808.0, "1234567808"},   // ten characters stay
        {15000000512.0, "1.5e+10"},     // not "1500000051"
        {-1234567890.5, "-1.235e+09"},  // not "-123456789"
        {123456.125, "123456.12"},      // 8 digits fit
        {-123456.125, "-123456.12"},    // "-123456.125" loses its last decimal
        {-1234567891.0, "-1.235e+09"},  // eleven characters before the point
        {1234567890.5, "1234567890"},   // "1234567890.5": cut at the point
        {1234567891.75, "1234567891"},  // cut, not rounded
        {123456789.25, "123456789."},   // cut after it
        {-std::numeric_limits<float>::max(), "-3.403e+38"},
    };
    for (const Case& c : cases) {
        char buffer[kNumberTextSize];
        EXPECT_STREQ(NumberCellText(c.x, buffer), c.text) << "x " << c.x;
        EXPECT_LE(std::strlen(buffer), static_cast<std::size_t>(kNumberFieldWidth));
    }
}

TEST(NumberText, PercentagesOfTheResultTable) {
    struct Case {
        double ratio;
        const char* text;
    };
    // The ratio is multiplied by 100 before it is written: 0.125 becomes 12.5 and then "12.5%".
    const Case cases[] = {
        {0.5, "50%"}, {0.125, "12.5%"}, {1.0, "100%"}, {0.0, "0%"}, {123.456, "1.235%"},
    };
    for (const Case& c : cases) {
        char buffer[kPercentTextSize];
        EXPECT_STREQ(PercentText(c.ratio, buffer), c.text) << "ratio " << c.ratio;
    }
}

}  // namespace
