// Names of keys for people reading a run's key log (keys.tsv): "Enter",
// "Down", "F1", "a", "北" (UTF-8).
#pragma once

#include <cstdint>
#include <string>

#include "platform/Machine.h"

namespace app {

// The name of a key as read from this source: a KeyCode (script,
// keyboard) or a BIOS word (live, accessory; 0 from an accessory is the
// frame taken when it ends, "end").
std::string KeyName(platform::KeySource source, std::uint16_t code);

// keys.tsv's word for the source: script, keyboard, live, accessory.
const char* SourceName(platform::KeySource source);

}  // namespace app
