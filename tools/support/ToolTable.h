// What the table tools (tabledump, tableload, gendata) share: the names of
// tables on their command lines, their messages, and a progress line.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "platform/paradox/TableName.h"

namespace tool_support {

// A table named on a command line, the way the system names tables: a path
// without extension relative to the working directory, '\' or '/' between
// directories, a drive letter "A:" for the directory A, matched to files
// without regard to case ("DATA\GOODS", "data/goods"); ".DB" may end it. A
// path that starts with '/' is a path of this system: its directories are
// taken as they are, its last part is the table's name. 0 or an engine
// error number (99 bad name, 1 no drive, 2 no directory).
int LocateToolTable(const std::string& argument, platform::paradox::TableLocation* out);

// Why argument is refused as a table name, as "not a table name: REASON":
// Paradox names have at most 8 characters (no extension but .DB), of
// letters, digits, national characters and !#$%&'()-@^_`{}~; so have the
// directories of a relative name (a path that starts with '/' may name
// any directory).
std::string NotATableName(const std::string& argument);

// "cannot write PATH: REASON": the system's reason of the last failed file
// operation, or the engine's description of error when the system gave none.
std::string CannotWrite(const std::string& path, int error);
// "cannot read PATH: REASON", the same way.
std::string CannotRead(const std::string& path, int error);

// A line on standard error that shows how far a long job is (done, rate,
// time left), redrawn a few times a second, only when standard error is a
// terminal; Finish (or the destructor) clears it.
class Progress {
  public:
    // total: the amount of the whole job in the unit of Update (0: unknown).
    Progress(const char* what, std::uint64_t total);
    ~Progress() { Finish(); }
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    // records: records done so far; amount: the job's measure of done work
    // (records again, or bytes read), compared with total for the time left.
    void Update(std::uint64_t records, std::uint64_t amount) {
        if (shown_ && (++calls_ & 255) == 0) Draw(records, amount);
    }
    void Finish();

  private:
    void Draw(std::uint64_t records, std::uint64_t amount);

    std::string what_;
    std::uint64_t total_;
    bool shown_;
    bool drawn_ = false;
    std::uint64_t calls_ = 0;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point last_;
};

}  // namespace tool_support
