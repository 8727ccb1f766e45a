// Values of the field types the table tools read beyond the engine's own
// (Schema.h has the codecs of those): as pxlib gives them, without a
// double where the format holds digits.
#pragma once

#include <cstdint>
#include <string>

namespace platform::paradox {

// BCD (17 bytes): byte 0 holds the sign (0x80 set: positive) and the
// decimals (its low 6 bits), then 32 digits a nibble each, the integer
// digits first; a negative value has every digit inverted. The exact
// decimal ("-12.50", "0.000", "42"); false for bytes that are no BCD value
// (a digit above 9, more than 32 decimals). Precondition: not blank
// (byte 0 is not 0).
bool BcdDecimal(const std::uint8_t* bytes, std::string* out);

// A Timestamp (milliseconds since the start of day 0 of the Date fields'
// count, as a Number field's double) as a day number and the milliseconds
// into that day; false when it is no moment of 0001-01-01..9999-12-31.
bool SplitTimestamp(double milliseconds, std::int32_t* day, std::int32_t* msOfDay);

}  // namespace platform::paradox
