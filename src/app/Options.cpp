#include "app/Options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "platform/Clocks.h"

namespace app {

namespace {

bool ValueOf(const std::string& argument, const std::string& name, std::string& value) {
    const std::string prefix = name + "=";
    if (argument.compare(0, prefix.size(), prefix) != 0) return false;
    value = argument.substr(prefix.size());
    return true;
}

constexpr double kMaxSpeed = 1e6;

bool ParseSpeed(const std::string& text, double& speed) {
    if (text.empty() || text.find_first_not_of("0123456789.") != std::string::npos) return false;
    char* end = nullptr;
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
    if (text.empty() || text.size() > 18 ||
        text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    count = std::strtoll(text.c_str(), nullptr, 10);
    return count > 0;
}

bool ParseDay(const std::string& text, Day& day) {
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
        if (argument == "--headless") {
            options.headless = true;
        } else if (ValueOf(argument, "--speed", value)) {
            if (!ParseSpeed(value, options.speed)) {
                error = "--speed wants a number from 0 to 1000000: " + argument;
                return false;
            }
        } else if (ValueOf(argument, "--frames", value) || ValueOf(argument, "--shot", value) ||
                   ValueOf(argument, "--live-keys", value) ||
                   ValueOf(argument, "--printer", value)) {
            if (value.empty()) {
                error = "missing file name: " + argument;
                return false;
            }
            const std::string name = argument.substr(0, argument.find('='));
            if (name == "--frames") options.frames = value;
            if (name == "--shot") options.shot = value;
            if (name == "--live-keys") options.liveKeys = value;
            if (name == "--printer") options.printer = value;
        } else if (ValueOf(argument, "--max-keys", value)) {
            if (!ParseCount(value, options.maxKeys)) {
                error = "--max-keys wants a whole number above 0: " + argument;
                return false;
            }
        } else if (ValueOf(argument, "--today", value)) {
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
           "  --headless            no window\n"
           "  --speed=F             time runs F times faster; 0: no waiting at all\n"
           "  --frames=DIR          one PNG per key read, DIR/keys.tsv, DIR/final.png\n"
           "  --shot=FILE           a PNG of the last screen at exit\n"
           "  --max-keys=N          end the run after N keys (exit status 3)\n"
           "  --live-keys=FILE      live keys from FILE, two bytes a key (ASCII, scan code)\n"
           "  --today=YYYY-MM-DD    the run's clock starts at 09:00 of that day\n"
           "  --printer=FILE        printer output (default LPT1.PRN, appended)\n";
}

}  // namespace app
