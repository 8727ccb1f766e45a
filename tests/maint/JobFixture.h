// The maintenance jobs run one at a time on a copy of the built run
// directory, with the registry rewritten from its CONFIG as start-up does,
// the main screen drawn, and script keys. What a test looks at afterwards:
// the error codes and completion windows that stood on the screen while a
// key was awaited, the keys read, the files, and the tables (read through
// the engine and through pxlib).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "TestMachine.h"
#include "platform/Machine.h"
#include "platform/paradox/Errors.h"
#include "platform/paradox/FileIo.h"
#include "screen/Keyboard.h"

namespace maint_test {

// Keys for a job, as the user would type them.
class Keys {
  public:
    Keys& Key(KeyCode key, int times = 1);
    // One key per ASCII byte, one per Chinese character.
    Keys& Text(const char* gb2312);
    const std::vector<KeyCode>& keys() const { return keys_; }

  private:
    std::vector<KeyCode> keys_;
};

// What stood on the screen when one key was read.
struct Seen {
    int error = 0;           // the code of an error box, 0 when none
    std::string completion;  // the first line of a completion window, "" when none
};

// A table's records as text, one string a field ("" for blank), in order.
using Row = std::vector<std::string>;
struct Rows {
    std::vector<std::string> fields;  // "NAME:TYPE"
    std::vector<Row> rows;
};

// Every file under a directory, by relative path.
using Snapshot = std::map<std::string, std::vector<std::uint8_t>>;

// Every write after the first `allowed` finds the disk full: it stores half
// its bytes and fails, and so do all that follow.
class FillingDisk : public platform::paradox::FileIo {
  public:
    explicit FillingDisk(long allowed) : allowed_(allowed) {}
    int Write(int fd, const void* buffer, std::size_t size) override {
        if (allowed_ >= 0 && writes_ >= allowed_) {
            FileIo::Write(fd, buffer, size / 2);
            return -platform::paradox::kDiskFull;
        }
        ++writes_;
        return FileIo::Write(fd, buffer, size);
    }
    // Nothing here outlives the process, so the test skips the syncs.
    int Sync(int) override { return 0; }
    int SyncDirectory(const std::string&) override { return 0; }
    long writes() const { return writes_; }

  private:
    long allowed_;
    long writes_ = 0;
};

class JobFixture : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Loads the keys, followed by Esc keys so that a job that wants more
    // ends all the same (a test checks keysRead() to see that it did not).
    void Play(const Keys& keys);
    // Runs one job of the kind given on the keys; its result.
    template <class Job, class... Arguments>
    int RunJob(const Keys& keys, Arguments... arguments) {
        Play(keys);
        Job job(arguments...);
        return job.Run();
    }
    std::size_t keysRead() const { return seen.size(); }
    // The error codes shown, in order.
    std::vector<int> Errors() const;
    std::vector<std::string> Completions() const;

    Snapshot TakeSnapshot(const std::string& under = "") const;
    // Makes the files under `under` those of the snapshot again.
    void PutBack(const Snapshot& snapshot, const std::string& under) const;
    // Reads a table through the engine; fails the test when it cannot.
    Rows Read(const char* table) const;
    // The date of field 2 of a row, as the engine's day number.
    static std::int32_t DateOf(const Row& row);
    static std::int32_t Day(int year, int month, int day);
    // Appends records to a table: field 1 (alpha) and field 2 (date) set,
    // the rest blank.
    void AppendKeyed(const char* table,
                     const std::vector<std::pair<std::string, std::int32_t>>& rows);
    // Table files left in a directory (upper-case stems), e.g. {"BK94"}.
    std::vector<std::string> TablesIn(const std::string& directory) const;

    testing_support::TestMachine machine;
    std::vector<Seen> seen;
};

// Reads a table through the engine (which must be started); fails the
// calling test when it cannot.
Rows ReadTable(const char* table);

// The records of a .DB as pxlib reads them, raw bytes each; false when
// pxlib cannot open or read the file.
bool PxlibRecords(const std::filesystem::path& db, std::vector<std::vector<std::uint8_t>>* records);

std::string Describe(const std::vector<int>& codes);

}  // namespace maint_test
