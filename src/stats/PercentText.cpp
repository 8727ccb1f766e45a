#include "stats/PercentText.h"

#include <cstdio>
#include <cstring>

char* PercentText(double ratio, char* buffer) {
    // The %g text itself may be longer than the result ("-1.235e+100").
    char text[32];
    std::snprintf(text, sizeof text, "%.4g", ratio * 100.0);
    std::size_t length = std::strlen(text);
    if (length >= 6) length = 5;
    std::memcpy(buffer, text, length);
    buffer[length] = '%';
    buffer[length + 1] = '\0';
    return buffer;
}
