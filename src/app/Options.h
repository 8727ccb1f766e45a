// The front-end's options: presentation, pacing and capture only (the system
// itself takes no arguments). Their spellings are relied on from outside.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace app {

struct Day {
    int year, month, day;
};

// Where the keys the system reads come from.
enum class KeyboardMode {
    Script,       // the keystroke script (the demonstration)
    Live,         // --keyboard: the live keyboard, the script is not loaded
    AfterScript,  // --keyboard=after: the script, then the live keyboard
};

struct Options {
    bool help = false;     // --help: print the options and exit 0
    bool version = false;  // --version: print the version and exit 0
    bool headless = false;
    double speed = 1.0;        // run time per real time; 0: no waiting at all
    std::string frames;        // directory for one PNG a key read, empty: none
    std::string shot;          // PNG of the last screen at exit, empty: none
    std::int64_t maxKeys = 0;  // end the run after this many keys, 0: no limit
    std::string liveKeys;      // file of live keys, empty: none
    std::optional<Day> today;  // the run's clock starts at 09:00 of this day
    std::string printer = "LPT1.PRN";
    std::string video;  // the run as an H.264 film, empty: none
    KeyboardMode keyboard = KeyboardMode::Script;
};

// Parses the arguments after the program name. False with a message in
// error for anything that is not exactly one of the options.
bool ParseOptions(const std::vector<std::string>& arguments, Options& options, std::string& error);

// The options, one a line, and the exit statuses: printed by --help.
const char* UsageText();
// One line: the program, its version and the system it runs.
const char* VersionText();

}  // namespace app
