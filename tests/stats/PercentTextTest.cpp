/*
 * Checks that PercentText writes a ratio as a percentage of at most six characters with its
 * terminator. The number is formed with four significant digits, cut to five characters and then
 * given its percent sign, so the sign survives any cut.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "stats/PercentText.h"

namespace {

TEST(PercentText, FourSignificantDigitsCutToSixCharacters) {
    struct Case {
        double ratio;
        const char* text;
    };
    const Case cases[] = {
        {0.5, "50%"},          {0.125, "12.5%"},  {1.0, "100%"}, {0.0, "0%"},
        {1.0 / 3.0, "33.33%"}, {0.99999, "100%"},  // 99.999 rounds to four digits
        {99.99, "9999%"},      {100.0, "1e+04%"},  // exponent form from 10^4 on
        {123.456, "1.235%"},                       // "1.235e+04" keeps its first five characters
        {-0.12345, "-12.3%"},                      // "-12.35" is six characters long
        {0.000001, "0.000%"},                      // "0.0001": exponent -4 still in plain form
        {0.0000001, "1e-05%"},                     // below -4: exponent form
        {-5.0, "-500%"},
    };
    for (const Case& c : cases) {
        char buffer[kPercentTextSize];
        // Without this fill, leftover zero bytes on the stack could hide a missing terminator.
        std::memset(buffer, 'x', sizeof buffer);
        EXPECT_STREQ(PercentText(c.ratio, buffer), c.text) << "ratio " << c.ratio;
    }
}

TEST(PercentText, NeverWritesBeyondItsSevenBytes) {
    // Each of these gives more than five characters before the sign, such as "1e-298" for 1e-300,
    // so each one has to be cut.
    for (double ratio : {-1.23456e300, 1e-300, 123456789.0, -0.000012345}) {
        char buffer[kPercentTextSize + 4];
        std::memset(buffer, '#', sizeof buffer);
        PercentText(ratio, buffer);
        EXPECT_LE(std::strlen(buffer), 6u) << ratio;
        for (int i = kPercentTextSize; i < kPercentTextSize + 4; ++i)
            EXPECT_EQ(buffer[i], '#') << ratio << " byte " << i;
    }
}

}  // namespace
