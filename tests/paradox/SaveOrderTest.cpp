// The order of the steps of a save, as the recovery relies on it: each
// temporary file is written, synced and closed before anything is renamed;
// the .PX is renamed before the .DB; the directory is synced after the
// renames; the log goes only after that.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "TestMachine.h"
#include "platform/paradox/FileIo.h"
#include "store/Engine.h"

namespace {

using platform::paradox::FileIo;

// Records the file operations by the names of the files they touch.
class RecordingIo : public FileIo {
  public:
    // In the order they were made, so that an index into this list serves as a time. Opening a
    // file adds nothing to it.
    std::vector<std::string> calls;

    // The later calls get only a descriptor, so its name is remembered here; a failed open leaves
    // no name behind.
    int Open(const std::string& path, Mode mode) override {
        int fd = FileIo::Open(path, mode);
        if (fd >= 0) names_[fd] = Base(path);
        return fd;
    }
    int Close(int fd) override {
        calls.push_back("close " + names_[fd]);
        // The system hands out closed descriptor numbers again, so the name must not outlive the
        // file.
        names_.erase(fd);
        return FileIo::Close(fd);
    }
    int Write(int fd, const void* buffer, std::size_t size) override {
        Note("write " + names_[fd]);
        return FileIo::Write(fd, buffer, size);
    }
    int WriteAt(int fd, std::uint64_t offset, const void* buffer, std::size_t size) override {
        Note("write " + names_[fd]);
        return FileIo::WriteAt(fd, offset, buffer, size);
    }
    int Sync(int fd) override {
        calls.push_back("sync " + names_[fd]);
        return FileIo::Sync(fd);
    }
    int SyncDirectory(const std::string& directory) override {
        calls.push_back("sync directory " + directory);
        return FileIo::SyncDirectory(directory);
    }
    int Rename(const std::string& from, const std::string& to) override {
        calls.push_back("rename " + Base(from) + " " + Base(to));
        return FileIo::Rename(from, to);
    }
    int Remove(const std::string& path) override {
        calls.push_back("remove " + Base(path));
        return FileIo::Remove(path);
    }

  private:
    // "./T.DB.tmp" and "T.DB.tmp" both become "T.DB.tmp", so the expected calls need not know the
    // directory.
    static std::string Base(const std::string& path) {
        const std::size_t slash = path.rfind('/');
        return slash == std::string::npos ? path : path.substr(slash + 1);
    }
    // A run of writes to one file is one call.
    void Note(const std::string& call) {
        // Only neighbours are merged: write, write, sync, write is kept as write, sync, write, so
        // a write after the sync still shows.
        if (calls.empty() || calls.back() != call) calls.push_back(call);
    }
    std::map<int, std::string> names_;
};

// An absent call gives calls.size(), one past the last valid index.
std::size_t Find(const std::vector<std::string>& calls, const std::string& call) {
    auto it = std::find(calls.begin(), calls.end(), call);
    return it == calls.end() ? calls.size() : static_cast<std::size_t>(it - calls.begin());
}

// The last occurrence, or calls.size() when absent. For {a, b, a} the reverse search for a stops
// at once, rend() - it is 3, and the result is 2.
std::size_t FindLast(const std::vector<std::string>& calls, const std::string& call) {
    auto it = std::find(calls.rbegin(), calls.rend(), call);
    return it == calls.rend() ? calls.size() : static_cast<std::size_t>(calls.rend() - it - 1);
}

TEST(SaveOrderTest, EachFileIsSyncedBeforeTheRenamesAndTheDirectoryAfterThem) {
    testing_support::TestMachine machine;
    ASSERT_EQ(EngineInit(), 0);
    const char* names[] = {"CODE", "VALUE"};
    const char* types[] = {"A8", "N"};
    ASSERT_EQ(TableCreateKeyed("T", 2, names, types, 1), 0);
    TableHandle table;
    RecordHandle record;
    ASSERT_EQ(TableOpen("T", &table, 0, 0), 0);
    ASSERT_EQ(RecordBufferOpen(table, &record), 0);
    for (int i = 0; i < 500; ++i) {
        PutAlpha(record, 1, ("K" + std::to_string(1000 + i)).c_str());
        ASSERT_EQ(RecordAppend(table, record), 0);
    }
    // Declared outside the block so that the calls can still be read after the scope has ended.
    // Creating, opening and appending happen before the scope, so they are not in the list.
    RecordingIo io;
    {
        platform::paradox::ScopedFileIo scope(io);
        ASSERT_EQ(TableClose(table), 0);  // the save
    }
    const std::vector<std::string>& calls = io.calls;
    std::string all;
    for (const std::string& c : calls) all += c + "\n";
    SCOPED_TRACE(all);
    const std::size_t n = calls.size();
    // The last write is compared with the first sync: if it comes earlier, no write at all follows
    // a sync of that file.
    const std::size_t writeDb = FindLast(calls, "write T.DB.tmp");
    const std::size_t syncDb = Find(calls, "sync T.DB.tmp");
    const std::size_t closeDb = Find(calls, "close T.DB.tmp");
    const std::size_t writePx = FindLast(calls, "write T.PX.tmp");
    const std::size_t syncPx = Find(calls, "sync T.PX.tmp");
    const std::size_t closePx = Find(calls, "close T.PX.tmp");
    const std::size_t renamePx = Find(calls, "rename T.PX.tmp T.PX");
    const std::size_t renameDb = Find(calls, "rename T.DB.tmp T.DB");
    const std::size_t syncDirectory = Find(calls, "sync directory .");
    const std::size_t removeLog = Find(calls, "remove T.WAL");
    // An absent step has the index n, and a comparison with n on its right would pass. Requiring
    // each step first keeps the order checks below from succeeding on a step that never happened.
    for (std::size_t step : {writeDb, syncDb, closeDb, writePx, syncPx, closePx, renamePx, renameDb,
                             syncDirectory, removeLog}) {
        ASSERT_LT(step, n);
    }
    EXPECT_LT(writeDb, syncDb) << "the data is written before it is synced";
    EXPECT_LT(syncDb, closeDb);
    EXPECT_LT(writePx, syncPx);
    EXPECT_LT(syncPx, closePx);
    EXPECT_LT(closeDb, renamePx) << "nothing is renamed before both files are on the disk";
    EXPECT_LT(closePx, renamePx);
    EXPECT_LT(renamePx, renameDb) << "the index first: a new .PX beside the old .DB is recognised";
    EXPECT_LT(renameDb, syncDirectory) << "the directory is synced after the renames";
    EXPECT_LT(syncDirectory, removeLog)
        << "the log goes only when the renamed files are sure to stay";
    // Find compares whole strings, so the writes to "T.DB.tmp" do not count here.
    EXPECT_EQ(Find(calls, "write T.DB"), n) << "the table itself is never written in place";
    ASSERT_EQ(EngineExit(), 0);
}

}  // namespace
