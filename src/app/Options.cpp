/*
 * Turns the command line into an Options value, one argument at a time, and holds the usage and
 * version texts. ParseOptions tries the exact switches and uses ValueOf to split off what follows
 * '='; speeds, counts and days then go through parsers that accept one strict form each. The first
 * argument that fits nothing or has a bad value stops the parse with a message in error, while
 * what earlier arguments stored stays in options. An option given twice keeps its last value.
 */
#include "app/Options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "platform/Clocks.h"

namespace app {

namespace {

// The '=' is part of the match: "--speed=2" gives "2" for --speed, while a bare "--speed" or
// "--speedy=2" does not match. value is written only on a match and may then be empty, as for
// "--shot=".
bool ValueOf(const std::string& argument, const std::string& name, std::string& value) {
    const std::string prefix = name + "=";
    if (argument.compare(0, prefix.size(), prefix) != 0) return false;
    value = argument.substr(prefix.size());
    return true;
}

constexpr double kMaxSpeed = 1e6;

bool ParseSpeed(const std::string& text, double& speed) {
    // Keeps out forms that strtod itself would take: signs, leading blanks, exponents, hex, inf
    // and nan. What passes can still be malformed: "1.2.3" stops strtod at the second dot and "."
    // converts nothing, so the test of *end below refuses both.
    if (text.empty() || text.find_first_not_of("0123456789.") != std::string::npos) return false;
    char* end = nullptr;
    // strtod sets errno on a range error but does not clear it on success, so a stale value would
    // refuse a good number.
    errno = 0;
    const double value = std::strtod(text.c_str(), &end);
    // Beyond a million times faster the run's clock would leave the range of
    // its millisecond count within hours.
    if (errno != 0 || *end != '\0' || !std::isfinite(value) || value < 0.0 || value > kMaxSpeed)
        return false;
    speed = value;
    return true;
}

bool ParseCount(const std::string& text, std::int64_t& count) {
    // Eighteen digits at most, 999999999999999999, stay below the 64-bit limit of about 9.22e18,
    // so strtoll cannot overflow. Leading zeros count towards the length.
    if (text.empty() || text.size() > 18 ||
        text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    count = std::strtoll(text.c_str(), nullptr, 10);
    return count > 0;
}

bool ParseDay(const std::string& text, Day& day) {
    // The length comes first, so that the fixed positions exist; with digits at all eight of them
    // stoi cannot throw. "2024-2-30" fails here, "2024-02-30" has the right shape and is left to
    // ValidDate.
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
    for (int i : {0, 1, 2, 3, 5, 6, 8, 9})
        if (text[i] < '0' || text[i] > '9') return false;
    day.year = std::stoi(text.substr(0, 4));
    day.month = std::stoi(text.substr(5, 2));
    day.day = std::stoi(text.substr(8, 2));
    return day.year >= 1900 && platform::ValidDate(day.year, day.month, day.day);
}

}  // namespace

bool ParseOptions(const std::vector<std::string>& arguments, Options& options, std::string& error) {
    for (const std::string& argument : arguments) {
        std::string value;
        if (argument == "--help") {
            // Parsing goes on, so a bad argument after --help still makes the call fail.
            options.help = true;
        } else if (argument == "--version") {
            options.version = true;
        } else if (argument == "--headless") {
            options.headless = true;
        } else if (argument == "--keyboard") {
            options.keyboard = KeyboardMode::Live;
        } else if (ValueOf(argument, "--keyboard", value)) {
            // "--keyboard=" with nothing behind it gets here too and is refused.
            if (value != "after") {
                error = "--keyboard takes no value but after: " + argument;
                return false;
            }
            options.keyboard = KeyboardMode::AfterScript;
        } else if (ValueOf(argument, "--speed", value)) {
            if (!ParseSpeed(value, options.speed)) {
                error = "--speed wants a number from 0 to 1000000: " + argument;
                return false;
            }
        } else if (ValueOf(argument, "--frames", value) || ValueOf(argument, "--shot", value) ||
                   ValueOf(argument, "--live-keys", value) ||
                   ValueOf(argument, "--printer", value) || ValueOf(argument, "--video", value)) {
            if (value.empty()) {
                error = "missing file name: " + argument;
                return false;
            }
            // The chain of ValueOf calls leaves the value but not which name matched, so the name
            // is cut out again. Only the first '=' separates: "--shot=a=b.png" gives "--shot" and
            // the file "a=b.png".
            const std::string name = argument.substr(0, argument.find('='));
            if (name == "--frames") options.frames = value;
            if (name == "--shot") options.shot = value;
            if (name == "--live-keys") options.liveKeys = value;
            if (name == "--printer") options.printer = value;
            if (name == "--video") options.video = value;
        } else if (ValueOf(argument, "--max-keys", value)) {
            if (!ParseCount(value, options.maxKeys)) {
                error = "--max-keys wants a whole number above 0: " + argument;
                return false;
            }
        } else if (ValueOf(argument, "--today", value)) {
            // Parsed into a local, as ParseDay may have filled in the fields of a date it then
            // refuses; options.today is set only from a valid one.
            Day day{};
            if (!ParseDay(value, day)) {
                error = "--today wants a date YYYY-MM-DD: " + argument;
                return false;
            }
            options.today = day;
        } else {
            error = "unknown option: " + argument;
            return false;
        }
    }
    return true;
}

const char* UsageText() {
    return "usage: market [options]\n"
           "  (none)                a window when a display is there, else headless;\n"
           "                        real pacing (300 ms a key, 5 s a caption)\n"
           "  --headless            no window\n"
           "  --speed=F             time runs F times faster; 0: no waiting at all\n"
           "  --frames=DIR          one PNG per key read, plus DIR/keys.tsv and DIR/final.png\n"
           "  --shot=FILE           a PNG of the last screen at exit\n"
           "  --max-keys=N          end the run after N keys (exit status 3)\n"
           "  --live-keys=FILE      live keys from FILE, two bytes a key (ASCII, scan code)\n"
           "  --today=YYYY-MM-DD    the run's clock starts at 09:00 of that day\n"
           "  --printer=FILE        where printer bytes go (default LPT1.PRN, appended)\n"
           "  --video=FILE          the run as an H.264 video at the demonstration's real\n"
           "                        pace (300 ms a key, 5 s a caption), whatever --speed says\n"
           "  --keyboard            every key from the live keyboard (the window, or the\n"
           "                        --live-keys file headless) instead of the script\n"
           "  --keyboard=after      the script plays, then the keyboard takes over\n"
           "  --help                this list\n"
           "  --version             the program's version\n"
           "exit status: 0 a normal end (or the window closed), 1 the table engine failed,\n"
           "  2 a bad command line or an output that cannot be written, 3 the run was cut\n"
           "  off (--max-keys, a script or key file that ends without quitting),\n"
           "  130 and 143 ended by SIGINT or SIGTERM\n";
}

const char* VersionText() {
    // The front-end is compiled without the GB2312 execution character set:
    // this text goes to a terminal, in UTF-8.
    return "market 1.0: 瀚舟商务管理系统【市场信息管理子系统】\n";
}

}  // namespace app
