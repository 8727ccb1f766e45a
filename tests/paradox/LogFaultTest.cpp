// The write-ahead log under I/O faults: a write cut off by a full disk, a
// log that cannot be cut back, a read error while replaying. Whatever
// happens, every change that returned 0 survives the death of the process,
// and a change is refused rather than acknowledged when it could be lost.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "TestMachine.h"
#include "platform/paradox/Errors.h"
#include "platform/paradox/FileIo.h"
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

std::vector<std::string> ReadCodes(const char* name) {
    std::vector<std::string> codes;
    TableHandle table;
    RecordHandle record;
    EXPECT_EQ(TableOpen(name, &table, 0, 0), 0);
    EXPECT_EQ(RecordBufferOpen(table, &record), 0);
    if (RecordFirst(table) == 0) {
        do {
            char code[16];
            EXPECT_EQ(RecordGet(table, record), 0);
            GetAlpha(record, 1, sizeof code, code);
            codes.push_back(code);
        } while (RecordNext(table) == 0);
    }
    EXPECT_EQ(TableClose(table), 0);
    return codes;
}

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
        EXPECT_EQ(ReadCodes("T"), acknowledged);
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
    EXPECT_EQ(ReadCodes("T"), acknowledged) << "once the log reads again, nothing is lost";
}

}  // namespace
