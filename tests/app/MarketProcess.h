// The real program as a process, for tests of the front-end from outside:
// a fresh copy of the built run directory, market started in it with the
// accessory programs on its path, signals, and a virtual X display (Xvfb)
// with xdotool for the window.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace app_tests {

namespace fs = std::filesystem;

// A copy of the built run directory in a fresh temporary directory, removed
// with this object. Extra files of a test go into path() too.
class RunCopy {
  public:
    RunCopy();
    ~RunCopy();
    RunCopy(const RunCopy&) = delete;
    RunCopy& operator=(const RunCopy&) = delete;
    const fs::path& path() const { return path_; }
    // Writes a file into the run directory (replacing it).
    void Write(const std::string& name, const std::string& bytes) const;

  private:
    fs::path top_;
    fs::path path_;
};

// market running in a directory: its stdout and stderr go to files there
// (market.out, market.err).
class MarketProcess {
  public:
    // environment: extra NAME=VALUE entries (DISPLAY for a window; without
    // it the program has no display; a PATH given replaces the one with the
    // accessory programs). program: the executable (empty: the build's).
    MarketProcess(const fs::path& directory, const std::vector<std::string>& arguments,
                  const std::vector<std::string>& environment = {},
                  const std::string& program = {});
    ~MarketProcess();  // kills it if it is still running
    MarketProcess(const MarketProcess&) = delete;
    MarketProcess& operator=(const MarketProcess&) = delete;

    pid_t pid() const { return pid_; }
    // Waits at most ms for the end; true when it has ended.
    bool WaitFor(int ms);
    // The exit status, or 128 + the signal that killed it; -1 while running.
    int status() const { return status_; }
    bool killedBySignal() const { return signalled_; }
    void Signal(int signal) const;
    std::string Stdout() const;
    std::string Stderr() const;

  private:
    fs::path directory_;
    pid_t pid_ = -1;
    int status_ = -1;
    bool signalled_ = false;
};

// Polls condition every 20 ms for at most ms; true once it holds.
bool WaitUntil(const std::function<bool()>& condition, int ms);

// Runs a shell command and returns what it prints on stdout; *status gets
// its exit status.
std::string Shell(const std::string& command, int* status = nullptr);

// The tools and programs of the build.
std::string TabledumpProgram();
std::string MarketProgram();

// A virtual X server on a free display, ended with this object. ok() is
// false (and the test should skip) where Xvfb or xdotool is missing.
class Xvfb {
  public:
    Xvfb();
    ~Xvfb();
    Xvfb(const Xvfb&) = delete;
    Xvfb& operator=(const Xvfb&) = delete;
    bool ok() const { return !display_.empty(); }
    const std::string& display() const { return display_; }  // ":N"
    std::string Environment() const { return "DISPLAY=" + display_; }

    // xdotool with these arguments on this display; its stdout.
    std::string Xdotool(const std::string& arguments, int* status = nullptr) const;
    // The window of a process, waiting at most ms for it; 0 when none.
    unsigned long FindWindow(pid_t pid, int ms) const;
    std::string WindowTitle(unsigned long window) const;
    // Gives the window the keyboard focus and the pointer.
    void Focus(unsigned long window) const;
    // Asks the window to close, as a window manager's close button does.
    bool Close(unsigned long window) const;
    struct Geometry {
        int x = 0, y = 0, width = 0, height = 0;
    };
    Geometry WindowGeometry(unsigned long window) const;
    // The RGB pixels of a part of the screen, row by row.
    std::vector<std::uint8_t> Grab(const Geometry& area) const;
    // Types text as an input method delivers it: each character is put on a
    // key of its own first (so the program has the key map before the key
    // comes), then that key is pressed.
    void TypeText(const std::string& utf8) const;

  private:
    pid_t pid_ = -1;
    std::string display_;
};

}  // namespace app_tests
