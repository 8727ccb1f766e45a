// Frames as files: 640x480 indexed PNG with the 16-colour EGA palette, the
// pixel value being the palette index, the text cursor drawn in as the user
// sees it.
#pragma once

#include <string>

#include "platform/Machine.h"

namespace platform {

// Writes the screen to path (replacing it). False when the file cannot be written.
bool WritePng(const std::string& path, const Framebuffer& framebuffer, const CursorOverlay& cursor);
// The same for a screen already composed (640 * 480 palette indexes).
bool WriteComposedPng(const std::string& path, const std::uint8_t* pixels);

}  // namespace platform
