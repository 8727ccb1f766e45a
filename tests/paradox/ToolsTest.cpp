// tabledump and tableload as outside checks run them.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "PxlibWriter.h"
#include "TestMachine.h"
#include "store/Engine.h"

extern "C" {
#include <paradox.h>
}

namespace {

struct ToolRun {
    int status;
    std::string output;  // stdout and stderr
};

ToolRun Execute(const std::string& command) {
    ToolRun run{-1, ""};
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return run;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.output.append(buffer, n);
    int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

const std::string kDump = TABLEDUMP_PATH;
const std::string kLoad = TABLELOAD_PATH;

void WriteText(const char* path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

TEST(ToolsTest, LoadThenDumpGivesTheSameCsv) {
    testing_support::TestMachine machine;
    // The CSV is UTF-8 (u8: the test's own literals are GB2312), its rows in
    // key order so that the keyed table gives them back alike.
    const std::string csv =
        "CODE:A6,NAME:A20,PRICE:$,WEIGHT:N,DAY:D,QTY:S\n"
        "A1,\"say \"\"hi\"\"\",,1e+20,1995-01-31,\n"
        "B2,\"" + std::string(reinterpret_cast<const char*>(u8"大米, 一级")) + "\",12.5,-0.25,1994-05-03,3\n"
        "C3,\"two\nlines\",-3,0,,-32767\n";
    WriteText("in.csv", csv);
    for (const char* key : {"", "--key=1 "}) {
        ToolRun load = Execute(kLoad + " " + key + "in.csv T");
        ASSERT_EQ(load.status, 0) << load.output;
        ToolRun dump = Execute(kDump + " T");
        ASSERT_EQ(dump.status, 0) << dump.output;
        EXPECT_EQ(dump.output, csv) << "key option: " << key;
    }
    EXPECT_EQ(Execute(kDump + " t.db").status, 0) << "the extension and the case do not matter";
    WriteText("bom.csv", "\xEF\xBB\xBF" + csv);
    ASSERT_EQ(Execute(kLoad + " bom.csv T").status, 0);
    EXPECT_EQ(Execute(kDump + " T").output, csv) << "a byte order mark at the start is skipped";
}

TEST(ToolsTest, DumpReadsTablesPxlibWrote) {
    testing_support::TestMachine machine;
    ASSERT_TRUE(PxlibWrite("px.db", 3));
    ToolRun dump = Execute(kDump + " px");
    ASSERT_EQ(dump.status, 0) << dump.output;
    EXPECT_EQ(dump.output,
              "NAME:A10,QTY:S,AMOUNT:N,WHEN:D,PRICE:$\n"
              "N0,-50,0,1994-05-03,0\n"
              "N1,,0.5,1994-05-04,-1.25\n"
              "N2,-48,1,1994-05-05,-2.5\n");
}

TEST(ToolsTest, DumpReportsTablesItCannotRead) {
    testing_support::TestMachine machine;
    ToolRun missing = Execute(kDump + " NONE");
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.output.find("error 120"), std::string::npos) << missing.output;
    WriteText("BAD.DB", std::string(3000, 'x'));
    ToolRun bad = Execute(kDump + " BAD");
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(bad.output.find("error 6"), std::string::npos) << bad.output;
}

// A sound table of one alpha field and one field of another type, by pxlib.
bool PxlibWriteWith(const char* path, char type, int width) {
    pxdoc_t* doc = PX_new();
    auto* fields = static_cast<pxfield_t*>(doc->malloc(doc, 2 * sizeof(pxfield_t), "fields"));
    fields[0] = {PX_strdup(doc, "NAME"), pxfAlpha, 8, 0};
    fields[1] = {PX_strdup(doc, "OTHER"), type, width, 0};
    bool ok = PX_create_file(doc, fields, 2, path, pxfFileTypNonIndexDB) == 0;
    if (ok) PX_close(doc);
    PX_delete(doc);
    return ok;
}

// The tools read every type; the program's engine still refuses a table
// with a field of a type other than its own at open.
TEST(ToolsTest, TheEngineRefusesOtherTypesThatTheDumpReads) {
    testing_support::TestMachine machine;
    ASSERT_EQ(EngineInit(), 0);
    struct Case {
        char type;
        int width;
        const char* header;
    };
    for (const Case& c : {Case{pxfLogical, 1, "NAME:A8,OTHER:L\n"}, Case{pxfLong, 4, "NAME:A8,OTHER:I\n"},
                          Case{pxfTime, 4, "NAME:A8,OTHER:T\n"}, Case{pxfBCD, 17, "NAME:A8,OTHER:#0\n"}}) {
        ASSERT_TRUE(PxlibWriteWith("other.db", c.type, c.width)) << c.header;
        TableHandle table = -1;
        EXPECT_EQ(TableOpen("other", &table, 0, 0), 6) << c.header;
        ToolRun dump = Execute(kDump + " other");
        EXPECT_EQ(dump.status, 0) << dump.output;
        EXPECT_EQ(dump.output, c.header);
    }
    EngineExit();
}

std::string ReadText(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every refused CSV names the file, the line and (when one is at fault) the
// field, and leaves the table that was there as it was, with no temporary
// file beside it.
TEST(ToolsTest, LoadRefusesABadRowNamingItsFileLineAndFieldAndWritesNothing) {
    testing_support::TestMachine machine;
    WriteText("old.csv", "OLD:A5\nkept\n");
    ASSERT_EQ(Execute(kLoad + " old.csv OUT").status, 0);
    const std::string before = ReadText("OUT.DB");
    ASSERT_FALSE(before.empty());
    struct Case {
        std::string csv;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"A:S\n1\nx\n", "bad.csv: line 3, field 1 (A): not a short integer"},
        // -32768 is the blank pattern of a short field: both ends are -32767 and 32767.
        {"A:S\n-32767\n-32768\n", "bad.csv: line 3, field 1 (A): not a short integer"},
        {"A:S\n32767\n32768\n", "bad.csv: line 3, field 1 (A): not a short integer"},
        {"A:S,B:D\n1,1995-02-28\n2,1995-02-29\n", "bad.csv: line 3, field 2 (B): a date that does not exist"},
        {"A:S,B:D\n1,95-2-28\n", "bad.csv: line 2, field 2 (B): not a date YYYY-MM-DD"},
        {"A:A3,B:N\n\"x\ny\",1\nabcd,2\n", "bad.csv: line 4, field 1 (A): 4 bytes in GB2312, wider than the field's 3"},
        {"A:A4,B:A2\nab,\"" + std::string(reinterpret_cast<const char*>(u8"中")) + "x\"\n",
         "bad.csv: line 2, field 2 (B): 3 bytes in GB2312, wider than the field's 2"},
        {"A:A4\nok\n\xE2\x82\xAC\n", "bad.csv: line 3, field 1 (A): the character U+20AC"},
        {"A:A4\n\xFF\n", "bad.csv: line 2, field 1 (A): bytes that are not UTF-8"},
        {"A:N\n1,2\n", "bad.csv: line 2: 2 cells where the header has 1"},
        {"A:N\n1e999\n", "bad.csv: line 2, field 1 (A): not a number"},
        {"A:X\n", "bad.csv: line 1, field 1: not a field type"},
        {"A[1]:S\n", "bad.csv: line 1, field 1: not a field name"},
        {"A:S\n\"open\n", "bad.csv: line 2: a quoted cell is not closed"},
        {"A:S,A:N\n", "bad.csv: line 1, field 2: a second field named A"},
        {"", "bad.csv: line 1: no header row"},
        {"\xEF\xBB\xBF", "bad.csv: line 1: no header row"},
    };
    for (const Case& c : cases) {
        WriteText("bad.csv", c.csv);
        ToolRun load = Execute(kLoad + " bad.csv OUT");
        EXPECT_EQ(load.status, 1) << c.csv;
        EXPECT_NE(load.output.find("tableload: " + c.message), std::string::npos) << c.csv << " gave " << load.output;
        EXPECT_EQ(ReadText("OUT.DB"), before) << "the table stays as it was after " << c.csv;
        EXPECT_FALSE(std::ifstream("OUT.DB.tmp")) << c.csv;
    }
    WriteText("dup.csv", "K:A3,V:S\nab,1\ncd,2\nab,2\n");
    ToolRun duplicate = Execute(kLoad + " --key=1 dup.csv OUT");
    EXPECT_EQ(duplicate.status, 1);
    EXPECT_NE(duplicate.output.find("dup.csv: line 4: the key is there already (line 2)"), std::string::npos)
        << duplicate.output;
    EXPECT_EQ(ReadText("OUT.DB"), before);
    EXPECT_FALSE(std::ifstream("OUT.PX")) << "a refused keyed load writes no index either";
    ToolRun help = Execute(kLoad + " --help");
    EXPECT_NE(help.output.find("--key=N"), std::string::npos);
}

// tableload reads its CSV in pieces of 1 MB: a doubled quote, a separator or
// a line end whose bytes fall on either side of a piece's end is read as it
// is inside a piece. Each CSV puts one byte of the record under test at the
// exact offset, after filler rows, and is dumped back whole.
TEST(ToolsTest, LoadReadsWhatStraddlesTheEndOfAPieceOfItsInput) {
    testing_support::TestMachine machine;
    constexpr std::size_t kPiece = std::size_t{1} << 20;
    const std::string header = "A:A250,B:A250\n";
    struct Case {
        const char* what;
        std::string record;
        std::size_t offset;  // this byte of the record ...
        std::size_t at;      // ... is this byte of the file
        std::string dumped;  // the record as tabledump writes it
    };
    const std::string quoted = "\"x\"\"y\",b\n";
    const std::vector<Case> cases = {
        {"a doubled quote across the end", quoted, 2, kPiece - 1, quoted},
        {"a doubled quote after the end", quoted, 2, kPiece, quoted},
        {"a closing quote last, the separator next", quoted, 5, kPiece - 1, quoted},
        {"an opening quote last", quoted, 0, kPiece - 1, quoted},
        {"a quoted line end last", "\"a\nb\",c\n", 2, kPiece - 1, "\"a\nb\",c\n"},
        {"a separator last", "ab,cd\n", 2, kPiece - 1, "ab,cd\n"},
        {"a separator first", "ab,cd\n", 2, kPiece, "ab,cd\n"},
        {"a line end last", "ab,cd\n", 5, kPiece - 1, "ab,cd\n"},
        {"a line end first", "ab,cd\n", 5, kPiece, "ab,cd\n"},
        {"CR last, LF first", "ab,cd\r\n", 5, kPiece - 1, "ab,cd\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Filler rows of 100 bytes, then one that takes up the rest.
        std::string csv = header;
        const std::size_t start = c.at - c.offset;
        while (start - csv.size() > 250) csv += std::string(98, 'f') + ",\n";
        csv += std::string(start - csv.size() - 2, 'g') + ",\n";
        ASSERT_EQ(csv.size(), start);
        const std::string filler = csv;
        csv += c.record + "end,z\n";
        WriteText("piece.csv", csv);
        ToolRun load = Execute(kLoad + " piece.csv PIECE");
        ASSERT_EQ(load.status, 0) << load.output;
        ToolRun dump = Execute(kDump + " PIECE");
        ASSERT_EQ(dump.status, 0) << dump.output;
        const std::string expected = filler + c.dumped + "end,z\n";
        EXPECT_TRUE(dump.output == expected) << "the last rows read back as\n"
                                             << dump.output.substr(std::min(dump.output.size(), filler.size() - 20));
    }
}

// The tools take table names as the system writes them, through the one
// mapping of names to files the engine uses.
TEST(ToolsTest, ToolsTakeTableNamesAsTheSystemWritesThem) {
    testing_support::TestMachine machine;
    std::filesystem::create_directories("data/Sub");
    WriteText("in.csv", "CODE:A4,QTY:S\nab,1\n");
    for (const char* name : {"DATA\\GOODS", "data/sub/Other", "Data\\..\\DATA\\SUB\\THIRD"}) {
        ToolRun load = Execute(kLoad + " in.csv '" + name + "'");
        ASSERT_EQ(load.status, 0) << name << ": " << load.output;
    }
    EXPECT_TRUE(std::filesystem::exists("data/GOODS.DB")) << "the existing directory is found without regard to case";
    EXPECT_TRUE(std::filesystem::exists("data/Sub/OTHER.DB"));
    EXPECT_TRUE(std::filesystem::exists("data/Sub/THIRD.DB"));
    for (const std::string& name : {std::string("data/goods"), std::string("DATA\\GOODS.DB"),
                                    std::string("'DATA\\SUB\\THIRD'"),
                                    std::filesystem::current_path().string() + "/data/GOODS"}) {
        ToolRun dump = Execute(kDump + " " + (name[0] == '\'' ? name : "'" + name + "'"));
        EXPECT_EQ(dump.status, 0) << name << ": " << dump.output;
        EXPECT_EQ(dump.output, "CODE:A4,QTY:S\nab,1\n") << name;
    }
    std::filesystem::create_directory("A");
    ToolRun drive = Execute(kLoad + " in.csv 'A:\\BACKUP'");
    EXPECT_EQ(drive.status, 0) << drive.output;
    EXPECT_TRUE(std::filesystem::exists("A/BACKUP.DB"));
    ToolRun generated = Execute(std::string(GENDATA_PATH) + " --records=50 'DATA\\MKT'");
    ASSERT_EQ(generated.status, 0) << generated.output;
    EXPECT_TRUE(std::filesystem::exists("data/MKT.DB"));
    EXPECT_TRUE(std::filesystem::exists("data/GOODS.DB"));
    EXPECT_EQ(generated.output.find(" 0 bytes"), std::string::npos) << "the sizes are of the files written: "
                                                                    << generated.output;
    ToolRun dumped = Execute(kDump + " 'DATA\\GOODS'");
    EXPECT_NE(dumped.output.find("GDNO:A8"), std::string::npos) << "gendata put its goods beside the market";
    EXPECT_EQ(Execute(kLoad + " in.csv 'BAD*NAME'").output,
              "tableload: BAD*NAME: not a table name: the name \"BAD*NAME\" has '*', which Paradox "
              "names cannot have\n");
}

// A target that cannot be written says so, with the path and the system's
// reason.
TEST(ToolsTest, AnUnwritableTargetSaysCannotWriteWithThePathAndTheReason) {
    testing_support::TestMachine machine;
    WriteText("in.csv", "CODE:A4\nab\n");
    ToolRun missing = Execute(kLoad + " in.csv 'NODIR\\T'");
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.output, "tableload: cannot write NODIR\\T: No such file or directory\n");
    // A directory this process may not write in: made read-only, or, for
    // root, whom that does not stop, the kernel's own.
    const std::string target = "LOCKED/T";
    const std::string path = "LOCKED/T.DB";
    if (geteuid() == 0) {
        std::filesystem::create_directory_symlink("/sys", "LOCKED");
    } else {
        std::filesystem::create_directory("LOCKED");
        std::filesystem::permissions("LOCKED", std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    }
    ToolRun denied = Execute(kLoad + " in.csv " + target);
    EXPECT_EQ(denied.status, 1);
    EXPECT_EQ(denied.output, "tableload: cannot write " + path + ": Permission denied\n");
    ToolRun generated = Execute(std::string(GENDATA_PATH) + " --records=5 " + target);
    EXPECT_EQ(generated.status, 1);
    EXPECT_NE(generated.output.find("gendata: cannot write " + path + ": Permission denied"), std::string::npos)
        << generated.output;
    if (geteuid() != 0) std::filesystem::permissions("LOCKED", std::filesystem::perms::owner_all);
}

// More market records than one table can hold are refused before anything
// is written, with the limit and its reason.
TEST(ToolsTest, GendataPastWhatATableHoldsSaysSoAndWritesNothing) {
    testing_support::TestMachine machine;
    ToolRun generated = Execute(std::string(GENDATA_PATH) + " --records=8781691 BIG");
    EXPECT_EQ(generated.status, 1);
    EXPECT_EQ(generated.output,
              "gendata: 8781691 records do not fit one table: a table of 244-byte records holds at most "
              "8781690 (65535 blocks of 32 KB)\n");
    EXPECT_FALSE(std::filesystem::exists("BIG.DB"));
}

// Only regular files are tables, and what is wrong with a file is named.
TEST(ToolsTest, DumpNamesWhatIsWrongWithWhatItWasGiven) {
    testing_support::TestMachine machine;
    ASSERT_EQ(mkfifo("PIPE.DB", 0600), 0);
    ToolRun fifo = Execute("timeout 10 " + kDump + " PIPE");
    EXPECT_EQ(fifo.status, 1) << "a FIFO is refused without waiting for a writer";
    EXPECT_NE(fifo.output.find("PIPE.DB is a FIFO, not a table file"), std::string::npos) << fifo.output;
    std::filesystem::create_directory("DIR.DB");
    ToolRun directory = Execute(kDump + " dir");
    EXPECT_EQ(directory.status, 1);
    EXPECT_NE(directory.output.find("DIR.DB is a directory, not a table file"), std::string::npos) << directory.output;

    ASSERT_TRUE(PxlibWrite("px.db", 3));
    std::string bytes = ReadText("px.db");
    bytes[0x39] = 3;  // a later header that says 3.0
    WriteText("V3.DB", bytes);
    ToolRun version = Execute(kDump + " V3");
    EXPECT_EQ(version.status, 1);
    EXPECT_NE(version.output.find("error 6: version code 3 (3.0) in a header marked at 0x25 as of version 4.x"),
              std::string::npos)
        << version.output;
    bytes[0x25] = bytes[0x26] = bytes[0x27] = bytes[0x28] = 0;  // without the mark its field list is read at 0x58
    WriteText("V3.DB", bytes);
    version = Execute(kDump + " V3");
    EXPECT_EQ(version.status, 1);
    EXPECT_NE(version.output.find("error 6: field 1 has type code 0x"), std::string::npos) << version.output;
    EXPECT_NE(version.output.find("which no table of version 3.0 has: the header is damaged"), std::string::npos)
        << version.output;
    EXPECT_EQ(version.output.find("is of type"), std::string::npos) << version.output;

    // Types by the versions that have them: a Memo field is a 4.x table's
    // own, a Logical one no 4.x table has.
    bytes = ReadText("px.db");
    bytes[0x39] = 9;
    bytes[0x78 + 2] = 0x0C;
    WriteText("V4.DB", bytes);
    ToolRun memo = Execute(kDump + " V4");
    EXPECT_NE(memo.output.find("error 6: field 2 of type Memo has width 2"), std::string::npos) << memo.output;
    bytes[0x78 + 2] = 0x09;
    WriteText("V4.DB", bytes);
    ToolRun logical = Execute(kDump + " V4");
    EXPECT_NE(logical.output.find("error 6: field 2 has type code 0x09 (Logical), which no table of version 4.x has"),
              std::string::npos)
        << logical.output;

    bytes = ReadText("px.db");
    bytes[0x25] = 0x12;  // encrypted (3.x and 4.x place)
    bytes[0x26] = bytes[0x27] = bytes[0x28] = 0;
    WriteText("SECRET.DB", bytes);
    ToolRun secret = Execute(kDump + " secret");
    EXPECT_EQ(secret.status, 1);
    EXPECT_NE(secret.output.find("error 6: the table is encrypted (password-protected)"), std::string::npos)
        << secret.output;
}

// On a terminal the long tools show how far they are and clear the line at
// the end; otherwise they print nothing but what they always print.
TEST(ToolsTest, ProgressIsShownOnATerminalOnly) {
    testing_support::TestMachine machine;
    const std::string gendata = std::string(GENDATA_PATH) + " --records=10000 ";
    ToolRun plain = Execute("(" + gendata + "PLAIN 2>err.txt)");
    ASSERT_EQ(plain.status, 0) << plain.output;
    EXPECT_EQ(ReadText("err.txt"), "") << "nothing extra on standard error that is not a terminal";
    EXPECT_EQ(plain.output.find('\r'), std::string::npos) << plain.output;
    EXPECT_NE(plain.output.find("10000 records in"), std::string::npos) << plain.output;
    ToolRun terminal = Execute("script -qec '" + gendata + "SHOWN' /dev/null");
    ASSERT_EQ(terminal.status, 0) << terminal.output;
    const std::size_t shown = terminal.output.find("\rgendata: ");
    ASSERT_NE(shown, std::string::npos) << "a progress line on the terminal: " << terminal.output;
    EXPECT_NE(terminal.output.find(" records, ", shown), std::string::npos) << terminal.output;
    EXPECT_NE(terminal.output.find(" left", shown), std::string::npos) << terminal.output;
    const std::size_t cleared = terminal.output.rfind("\r\033[K");
    const std::size_t summary = terminal.output.find("10000 records in");
    ASSERT_NE(cleared, std::string::npos);
    ASSERT_NE(summary, std::string::npos);
    EXPECT_LT(cleared, summary) << "the line is cleared before the summary";
}

}  // namespace
