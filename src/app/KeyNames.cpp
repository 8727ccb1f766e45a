/*
 * Turns 16-bit key codes into short readable names for the key log. KeyName lets the source decide
 * how the low and high bytes are read, then passes single keys to one of two lookups: ExtendedName
 * for scan codes, AsciiName for characters. Codes neither lookup knows still get a name, built
 * from their hexadecimal value.
 */
#include "app/KeyNames.h"

#include <cstdio>

#include "platform/Gb2312.h"

namespace app {

namespace {

// Extended keys by PC scan code.
const char* ScanName(std::uint8_t scan) {
    switch (scan) {
        case 0x01:
            return "Esc";
        case 0x0E:
            return "Backspace";
        case 0x0F:
            return "Tab";
        case 0x1C:
            return "Enter";
        case 0x39:
            return "Space";
        case 0x3B:
            return "F1";
        case 0x3C:
            return "F2";
        case 0x3D:
            return "F3";
        case 0x3E:
            return "F4";
        case 0x3F:
            return "F5";
        case 0x40:
            return "F6";
        case 0x41:
            return "F7";
        case 0x42:
            return "F8";
        case 0x43:
            return "F9";
        case 0x44:
            return "F10";
        case 0x47:
            return "Home";
        case 0x48:
            return "Up";
        case 0x49:
            return "PgUp";
        case 0x4B:
            return "Left";
        case 0x4C:
            return "Keypad5";
        case 0x4D:
            return "Right";
        case 0x4F:
            return "End";
        case 0x50:
            return "Down";
        case 0x51:
            return "PgDn";
        case 0x52:
            return "Ins";
        case 0x53:
            return "Del";
        // Null makes ExtendedName fall back to the number.
        default:
            return nullptr;
    }
}

std::string AsciiName(std::uint8_t ascii) {
    switch (ascii) {
        case 0x08:
            return "Backspace";
        case 0x09:
            return "Tab";
        case 0x0D:
            return "Enter";
        case 0x1B:
            return "Esc";
        case 0x20:
            return "Space";
        default:
            break;
    }
    if (ascii > 0x20 && ascii < 0x7F) return std::string(1, static_cast<char>(ascii));
    char name[16];
    // 0x03 gives 'A' + 2, so "Ctrl+C".
    if (ascii >= 0x01 && ascii <= 0x1A)
        std::snprintf(name, sizeof name, "Ctrl+%c", 'A' + ascii - 1);
    else
        std::snprintf(name, sizeof name, "byte 0x%02X", ascii);
    return name;
}

std::string ExtendedName(std::uint8_t scan) {
    if (const char* name = ScanName(scan)) return name;
    char unknown[16];
    std::snprintf(unknown, sizeof unknown, "scan 0x%02X", scan);
    return unknown;
}

}  // namespace

std::string KeyName(platform::KeySource source, std::uint16_t code) {
    const std::uint8_t low = code & 0xFF;
    const std::uint8_t high = code >> 8;
    if (source == platform::KeySource::Live || source == platform::KeySource::Accessory) {
        // Tested before the low byte, or zero would read "scan 0x00".
        if (code == 0) return source == platform::KeySource::Accessory ? "end" : "none";
        // 0x4800 has no character, so its scan code 0x48 gives "Up"; 0x1C0D is named by its
        // character 0x0D, "Enter".
        if (low == 0) return ExtendedName(high);
        return AsciiName(low);
    }
    if (code == 0) return "none";
    // Must precede the GB2312 test, which both of its bytes would pass.
    if (code == 0xFFFE) return "close";  // the window closed with input held
    // The key whose low byte is the end byte of a caption block.
    if (code == 0x009F) return "caption";
    // The first byte of the character is the low one: 0xD0D6 is the pair D6 D0, "中".
    if (low >= 0xA1 && high >= 0xA1)
        return platform::Utf8FromGb2312(
            std::string{static_cast<char>(low), static_cast<char>(high)});
    // The top bit marks an extended key: 0xC8 becomes scan 0x48, "Up". 0x009F would land here too,
    // hence its earlier test.
    if (high == 0 && low >= 0x80) return ExtendedName(low & 0x7F);
    if (high == 0) return AsciiName(low);
    char other[16];
    std::snprintf(other, sizeof other, "0x%04X", code);
    return other;
}

const char* SourceName(platform::KeySource source) {
    switch (source) {
        case platform::KeySource::Script:
            return "script";
        case platform::KeySource::Keyboard:
            return "keyboard";
        case platform::KeySource::Live:
            return "live";
        case platform::KeySource::Accessory:
            return "accessory";
    }
    // Reached only by a value outside the four sources above.
    return "?";
}

}  // namespace app
