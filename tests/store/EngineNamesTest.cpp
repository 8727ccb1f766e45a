// Table names, table-level operations and the file-system errors.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "EngineTestSupport.h"
#include "platform/paradox/FileIo.h"
#include "platform/paradox/TableFile.h"

namespace engine_test {
namespace {

namespace fs = std::filesystem;
using platform::paradox::FileIo;

// Two fields, NAME and COUNT, of 10 characters and a short number. Tests that pass a key count of
// 1 make NAME the key, so its values must then be unique and the records come back in NAME order.
const FieldList kPair = {{"NAME", "A10"}, {"COUNT", "S"}};

class NamesTest : public EngineTest {};

TEST_F(NamesTest, UnacceptableNamesGive99) {
    int exists = 0;
    // Each name breaks a rule of its own: no name at all, 11 characters where 8 are allowed,
    // wildcards, a space, an extension on the table itself, a path or drive with no table after
    // it, a digit as drive, an overlong directory or directory extension, a step above the working
    // directory, and marks DOS keeps for itself.
    for (const char* name : {"", "TOOLONGNAME", "A*B", "A?", "A B", "X.DB", "DIR\\", "\\", "A:", "1:X",
                             "SUB\\TOOLONGDIR\\T", "SUB\\A.TOOLONG\\T", "..\\T", "A<B", "A|B", "A\"B", "A+B"}) {
        EXPECT_EQ(TableExists(name, &exists), 99) << '"' << name << '"';
        EXPECT_EQ(Create(name, kPair), 99) << '"' << name << '"';
    }
    TableHandle table;
    // A null name takes the same error as a malformed one, so callers need no case of their own
    // for it.
    EXPECT_EQ(TableOpen(nullptr, &table, 0, 0), 99);
}

// DOS names at their limits are names, one step beyond is 99: 8 characters
// and an extension of 3 (for directories), letters, digits, the marks DOS
// allows and national bytes from 0x80, drives A to Z, 260 characters in all.
// (A missing drive or directory is only a missing table here.)
TEST_F(NamesTest, NamesAtTheirLimitsAreTakenAndOneBeyondGive99) {
    // 28 directories of 9 characters each, separator included, make the 252. With "AB\" (3) before
    // and "TABLE" (5) after, the path is 260 long and is taken; "ABC\" makes it 261, which is
    // refused although each part of it is within its own limit.
    const std::string deep = [] {
        std::string d;
        for (int i = 0; i < 28; ++i) d += "ABCDEFGH\\";
        return d;  // 252 characters
    }();
    struct Case {
        std::string name;
        ErrorCode expected;
    };
    // The pairs step over one limit at a time: 8 characters against 9, an extension of 3 against
    // 4. "[" is the character right after "Z", so "[:T" catches a drive range that is one too
    // wide.
    const std::vector<Case> cases = {
        {"ABCDEFGH", 0},          {"ABCDEFGHI", 99},
        {"SUB.EXT\\T", 0},        {"SUB.EXTX\\T", 99},
        {"AZaz09", 0},            {"!#$%&'()", 0},
        {"-@^_`{}~", 0},          {"\x80\xFF", 0},
        {"北京", 0},              {"Z:T", 0},
        {"z:\\T", 0},             {"[:T", 99},
        {"AB\\" + deep + "TABLE", 0},  // 260 characters
        {"ABC\\" + deep + "TABLE", 99},
    };
    for (const Case& c : cases) {
        // Starting from -1, the later check for 0 passes only if the call really stored an answer.
        // It is made for accepted names only, since for a refused name just the error code is
        // checked.
        int exists = -1;
        EXPECT_EQ(TableExists(c.name.c_str(), &exists), c.expected) << '"' << c.name << '"';
        if (c.expected == 0) {
            EXPECT_EQ(exists, 0) << '"' << c.name << '"';
        }
    }
}

TEST_F(NamesTest, NamesMatchFilesWithoutRegardToCaseOrSeparator) {
    // The directory is made in mixed case on purpose: the engine is asked for "data\sub" and has
    // to find "data/Sub" on a file system that may tell the two apart, rather than fail or make a
    // second directory.
    fs::create_directories("data/Sub");
    ASSERT_EQ(Create("data\\sub\\Goods", kPair), 0);
    EXPECT_TRUE(fs::exists("data/Sub/GOODS.DB")) << "new files get upper-case names";
    int exists = 0;
    for (const char* name : {"DATA/SUB/GOODS", "data\\Sub\\goods", "Data/sub\\GOODS", ".\\data\\sub\\..\\sub\\goods"}) {
        // Cleared on each round, or the 1 left by the spelling before would hide a name that is
        // not found.
        exists = 0;
        EXPECT_EQ(TableExists(name, &exists), 0) << name;
        EXPECT_EQ(exists, 1) << name;
    }

    EXPECT_EQ(TableExists("data\\sub\\NONE", &exists), 0);
    EXPECT_EQ(exists, 0);
    // Asking whether a table exists is milder than opening it: TableOpen on a table in a missing
    // directory gives 2, while this returns 0 and reports that nothing is there.
    EXPECT_EQ(TableExists("nodir\\T", &exists), 0) << "a missing directory is just a missing table here";
    EXPECT_EQ(exists, 0);
}

// Whether two names are one table does not depend on what exists: a backup
// must be refused over the table it would replace before either is there.
TEST_F(NamesTest, NamesSameComparesTablesWhateverExists) {
    fs::create_directories("data/Sub");
    fs::create_directory("A");
    fs::create_directory("B");
    ASSERT_EQ(Create("DATA\\MARKET", kPair), 0);
    ASSERT_EQ(Create("data\\sub\\GOODS", kPair), 0);
    struct Case {
        const char* first;
        const char* second;
        int same;
    };
    // Comparison goes by the resolved path, not the text: separators, case, "." and ".." fall
    // away, a leading separator means the working directory, and a drive X: is the directory X
    // below it. So "A:\X" equals "A\X" but not "X". The rows with C, NODIR and NEW hold the same
    // rules where there is no directory to look up.
    const std::vector<Case> cases = {
        {"DATA\\MARKET", "data/market", 1},
        {"DATA\\MARKET", "DATA\\..\\DATA\\MARKET", 1},
        {"DATA\\MARKET", ".\\data\\.\\Market", 1},
        {"DATA\\MARKET", "\\DATA\\MARKET", 1},
        {"data/sub/goods", "DATA\\SUB\\GOODS", 1},
        {"DATA\\SUB\\..\\MARKET", "data/market", 1},
        {"DATA\\MARKET", "DATA\\GOODS", 0},
        {"DATA\\MARKET", "DATA\\SUB\\MARKET", 0},
        {"DATA\\MARKET", "MARKET", 0},
        {"A:\\X", "a:/x", 1},  // A/ is there and empty
        {"A:X", "a:\\x", 1},
        {"A:\\X", "X", 0},
        {"A:\\X", "A\\X", 1},  // the drive is the directory A/
        {"A:\\X", "B:\\X", 0},
        {"C:\\X", "c:/x", 1},  // no C/ at all
        {"C:\\X", "c\\X", 1},
        {"NODIR\\T", "nodir/t", 1},  // a missing directory
        {"NODIR\\DEEPER\\T", "nodir\\deeper\\..\\DEEPER\\t", 1},
        {"NODIR\\T", "NODIR\\U", 0},
        {"NODIR\\T", "OTHER\\T", 0},
        {"DATA\\NEW\\T", "data/new/t", 1},  // below a directory that exists
        {"DATA\\NEW\\T", "DATA\\T", 0},
    };
    // Each pair is asked both ways round, because a resolver that treats the first name
    // differently from the second would pass in one order only. The -1 before each call shows that
    // the result was written.
    for (const Case& c : cases) {
        int same = -1;
        EXPECT_EQ(TableNamesSame(c.first, c.second, &same), 0) << c.first << " / " << c.second;
        EXPECT_EQ(same, c.same) << c.first << " / " << c.second;
        same = -1;
        EXPECT_EQ(TableNamesSame(c.second, c.first, &same), 0) << c.second << " / " << c.first;
        EXPECT_EQ(same, c.same) << c.second << " / " << c.first;
    }
    // A name of a table not yet made agrees with the table once it is made.
    int same = -1;
    ASSERT_EQ(TableNamesSame("a:\\x", "A:/X", &same), 0);
    // Creating the table between two identical questions checks that the answer does not change
    // once a real file can be matched.
    ASSERT_EQ(Create("a:\\x", kPair), 0);
    EXPECT_EQ(TableNamesSame("a:\\x", "A:/X", &same), 0);
    EXPECT_EQ(same, 1);
    TableHandle table;
    ASSERT_EQ(TableOpen("A:\\X", &table, 0, 0), 0);
    EXPECT_EQ(TableDelete("a:/x"), 83) << "the open table is found by its other spelling";
    EXPECT_EQ(TableClose(table), 0);

    // An unacceptable name on either side is an error, not a plain "different", so a caller must
    // look at the return value before it uses the result.
    for (const char* bad : {"", "..\\T", "A*B", "DATA\\"}) {
        EXPECT_EQ(TableNamesSame(bad, "DATA\\MARKET", &same), 99) << bad;
        EXPECT_EQ(TableNamesSame("DATA\\MARKET", bad, &same), 99) << bad;
    }
    EXPECT_EQ(TableNamesSame(nullptr, "T", &same), 99);
}

TEST_F(NamesTest, DrivesAreLetterDirectoriesOfTheWorkingDirectory) {
    // Three kinds of absence have their own codes in this test: 1 for a drive whose directory is
    // missing, 2 for a missing directory further down the path, and 120 for a missing table in a
    // directory that is there.
    EXPECT_EQ(Create("A:\\MKT9501", kPair), 1) << "no A/ directory: the drive is not ready";
    fs::create_directory("A");
    ASSERT_EQ(Create("A:\\MKT9501", kPair), 0);
    EXPECT_TRUE(fs::exists("A/MKT9501.DB"));
    TableHandle table;
    // "a:mkt9501" has no separator after the colon and is in lower case, yet it opens the table
    // created as "A:\MKT9501".
    EXPECT_EQ(TableOpen("a:mkt9501", &table, 0, 0), 0);
    EXPECT_EQ(TableClose(table), 0);
    EXPECT_EQ(Create("A:\\NODIR\\T", kPair), 2);
    EXPECT_EQ(TableOpen("NODIR\\T", &table, 0, 0), 2);
    EXPECT_EQ(TableOpen("MISSING", &table, 0, 0), 120);
    EXPECT_EQ(TableDelete("MISSING"), 120);
    EXPECT_EQ(TableEmpty("MISSING"), 120);
    EXPECT_EQ(TableCopy("MISSING", "OTHER"), 120);
}

TEST_F(NamesTest, CreateChecksFieldNamesAndTypes) {
    struct Case {
        FieldList fields;
        ErrorCode expected;
        int keyFields = 0;
    };
    // Alpha fields of 255 bytes and one of the given width after them.
    const auto wide = [](int full, const char* last) {
        FieldList fields;
        for (int i = 0; i < full; ++i) fields.push_back({"F" + std::to_string(i), "A255"});
        // The widths add up to the record size: wide(16, "A10") is 16 * 255 + 10 = 4090 bytes, and
        // wide(5, "A75") is 5 * 255 + 75 = 1350. The last field is thus the fine adjustment that
        // puts a case exactly on a limit or one byte over it.
        fields.push_back({"LAST", last});
        return fields;
    };
    // In the expected codes, 33 stands for a bad type or a record that is too large, 74 for a bad
    // or repeated field name, and 125 for a key that is too long. Field names are compared without
    // regard to case, so "SAME" and "same" clash. The key cases make all six fields part of the
    // key, so there the key is as long as the record.
    const std::vector<Case> cases = {
        {{{"A", "A1"}, {"B", "A255"}, {"C", "N"}, {"D", "$"}, {"E", "D"}, {"F", "S"}}, 0},
        {{{"A", "A0"}}, 33},
        {{{"A", "A256"}}, 33},
        {{{"A", "A"}}, 33},
        {{{"A", "I"}}, 33},
        {{{"A", "NN"}}, 33},
        {{{"A", ""}}, 33},
        {{{"", "S"}}, 74},
        {{{"ABCDEFGHIJKLMNOPQRSTUVWXYZ", "S"}}, 74},
        {{{" LEAD", "S"}}, 74},
        {{{"A[1]", "S"}}, 74},
        {{{"A->B", "S"}}, 74},
        {{{"#", "S"}}, 74},
        {{{"SAME", "S"}, {"same", "N"}}, 74},
        {{{"A", "A255"}, {"B", "A255"}, {"C", "A255"}, {"D", "A255"}, {"E", "A255"}, {"F", "A255"},
          {"G", "A255"}, {"H", "A255"}, {"I", "A255"}, {"J", "A255"}, {"K", "A255"}, {"L", "A255"},
          {"M", "A255"}, {"N", "A255"}, {"O", "A255"}, {"P", "A255"}, {"Q", "A255"}},
         33},  // a record larger than a block
        {wide(16, "A10"), 0},     // a record of 4,090 bytes fills a block
        {wide(16, "A11"), 33},    // 4,091 do not fit one
        {wide(5, "A75"), 0, 6},   // a key of 1,350 bytes, the longest
        {wide(5, "A76"), 125, 6}, // 1,351
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // The same name is used throughout, so an accepted case replaces the table of the one
        // before. That works only because the table is closed at the end of each round; an open
        // one would give 83.
        EXPECT_EQ(Create("T", cases[i].fields, cases[i].keyFields), cases[i].expected) << "case " << i;
        if (cases[i].expected != 0) continue;
        TableHandle table = 0;
        EXPECT_EQ(TableOpen("T", &table, 0, 0), 0) << "case " << i << " is read back";
        TableClose(table);
    }
    EXPECT_EQ(TableCreate("T", 0, nullptr, nullptr), 33);
    // The names are all stored before any pointer to them is taken. Adding to the vector can move
    // its strings, which would leave pointers taken earlier dangling.
    std::vector<std::string> names;
    std::vector<const char*> namePointers, typePointers;
    for (int i = 0; i < 256; ++i) names.push_back("F" + std::to_string(i));
    for (const auto& n : names) {
        namePointers.push_back(n.c_str());
        typePointers.push_back("S");
    }
    // The number of fields has a limit of its own: 255 short numbers are far smaller than a block,
    // so the refusal of 256 cannot come from the record size.
    EXPECT_EQ(TableCreate("T", 256, namePointers.data(), typePointers.data()), 33);
    EXPECT_EQ(TableCreate("T", 255, namePointers.data(), typePointers.data()), 0);
    TableHandle table;
    int count = 0;
    ASSERT_EQ(TableOpen("T", &table, 0, 0), 0);
    EXPECT_EQ(FieldCount(table, &count), 0);
    EXPECT_EQ(count, 255);
}

TEST_F(NamesTest, OpenTablesCannotBeDeletedEmptiedOrReplaced) {
    ASSERT_EQ(Create("T", kPair), 0);
    ASSERT_EQ(Create("U", kPair), 0);
    TableHandle table;
    RecordHandle record;
    Open("T", &table, &record);
    ASSERT_EQ(AppendPair(table, record, "x", 1), 0);
    EXPECT_EQ(TableDelete("T"), 83);
    // The lower-case name must lead to the same open table, or a different spelling would get
    // round the refusal.
    EXPECT_EQ(TableEmpty("t"), 83);
    // Here the open table is the destination, which the copy would replace. As a source it may
    // stay open, as the copy further down shows.
    EXPECT_EQ(TableCopy("U", "T"), 83);
    EXPECT_EQ(Create("T", kPair), 83);
    // An open source may be copied: the copy has its records so far.
    ASSERT_EQ(TableCopy("T", "U"), 0);
    ASSERT_EQ(TableClose(table), 0);

    Open("U", &table, &record);
    EXPECT_EQ(CurrentAlpha(table, record), "x");
    ASSERT_EQ(TableClose(table), 0);
    ASSERT_EQ(TableEmpty("U"), 0);
    Open("U", &table, &record);
    // Set to -1 so that a count of 0 is known to come from the call.
    std::int32_t count = -1;
    RecordCount(table, &count);
    EXPECT_EQ(count, 0);
    int fields = 0;
    FieldCount(table, &fields);
    EXPECT_EQ(fields, 2) << "emptying keeps the structure";
    ASSERT_EQ(TableClose(table), 0);

    ASSERT_EQ(TableDelete("T"), 0);
    int exists = 1;
    TableExists("T", &exists);
    EXPECT_EQ(exists, 0);
    EXPECT_FALSE(fs::exists("T.DB"));
}

TEST_F(NamesTest, CopyReplacesAClosedDestinationWithKeyAndRecords) {
    ASSERT_EQ(Create("SRC", kPair, 1), 0);
    ASSERT_EQ(Create("DST", {{"OTHER", "N"}}), 0);
    TableHandle table;
    RecordHandle record;
    Open("SRC", &table, &record);
    // Appended in reverse order: the first record read from the copy is "a" only if the key order
    // has come along with the records.
    for (const char* name : {"b", "a"}) ASSERT_EQ(AppendPair(table, record, name, 1), 0);
    ASSERT_EQ(TableClose(table), 0);
    ASSERT_EQ(TableCopy("SRC", "DST"), 0);
    Open("DST", &table, &record);
    int fields = 0, keys = 0;
    FieldCount(table, &fields);
    TableKeyCount(table, &keys);
    EXPECT_EQ(fields, 2);
    EXPECT_EQ(keys, 1);
    EXPECT_EQ(CurrentAlpha(table, record), "a");
    // A second "b" is refused with 97, so the copied key is in force and not merely listed in the
    // structure. DST had no key before the copy.
    EXPECT_EQ(AppendPair(table, record, "b", 2), 97);
    EXPECT_TRUE(fs::exists("DST.PX"));
}

std::string FileText(const char* path) {
    // Binary mode keeps the bytes as they are, which matters for a table header that holds zero
    // bytes. A file that cannot be opened gives an empty string.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

ino_t Inode(const char* path) {
    struct stat st {};
    // The inode number stays with a file through a rename, while a newly written copy gets
    // another. That is how the rename test tells moving a file from writing it again. 0 means
    // there is no such file.
    return ::stat(path, &st) == 0 ? st.st_ino : 0;
}

// A rename gives the source's files the destination's name (the records
// are not written again), replacing whatever table had that name; the
// header names the table by its new name, and an index goes with a keyed
// table and is gone from an unkeyed one.
TEST_F(NamesTest, RenameReplacesTheDestinationWithTheSourceWithoutWritingItAgain) {
    struct Case {
        const char* name;
        int sourceKeys;
        int destinationKeys;
    };
    for (const Case& c : {Case{"keyed over unkeyed", 1, 0}, Case{"unkeyed over keyed", 0, 1},
                          Case{"keyed over keyed", 1, 1}}) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(Create("SRC", kPair, c.sourceKeys), 0);
        ASSERT_EQ(Create("DST", {{"OTHER", "N"}}, c.destinationKeys), 0);
        TableHandle table;
        RecordHandle record;
        Open("SRC", &table, &record);
        for (const char* name : {"b", "a"}) ASSERT_EQ(AppendPair(table, record, name, 1), 0);
        ASSERT_EQ(TableClose(table), 0);
        // Taken after the close, because closing a changed table writes it out and could put a new
        // file in place of the old one.
        const ino_t written = Inode("SRC.DB");
        ASSERT_EQ(TableRename("SRC", "dst"), 0);
        EXPECT_EQ(Inode("DST.DB"), written) << "the same file, renamed";
        int exists = 1;
        ASSERT_EQ(TableExists("SRC", &exists), 0);
        EXPECT_EQ(exists, 0);
        EXPECT_FALSE(fs::exists("SRC.PX"));
        // With keys 1 over 0 the index arrives with the source; with 0 over 1 the destination's
        // old index has to be removed, or it would lie beside a table that has no key.
        EXPECT_EQ(fs::exists("DST.PX"), c.sourceKeys > 0);
        const std::string header = FileText("DST.DB").substr(0, 0x800);
        // The zero byte is part of the search, so a longer name that merely begins with "DST" does
        // not match.
        EXPECT_NE(header.find(std::string("DST") + '\0'), std::string::npos);
        EXPECT_EQ(header.find("SRC"), std::string::npos);
        platform::paradox::TableData data;
        bool stale = true;
        // Loads the files directly, without the engine's open, so a mismatch between table and
        // index cannot be put right unseen before the check. For an unkeyed source there is no
        // DST.PX at this point, and that must not count as stale. The flag starts as true so that
        // only the load can clear it.
        ASSERT_EQ(platform::paradox::LoadTableFiles("DST.DB", "DST.PX", &data, &stale), 0);
        EXPECT_FALSE(stale);
        Open("DST", &table, &record);
        int fields = 0, keys = -1;
        FieldCount(table, &fields);
        TableKeyCount(table, &keys);
        EXPECT_EQ(fields, 2);
        EXPECT_EQ(keys, c.sourceKeys);
        std::int32_t count = 0;
        RecordCount(table, &count);
        EXPECT_EQ(count, 2);
        ASSERT_EQ(TableClose(table), 0);
        // Leaves neither SRC nor DST behind, so the next round begins with nothing in the way.
        ASSERT_EQ(TableDelete("DST"), 0);
    }

    // Into another directory: copied and deleted.
    ASSERT_EQ(Create("SRC", kPair), 0);
    fs::create_directory("A");
    ASSERT_EQ(TableRename("SRC", "A:\\DST"), 0);
    int exists = 0;
    ASSERT_EQ(TableExists("A:\\DST", &exists), 0);
    EXPECT_EQ(exists, 1);
    ASSERT_EQ(TableExists("SRC", &exists), 0);
    EXPECT_EQ(exists, 0);

    // Refusals: a missing source, an open source or destination.
    EXPECT_EQ(TableRename("MISSING", "OTHER"), 120);
    ASSERT_EQ(Create("SRC", kPair), 0);
    ASSERT_EQ(Create("DST", kPair), 0);
    // Each side is held open in turn while the other is closed, so each refusal has a single
    // cause. The source must still be there afterwards.
    for (const char* open : {"SRC", "DST"}) {
        SCOPED_TRACE(open);
        TableHandle table;
        ASSERT_EQ(TableOpen(open, &table, 0, 0), 0);
        EXPECT_EQ(TableRename("SRC", "DST"), 83);
        ASSERT_EQ(TableClose(table), 0);
        EXPECT_TRUE(fs::exists("SRC.DB"));
    }
    // A rename that first removes its destination would destroy the table here, since both names
    // lead to one file. It has to succeed and leave the file in place.
    EXPECT_EQ(TableRename("SRC", "src"), 0) << "its own name";
    EXPECT_TRUE(fs::exists("SRC.DB"));
}

// File operations that fail from a chosen moment: every write runs out of
// space, or every change of a file finds the disk write-protected.
class FailingIo : public FileIo {
public:
    int failure = 0;  // engine error number to give, 0 for none
    int Open(const std::string& path, Mode mode) override {
        // Errors come back as negative engine numbers. A write-protected disk refuses any open
        // other than for reading, while on a full disk (41) files still open and the failure comes
        // with the first write.
        if (failure == 124 && mode != Mode::Read) return -failure;
        return FileIo::Open(path, mode);
    }
    int Write(int fd, const void* buffer, std::size_t size) override {
        if (failure != 0) {
            // Part of the data reaches the file before the disk is full.
            FileIo::Write(fd, buffer, size / 2);
            return -failure;
        }
        return FileIo::Write(fd, buffer, size);
    }
    int Rename(const std::string& from, const std::string& to) override {
        // Renames fail under either error, so a finished file cannot be moved over an old one
        // while a failure is set.
        return failure != 0 ? -failure : FileIo::Rename(from, to);
    }
};

TEST_F(NamesTest, AFullDiskGives41AndLeavesTheTableAsItWas) {
    ASSERT_EQ(Create("T", kPair), 0);
    TableHandle table;
    RecordHandle record;
    Open("T", &table, &record);
    ASSERT_EQ(AppendPair(table, record, "kept", 1), 0);
    // Declared before the scope that refers to it, so it is destroyed after that scope.
    FailingIo io;
    platform::paradox::ScopedFileIo scope(io);
    // Set only now, so the "kept" record has been accepted on a working disk and has to survive
    // whatever follows.
    io.failure = 41;
    EXPECT_EQ(AppendPair(table, record, "lost", 2), 41);
    EXPECT_EQ(RecordDelete(table), 41);
    std::int32_t count = 0;
    RecordCount(table, &count);
    EXPECT_EQ(count, 1) << "a change that could not be logged is not made";
    EXPECT_EQ(TableClose(table), 41) << "the table cannot be written anew";
    EXPECT_EQ(Create("NEW", kPair), 41);
    EXPECT_EQ(TableCopy("T", "COPY"), 41);
    // The table holds a record and emptying it fails, so the record must still be there when T is
    // opened again below.
    EXPECT_EQ(TableEmpty("T"), 41);
    // The disk works again from here on, and what follows looks at what the failures left behind.
    // NEW must not exist, although part of its data may have been written.
    io.failure = 0;
    int exists = 1;
    TableExists("NEW", &exists);
    EXPECT_EQ(exists, 0);

    // The change that returned 0 is there; the refused ones are not.
    Open("T", &table, &record);
    RecordCount(table, &count);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(CurrentAlpha(table, record), "kept");
    // The failed append, delete and close must not leave the table unusable: it takes a new
    // record, closes without error and then has two.
    ASSERT_EQ(AppendPair(table, record, "more", 3), 0);
    ASSERT_EQ(TableClose(table), 0);
    Open("T", &table, &record);
    RecordCount(table, &count);
    EXPECT_EQ(count, 2);
}

TEST_F(NamesTest, AWriteProtectedDiskGives124) {
    ASSERT_EQ(Create("T", kPair), 0);
    FailingIo io;
    platform::paradox::ScopedFileIo scope(io);
    // Set before the table is opened, so an open that asked for write access would fail at once.
    io.failure = 124;
    TableHandle table;
    RecordHandle record;
    Open("T", &table, &record);  // reading needs no writing
    EXPECT_EQ(AppendPair(table, record, "x", 1), 124);
    EXPECT_EQ(Create("U", kPair), 124);
    // The only append was refused, so the close has nothing to store. In the full-disk test the
    // table had an accepted change waiting, and there the close gave 41.
    EXPECT_EQ(TableClose(table), 0) << "nothing changed, nothing to write";
}

// A table whose .DB is marked read-only reads as ever, and every change of
// it, or writing it anew, is refused with 124 (whoever runs the engine); its
// file stays as it was.
TEST_F(NamesTest, AReadOnlyTableFileReadsAndRefusesEveryChangeWith124) {
    ASSERT_EQ(Create("T", kPair), 0);
    TableHandle table;
    RecordHandle record;
    Open("T", &table, &record);
    ASSERT_EQ(AppendPair(table, record, "kept", 1), 0);
    ASSERT_EQ(TableClose(table), 0);
    namespace fs = std::filesystem;
    const fs::path db = machine_.directory() / "T.DB";
    // Replaces the whole mode with read permission for everyone, so the owner loses the right to
    // write as well.
    fs::permissions(db, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    // Size and time are noted before the refused calls and compared after them, which would show
    // up a file rewritten with the same contents.
    const std::uintmax_t size = fs::file_size(db);
    const auto written = fs::last_write_time(db);

    Open("T", &table, &record);
    EXPECT_EQ(CurrentAlpha(table, record), "kept");
    EXPECT_EQ(AppendPair(table, record, "more", 2), 124);
    EXPECT_EQ(RecordUpdate(table, record), 124);
    EXPECT_EQ(RecordDelete(table), 124);
    std::int32_t count = 0;
    RecordCount(table, &count);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(TableClose(table), 0) << "nothing changed, nothing to write";
    EXPECT_EQ(TableEmpty("T"), 124);
    EXPECT_EQ(Create("T", kPair), 124);
    EXPECT_EQ(TableCopy("T", "COPY"), 0) << "a read-only table is copied";
    // COPY is an ordinary closed table, so the refusal can only come from the read-only
    // destination.
    EXPECT_EQ(TableCopy("COPY", "T"), 124);
    EXPECT_EQ(TableRename("COPY", "T"), 124);
    // On POSIX systems, renaming or deleting a file depends on the rights of its directory and not
    // of the file, so the system would let both through. The engine has to look at the file's own
    // mode to give 124.
    EXPECT_EQ(TableRename("T", "MOVED"), 124);
    EXPECT_EQ(TableDelete("T"), 124);
    EXPECT_EQ(fs::file_size(db), size);
    EXPECT_EQ(fs::last_write_time(db), written);
    EXPECT_TRUE(fs::exists("COPY.DB"));
    // Adds the one right and keeps the read permissions; without the add option the mode would
    // become write-only. The delete then succeeds, which shows that the missing right alone had
    // caused the refusals.
    fs::permissions(db, fs::perms::owner_write, fs::perm_options::add);
    EXPECT_EQ(TableDelete("T"), 0);

    // A keyed table without its index is not written anew to make one.
    ASSERT_EQ(Create("K", kPair, 1), 0);
    Open("K", &table, &record);
    ASSERT_EQ(AppendPair(table, record, "kept", 1), 0);
    ASSERT_EQ(TableClose(table), 0);
    // The removal returns true only if the file was there, so this also confirms that the keyed
    // table had an index.
    ASSERT_TRUE(fs::remove("K.PX"));
    const fs::path keyed = machine_.directory() / "K.DB";
    fs::permissions(keyed, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const auto keyedWritten = fs::last_write_time(keyed);
    Open("K", &table, &record);
    EXPECT_EQ(CurrentAlpha(table, record), "kept");
    EXPECT_EQ(TableClose(table), 0);
    // Opening a keyed table that lacks its index must still give its records, but neither the open
    // nor the close may touch the read-only file or leave a new index beside it.
    EXPECT_EQ(fs::last_write_time(keyed), keyedWritten);
    EXPECT_FALSE(fs::exists("K.PX"));
    fs::permissions(keyed, fs::perms::owner_write, fs::perm_options::add);
}

}  // namespace
}  // namespace engine_test
