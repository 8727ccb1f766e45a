// The live keyboards: keys from a file (headless runs, reproducible) or
// from the window a person is at.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/Machine.h"

namespace platform {

constexpr std::uint16_t kBiosEsc = 0x011B;

// Keys from a file of two bytes a key: ASCII, then scan code. When they are
// used up (or there were none) every further key is Esc, so a help window
// always closes.
class FileKeyboard final : public LiveKeyboard {
  public:
    explicit FileKeyboard(std::vector<std::uint16_t> keys) : keys_(std::move(keys)) {}
    // False when the file cannot be read.
    static bool Load(const std::string& path, std::vector<std::uint16_t>& keys);
    std::uint16_t WaitKey() override;

  private:
    std::vector<std::uint16_t> keys_;
    std::size_t next_ = 0;
};

// Keys typed at the window; waiting keeps the window presented.
class WindowKeyboard final : public LiveKeyboard {
  public:
    explicit WindowKeyboard(Machine& machine) : machine_(machine) {}
    std::uint16_t WaitKey() override;

  private:
    Machine& machine_;
};

}  // namespace platform
