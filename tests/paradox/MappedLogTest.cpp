// The log written through a shared mapping of space reserved ahead: each
// write is in the file at once, a full disk is an error of the reservation
// (never a SIGBUS at a store), a killed writer leaves its entries followed by
// zeros, and the checksum is zlib's CRC-32 however it is computed.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "TableBuilder.h"
#include "TestMachine.h"
#include "platform/paradox/Crc32.h"
#include "platform/paradox/Errors.h"
#include "platform/paradox/FileIo.h"
#include "store/Engine.h"

namespace {

namespace fs = std::filesystem;
using platform::paradox::FileIo;
using platform::paradox::kDiskFull;
using Bytes = std::vector<std::uint8_t>;

Bytes ReadBytes(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The bit-at-a-time definition of the checksum.
std::uint32_t BitwiseCrc32(std::uint32_t seed, const std::uint8_t* data, std::size_t size) {
    std::uint32_t c = ~seed;
    for (std::size_t i = 0; i < size; ++i) {
        c ^= data[i];
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    }
    return ~c;
}

TEST(Crc32Test, IsZlibsCrc32AtEveryLengthAndSeed) {
    const auto* check = reinterpret_cast<const std::uint8_t*>("123456789");
    EXPECT_EQ(platform::paradox::Crc32(0, check, 9), 0xCBF43926u);
    EXPECT_EQ(platform::paradox::Crc32Portable(0, check, 9), 0xCBF43926u);
    std::mt19937 random(5);
    Bytes data(700);
    for (auto& b : data) b = static_cast<std::uint8_t>(random());
    for (std::size_t size = 0; size <= 600; ++size) {
        for (std::size_t offset : {0u, 1u, 7u}) {
            const std::uint32_t seed = static_cast<std::uint32_t>(random());
            const std::uint32_t expected = BitwiseCrc32(seed, &data[offset], size);
            ASSERT_EQ(platform::paradox::Crc32(seed, &data[offset], size), expected)
                << size << " at " << offset;
            ASSERT_EQ(platform::paradox::Crc32Portable(seed, &data[offset], size), expected)
                << size;
        }
    }
    // All ones and all zeros stress the carries of the folding.
    for (std::uint8_t fill : {0x00, 0xFF}) {
        Bytes same(333, fill);
        EXPECT_EQ(platform::paradox::Crc32(0, same.data(), same.size()),
                  BitwiseCrc32(0, same.data(), same.size()));
    }
    // A seed continues a checksum.
    EXPECT_EQ(platform::paradox::Crc32(platform::paradox::Crc32(0, data.data(), 100),
                                       data.data() + 100, 400),
              BitwiseCrc32(0, data.data(), 500));
}

// The file operations with the reservations and the mapping under control.
class Controlled : public FileIo {
  public:
    int reservations = 0;    // made so far
    int failFrom = -1;       // reservations from this one on fail with a full disk
    bool refuseMap = false;  // no shared mapping: writes go through pwrite()
    int Reserve(int fd, std::uint64_t offset, std::uint64_t size) override {
        if (failFrom >= 0 && reservations >= failFrom) return -kDiskFull;
        ++reservations;
        return FileIo::Reserve(fd, offset, size);
    }
    int MapShared(int fd, std::uint64_t size, std::uint8_t** view, std::size_t* mapped) override {
        if (refuseMap) return -platform::paradox::kOutOfMemory;
        return FileIo::MapShared(fd, size, view, mapped);
    }
};

// What a reader of the file sees while the writer has it open: the bytes
// written, then nothing but zeros.
void ExpectWrittenThenZeros(const Bytes& written) {
    const Bytes file = ReadBytes("F.WAL");
    ASSERT_GE(file.size(), written.size());
    EXPECT_TRUE(std::equal(written.begin(), written.end(), file.begin()));
    EXPECT_TRUE(std::all_of(file.begin() + static_cast<std::ptrdiff_t>(written.size()), file.end(),
                            [](std::uint8_t b) { return b == 0; }));
}

TEST(AppendFileTest, EachWriteIsInTheFileAtOnceACutZeroesTheRestAndCloseTrims) {
    testing_support::TestMachine machine;
    for (bool mapped : {true, false}) {
        SCOPED_TRACE(mapped ? "through the mapping" : "through pwrite");
        Controlled io;
        io.refuseMap = !mapped;
        platform::paradox::ScopedFileIo scope(io);
        const int fd = io.Open("F.WAL", FileIo::Mode::CreateAppend);
        ASSERT_GE(fd, 0);
        Bytes written;
        std::mt19937 random(3);
        // 253-byte entries (a market record's) across reservations of 64 KB,
        // then 128 KB, 256 KB, 512 KB and 1 MB.
        for (int i = 0; i < 6000; ++i) {
            Bytes entry(253);
            for (auto& b : entry) b = static_cast<std::uint8_t>(random() | 1);
            ASSERT_EQ(io.Write(fd, entry.data(), entry.size()), 0) << i;
            written.insert(written.end(), entry.begin(), entry.end());
            ASSERT_EQ(io.Size(fd), static_cast<std::int64_t>(written.size()));
            if (i % 1000 == 999) ExpectWrittenThenZeros(written);
        }
        EXPECT_GE(io.reservations, 5);
        EXPECT_GT(fs::file_size("F.WAL"), written.size()) << "space is reserved ahead";

        // A cut back zeroes what it cuts off; the next write follows the cut.
        ASSERT_EQ(io.Truncate(fd, written.size() - 100), 0);
        written.resize(written.size() - 100);
        ExpectWrittenThenZeros(written);
        const std::uint8_t more[3] = {7, 8, 9};
        ASSERT_EQ(io.Write(fd, more, 3), 0);
        written.insert(written.end(), more, more + 3);
        ExpectWrittenThenZeros(written);
        EXPECT_EQ(io.Size(fd), static_cast<std::int64_t>(written.size()));

        ASSERT_EQ(io.Close(fd), 0);
        EXPECT_EQ(ReadBytes("F.WAL"), written) << "closed, the file is what was written";
        fs::remove("F.WAL");
    }
}

TEST(AppendFileTest, AFullDiskFailsTheWriteThatNeedsRoomAndStoresNothing) {
    testing_support::TestMachine machine;
    Controlled io;
    io.failFrom = 1;  // the first 64 KB, then the disk is full
    platform::paradox::ScopedFileIo scope(io);
    const int fd = io.Open("F.WAL", FileIo::Mode::CreateAppend);
    ASSERT_GE(fd, 0);
    Bytes written;
    Bytes entry(1000, 0x5A);
    int result = 0;
    while ((result = io.Write(fd, entry.data(), entry.size())) == 0) {
        written.insert(written.end(), entry.begin(), entry.end());
        ASSERT_LE(written.size(), 64u << 10);
    }
    EXPECT_EQ(result, -kDiskFull);
    EXPECT_EQ(written.size(), 65000u) << "every write the reservation held";
    EXPECT_EQ(io.Size(fd), static_cast<std::int64_t>(written.size()));
    ExpectWrittenThenZeros(written);
    // A write that still fits goes on; once there is room again, so do all.
    ASSERT_EQ(io.Write(fd, entry.data(), 500), 0);
    written.insert(written.end(), entry.begin(), entry.begin() + 500);
    EXPECT_EQ(io.Write(fd, entry.data(), entry.size()), -kDiskFull);
    io.failFrom = -1;
    ASSERT_EQ(io.Write(fd, entry.data(), entry.size()), 0);
    written.insert(written.end(), entry.begin(), entry.end());
    ExpectWrittenThenZeros(written);
    ASSERT_EQ(io.Close(fd), 0);
    EXPECT_EQ(ReadBytes("F.WAL"), written);
}

const char* const kNames[] = {"CODE", "TEXT"};
const char* const kTypes[] = {"A12", "A240"};

// In a child: appends R0, R1, ... (records of 252 bytes), reporting each
// acknowledged number through the pipe, until an append fails (then exits
// with its error) or the process is killed. The table is never closed.
[[noreturn]] void AppendForever(int ackFd) {
    if (EngineInit() != 0) _exit(2);
    TableHandle table;
    RecordHandle record;
    if (TableOpen("T", &table, 0, 0) != 0 || RecordBufferOpen(table, &record) != 0) _exit(3);
    const std::string text(240, 'x');
    PutAlpha(record, 2, text.c_str());
    for (std::uint32_t i = 0;; ++i) {
        const std::string code = "R" + std::to_string(i);
        PutAlpha(record, 1, code.c_str());
        if (ErrorCode e = RecordAppend(table, record)) _exit(e);
        if (write(ackFd, &i, sizeof i) != sizeof i) _exit(4);
    }
}

// Reads the child's acknowledgements from fd until there are `until` of
// them or the pipe ends; each must be the next number.
void ReadAcknowledgements(int fd, std::uint32_t* acknowledged, std::uint32_t until = UINT32_MAX) {
    std::uint32_t number = 0;
    while (*acknowledged < until && read(fd, &number, sizeof number) == sizeof number) {
        ASSERT_EQ(number, *acknowledged);
        ++*acknowledged;
    }
}

class MappedLogTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(EngineInit(), 0);
        ASSERT_EQ(TableCreate("T", 2, kNames, kTypes), 0);
        ASSERT_EQ(EngineExit(), 0);
    }
    void TearDown() override { EngineExit(); }
    testing_support::TestMachine machine_;
};

// A file-size limit makes the disk full for the child (EFBIG, engine error
// 41) at the first reservation beyond it: the append is refused, nothing
// faults, and every acknowledged append is in the table.
TEST_F(MappedLogTest, AFullDiskIsAnErrorOfTheReservationNeverASignal) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit {};
        limit.rlim_cur = limit.rlim_max = 300 << 10;
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(5);
        AppendForever(fds[1]);
    }
    close(fds[1]);
    std::uint32_t acknowledged = 0;
    ReadAcknowledgements(fds[0], &acknowledged);
    if (HasFatalFailure()) kill(pid, SIGKILL);  // it would wait on the pipe for ever
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << "the child was killed by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), kDiskFull);
    // Reservations of 64 KB, 64 KB and 128 KB fit under the limit, the next
    // 256 KB do not: the log holds its header and as many whole entries of
    // 261 bytes as 256 KB take.
    EXPECT_EQ(acknowledged, ((256u << 10) - 24) / 261);
    ASSERT_EQ(EngineInit(), 0);
    EXPECT_EQ(testing_support::FirstFieldTexts("T"), testing_support::SeriesCodes(acknowledged));
}

// Killed at random moments while it appends without a pause, the writer's
// log has grown through several reservations: every acknowledged append is
// there, and at most the one in flight besides.
TEST_F(MappedLogTest, EveryAcknowledgedAppendSurvivesAKillAcrossReservations) {
    std::mt19937 random(17);
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        ASSERT_EQ(EngineInit(), 0);
        ASSERT_EQ(TableEmpty("T"), 0);
        ASSERT_EQ(EngineExit(), 0);
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        const pid_t pid = fork();
        if (pid == 0) {
            close(fds[0]);
            AppendForever(fds[1]);
        }
        close(fds[1]);
        // Past 2 MB of log (reservations of 64 KB to 1 MB), then a little more.
        const std::uint32_t killAt = 8000 + static_cast<std::uint32_t>(random() % 4000);
        std::uint32_t acknowledged = 0;
        ReadAcknowledgements(fds[0], &acknowledged, killAt);
        kill(pid, SIGKILL);
        ReadAcknowledgements(fds[0], &acknowledged);
        close(fds[0]);
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;
        ASSERT_GE(acknowledged, killAt);
        // Its entries, then the zeros of the reservation it was filling.
        const Bytes log = ReadBytes("T.WAL");
        const std::size_t entries = 24 + static_cast<std::size_t>(acknowledged) * (1 + 4 + 252 + 4);
        ASSERT_GT(log.size(), entries);
        EXPECT_EQ(log.size() % 4096, 0u) << "the log ends where its reservation does";

        ASSERT_EQ(EngineInit(), 0);
        const std::vector<std::string> found = testing_support::FirstFieldTexts("T");
        ASSERT_GE(found.size(), acknowledged);
        ASSERT_LE(found.size(), acknowledged + 1u);
        EXPECT_EQ(found, testing_support::SeriesCodes(found.size()));
        EXPECT_FALSE(fs::exists("T.WAL")) << "replayed into the table and removed";
        ASSERT_EQ(EngineExit(), 0);
    }
}

}  // namespace
