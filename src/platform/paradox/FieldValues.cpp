/*
 * Decodes raw field values and writes the result only after the checks have passed, so that
 * malformed input gives false and leaves the outputs untouched.
 */
#include "platform/paradox/FieldValues.h"

#include <cmath>

#include "platform/paradox/Schema.h"

namespace platform::paradox {

bool BcdDecimal(const std::uint8_t* bytes, std::string* out) {
    const int decimals = bytes[0] & 0x3F;
    if (decimals > 32) return false;
    const bool negative = (bytes[0] & 0x80) == 0;
    // A negative digit 5 is stored as 0xA, and 0xA ^ 0x0F gives 5 again.
    const unsigned flip = negative ? 0x0F : 0x00;
    char digits[32];
    for (int i = 2; i < 34; ++i) {
        const unsigned nibble = ((i % 2) ? bytes[i / 2] & 0x0F : bytes[i / 2] >> 4) ^ flip;
        if (nibble > 9) return false;
        digits[i - 2] = static_cast<char>('0' + nibble);
    }
    const int whole = 32 - decimals;
    // Leading zeros are dropped, but the last integer digit stays, so that zero reads "0".
    int first = 0;
    while (first < whole - 1 && digits[first] == '0') ++first;
    out->clear();
    if (negative) out->push_back('-');
    if (whole == 0) {
        out->push_back('0');
    } else {
        out->append(digits + first, static_cast<std::size_t>(whole - first));
    }
    if (decimals > 0) {
        out->push_back('.');
        out->append(digits + whole, static_cast<std::size_t>(decimals));
    }
    return true;
}

bool SplitTimestamp(double milliseconds, std::int32_t* day, std::int32_t* msOfDay) {
    constexpr double kDay = 86400000.0;
    // Tested before llround(), whose result is unspecified for NaN or huge values.
    if (!std::isfinite(milliseconds) || milliseconds < kDay || milliseconds >= (kLastDay + 1.0) * kDay) return false;
    const auto ms = static_cast<std::int64_t>(std::llround(milliseconds));
    const std::int64_t d = ms / 86400000;
    // Checked again because rounding can carry the last half millisecond of the final day into the
    // next one.
    if (d < 1 || d > kLastDay) return false;
    *day = static_cast<std::int32_t>(d);
    *msOfDay = static_cast<std::int32_t>(ms - d * 86400000);
    return true;
}

}  // namespace platform::paradox
