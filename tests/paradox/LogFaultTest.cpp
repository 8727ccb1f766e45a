// The write-ahead log under I/O faults: a write cut off by a full disk, a
// log that cannot be cut back, a read error while replaying. Whatever
// happens, every change that returned 0 survives the death of the process,
// and a change is refused rather than acknowledged when it could be lost.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "TableBuilder.h"
#include "TestMachine.h"
#include "platform/paradox/Errors.h"
#include "platform/paradox/FileIo.h"
#include "platform/paradox/TableEngine.h"
#include "platform/paradox/TableFile.h"
#include "platform/paradox/WriteAheadLog.h"
#include "store/Engine.h"

namespace {

using platform::paradox::FileIo;
using platform::paradox::kDiskFull;
using platform::paradox::kHardwareError;

bool IsLog(const std::string& path) {
    return path.size() > 4 && path.compare(path.size() - 4, 4, ".WAL") == 0;
}

// Faults on the log file only: write number failWrite (0 is the log's
// header) stops half-way with a full disk; truncating it may fail; reading
// its entries (anything past its 24-byte header) may fail.
class LogFaults : public FileIo {
  public:
    int failWrite = -1;
    bool failTruncate = false;
    bool failRead = false;

    int Open(const std::string& path, Mode mode) override {
        int fd = FileIo::Open(path, mode);
        if (fd >= 0 && IsLog(path)) logFd_ = fd;
        return fd;
    }
    int Close(int fd) override {
        if (fd == logFd_) logFd_ = -1;
        return FileIo::Close(fd);
    }
    int Write(int fd, const void* buffer, std::size_t size) override {
        if (fd == logFd_ && writes_++ == failWrite) {
            FileIo::Write(fd, buffer, size / 2);
            return -kDiskFull;
        }
        return FileIo::Write(fd, buffer, size);
    }
    int Truncate(int fd, std::uint64_t size) override {
        if (fd == logFd_ && failTruncate) return -kHardwareError;
        return FileIo::Truncate(fd, size);
    }
    int ReadAt(int fd, std::uint64_t offset, void* buffer, std::size_t size) override {
        if (fd == logFd_ && failRead && offset + size > 24) return -kHardwareError;
        return FileIo::ReadAt(fd, offset, buffer, size);
    }

  private:
    int logFd_ = -1;
    int writes_ = 0;
};

const char* const kNames[] = {"CODE"};
const char* const kTypes[] = {"A12"};

// In a child process: appends "R0".."R<count-1>" to the table under the
// faults, writes the codes that were acknowledged to the pipe and ends
// without closing anything, as a killed process would.
[[noreturn]] void AppendAndDie(int fd, const char* name, LogFaults faults, int count) {
    platform::paradox::ScopedFileIo scope(faults);
    if (EngineInit() != 0) _exit(2);
    TableHandle table;
    RecordHandle record;
    if (TableOpen(name, &table, 0, 0) != 0 || RecordBufferOpen(table, &record) != 0) _exit(3);
    for (int i = 0; i < count; ++i) {
        std::string code = "R" + std::to_string(i);
        PutAlpha(record, 1, code.c_str());
        if (RecordAppend(table, record) == 0) {
            code += '\n';
            if (write(fd, code.data(), code.size()) != static_cast<ssize_t>(code.size())) _exit(4);
        }
    }
    _exit(0);
}

std::vector<std::string> RunChild(const char* name, const LogFaults& faults, int count) {
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        AppendAndDie(fds[1], name, faults, count);
    }
    close(fds[1]);
    std::string text;
    char chunk[256];
    for (ssize_t n; (n = read(fds[0], chunk, sizeof chunk)) > 0;)
        text.append(chunk, static_cast<std::size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
    std::vector<std::string> codes;
    for (std::size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
        codes.push_back(text.substr(at, end - at));
    }
    return codes;
}

class LogFaultTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(EngineInit(), 0);
        ASSERT_EQ(TableCreate("T", 1, kNames, kTypes), 0);
        ASSERT_EQ(EngineExit(), 0);
    }
    void TearDown() override { EngineExit(); }
    testing_support::TestMachine machine_;
};

TEST_F(LogFaultTest, EveryAcknowledgedChangeSurvivesAWriteCutOffByAFullDisk) {
    struct Case {
        const char* name;
        bool failTruncate;
    };
    for (const Case& c :
         {Case{"the log is cut back", false}, Case{"the log cannot be cut back", true}}) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(EngineInit(), 0);
        ASSERT_EQ(TableEmpty("T"), 0);
        ASSERT_EQ(EngineExit(), 0);
        LogFaults faults;
        faults.failWrite = 4;  // the header, R0, R1, R2, then R3 is cut off
        faults.failTruncate = c.failTruncate;
        std::vector<std::string> acknowledged = RunChild("T", faults, 10);
        ASSERT_GE(acknowledged.size(), 3u);
        EXPECT_EQ(acknowledged[2], "R2");
        EXPECT_NE(acknowledged.size() >= 4 ? acknowledged[3] : "", "R3")
            << "the cut-off append was refused";
        if (c.failTruncate) {
            EXPECT_EQ(acknowledged.size(), 3u)
                << "no change is acknowledged once the log cannot be made sound";
        } else {
            EXPECT_EQ(acknowledged.size(), 9u) << "appends go on after the disk has room again";
        }
        ASSERT_EQ(EngineInit(), 0);
        EXPECT_EQ(testing_support::FirstFieldTexts("T"), acknowledged);
        ASSERT_EQ(EngineExit(), 0);
    }
}

TEST_F(LogFaultTest, AReadErrorInTheLogFailsTheOpenAndKeepsTheLog) {
    std::vector<std::string> acknowledged = RunChild("T", LogFaults{}, 5);
    ASSERT_EQ(acknowledged.size(), 5u);
    const auto logSize = std::filesystem::file_size("T.WAL");
    ASSERT_EQ(EngineInit(), 0);
    {
        LogFaults faults;
        faults.failRead = true;
        platform::paradox::ScopedFileIo scope(faults);
        TableHandle table;
        EXPECT_EQ(TableOpen("T", &table, 0, 0), kHardwareError);
        EXPECT_EQ(TableCopy("T", "COPY"), kHardwareError);
    }
    ASSERT_TRUE(std::filesystem::exists("T.WAL"));
    EXPECT_EQ(std::filesystem::file_size("T.WAL"), logSize);
    EXPECT_EQ(testing_support::FirstFieldTexts("T"), acknowledged)
        << "once the log reads again, nothing is lost";
}

using Bytes = std::vector<std::uint8_t>;

Bytes ReadBytes(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const char* path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

// A log of 100 acknowledged appends, damaged one way at a time. A torn or
// bad last entry is what a crash leaves and is dropped; damage anywhere
// else holds acknowledged changes: the open fails with 6 and the log stays
// as it is, for a later recovery.
TEST_F(LogFaultTest, ADamagedLogFailsTheOpenAndIsKeptButATornLastEntryIsDropped) {
    ASSERT_EQ(RunChild("T", LogFaults{}, 100).size(), 100u);
    const Bytes left = ReadBytes("T.WAL");
    const Bytes db = ReadBytes("T.DB");
    const std::size_t header = 24;
    const std::size_t entry = 1 + 4 + 12 + 4;
    // The killed process left its entries and then the zeros of the space
    // reserved for more; the damage is done to the entries alone.
    ASSERT_GT(left.size(), header + 100 * entry);
    EXPECT_TRUE(std::all_of(left.begin() + static_cast<std::ptrdiff_t>(header + 100 * entry),
                            left.end(), [](std::uint8_t b) { return b == 0; }));
    const Bytes log(left.begin(), left.begin() + static_cast<std::ptrdiff_t>(header + 100 * entry));
    struct Case {
        const char* name;
        std::function<void(Bytes&)> damage;
        int result;     // of the open
        int survivors;  // records after a good open
    };
    // The log as it was left, with a copy of its last entry at byte at.
    auto entryAt = [&](std::size_t at) {
        return [&, at](Bytes& b) {
            b = left;
            std::copy_n(log.end() - static_cast<std::ptrdiff_t>(entry), entry,
                        b.begin() + static_cast<std::ptrdiff_t>(at));
        };
    };
    const std::vector<Case> cases = {
        {"torn last entry", [&](Bytes& b) { b.resize(b.size() - 5); }, 0, 99},
        {"last entry's record byte flipped", [&](Bytes& b) { b[b.size() - 10] ^= 0x01; }, 0, 99},
        {"last entry's checksum flipped", [&](Bytes& b) { b.back() ^= 0x80; }, 0, 99},
        {"zeros after the last entry", [&](Bytes& b) { b.resize(b.size() + 4096, 0); }, 0, 100},
        {"the log as the killed process left it", [&](Bytes& b) { b = left; }, 0, 100},
        {"an entry in the reserved zeros after the last one", entryAt(header + 150 * entry), 6, 0},
        {"an entry one byte after the last one", entryAt(log.size() + 1), 6, 0},
        {"an entry 4 KB after the last one", entryAt(log.size() + 4096), 6, 0},
        {"an entry 4 KB and a byte after the last one", entryAt(log.size() + 4097), 6, 0},
        {"an entry that ends where the reserved space does", entryAt(left.size() - entry), 6, 0},
        {"only the header", [&](Bytes& b) { b.resize(header); }, 0, 0},
        {"cut inside the header", [&](Bytes& b) { b.resize(10); }, 0, 0},
        {"all zeros", [&](Bytes& b) { std::fill(b.begin(), b.end(), 0); }, 0, 0},
        {"header stamp bit flipped", [&](Bytes& b) { b[8] ^= 0x04; }, 6, 0},
        {"header magic bit flipped", [&](Bytes& b) { b[0] ^= 0x01; }, 6, 0},
        {"header checksum bit flipped", [&](Bytes& b) { b[21] ^= 0x10; }, 6, 0},
        {"record byte flipped mid-log", [&](Bytes& b) { b[header + 50 * entry + 7] ^= 0x01; }, 6,
         0},
        {"operation byte flipped mid-log", [&](Bytes& b) { b[header + 50 * entry] ^= 0x01; }, 6, 0},
        {"first entry's checksum flipped", [&](Bytes& b) { b[header + entry - 1] ^= 0x01; }, 6, 0},
        {"an entry cut out mid-log",
         [&](Bytes& b) {
             b.erase(b.begin() + static_cast<std::ptrdiff_t>(header + 10 * entry + 3),
                     b.begin() + static_cast<std::ptrdiff_t>(header + 11 * entry + 3));
         },
         6, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes damaged = log;
        c.damage(damaged);
        WriteBytes("T.WAL", damaged);
        WriteBytes("T.DB", db);
        ASSERT_EQ(EngineInit(), 0);
        TableHandle table;
        ASSERT_EQ(TableOpen("T", &table, 0, 0), c.result);
        if (c.result == 0) {
            std::int32_t count = -1;
            RecordCount(table, &count);
            EXPECT_EQ(count, c.survivors);
            EXPECT_EQ(TableClose(table), 0);
            EXPECT_EQ(testing_support::FirstFieldTexts("T"),
                      testing_support::SeriesCodes(c.survivors));
            EXPECT_FALSE(std::filesystem::exists("T.WAL"))
                << "a log replayed or holding nothing is removed";
        } else {
            EXPECT_EQ(ReadBytes("T.WAL"), damaged) << "the damaged log is kept as it was";
            EXPECT_EQ(ReadBytes("T.DB"), db);
            EXPECT_EQ(TableCopy("T", "COPY"), c.result) << "nor is it copied without its changes";
        }
        ASSERT_EQ(EngineExit(), 0);
    }
    // A delete, the shortest entry, is a whole entry too: damage before a
    // last delete is damage in the middle.
    const std::uint32_t stamp = db[0x60] | (db[0x61] << 8) | (db[0x62] << 16) |
                                (static_cast<std::uint32_t>(db[0x63]) << 24);
    Bytes withDelete = log;
    const std::size_t at = withDelete.size();
    withDelete.resize(at + 9, 0);
    withDelete[at] = 'D';
    withDelete[at + 1] = 3;  // record 4
    const std::uint32_t crc = platform::paradox::Crc32(stamp, &withDelete[at], 5);
    for (int i = 0; i < 4; ++i)
        withDelete[at + 5 + static_cast<std::size_t>(i)] =
            static_cast<std::uint8_t>(crc >> (8 * i));
    for (bool damaged : {false, true}) {
        SCOPED_TRACE(damaged ? "damage before the delete" : "a whole delete at the end");
        Bytes bytes = withDelete;
        if (damaged) bytes[at - 10] ^= 0x01;
        WriteBytes("T.WAL", bytes);
        WriteBytes("T.DB", db);
        ASSERT_EQ(EngineInit(), 0);
        TableHandle table;
        ASSERT_EQ(TableOpen("T", &table, 0, 0), damaged ? 6 : 0);
        if (!damaged) {
            std::int32_t count = 0;
            RecordCount(table, &count);
            EXPECT_EQ(count, 99);
            EXPECT_EQ(TableClose(table), 0);
        }
        ASSERT_EQ(EngineExit(), 0);
    }
    // Once mended, the kept log gives back every change.
    WriteBytes("T.WAL", log);
    WriteBytes("T.DB", db);
    ASSERT_EQ(EngineInit(), 0);
    EXPECT_EQ(testing_support::FirstFieldTexts("T"), testing_support::SeriesCodes(100));
}

// Whether a log is spent is decided by the .DB's stamp (0x60) and its
// version byte (0x39; a header of an older version has no stamp). One bit
// of them flipped at a time, with a live log of 100 appends and with the
// spent log a save left behind: the open either gives every acknowledged
// record or fails with 6 and keeps the log as it was, and once the bit is
// restored every record is there. Nothing is ever dropped.
TEST_F(LogFaultTest, ADamagedStampOfTheTableNeverMakesALiveLogPassForSpent) {
    ASSERT_EQ(RunChild("T", LogFaults{}, 100).size(), 100u);
    const Bytes liveLog = ReadBytes("T.WAL");
    const Bytes oldDb = ReadBytes("T.DB");
    // The save that followed the log, and the log left beside it as a save
    // that died before removing it leaves it.
    ASSERT_EQ(EngineInit(), 0);
    ASSERT_EQ(testing_support::FirstFieldTexts("T"), testing_support::SeriesCodes(100));
    ASSERT_EQ(EngineExit(), 0);
    ASSERT_FALSE(std::filesystem::exists("T.WAL"));
    const Bytes savedDb = ReadBytes("T.DB");
    struct State {
        const char* name;
        const Bytes& db;
    };
    std::vector<std::size_t> bits;
    for (std::size_t bit = 0x60 * 8; bit < 0x64 * 8; ++bit) bits.push_back(bit);
    for (std::size_t bit = 0x39 * 8; bit < 0x3A * 8; ++bit) bits.push_back(bit);
    for (const State& state : {State{"a live log", oldDb}, State{"a spent log", savedDb}}) {
        for (std::size_t bit : bits) {
            SCOPED_TRACE(std::string(state.name) + ", byte " + std::to_string(bit / 8) + " bit " +
                         std::to_string(bit % 8));
            Bytes damaged = state.db;
            damaged[bit / 8] ^= static_cast<std::uint8_t>(1u << (bit % 8));
            WriteBytes("T.DB", damaged);
            std::filesystem::remove("T.PX");
            WriteBytes("T.WAL", liveLog);
            ASSERT_EQ(EngineInit(), 0);
            TableHandle table;
            const int opened = TableOpen("T", &table, 0, 0);
            if (opened == 0) {
                std::int32_t count = -1;
                RecordCount(table, &count);
                EXPECT_EQ(count, 100) << "a table that opens has every acknowledged record";
                EXPECT_EQ(TableClose(table), 0);
            } else {
                EXPECT_EQ(opened, 6);
                EXPECT_EQ(ReadBytes("T.WAL"), liveLog) << "the log is kept as it was";
                EXPECT_FALSE(platform::paradox::TheEngine().Problem().empty()) << "the engine says why";
                WriteBytes("T.DB", state.db);
                EXPECT_EQ(testing_support::FirstFieldTexts("T"), testing_support::SeriesCodes(100))
                    << "once the bit is restored, every record is there";
            }
            ASSERT_EQ(EngineExit(), 0);
        }
    }
}

// A disk with room for the log but not for a table written anew: every
// save fails with 41, and so does each close. The table opens all the same
// with every acknowledged change (replayed from its log), takes more, and
// once the disk has room a close writes it whole.
class NoRoomForASave : public FileIo {
  public:
    int Open(const std::string& path, Mode mode) override {
        int fd = FileIo::Open(path, mode);
        if (fd >= 0 && path.size() > 4 && path.compare(path.size() - 4, 4, ".tmp") == 0) tmpFd_ = fd;
        return fd;
    }
    int Close(int fd) override {
        if (fd == tmpFd_) tmpFd_ = -1;
        return FileIo::Close(fd);
    }
    int Write(int fd, const void* buffer, std::size_t size) override {
        if (fd == tmpFd_) return -kDiskFull;
        return FileIo::Write(fd, buffer, size);
    }

  private:
    int tmpFd_ = -1;
};

TEST_F(LogFaultTest, ATableWhoseSaveFailedOpensWithEveryAcknowledgedChangeWhateverTheRoom) {
    ASSERT_EQ(RunChild("T", LogFaults{}, 100).size(), 100u);
    const Bytes db = ReadBytes("T.DB");
    ASSERT_EQ(EngineInit(), 0);
    {
        NoRoomForASave disk;
        platform::paradox::ScopedFileIo scope(disk);
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE("open " + std::to_string(round + 1) + " on the full disk");
            TableHandle table;
            RecordHandle record;
            ASSERT_EQ(TableOpen("T", &table, 0, 0), 0);
            std::int32_t count = 0;
            RecordCount(table, &count);
            EXPECT_EQ(count, 100 + 5 * round);
            ASSERT_EQ(RecordBufferOpen(table, &record), 0);
            for (int i = 0; i < 5; ++i) {
                const std::string code = "S" + std::to_string(5 * round + i);
                PutAlpha(record, 1, code.c_str());
                EXPECT_EQ(RecordAppend(table, record), 0);
            }
            RecordBufferClose(record);
            EXPECT_EQ(TableClose(table), kDiskFull);
            EXPECT_EQ(ReadBytes("T.DB"), db) << "the table file waits for a save that can be done";
        }
    }
    std::vector<std::string> expected = testing_support::SeriesCodes(100);
    for (int i = 0; i < 10; ++i) expected.push_back("S" + std::to_string(i));
    EXPECT_EQ(testing_support::FirstFieldTexts("T"), expected);
    EXPECT_FALSE(std::filesystem::exists("T.WAL")) << "the save after room came spent the log";
}

// An entry whose checksum is right but that cannot apply to the table (an
// update past its end, a second record of a key) means a log that does not
// belong to it: the replay stops there, applies nothing after it, and
// calls the log damaged.
TEST(LogReplayTest, AnEntryThatCannotApplyEndsTheReplayAndNothingAfterItIsApplied) {
    testing_support::TestMachine machine;
    using namespace platform::paradox;
    Schema schema;
    schema.keyFields = 1;
    schema.fields = {{"CODE", FieldType::Alpha, 4, 0}, {"N", FieldType::Short, 2, 0}};
    schema.Layout();
    auto record = [](const char* code, std::int16_t n) {
        Bytes r(6, 0);
        std::memcpy(r.data(), code, std::strlen(code));
        PutShortBytes(&r[4], n);
        return r;
    };
    struct Case {
        const char* name;
        LogOp op;
        std::uint32_t position;
        Bytes bad;
    };
    const std::vector<Case> cases = {
        {"update past the end", LogOp::Update, 3, record("zz", 1)},
        {"delete past the end", LogOp::Delete, 7, Bytes(6, 0)},
        {"delete just past the end", LogOp::Delete, 3, Bytes(6, 0)},
        {"a key that is there", LogOp::Append, 0, record("bb", 9)},
        {"an update onto another key", LogOp::Update, 0, record("cc", 9)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TableData table(schema);
        table.stamp = 77;
        for (const char* code : {"bb", "cc"}) table.records.Append(record(code, 0).data());
        LogWriter writer;
        ASSERT_EQ(writer.Create("T.WAL", table.stamp, schema), 0);
        ASSERT_EQ(writer.Append(LogOp::Append, 0, record("aa", 1).data()), 0);
        ASSERT_EQ(writer.Append(c.op, c.position, c.bad.data()), 0);
        ASSERT_EQ(writer.Append(LogOp::Append, 0, record("dd", 2).data()), 0);
        writer.Close();
        bool live = false;
        std::uint64_t entries = 0;
        std::string problem;
        EXPECT_EQ(ReplayLog("T.WAL", &table, &live, &entries, &problem), kTableCorrupt);
        EXPECT_EQ(entries, 1u);
        ASSERT_EQ(table.records.size(), 3u) << "aa, bb, cc: neither the bad entry nor dd";
        EXPECT_EQ(std::memcmp(table.records.At(0), "aa", 2), 0);
        EXPECT_EQ(std::memcmp(table.records.At(2), "cc", 2), 0);
        EXPECT_NE(problem.find("entry 2 of the log T.WAL does not apply"), std::string::npos)
            << problem;
    }
}

}  // namespace
