// What the form, the grid and the single-item query share: the texts of
// field values as they show them, the width of a field, the hint panel
// cleared.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "store/Engine.h"
#include "ui/MainScreen.h"

// 10 significant digits, fixed notation where possible and exponent notation
// otherwise, no trailing zeros: 1.5, 0.1, 3778.
inline std::string NumberValueText(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.10g", value);
    return text;
}

// YYYY.MM.DD with leading zeros; a year below 100 is 19xx. Empty when the
// engine does not take the day number for a date.
inline std::string DateValueText(std::int32_t date) {
    int month = 0, day = 0, year = 0;
    if (DateDecode(date, &month, &day, &year) != 0) return std::string();
    if (year < 100) year += 1900;
    char text[24];
    std::snprintf(text, sizeof text, "%04d.%02d.%02d", year, month, day);
    return text;
}

// At most `bytes` bytes of a GB2312 text, never ending in half a Chinese
// character.
inline std::string CutText(const char* text, int bytes) {
    std::string cut;
    for (const char* p = text; *p != '\0';) {
        const bool wide = (p[0] & 0x80) != 0 && (p[1] & 0x80) != 0;
        const int n = wide ? 2 : 1;
        if (static_cast<int>(cut.size()) + n > bytes) break;
        cut.append(p, static_cast<std::size_t>(n));
        p += n;
    }
    return cut;
}

// Input width in cells of a field of the engine's type text: An → n (1 …
// 255), S → 6, N, $ and D → 10.
inline int FieldTypeWidth(const char* type) {
    switch (type[0]) {
        case 'A': {
            int width = std::atoi(type + 1);
            return width < 1 ? 1 : (width > 255 ? 255 : width);
        }
        case 'S':
            return 6;
        default:
            return 10;
    }
}

// 224 blanks: the whole hint panel.
inline void ClearHint() {
    char blanks[225];
    std::memset(blanks, ' ', 224);
    blanks[224] = '\0';
    ShowHint(blanks);
}
