// The room "1.市场信息备份" needs on the disk it writes to: the backup of
// every record of a large market table, run through the job itself, with
// the space the files on the target take (allocated blocks, as a full disk
// counts them) looked at after every file operation. Printed beside the
// size of the backup table itself, as the ratio of the two: onto a target
// without a table of that name, and over an older backup of it, which is
// replaced only once the new one is whole (so at least twice the table
// there at the moment of the replacement).
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "MarketGenerator.h"
#include "ScriptKeys.h"
#include "TestMachine.h"
#include "maint/BackupJob.h"
#include "platform/paradox/FileIo.h"
#include "store/Engine.h"
#include "store/Registry.h"
#include "ui/MainScreen.h"

namespace {

namespace fs = std::filesystem;
using platform::paradox::FileIo;

// The space the files in directory take (those whose name starts with
// prefix).
std::uint64_t Allocated(const fs::path& directory, const std::string& prefix = "") {
    std::uint64_t bytes = 0;
    for (const auto& entry : fs::directory_iterator(directory)) {
        struct stat st {};
        if (entry.path().filename().string().rfind(prefix, 0) != 0) continue;
        if (::stat(entry.path().c_str(), &st) == 0 && S_ISREG(st.st_mode))
            bytes += static_cast<std::uint64_t>(st.st_blocks) * 512u;
    }
    return bytes;
}

// The file operations, with the target's space measured after each one
// that can change it.
class SpaceWatch : public FileIo {
  public:
    explicit SpaceWatch(fs::path directory) : directory_(std::move(directory)) {}
    int Write(int fd, const void* buffer, std::size_t size) override {
        return Look(FileIo::Write(fd, buffer, size));
    }
    int WriteAt(int fd, std::uint64_t offset, const void* buffer, std::size_t size) override {
        return Look(FileIo::WriteAt(fd, offset, buffer, size));
    }
    int Truncate(int fd, std::uint64_t size) override { return Look(FileIo::Truncate(fd, size)); }
    int Reserve(int fd, std::uint64_t offset, std::uint64_t size) override {
        return Look(FileIo::Reserve(fd, offset, size));
    }
    int Rename(const std::string& from, const std::string& to) override {
        Look(0);
        return Look(FileIo::Rename(from, to));
    }
    int Remove(const std::string& path) override {
        Look(0);
        return Look(FileIo::Remove(path));
    }
    int Close(int fd) override { return Look(FileIo::Close(fd)); }
    std::uint64_t peak() const { return peak_; }

  private:
    int Look(int result) {
        peak_ = std::max(peak_, Allocated(directory_));
        return result;
    }
    fs::path directory_;
    std::uint64_t peak_ = 0;
};

void Check(int e, const char* what) {
    if (e != 0) {
        std::fprintf(stderr, "%s failed with %d\n", what, e);
        std::exit(1);
    }
}

// One backup of every record to A:\BK; the peak space on A/.
std::uint64_t Backup(const fs::path& target) {
    std::vector<KeyCode> keys;
    for (const char* p = "A:\\BK"; *p; ++p) keys.push_back(static_cast<KeyCode>(*p));
    keys.push_back(kKeyEnter);
    for (const char* p = "19000101"; *p; ++p) keys.push_back(static_cast<KeyCode>(*p));
    keys.push_back(kKeyEnter);
    for (const char* p = "20991231"; *p; ++p) keys.push_back(static_cast<KeyCode>(*p));
    for (KeyCode k : {KeyCode{kKeyEsc}, KeyCode{'y'}, KeyCode{kKeyEnter}}) keys.push_back(k);
    testing_support::LoadScriptKeys(keys);
    SpaceWatch watch(target);
    platform::paradox::ScopedFileIo scope(watch);
    BackupJob job(kTableMarket, 2);
    if (job.Run() != 0) {
        std::fprintf(stderr, "the backup failed\n");
        std::exit(1);
    }
    return watch.peak();
}

}  // namespace

int main(int argc, char** argv) {
    const long records = argc > 1 ? std::atol(argv[1]) : 100000;
    testing_support::TestMachine machine;
    fs::copy(MARKET_RUN_DIR, machine.directory(),
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    Check(EngineInit(), "EngineInit");
    Check(ReadDirectoryConfig(), "ReadDirectoryConfig");
    gendata::GenerateOptions options;
    options.records = records;
    Check(gendata::GenerateMarket(TableName(kTableMarket), options), "GenerateMarket");
    DrawMainScreen();
    const fs::path target = machine.directory() / "A";

    const std::uint64_t onEmpty = Backup(target);
    const std::uint64_t table = Allocated(target, "BK.");
    const std::uint64_t overOlder = Backup(target);
    if (Allocated(target) != table) std::fprintf(stderr, "note: the target holds more than the backup\n");
    std::printf("backup of %ld records: the backup table takes %.1f MB on the target\n", records,
                static_cast<double>(table) / 1e6);
    std::printf("%-36s %12s %12s %8s\n", "", "peak (MB)", "table (MB)", "ratio");
    std::printf("%-36s %12.1f %12.1f %8.2f\n", "onto a target without it", static_cast<double>(onEmpty) / 1e6,
                static_cast<double>(table) / 1e6, static_cast<double>(onEmpty) / static_cast<double>(table));
    std::printf("%-36s %12.1f %12.1f %8.2f\n", "over an older backup of the same size",
                static_cast<double>(overOlder) / 1e6, static_cast<double>(table) / 1e6,
                static_cast<double>(overOlder) / static_cast<double>(table));
    EngineExit();
    TableRegistryReset();
    return 0;
}
