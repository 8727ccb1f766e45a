// Keys for the key reader, as a test gives them: each key becomes the two
// bytes of the keystroke script (low byte first) and the script is loaded.
#pragma once

#include <cstdint>
#include <vector>

#include "screen/Keyboard.h"

namespace testing_support {

inline void LoadScriptKeys(const std::vector<KeyCode>& keys) {
    std::vector<std::uint8_t> bytes;
    for (KeyCode key : keys) {
        bytes.push_back(static_cast<std::uint8_t>(key & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(key >> 8));
    }
    KeyScriptLoadBytes(bytes.data(), static_cast<int>(bytes.size()));
}

}  // namespace testing_support
