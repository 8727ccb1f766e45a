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
    // Fewer digits shorten the text again only once the exponent form has
    // taken over; the first that fits is the most precise text that does.
    for (int digits = kNumberFieldWidth; std::strlen(buffer) > kNumberFieldWidth && digits > 0;
         --digits) {
        std::snprintf(buffer, kNumberTextSize, "%.*g", digits, x);
    }
    return buffer;
}
