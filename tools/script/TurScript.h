// Keystroke scripts: the readable source form and the .TUR byte form the key
// reader plays back.
//
// The .TUR form is raw bytes with no header: a key is two bytes, low then
// high; a line feed (0x0A) standing where a high byte is expected is skipped;
// a caption block is 0x9E, one ignored byte, GB2312 text (at most 255 bytes)
// and 0x9F, where the 0x9F stays behind as the low byte of the next key.
// The reader loads at most 2047 bytes.
//
// The readable form (UTF-8 text, one or more items a line):
//
//   # comment                  from # to the end of the line (outside quotes)
//   Enter Esc Tab Space        key names, case ignored: Enter Esc Tab Space
//   Up Down Left Right         Backspace Up Down Left Right PgUp PgDn Home End
//   F1 F2 F4 F5                Ins Del F1 F2 F4 F5
//   Down*3                     a key name or code repeated (1..999 times)
//   0x1234                     a raw key code, 1 to 4 hex digits
//   "abc 中文"                 typed text: one key per ASCII character
//                              (high byte 0), one key per Chinese character
//                              (its two GB2312 bytes, first byte low);
//                              escapes \" \\ and \xHH (a raw byte; two bytes
//                              of 0x80 or more make one key, for glyphs such
//                              as "\xA5\xFA" that have no Unicode character)
//   caption "文字"             a caption block, emitted as 0x9E 0x20 text
//                              0x9F 0x00: the reader shows the text for 5 s
//                              and then hands out the key 0x009F, which no
//                              screen binds, so it passes unnoticed
//   bytes 0x31 0x0A 0x00       raw bytes as they stand, to the end of the line
//                              (the dump uses it for anything that is not a
//                              plain key or caption)
//
// Refused: a key whose high byte is 0x0A (the line-feed rule would skip it;
// no real key has one: ASCII and extended keys have high byte 0 and GB2312
// second bytes are 0xA1..0xFE), a key whose low byte is 0x9E (it would start
// a caption), caption text over 255 bytes or holding 0x00 or 0x9F, text that
// has no GB2312 form, and a script over 2047 bytes. Warned about: a caption
// over 240 bytes (the caption window holds eight lines of 30 bytes; a ninth
// is drawn below it and is left on the screen) and a Chinese character that
// straddles a 30-byte line step (the window cuts lines at fixed byte steps).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace turscript {

constexpr int kScriptLimit = 2047;
constexpr int kCaptionLimit = 255;
constexpr int kCaptionLineBytes = 30;

struct Diagnostic {
    int line;  // 1-based source line; 0 for the script as a whole
    std::string message;
};

struct CompileResult {
    std::vector<std::uint8_t> bytes;
    std::vector<Diagnostic> errors;    // any error: bytes must not be used
    std::vector<Diagnostic> warnings;  // e.g. a character split across caption lines
    bool ok() const { return errors.empty(); }
};

CompileResult Compile(std::string_view source);

// The readable form of a .TUR file; Compile(Dump(bytes)).bytes == bytes for
// every file of at most 2047 bytes.
std::string Dump(const std::vector<std::uint8_t>& bytes);

// "script is 2100 bytes, 53 over the limit of 2047"
std::string SizeMessage(std::size_t size);

}  // namespace turscript
