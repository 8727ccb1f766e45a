/*
 * Resolves a table argument to a location, words the messages for failed reads and writes, and
 * keeps one progress line on stderr. Both message functions go through Reason, which asks for the
 * last system error, so they belong right after the failure, before another file operation. Update
 * hands Draw one call in 256, Draw drops those that come too soon, and drawn_ tells Finish whether
 * there is a line to wipe.
 */
#include "ToolTable.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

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
