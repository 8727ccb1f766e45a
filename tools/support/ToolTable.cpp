#include "ToolTable.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/paradox/Errors.h"
#include "platform/paradox/FileIo.h"

namespace tool_support {

using namespace platform::paradox;

int LocateToolTable(const std::string& argument, TableLocation* out) {
    std::string name = argument;
    if (name.size() > 3 && name[name.size() - 3] == '.' &&
        (name[name.size() - 2] == 'D' || name[name.size() - 2] == 'd') &&
        (name[name.size() - 1] == 'B' || name[name.size() - 1] == 'b')) {
        name.resize(name.size() - 3);
    }
    if (!name.empty() && name[0] == '/') {
        const std::size_t slash = name.rfind('/');
        // For "/GOODS" the slash is at 0 and substr would give an empty directory, so the root is
        // named outright.
        const std::string base = slash == 0 ? "/" : name.substr(0, slash);
        if (::access(base.c_str(), F_OK) != 0) return kDirectoryNotFound;
        return LocateTableIn(base, name.substr(slash + 1).c_str(), out);
    }
    return LocateTable(name.c_str(), out);
}

namespace {

bool NameCharacter(unsigned char c) {
    if (c >= 0x80) return true;
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
    return c != 0 && std::strchr("!#$%&'()-@^_`{}~", c) != nullptr;
}

// What is wrong with one part of a name (empty: nothing); extension: the
// part may have up to 3 characters after a dot.
std::string PartProblem(const std::string& part, bool extension, const char* what) {
    const std::size_t dot = part.find('.');
    const std::string base = part.substr(0, dot);
    const std::string tail = dot == std::string::npos ? "" : part.substr(dot + 1);
    const std::string quoted = "\"" + part + "\"";
    if (base.empty()) return std::string(what) + " " + quoted + " is empty before its dot";
    if (dot != std::string::npos && !extension)
        return std::string("a table's name has no extension but .DB, and ") + quoted + " has one";
    if (base.size() > 8)
        return std::string("Paradox names have at most 8 characters, and the ") + what + " " +
               quoted + " has " + std::to_string(base.size());
    if (dot != std::string::npos && (tail.empty() || tail.size() > 3))
        return std::string("Paradox names have at most 3 characters after a dot, and the ") +
               what + " " + quoted + " has " + std::to_string(tail.size());
    for (unsigned char c : part) {
        if (c == '.' || NameCharacter(c)) continue;
        return std::string("the ") + what + " " + quoted + " has '" + static_cast<char>(c) +
               "', which Paradox names cannot have";
    }
    return {};
}

}  // namespace

std::string NotATableName(const std::string& argument) {
    std::string name = argument;
    if (name.size() > 3 && name[name.size() - 3] == '.' &&
        (name[name.size() - 2] == 'D' || name[name.size() - 2] == 'd') &&
        (name[name.size() - 1] == 'B' || name[name.size() - 1] == 'b')) {
        name.resize(name.size() - 3);
    }
    const bool absolute = !name.empty() && name[0] == '/';
    if (name.size() >= 2 && name[1] == ':') name.erase(0, 2);
    std::vector<std::string> parts(1);
    for (char c : name) {
        if (c == '/' || c == '\\')
            parts.emplace_back();
        else
            parts.back().push_back(c);
    }
    std::string problem;
    if (parts.back().empty()) problem = "it ends before the table's name";
    if (problem.empty()) problem = PartProblem(parts.back(), false, "name");
    for (std::size_t i = 0; problem.empty() && !absolute && i + 1 < parts.size(); ++i) {
        if (parts[i].empty() || parts[i] == "." || parts[i] == "..") continue;
        problem = PartProblem(parts[i], true, "directory");
        if (!problem.empty()) problem += " (a path that starts with / may name any directory)";
    }
    return problem.empty() ? "not a table name" : "not a table name: " + problem;
}

namespace {

std::string Reason(int error) {
    // These two are reported as a missing path whatever the last system error is.
    if (error == kDriveNotReady || error == kDirectoryNotFound) return std::strerror(ENOENT);
    const int system = LastSystemError();
    if (system != 0) return std::strerror(system);
    return ErrorText(error);
}

}  // namespace

std::string CannotWrite(const std::string& path, int error) {
    return "cannot write " + path + ": " + Reason(error);
}
std::string CannotRead(const std::string& path, int error) {
    return "cannot read " + path + ": " + Reason(error);
}

Progress::Progress(const char* what, std::uint64_t total)
    : what_(what), total_(total), shown_(::isatty(STDERR_FILENO) == 1) {
    start_ = last_ = std::chrono::steady_clock::now();
}

void Progress::Draw(std::uint64_t records, std::uint64_t amount) {
    const auto now = std::chrono::steady_clock::now();
    // The first line at once, then a few a second.
    if (drawn_ && now - last_ < std::chrono::milliseconds(200)) return;
    last_ = now;
    const double seconds = std::chrono::duration<double>(now - start_).count();
    const double rate = seconds > 0 ? static_cast<double>(records) / seconds : 0;
    char left[32] = "";
    if (total_ > 0 && amount > 0 && amount <= total_) {
        // By proportion: 250 of 1000 done in 10 s gives 10 * 750 / 250 = 30, shown as 0:30.
        const auto remaining = static_cast<long>(seconds * static_cast<double>(total_ - amount) /
                                                 static_cast<double>(amount));
        std::snprintf(left, sizeof left, ", %ld:%02ld left", remaining / 60, remaining % 60);
    }
    std::fprintf(stderr, "\r%s: %llu records, %.0f/s%s\033[K", what_.c_str(),
                 static_cast<unsigned long long>(records), rate, left);
    std::fflush(stderr);
    drawn_ = true;
}

void Progress::Finish() {
    if (drawn_) {
        std::fputs("\r\033[K", stderr);
        std::fflush(stderr);
        drawn_ = false;
    }
    // Later Update calls draw nothing, and the destructor's own Finish finds nothing to wipe.
    shown_ = false;
}

}  // namespace tool_support
