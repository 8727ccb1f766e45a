// Conversions between UTF-8 (terminals, the desktop's text input) and the
// GB2312 bytes of the system, one character at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

// Converts the UTF-8 character at text[0..] (length bytes of it are
// consumed, at least 1). Returns the number of GB2312 bytes written to out
// (1 for ASCII, 2 for a GB2312 character), or 0 when the character has no
// GB2312 code or the bytes are not valid UTF-8.
int Gb2312FromUtf8(const char* text, std::size_t size, std::size_t& length, std::uint8_t out[2]);

// The UTF-8 text of GB2312 bytes; bytes that are no GB2312 character
// become U+FFFD.
std::string Utf8FromGb2312(const std::string& gb2312);

}  // namespace platform
