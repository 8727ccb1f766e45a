// The live keyboards: keys from a file (headless runs, reproducible) or
// from the window a person is at.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/Machine.h"

namespace platform {

constexpr std::uint16_t kBiosEsc = 0x011B;
// A keystroke that stands for a character the system's character set lacks
// (typed through the input method, or pasted): the key reader sounds the
// alarm for it. No real key has this word.
constexpr std::uint16_t kBiosRejected = 0xFFFF;
// The window was asked to close while unsaved input is held
// (Machine::RequestClose): the key reader hands this on to the holder. No
// real key has this word either.
constexpr std::uint16_t kBiosClose = 0xFFFE;
// While the script drives, a live reader (the help window) that gets no key
// for this long of run time is answered Esc, so an unattended run goes on.
constexpr std::uint32_t kLiveIdleMs = 30000;
// Nobody reads a help window at a headless display: once the file's keys are
// used up, it stands this long of run time before the Esc that closes it, as
// if read, so that the frames' timing and a film of the run show it.
constexpr std::uint32_t kUnreadHelpMs = 2000;
// Exit status of a run whose keys ran out before the system was left.
constexpr int kExitKeysUsedUp = 3;

// Keys from a file of two bytes a key: ASCII, then scan code. When they are
// used up (or there were none) every further key is Esc after kUnreadHelpMs,
// so a help window always closes; but when the keyboard drives the system (--keyboard) the
// end of the file is the end of the run (machine.RequestStop, status 3).
class FileKeyboard final : public LiveKeyboard {
  public:
    explicit FileKeyboard(std::vector<std::uint16_t> keys, Machine* machine = nullptr)
        : keys_(std::move(keys)), machine_(machine) {}
    // False when the file cannot be read.
    static bool Load(const std::string& path, std::vector<std::uint16_t>& keys);
    std::uint16_t WaitKey() override;

  private:
    std::vector<std::uint16_t> keys_;
    std::size_t next_ = 0;
    Machine* machine_;
};

// Keys typed at the window; waiting keeps the window presented. While the
// script drives, half a minute of run time without a key answers Esc.
class WindowKeyboard final : public LiveKeyboard {
  public:
    explicit WindowKeyboard(Machine& machine) : machine_(machine) {}
    std::uint16_t WaitKey() override;

  private:
    Machine& machine_;
};

}  // namespace platform
