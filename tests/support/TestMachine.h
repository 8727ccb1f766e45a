// A machine for tests: virtual clock, no display, recorded tones, scripted
// live keys, a capturing printer, a recording program runner, a fresh
// temporary working directory that is removed afterwards, an empty
// save-under store and a blank glyph buffer. Constructing one installs it
// (and changes into its directory) for its lifetime.
#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/Machine.h"

namespace testing_support {

struct Tone {
    int hertz;              // 0 for silence (ToneOff)
    std::int64_t at;        // run time in ms when it started
};

class TestMachine {
public:
    TestMachine();
    ~TestMachine();
    TestMachine(const TestMachine&) = delete;
    TestMachine& operator=(const TestMachine&) = delete;

    platform::Machine& machine() { return machine_; }
    platform::Framebuffer& screen() { return machine_.framebuffer; }
    const std::filesystem::path& directory() const { return directory_; }

    // Run time in ms since the machine was made.
    std::int64_t elapsed() const;
    // Sum of all sleeps in ms (same as elapsed on this clock).
    std::vector<Tone> tones;
    // Keys the live keyboard hands out (BIOS words); Esc when exhausted.
    std::deque<std::uint16_t> liveKeys;
    std::vector<std::uint8_t> printed;
    std::uint8_t printerStatus = 0x90;
    // Status bytes the printer reports, one a status read, before it reports
    // printerStatus again.
    std::deque<std::uint8_t> printerStatusScript;
    std::vector<std::string> programsRun;
    // Called for each program run; return false to report a failed start.
    std::function<bool(const std::string&)> onRun;
    // Every key the system read, in order.
    std::vector<std::pair<platform::KeySource, std::uint16_t>> keysRead;
    // Called for every key read, after it is recorded and before the system
    // acts on it: the screen then shows what the key was pressed on.
    std::function<void(platform::KeySource, std::uint16_t)> onKey;

    // Writes a file into the working directory.
    void WriteFile(const std::string& name, const std::vector<std::uint8_t>& bytes) const;
    void WriteFile(const std::string& name, const std::string& bytes) const;
    // Copies the built DOT glyph file into the working directory.
    void InstallDot() const;

private:
    platform::Machine machine_;
    std::filesystem::path directory_;
    std::filesystem::path previousDirectory_;
    std::int64_t start_;
    platform::ScopedMachine* scope_;
};

// Path of the DOT file the build generated (for tests that need glyphs).
std::filesystem::path BuiltDotPath();

}  // namespace testing_support
