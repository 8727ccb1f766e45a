// Two processes at one table: the one that has it open keeps it; another
// (a second engine, tableload, tabledump) is refused with 118 and changes
// nothing; a process that dies holding the table, or in the middle of a
// save, leaves it openable at once, whole, with nothing of the save left.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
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
#include "store/Engine.h"

namespace {

namespace fs = std::filesystem;
using platform::paradox::Engine;

// The tables built here share this two-column structure. The hand-made schema further down repeats
// it as Alpha 12 and Number 8, so a row there is 12 + 8 = 20 bytes.
const char* const kNames[] = {"CODE", "VALUE"};
const char* const kTypes[] = {"A12", "N"};

// Reads in binary mode, so two results can be compared byte for byte. A file that cannot be opened
// gives an empty string.
std::string Bytes(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs the command through the shell with stderr joined to stdout, because popen captures stdout
// alone. Returns the exit code, or -1 when the pipe cannot be opened or the command did not exit
// normally. Text is added to what `output` already holds, so callers clear it between runs.
int RunTool(const std::string& command, std::string* output) {
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return -1;
    char buffer[512];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output->append(buffer, n);
    int status = pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Sets both fields on every call, which lets one record buffer serve a whole run of appends.
// Fields are numbered from 1.
ErrorCode Append(TableHandle table, RecordHandle record, const std::string& code, double value) {
    PutAlpha(record, 1, code.c_str());
    PutDouble(record, 2, value);
    return RecordAppend(table, record);
}

// What a second engine in another process gets for each operation on T.
std::vector<int> SecondEngine() {
    // After the fork the child's memory is its own, so its results come back through this pipe.
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        // An engine object of the child's own, used instead of the free functions whose state the
        // fork copied from the parent.
        Engine other;
        other.Init();
        std::int16_t table = 0;
        int exists = 0;
        const char* names[] = {"X"};
        const char* types[] = {"S"};
        // A braced list is evaluated left to right, so the last element reads `exists` after
        // TableExists has filled it in. The order also matters for the tables: the later calls
        // meet whatever the earlier ones did.
        int results[] = {other.TableOpen("T", &table, 0, 0),
                         other.TableCopy("T", "U"),
                         other.TableEmpty("T"),
                         other.TableDelete("T"),
                         other.TableCreate("T", 1, names, types, 0),
                         other.TableCopy("U", "T"),
                         other.TableExists("T", &exists),
                         exists};
        // _exit skips the exit handlers and stdio buffers copied from the parent, so the child
        // neither repeats test output nor runs the rest of the tests.
        if (write(fds[1], results, sizeof results) != sizeof results) _exit(1);
        _exit(0);
    }
    // With the parent's copy of the write end closed, a child that dies early makes the read below
    // end instead of blocking forever.
    close(fds[1]);
    // A slot still at -1 means that no result arrived for it.
    std::vector<int> results(8, -1);
    EXPECT_EQ(read(fds[0], results.data(), results.size() * sizeof(int)),
              static_cast<ssize_t>(results.size() * sizeof(int)));
    close(fds[0]);
    int status = 0;
    // The child is gone before the results are returned, so it holds nothing when the caller goes
    // on.
    waitpid(pid, &status, 0);
    return results;
}

TEST(TwoProcessTest, ASecondProcessGets118AndTheFirstKeepsEveryChange) {
    testing_support::TestMachine machine;
    ASSERT_EQ(EngineInit(), 0);
    ASSERT_EQ(TableCreate("T", 2, kNames, kTypes), 0);
    ASSERT_EQ(TableCreate("U", 2, kNames, kTypes), 0);
    TableHandle table;
    RecordHandle record;
    ASSERT_EQ(TableOpen("T", &table, 0, 0), 0);
    ASSERT_EQ(RecordBufferOpen(table, &record), 0);
    std::vector<std::string> expected;
    for (int i = 0; i < 50; ++i) {
        expected.push_back("P" + std::to_string(i));
        ASSERT_EQ(Append(table, record, expected.back(), i), 0);
    }
    // Taken with the table open and 50 records appended, to be compared once the other processes
    // have had their turn.
    const std::string db = Bytes("T.DB");

    // Six refusals, then the 0 that TableExists returns, then the 1 it stored in `exists`.
    EXPECT_EQ(SecondEngine(), (std::vector<int>{118, 118, 118, 118, 118, 118, 0, 1}))
        << "open, copy from, empty, delete, create and copy over are refused; asking whether it "
           "exists is not";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the tool reads it.
    std::ofstream("in.csv") << "CODE:A12,VALUE:N\nX,1\n";
    std::string output;
    EXPECT_EQ(RunTool(std::string(TABLELOAD_PATH) + " in.csv T", &output), 1);
    EXPECT_NE(output.find("the table is open in another program (error 118)"), std::string::npos)
        << output;
    output.clear();
    EXPECT_EQ(RunTool(std::string(TABLEDUMP_PATH) + " T", &output), 1);
    EXPECT_EQ(output, "tabledump: T: error 118: the table is open in another program\n");
    EXPECT_EQ(Bytes("T.DB"), db) << "nothing the others tried reached the table";

    // The handle and record buffer from before the refusals are used again, so the final list must
    // run from P0 to P99 without a gap.
    for (int i = 50; i < 100; ++i) {
        expected.push_back("P" + std::to_string(i));
        ASSERT_EQ(Append(table, record, expected.back(), i), 0);
    }
    ASSERT_EQ(TableClose(table), 0);
    EXPECT_EQ(testing_support::FirstFieldTexts("T"), expected);
    EXPECT_FALSE(fs::exists("T.LCK")) << "the lock file goes with the last holder";
    // Only the first result is checked. With T free, the calls after the open may really change T
    // and U, so neither is looked at afterwards.
    EXPECT_EQ(SecondEngine()[0], 0) << "a closed table opens in another process";
    ASSERT_EQ(EngineExit(), 0);
}

TEST(TwoProcessTest, AProcessKilledHoldingTheTableLeavesItOpenableAtOnce) {
    testing_support::TestMachine machine;
    ASSERT_EQ(EngineInit(), 0);
    ASSERT_EQ(TableCreate("T", 2, kNames, kTypes), 0);
    // The parent's engine is shut down before the fork, and the child starts one of its own.
    ASSERT_EQ(EngineExit(), 0);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        TableHandle table;
        RecordHandle record;
        if (EngineInit() != 0 || TableOpen("T", &table, 0, 0) != 0 ||
            RecordBufferOpen(table, &record) != 0)
            _exit(2);
        for (int i = 0; i < 20; ++i) {
            if (Append(table, record, "K" + std::to_string(i), i) != 0) _exit(3);
        }
        // Sent only after all 20 appends have returned 0. The parent's read therefore waits until
        // the table is held and filled, and gets no byte if the child left early.
        char done = 1;
        if (write(fds[1], &done, 1) != 1) _exit(4);
        // pause returns after a handled signal, hence the loop: the table stays open until the
        // process is killed.
        for (;;) pause();
    }
    close(fds[1]);
    char done = 0;
    ASSERT_EQ(read(fds[0], &done, 1), 1);
    close(fds[0]);
    ASSERT_EQ(EngineInit(), 0);
    TableHandle table;
    EXPECT_EQ(TableOpen("T", &table, 0, 0), 118) << "held by the live process";
    // SIGKILL cannot be caught, so the child closes nothing. Waiting for it makes sure that it is
    // gone before the table is opened again.
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    std::vector<std::string> codes = testing_support::FirstFieldTexts("T");
    ASSERT_EQ(codes.size(), 20u) << "every acknowledged append of the killed process";
    EXPECT_EQ(codes.back(), "K19");
    ASSERT_EQ(EngineExit(), 0);
}

bool EndsWith(const std::string& text, const char* end) {
    // The length is compared first, because `text.size() - n` would wrap round for a text shorter
    // than the ending.
    const std::size_t n = std::strlen(end);
    return text.size() >= n && text.compare(text.size() - n, n, end) == 0;
}

// Saves that die just before the file named like `at` is renamed into
// place (or, with `removing`, removed), as a kill there leaves them.
class DieAt : public platform::paradox::FileIo {
  public:
    // Keeps the pointer and not a copy, so `at` must outlive the object; the callers pass string
    // literals.
    explicit DieAt(const char* at, bool removing = false) : at_(at), removing_(removing) {}
    int Rename(const std::string& from, const std::string& to) override {
        // Leaves before the real rename, so earlier renames stand and this one never happens.
        // Status 0 tells InChild that the intended point was reached. The target is what is
        // matched: "T.DB" ends in ".DB", "T.DB.tmp" does not.
        if (!removing_ && EndsWith(to, at_)) _exit(0);
        return FileIo::Rename(from, to);
    }
    int Remove(const std::string& path) override {
        if (removing_ && EndsWith(path, at_)) _exit(0);
        return FileIo::Remove(path);
    }

  private:
    const char* at_;
    bool removing_;
};

class DieAtDataRename : public DieAt {
  public:
    DieAtDataRename() : DieAt(".DB") {}
};

// Runs `body` in a forked process and expects it to end by itself with status 0. A body that
// returns has missed its point of death and gives 1; the bodies use other codes for steps that
// failed earlier.
void InChild(const std::function<void()>& body) {
    pid_t pid = fork();
    if (pid == 0) {
        body();
        _exit(1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child died at the rename";
}

TEST(TwoProcessTest, ASaveKilledBetweenItsRenamesLeavesTheTableWholeAndItsTemporaryFilesGo) {
    testing_support::TestMachine machine;
    ASSERT_EQ(EngineInit(), 0);
    ASSERT_EQ(TableCreateKeyed("T", 2, kNames, kTypes, 1), 0);
    ASSERT_EQ(EngineExit(), 0);
    std::vector<std::string> expected;
    // K1000 to K1299: with four digits throughout, text order is number order, so the keyed table
    // lists the codes in the order they were appended.
    for (int i = 0; i < 300; ++i) expected.push_back("K" + std::to_string(1000 + i));

    // The engine's own save: the log holds what the renamed files do not.
    InChild([&] {
        TableHandle table;
        RecordHandle record;
        if (EngineInit() != 0 || TableOpen("T", &table, 0, 0) != 0 ||
            RecordBufferOpen(table, &record) != 0)
            _exit(2);
        for (const std::string& code : expected) {
            if (Append(table, record, code, 1) != 0) _exit(3);
        }
        // Put in place after the appends, so that only the save made by TableClose can meet it.
        DieAtDataRename io;
        platform::paradox::ScopedFileIo scope(io);
        TableClose(table);
    });
    EXPECT_TRUE(fs::exists("T.DB.tmp"));
    ASSERT_EQ(EngineInit(), 0);
    EXPECT_EQ(testing_support::FirstFieldTexts("T"), expected);
    EXPECT_FALSE(fs::exists("T.DB.tmp")) << "the open removes what the save left";
    ASSERT_EQ(EngineExit(), 0);

    // Emptying the table, died before the index was renamed: both
    // temporary files are left, and no log makes the open save.
    InChild([&] {
        DieAt io(".PX");
        platform::paradox::ScopedFileIo scope(io);
        if (EngineInit() != 0) _exit(2);
        TableEmpty("T");
        _exit(3);
    });
    // Both files still being there shows the order of a save: both temporaries are written first,
    // and the index is renamed before the data file.
    EXPECT_TRUE(fs::exists("T.DB.tmp"));
    EXPECT_TRUE(fs::exists("T.PX.tmp"));
    ASSERT_EQ(EngineInit(), 0);
    EXPECT_EQ(testing_support::FirstFieldTexts("T"), expected) << "the table as it was before";
    EXPECT_FALSE(fs::exists("T.DB.tmp"));
    EXPECT_FALSE(fs::exists("T.PX.tmp"));
    ASSERT_EQ(EngineExit(), 0);

    // A whole table written anew the way tableload writes it, with a stamp
    // unrelated to the old one: the new .PX beside the old .DB is not taken
    // for the old table's index.
    const std::string oldDb = Bytes("T.DB");
    InChild([&] {
        platform::paradox::Schema schema;
        schema.keyFields = 1;
        schema.fields = {{"CODE", platform::paradox::FieldType::Alpha, 12, 0},
                         {"VALUE", platform::paradox::FieldType::Number, 8, 0}};
        schema.Layout();
        platform::paradox::TableWriter writer(".", "T.DB", "T.PX", "T");
        if (writer.Begin(schema, 0x5EED, 2) != 0) _exit(2);
        // One zeroed row, used for both records. CODE starts at byte 0, so changing that byte from
        // 'A' to 'B' gives two different keys in ascending order.
        std::vector<std::uint8_t> row(20, 0);
        row[0] = 'A';
        if (writer.Add(row.data()) != 0) _exit(3);
        row[0] = 'B';
        if (writer.Add(row.data()) != 0) _exit(4);
        // Begin and Add have run with the ordinary file access; only Commit meets the exit, after
        // the .PX rename and before the .DB one.
        DieAtDataRename io;
        platform::paradox::ScopedFileIo scope(io);
        writer.Commit();
    });
    EXPECT_EQ(Bytes("T.DB"), oldDb);
    platform::paradox::TableData data;
    bool stale = false;
    // Loaded directly, before any engine opens the table, because that open replaces the index. A
    // mismatched index is reported through `stale` while the call still returns 0.
    ASSERT_EQ(platform::paradox::LoadTableFiles("T.DB", "T.PX", &data, &stale), 0);
    EXPECT_TRUE(stale) << "the .PX there is the other table's";
    ASSERT_EQ(EngineInit(), 0);
    EXPECT_EQ(testing_support::FirstFieldTexts("T"), expected) << "the old table, whole, opens";
    EXPECT_FALSE(fs::exists("T.DB.tmp"));
    ASSERT_EQ(platform::paradox::LoadTableFiles("T.DB", "T.PX", &data, &stale), 0);
    EXPECT_FALSE(stale) << "the first open wrote the index anew";
    TableHandle table;
    RecordHandle record;
    ASSERT_EQ(TableOpen("T", &table, 0, 0), 0);
    ASSERT_EQ(RecordBufferOpen(table, &record), 0);
    // An append through the rebuilt index: K9999 sorts after K1299, and the 300 records become
    // 301.
    ASSERT_EQ(Append(table, record, "K9999", 2), 0);
    ASSERT_EQ(TableClose(table), 0);
    ASSERT_EQ(platform::paradox::LoadTableFiles("T.DB", "T.PX", &data, &stale), 0);
    EXPECT_FALSE(stale);
    EXPECT_EQ(data.records.size(), 301u);
    ASSERT_EQ(EngineExit(), 0);
}

// A table written anew gets a stamp of its own: the log of the table it
// replaced, left when the writer died before removing it, is not replayed
// onto it.
TEST(TwoProcessTest, ATableWrittenAnewIsNotTakenForTheOneItReplaced) {
    testing_support::TestMachine machine;
    ASSERT_EQ(EngineInit(), 0);
    ASSERT_EQ(TableCreate("T", 2, kNames, kTypes), 0);
    ASSERT_EQ(EngineExit(), 0);
    // A run that dies with changes in the log.
    InChild([&] {
        TableHandle table;
        RecordHandle record;
        if (EngineInit() != 0 || TableOpen("T", &table, 0, 0) != 0 ||
            RecordBufferOpen(table, &record) != 0)
            _exit(2);
        for (int i = 0; i < 5; ++i) {
            if (Append(table, record, "OLD" + std::to_string(i), i) != 0) _exit(3);
        }
        // Leaves without TableClose or EngineExit, so the five appends stay in the log. Status 0
        // is what InChild takes for success.
        _exit(0);
    });
    ASSERT_TRUE(fs::exists("T.WAL"));
    // The table replaced by an empty one of the same structure, the writer
    // dying before it could remove the old log.
    InChild([&] {
        // With `removing` set, renames go through and the process ends at the first removal of a
        // .WAL file, when the new table is already in place.
        DieAt io(".WAL", true);
        platform::paradox::ScopedFileIo scope(io);
        if (EngineInit() != 0) _exit(2);
        TableCreate("T", 2, kNames, kTypes);
        _exit(3);
    });
    ASSERT_TRUE(fs::exists("T.WAL"));
    ASSERT_EQ(EngineInit(), 0);
    // Had the old log been replayed, OLD0 to OLD4 would be listed here.
    EXPECT_EQ(testing_support::FirstFieldTexts("T"), std::vector<std::string>{})
        << "the new table is empty";
    EXPECT_FALSE(fs::exists("T.WAL")) << "the spent log goes";
    ASSERT_EQ(EngineExit(), 0);
}

}  // namespace
