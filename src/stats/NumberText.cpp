#include "stats/NumberText.h"

#include <cmath>
#include <cstdio>
#include <cstring>

char* NumberText(double x, char* buffer) {
    int digits = 3;
    if (std::isfinite(x)) {
        const double whole = std::floor(x);
        if (whole != 0) digits = static_cast<int>(std::log10(std::fabs(whole))) + 3;
        if (x < 0) ++digits;
    }
    std::snprintf(buffer, kNumberTextSize, "%.*g", digits, x);
    return buffer;
}

char* NumberCellText(double x, char* buffer) {
    NumberText(x, buffer);
    const std::size_t length = std::strlen(buffer);
    if (length <= kNumberFieldWidth) return buffer;
    // The column keeps the first ten characters. That only drops decimals
    // while the sign and the integer digits fit; a longer integer part
    // would read as a number ten or more times too small, so it takes the
    // exponent form with the most digits that fit (fewer digits shorten
    // the text again only once that form has taken over).
    if (std::strcspn(buffer, ".") <= kNumberFieldWidth) {
        buffer[kNumberFieldWidth] = '\0';
        return buffer;
    }
    for (int digits = kNumberFieldWidth; std::strlen(buffer) > kNumberFieldWidth && digits > 0;
         --digits) {
        std::snprintf(buffer, kNumberTextSize, "%.*g", digits, x);
    }
    return buffer;
}
