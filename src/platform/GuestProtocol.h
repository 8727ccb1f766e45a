// How the system and an accessory program it starts share the screen.
//
// The system's framebuffer lives in a shared memory file. The accessory
// inherits it and finds it named in its environment:
//
//   MARKET_SCREEN_FD    descriptor of the shared screen: 640*480 palette
//                       indexes, row by row, followed by a SharedBlock
//   MARKET_CLOCK_START  the run's clock (civil ms) when the program started
//   MARKET_SPEED        run time per real time; 0 means a virtual clock, whose
//                       waits take no real time
//   MARKET_INTERACTIVE  1 when a person is at the window, else 0
//   MARKET_KEYS_FD      (interactive only) a stream socket on which the keys
//                       typed at the window arrive, two bytes a key: ASCII,
//                       scan code. End of stream: the system has gone.
//   MARKET_CAPTURE_FD   (only when the run keeps frames or a video) a stream
//                       socket on which the accessory sends a CaptureNote for
//                       every key it reads (the screen it was read on becomes
//                       a frame) and whenever run time is about to pass on
//                       its screen (the video's pictures); after each note it
//                       waits for one byte back, so that the screen is taken
//                       as it stood. End of stream: the system has gone.
//
// In a virtual-clock run the accessory keeps the run's time it has used in
// SharedBlock::clockNow; when it ends the system's clock moves on to that
// time, so that the run's clock accounts for the accessory as if it had
// taken that long. In paced runs real time passes anyway and the field is
// not used.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "platform/Machine.h"

namespace platform {

inline constexpr const char* kScreenFdVariable = "MARKET_SCREEN_FD";
inline constexpr const char* kClockStartVariable = "MARKET_CLOCK_START";
inline constexpr const char* kSpeedVariable = "MARKET_SPEED";
inline constexpr const char* kInteractiveVariable = "MARKET_INTERACTIVE";
inline constexpr const char* kKeysFdVariable = "MARKET_KEYS_FD";
inline constexpr const char* kCaptureFdVariable = "MARKET_CAPTURE_FD";

struct CaptureNote {
    static constexpr std::uint8_t kKey = 1;     // a key was read: key holds it
    static constexpr std::uint8_t kScreen = 2;  // time passes from paceTime on
    std::uint8_t kind;
    std::uint8_t unused[1];
    std::uint16_t key;  // BIOS word
    std::uint8_t padding[4];
    std::int64_t paceTime;  // the accessory's Machine::PaceNow()
};
static_assert(sizeof(CaptureNote) == 16);

struct SharedBlock {
    static constexpr std::uint32_t kMagic = 0x4E524353;  // "SCRN"
    std::uint32_t magic;
    // The accessory's text cursor: row, column, start line, end line in the
    // bytes of the word (low first); bit 0 of cursorSet tells whether the
    // accessory has set one (otherwise the system's cursor is shown).
    std::atomic<std::uint32_t> cursorWord;
    std::atomic<std::uint32_t> cursorSet;
    std::atomic<std::int64_t> clockNow;
    // The accessory's time at the demonstration's pace (Machine::PaceNow)
    // when it ended; -1 until then. The system's pace goes on from it.
    std::atomic<std::int64_t> pace;
};

inline constexpr std::size_t kSharedBlockOffset = kScreenPixels;
inline constexpr std::size_t kSharedScreenBytes = kScreenPixels + 4096;
static_assert(kScreenPixels % alignof(SharedBlock) == 0);
static_assert(sizeof(SharedBlock) <= 4096);

inline std::uint32_t PackCursor(const CursorOverlay& c) {
    return static_cast<std::uint32_t>(c.row) | (static_cast<std::uint32_t>(c.column) << 8) |
           (static_cast<std::uint32_t>(c.startLine) << 16) |
           (static_cast<std::uint32_t>(c.endLine) << 24);
}

inline CursorOverlay UnpackCursor(std::uint32_t word) {
    CursorOverlay c;
    c.row = static_cast<std::uint8_t>(word);
    c.column = static_cast<std::uint8_t>(word >> 8);
    c.startLine = static_cast<std::uint8_t>(word >> 16);
    c.endLine = static_cast<std::uint8_t>(word >> 24);
    return c;
}

}  // namespace platform
