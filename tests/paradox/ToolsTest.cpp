// tabledump and tableload as outside checks run them.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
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

// Runs the command-line tools as child processes through a shell and checks their exit status,
// their printed text and the files they leave. Input files are written and results read back by
// relative name, so a test builds its TestMachine before it touches a file. Tables come from three
// sources: CSV loaded by tableload, tables made through pxlib, and pxlib tables whose header bytes
// are then edited by hand. Refusals are checked twice over, by the exact message and by what is
// left on disk. The CSV and base64 decoders further down exist so that tool output can be compared
// value by value.
struct ToolRun {
    int status;
    std::string output;  // stdout and stderr
};

// The command goes to a shell, so callers may use quotes, pipes and redirections, and must quote
// names holding backslashes or '*'. In a pipeline the appended 2>&1 covers the last command alone,
// and the status is that command's too.
ToolRun Execute(const std::string& command) {
    // -1 is no exit code a process can return, so a command that could not be started fails a
    // comparison with 0, 1 or 2.
    ToolRun run{-1, ""};
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return run;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.output.append(buffer, n);
    // Comes after the output has been read to its end: pclose waits for the child, and a child
    // still blocked on a full pipe would never finish.
    int status = pclose(pipe);
    // A shell ended by a signal has no exit code, so it is reported as -1 as well.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// The build must define these path macros. They go into commands unquoted, so a path may hold no
// space or other character special to the shell.
const std::string kDump = TABLEDUMP_PATH;
const std::string kLoad = TABLELOAD_PATH;

// The temporary stream is closed at the end of the statement, so the text is on disk before the
// next Execute starts a tool. Binary mode keeps CR and LF bytes as given, which the tests of line
// ends and byte offsets rely on.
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
    // The rows hold what a round trip could spoil: doubled quotes, a comma and a line end inside
    // quotes, blank cells in different columns, a number printed with an exponent, and -32767, the
    // lowest value a short field takes.
    WriteText("in.csv", csv);
    // Both rounds load the same T, so the keyed load also has to replace the table the unkeyed one
    // left.
    for (const char* key : {"", "--key=1 "}) {
        ToolRun load = Execute(kLoad + " " + key + "in.csv T");
        ASSERT_EQ(load.status, 0) << load.output;
        ToolRun dump = Execute(kDump + " T");
        ASSERT_EQ(dump.status, 0) << dump.output;
        // Compares the whole text, so the header, the quoting and the way numbers are printed must
        // come back byte for byte.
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
    // Record 1 has a blank QTY between -50 and -48. It must come out as an empty cell and not as
    // 0, while the true zeros of record 0 are printed as 0.
    EXPECT_EQ(dump.output,
              "NAME:A10,QTY:S,AMOUNT:N,WHEN:D,PRICE:$\n"
              "N0,-50,0,1994-05-03,0\n"
              "N1,,0.5,1994-05-04,-1.25\n"
              "N2,-48,1,1994-05-05,-2.5\n");
}

TEST(ToolsTest, DumpReportsTablesItCannotRead) {
    testing_support::TestMachine machine;
    // The two failures share exit status 1 and differ by code: 120 when there is no such file, 6
    // when the file is there but is no readable table.
    ToolRun missing = Execute(kDump + " NONE");
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.output.find("error 120"), std::string::npos) << missing.output;
    // 3000 bytes of 'x' give a file that can be opened and read but has no valid header.
    WriteText("BAD.DB", std::string(3000, 'x'));
    ToolRun bad = Execute(kDump + " BAD");
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(bad.output.find("error 6"), std::string::npos) << bad.output;
}

// A sound table of one alpha field and one field of another type, by pxlib.
bool PxlibWriteWith(const char* path, char type, int width) {
    pxdoc_t* doc = PX_new();
    // The array and the names come from the document's own allocator because pxlib takes them over
    // as the table's field list. Memory from new or malloc must not be passed here.
    auto* fields = static_cast<pxfield_t*>(doc->malloc(doc, 2 * sizeof(pxfield_t), "fields"));
    // The last member is the number of decimals, which matters for a BCD field: 0 here is what the
    // dump shows as "#0".
    fields[0] = {PX_strdup(doc, "NAME"), pxfAlpha, 8, 0};
    fields[1] = {PX_strdup(doc, "OTHER"), type, width, 0};
    bool ok = PX_create_file(doc, fields, 2, path, pxfFileTypNonIndexDB) == 0;
    // Closed only if the file was created. No record is put in, so a dump of the table is its
    // header line alone.
    if (ok) PX_close(doc);
    PX_delete(doc);
    return ok;
}

// The tools read every type; the program's engine still refuses a table
// with a field of a type other than its own at open.
TEST(ToolsTest, TheEngineRefusesOtherTypesThatTheDumpReads) {
    testing_support::TestMachine machine;
    // The engine runs inside the test process, while the dump of the same file runs in a child.
    ASSERT_EQ(EngineInit(), 0);
    struct Case {
        char type;
        int width;
        const char* header;
    };
    for (const Case& c : {Case{pxfLogical, 1, "NAME:A8,OTHER:L\n"}, Case{pxfLong, 4, "NAME:A8,OTHER:I\n"},
                          Case{pxfTime, 4, "NAME:A8,OTHER:T\n"}, Case{pxfBCD, 17, "NAME:A8,OTHER:#0\n"}}) {
        // Each round writes other.db anew with a different second field.
        ASSERT_TRUE(PxlibWriteWith("other.db", c.type, c.width)) << c.header;
        TableHandle table = -1;
        // The 6 is the code the tool prints as "error 6" for an unreadable table, yet here the
        // file is sound and the dump below exits with 0.
        EXPECT_EQ(TableOpen("other", &table, 0, 0), 6) << c.header;
        ToolRun dump = Execute(kDump + " other");
        EXPECT_EQ(dump.status, 0) << dump.output;
        EXPECT_EQ(dump.output, c.header);
    }
    EngineExit();
}

// A file that cannot be opened gives an empty string, the same as an empty file, so a caller that
// compares two readings must first make sure that one of them is not empty.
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
    // Without this check a first load that wrote nothing would let the comparisons below pass,
    // empty against empty.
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
        // All cases aim at the same OUT, so one reading taken before the loop serves for every
        // round.
        EXPECT_EQ(ReadText("OUT.DB"), before) << "the table stays as it was after " << c.csv;
        // A stream that failed to open tests false, so this holds when there is no temporary file
        // to open.
        EXPECT_FALSE(std::ifstream("OUT.DB.tmp")) << c.csv;
    }
    WriteText("dup.csv", "K:A3,V:S\nab,1\ncd,2\nab,2\n");
    ToolRun duplicate = Execute(kLoad + " --key=1 dup.csv OUT");
    EXPECT_EQ(duplicate.status, 1);
    EXPECT_NE(duplicate.output.find("dup.csv: line 4: the key is there already (line 2)"), std::string::npos)
        << duplicate.output;
    EXPECT_EQ(ReadText("OUT.DB"), before);
    // OUT was first loaded without a key, so an index here could only come from the refused load.
    EXPECT_FALSE(std::ifstream("OUT.PX")) << "a refused keyed load writes no index either";
    ToolRun help = Execute(kLoad + " --help");
    EXPECT_NE(help.output.find("--key=N"), std::string::npos);
}

// tableload takes a table at each of the format's limits (255 fields, a
// record of 4,090 bytes, a key of 1,350 bytes, a key of every field) and
// refuses one beyond it, naming the limit; field names are one name in
// either case; an empty line is no record.
TEST(ToolsTest, LoadTakesATableAtEachLimitAndRefusesOneBeyondIt) {
    testing_support::TestMachine machine;
    // A header of fields F1.. of the types given, and a row of a value for each.
    const auto csv = [](const std::vector<std::string>& types) {
        std::string header, row;
        for (std::size_t i = 0; i < types.size(); ++i) {
            // The parentheses build a std::string on the right of the plus, since the separator is
            // a bare char pointer. The types {"S", "A10"} give the header "F1:S,F2:A10" and the
            // row "7,v".
            header += (i ? "," : "") + ("F" + std::to_string(i + 1)) + ":" + types[i];
            // The value "v" fits alpha fields only, so the cases built with this helper keep to
            // types A and S.
            row += (i ? "," : "") + std::string(types[i][0] == 'S' ? "7" : "v");
        }
        return header + "\n" + row + "\n";
    };
    // Repeats one type n times and then adds the tail: times(16, "A255", {"A10"}) gives 17 fields
    // of 16 * 255 + 10 = 4090 bytes.
    const auto times = [](int n, const std::string& type, std::vector<std::string> tail = {}) {
        std::vector<std::string> types(static_cast<std::size_t>(n), type);
        types.insert(types.end(), tail.begin(), tail.end());
        return types;
    };
    // A case with a status other than 0 and an empty message has its status checked and nothing
    // more.
    struct Case {
        const char* what;
        std::string csv;
        std::string options;
        int status;
        std::string message;  // after "tableload: limit.csv: "
    };
    // The key cases take five fields of 255 bytes and one of 75 for 5 * 255 + 75 = 1350, or one of
    // 76 for 1351. The S after them stays out of the key, so --key=6 is a key of part of the
    // record. 255 short fields take 510 bytes, far below the other two limits, so that the field
    // count alone decides. A --key of 256 is refused with status 2, as a wrong option, where 3 for
    // a table of two fields gives 1, since that shows only once the header is read.
    const std::vector<Case> cases = {
        {"255 fields", csv(times(255, "S")), "", 0, ""},
        {"256 fields", csv(times(256, "S")), "", 1, "line 1: a table has 1 to 255 fields"},
        {"a key of all 255", csv(times(255, "S")), "--key=255 ", 0, ""},
        {"--key past any table", csv(times(255, "S")), "--key=256 ", 2, ""},
        {"a record of 4090 bytes", csv(times(16, "A255", {"A10"})), "", 0, ""},
        {"a record of 4091 bytes", csv(times(16, "A255", {"A11"})), "", 1,
         "line 1: the record is longer than 4090 bytes"},
        {"a key of 1350 bytes", csv(times(5, "A255", {"A75", "S"})), "--key=6 ", 0, ""},
        {"a key of 1351 bytes", csv(times(5, "A255", {"A76", "S"})), "--key=6 ", 1,
         "line 1: the key is longer than 1350 bytes"},
        {"a key of both fields", "K:A3,V:S\nab,1\n", "--key=2 ", 0, ""},
        {"a key of more than the fields", "K:A3,V:S\nab,1\n", "--key=3 ", 1,
         "line 1: --key is more than the fields"},
        {"names that differ in case", "NAME:S,name:N\n", "", 1, "line 1, field 2: a second field named name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteText("limit.csv", c.csv);
        ToolRun load = Execute(kLoad + " " + c.options + "limit.csv LIMIT");
        EXPECT_EQ(load.status, c.status) << load.output;
        if (c.status == 0) {
            ToolRun dump = Execute(kDump + " LIMIT");
            // One data row per case means key order cannot change the text, so the dump must equal
            // the input.
            EXPECT_EQ(dump.output, c.csv);
        } else if (!c.message.empty()) {
            // The full output is compared here, so a refused load may print this one line and
            // nothing else.
            EXPECT_EQ(load.output, "tableload: limit.csv: " + c.message + "\n");
        }
    }
    WriteText("gaps.csv", "A:S\n1\n\n2\n");
    ASSERT_EQ(Execute(kLoad + " gaps.csv GAPS").status, 0);
    EXPECT_EQ(Execute(kDump + " GAPS").output, "A:S\n1\n2\n") << "the empty line is no record";
}

// tableload reads its CSV in pieces of 1 MB: a doubled quote, a separator or
// a line end whose bytes fall on either side of a piece's end is read as it
// is inside a piece. Each CSV puts one byte of the record under test at the
// exact offset, after filler rows, and is dumped back whole.
TEST(ToolsTest, LoadReadsWhatStraddlesTheEndOfAPieceOfItsInput) {
    testing_support::TestMachine machine;
    // 1 << 20 is 1,048,576. The cases bear on the end of a piece only while this equals the size
    // tableload reads at a time.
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
    // Offsets count bytes of the record from 0. In "x""y",b the doubled quote is at 2 and 3 and
    // the closing quote at 5. Placing offset 2 at kPiece - 1 therefore splits the pair, and
    // placing it at kPiece starts the next piece with the whole pair. In the CR case the dumped
    // text differs from the record, because tabledump ends its lines with LF.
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
        // The file offset at which the record must begin: for offset 2 at kPiece - 1 that is
        // 1,048,573.
        const std::size_t start = c.at - c.offset;
        while (start - csv.size() > 250) csv += std::string(98, 'f') + ",\n";
        // The loop leaves 151 to 250 bytes to fill. This row takes them less its comma and line
        // end, so its cell has 149 to 248 bytes and fits A250. With a start of 1,048,573 and the
        // header's 14 bytes, 159 are left and the cell is 157 long.
        csv += std::string(start - csv.size() - 2, 'g') + ",\n";
        // A filler that is off by a single byte would move the record away from the boundary and
        // the case would pass without testing it.
        ASSERT_EQ(csv.size(), start);
        const std::string filler = csv;
        // The row after the record shows that reading goes on correctly once the boundary is
        // passed.
        csv += c.record + "end,z\n";
        WriteText("piece.csv", csv);
        ToolRun load = Execute(kLoad + " piece.csv PIECE");
        ASSERT_EQ(load.status, 0) << load.output;
        ToolRun dump = Execute(kDump + " PIECE");
        ASSERT_EQ(dump.status, 0) << dump.output;
        const std::string expected = filler + c.dumped + "end,z\n";
        // Compared inside EXPECT_TRUE so that a failure prints the tail and not a megabyte of
        // filler. The min keeps substr from throwing when the dump is shorter than the filler.
        EXPECT_TRUE(dump.output == expected) << "the last rows read back as\n"
                                             << dump.output.substr(std::min(dump.output.size(), filler.size() - 20));
    }
}

// The tools take table names as the system writes them, through the one
// mapping of names to files the engine uses.
TEST(ToolsTest, ToolsTakeTableNamesAsTheSystemWritesThem) {
    testing_support::TestMachine machine;
    // The directories exist in lower and mixed case before any load, and the names below spell
    // them in other ways.
    std::filesystem::create_directories("data/Sub");
    WriteText("in.csv", "CODE:A4,QTY:S\nab,1\n");
    for (const char* name : {"DATA\\GOODS", "data/sub/Other", "Data\\..\\DATA\\SUB\\THIRD"}) {
        // The single quotes keep the shell from taking the backslashes as escapes.
        ToolRun load = Execute(kLoad + " in.csv '" + name + "'");
        ASSERT_EQ(load.status, 0) << name << ": " << load.output;
    }
    EXPECT_TRUE(std::filesystem::exists("data/GOODS.DB")) << "the existing directory is found without regard to case";
    // The file part of a new table is written in upper case, while directories that exist keep the
    // case they have.
    EXPECT_TRUE(std::filesystem::exists("data/Sub/OTHER.DB"));
    EXPECT_TRUE(std::filesystem::exists("data/Sub/THIRD.DB"));
    for (const std::string& name : {std::string("data/goods"), std::string("DATA\\GOODS.DB"),
                                    std::string("'DATA\\SUB\\THIRD'"),
                                    std::filesystem::current_path().string() + "/data/GOODS"}) {
        // A name that brings its own quotes is passed on as it is. A second pair would close the
        // first one at once and leave the backslashes bare to the shell.
        ToolRun dump = Execute(kDump + " " + (name[0] == '\'' ? name : "'" + name + "'"));
        EXPECT_EQ(dump.status, 0) << name << ": " << dump.output;
        EXPECT_EQ(dump.output, "CODE:A4,QTY:S\nab,1\n") << name;
    }
    // The drive letter of A:\BACKUP is looked up as a directory named A, which therefore has to
    // exist before the load.
    std::filesystem::create_directory("A");
    ToolRun drive = Execute(kLoad + " in.csv 'A:\\BACKUP'");
    EXPECT_EQ(drive.status, 0) << drive.output;
    EXPECT_TRUE(std::filesystem::exists("A/BACKUP.DB"));
    // This must stay below the dumps that expect CODE:A4, since gendata writes its own GOODS table
    // over the one loaded above.
    ToolRun generated = Execute(std::string(GENDATA_PATH) + " --records=50 'DATA\\MKT'");
    ASSERT_EQ(generated.status, 0) << generated.output;
    EXPECT_TRUE(std::filesystem::exists("data/MKT.DB"));
    EXPECT_TRUE(std::filesystem::exists("data/GOODS.DB"));
    EXPECT_EQ(generated.output.find(" 0 bytes"), std::string::npos) << "the sizes are of the files written: "
                                                                    << generated.output;
    // The header GDNO:A8 proves that data/GOODS.DB was replaced: its mere existence would not, as
    // the load had already made one.
    ToolRun dumped = Execute(kDump + " 'DATA\\GOODS'");
    EXPECT_NE(dumped.output.find("GDNO:A8"), std::string::npos) << "gendata put its goods beside the market";
    // Quoted so that the shell does not treat '*' as a pattern.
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
    // With no directory to map to, the message shows the name as it was given. The refused write
    // further down shows the mapped path LOCKED/T.DB.
    EXPECT_EQ(missing.output, "tableload: cannot write NODIR\\T: No such file or directory\n");
    // A directory this process may not write in: made read-only, or, for
    // root, whom that does not stop, the kernel's own.
    const std::string target = "LOCKED/T";
    const std::string path = "LOCKED/T.DB";
    if (geteuid() == 0) {
        std::filesystem::create_directory_symlink("/sys", "LOCKED");
    } else {
        // Read and search rights without write: the directory can be entered and listed, but no
        // file can be created in it.
        std::filesystem::create_directory("LOCKED");
        std::filesystem::permissions("LOCKED", std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    }
    ToolRun denied = Execute(kLoad + " in.csv " + target);
    EXPECT_EQ(denied.status, 1);
    EXPECT_EQ(denied.output, "tableload: cannot write " + path + ": Permission denied\n");
    // gendata must report the same path and reason under its own name. The text is searched for,
    // not compared whole.
    ToolRun generated = Execute(std::string(GENDATA_PATH) + " --records=5 " + target);
    EXPECT_EQ(generated.status, 1);
    EXPECT_NE(generated.output.find("gendata: cannot write " + path + ": Permission denied"), std::string::npos)
        << generated.output;
    // Left out for root because LOCKED is then a symlink, and permissions follows it: the change
    // would be tried on /sys itself.
    if (geteuid() != 0) std::filesystem::permissions("LOCKED", std::filesystem::perms::owner_all);
}

// More market records than one table can hold are refused before anything
// is written, with the limit and its reason.
TEST(ToolsTest, GendataPastWhatATableHoldsSaysSoAndWritesNothing) {
    testing_support::TestMachine machine;
    // One record more than fits: a 32 KB block holds 134 records of 244 bytes (32,696 of 32,768),
    // and 65535 * 134 = 8781690.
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
    // Opening a FIFO for reading blocks until a writer comes. Should the tool do so, timeout ends
    // it with status 124 and the test fails instead of hanging.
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
    // The edits are made to a copy in memory, so px.db stays sound for the cases below.
    WriteText("V3.DB", bytes);
    ToolRun version = Execute(kDump + " V3");
    EXPECT_EQ(version.status, 1);
    EXPECT_NE(version.output.find("error 6: version code 3 (3.0) in a header marked at 0x25 as of version 4.x"),
              std::string::npos)
        << version.output;
    // The version byte from the edit above is still 3, so the header now agrees with itself but
    // not with where its field list really lies.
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
    // Entries of the field list take two bytes, type and then width, so +2 is the type of the
    // second field. That field was QTY:S of width 2, hence "type Memo has width 2" in the message.
    bytes[0x78 + 2] = 0x0C;
    WriteText("V4.DB", bytes);
    ToolRun memo = Execute(kDump + " V4");
    EXPECT_NE(memo.output.find("error 6: field 2 of type Memo has width 2"), std::string::npos) << memo.output;
    // Changes the type byte once more and keeps version code 9. The complaint is now about the
    // type itself and no longer about its width.
    bytes[0x78 + 2] = 0x09;
    WriteText("V4.DB", bytes);
    ToolRun logical = Execute(kDump + " V4");
    EXPECT_NE(logical.output.find("error 6: field 2 has type code 0x09 (Logical), which no table of version 4.x has"),
              std::string::npos)
        << logical.output;

    // Read afresh, so neither the version code nor the type changed above plays a part in the
    // encrypted case.
    bytes = ReadText("px.db");
    bytes[0x25] = 0x12;  // encrypted (3.x and 4.x place)
    bytes[0x26] = bytes[0x27] = bytes[0x28] = 0;
    WriteText("SECRET.DB", bytes);
    ToolRun secret = Execute(kDump + " secret");
    EXPECT_EQ(secret.status, 1);
    EXPECT_NE(secret.output.find("error 6: the table is encrypted (password-protected)"), std::string::npos)
        << secret.output;
}

// RFC 4180 rows of cells.
std::vector<std::vector<std::string>> CsvRows(const std::string& text) {
    // Starts with one row of one empty cell, so rows.back().back() is valid from the first
    // character on.
    std::vector<std::vector<std::string>> rows(1, std::vector<std::string>(1));
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            if (c != '"') {
                rows.back().back() += c;
            } else if (i + 1 < text.size() && text[i + 1] == '"') {
                rows.back().back() += '"';
                // Steps over the second quote of the pair, which would otherwise be taken as the
                // closing one.
                ++i;
            } else {
                quoted = false;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            // Opens the next cell at the comma, so a comma at the end of a row gives an empty last
            // cell.
            rows.back().emplace_back();
        } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            // sqlite3 ends its CSV lines so
        } else if (c == '\n') {
            // The line end opens a row of one empty cell at once. After the last line that row is
            // surplus, and the end of the function drops it.
            rows.emplace_back(1);
        } else {
            rows.back().back() += c;
        }
    }
    // "a\n" leaves the rows {"a"} and {""}, and the second is removed. An empty line in the middle
    // of the text stays as a row of one empty cell.
    if (rows.back().size() == 1 && rows.back()[0].empty()) rows.pop_back();
    return rows;
}

// Collects 6 bits per digit and puts out a byte as soon as 8 are there. "AQID" has the digits 0,
// 16, 8 and 3 and gives the bytes 1, 2 and 3.
std::string Base64Decoded(const std::string& text) {
    static const std::string kDigits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::uint32_t bits = 0;
    int count = 0;
    for (char c : text) {
        // Bits left over at the padding belong to no byte and are dropped.
        if (c == '=') break;
        const std::size_t digit = kDigits.find(c);
        // Returns a readable marker and no partial result, so that the comparison in the test
        // fails and shows why.
        if (digit == std::string::npos) return "(not base64)";
        // Old bits are shifted out at the top of the unsigned value. That does no harm, since
        // fewer than 8 bits are pending between digits.
        bits = (bits << 6) | static_cast<std::uint32_t>(digit);
        count += 6;
        if (count >= 8) {
            count -= 8;
            out += static_cast<char>((bits >> count) & 0xFF);
        }
    }
    return out;
}

// A u8 literal is char8_t in C++20 and does not convert to std::string. Its bytes are UTF-8
// whatever character set the plain literals of this file are compiled to.
std::string Utf8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

// pxlib's date and time of a Timestamp value, to the second.
std::string PxlibTimestamp(double stamp) {
    pxdoc_t* doc = PX_new();
    char* text = PX_timestamp2string(doc, stamp, "Y-m-d H:i:s");
    std::string out = text ? text : "";
    // The text was allocated by the document, so it goes back through the document's free before
    // the document itself is deleted.
    if (text) doc->free(doc, text);
    PX_delete(doc);
    return out;
}

// A table of every type as pxlib writes it: its header names code page
// 1252, while its memos are GB2312 (this file's literals), so they come out
// right with --code-page=936 and as CP1252 without.
TEST(ToolsTest, DumpPrintsEveryTypeAsText) {
    testing_support::TestMachine machine;
    ASSERT_TRUE(PxlibWriteEveryType("every.db", "every.mb"));
    ToolRun dump = Execute(kDump + " --code-page=936 every");
    ASSERT_EQ(dump.status, 0) << dump.output.substr(0, 400);
    const auto rows = CsvRows(dump.output);
    const auto written = EveryTypeRows();
    // The extra row is the header.
    ASSERT_EQ(rows.size(), written.size() + 1);
    EXPECT_EQ(dump.output.substr(0, dump.output.find('\n')),
              "NAME:A12,FLAG:L,COUNT:I,SERIAL:+,AT:T,STAMP:@,AMOUNT:#2,RAW:Y6,NOTE:M10,STYLED:F5,DATA:B0,OBJECT:O2,"
              "PICTURE:G0");
    // The first eight columns only, with RAW in base64. The memo and blob columns are checked
    // against what was written. R3 is blank in all but its name.
    const std::vector<std::vector<std::string>> values = {
        {"R0", "false", "-150000", "1", "00:01:01", "1997-04-19 16:25:30", "12345678901234567890.25", "AQIDAP9/"},
        {"R1", "true", "2147483647", "2", "01:01:01.250", "1997-04-20 02:40:00.007", "-0.50", "EAAAAAAA"},
        {"R2", "true", "-2147483647", "3", "23:59:59.999", "9999-12-31 00:00:00", "0.00", "f39/f39/"},
        {"R3", "", "", "", "", "", "", ""},
    };
    for (std::size_t r = 0; r < written.size(); ++r) {
        const auto& row = rows[r + 1];
        ASSERT_EQ(row.size(), 13u) << "record " << r;
        for (std::size_t i = 0; i < values[r].size(); ++i) EXPECT_EQ(row[i], values[r][i]) << "record " << r;
        if (written[r].flag >= 0) {
            // The first 19 characters are the date and time to the second: "1997-04-20
            // 02:40:00.007" loses its ".007", which pxlib's format here does not print.
            EXPECT_EQ(row[5].substr(0, 19), PxlibTimestamp(written[r].stamp)) << "record " << r;
        }
        // Memos in UTF-8, GB2312 converted; binary values in base64.
        std::string note = written[r].note;
        // The plain literals are the GB2312 bytes that were written, the u8 ones what the dump
        // must show in their place.
        for (const auto& [gb, utf8] : {std::pair<std::string, std::string>{"大米", Utf8(u8"大米")}, {"一级", Utf8(u8"一级")}}) {
            for (std::size_t at; (at = note.find(gb)) != std::string::npos;) note.replace(at, gb.size(), utf8);
        }
        // Compared as a condition so that a failure prints 60 bytes of a memo that may be long.
        EXPECT_TRUE(row[8] == note) << "record " << r << ": " << row[8].substr(0, 60);
        EXPECT_EQ(row[9], written[r].styled);
        EXPECT_TRUE(Base64Decoded(row[10]) == written[r].data) << "record " << r;
        EXPECT_TRUE(Base64Decoded(row[11]) == written[r].object) << "record " << r;
        // A picture comes out 8 bytes shorter than it was written, and only its length is checked.
        // An empty one stays empty, which also keeps the subtraction from wrapping.
        EXPECT_EQ(Base64Decoded(row[12]).size(), written[r].picture.empty() ? 0 : written[r].picture.size() - 8);
    }
    // Checks the printed base64 itself, padding included: Base64Decoded stops at the first '=' and
    // would not notice padding that is wrong or absent.
    EXPECT_EQ(rows[1][10], "AQgPFh0kKzI5QEdOVVxjanF4f4aNlJuiqbC3vsXM09rh6O/2AgkQFw==");

    // The header's code page: GB2312 bytes read as CP1252.
    ToolRun header = Execute(kDump + " every");
    ASSERT_EQ(header.status, 0);
    // Each GB2312 byte turns into one CP1252 character: 大 is B4 F3, which reads as two characters
    // and comes out in UTF-8 as C2 B4 C3 B3.
    EXPECT_NE(header.output.find("line one, \xC2\xB4\xC3\xB3\xC3\x83\xC3\x97\xC3\x92\xC2\xBB\xC2\xBC\xC2\xB6"), std::string::npos) << header.output.substr(0, 400);

    // Without its .MB only the values held in their records come out.
    std::remove("every.mb");
    ToolRun missing = Execute(kDump + " every");
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.output.find("error 120: field 11 (DATA) of record 1: a value of 40 bytes is kept in the blob file, which is missing"), std::string::npos)
        << missing.output.substr(0, 400);
}

// Text in the code page tableload is given, named in the header, read back
// by tabledump through the header; a character the code page lacks is
// refused.
TEST(ToolsTest, TheCodePageIsWrittenAndReadBack) {
    testing_support::TestMachine machine;
    struct Case {
        const char* codePage;
        std::string text;
        std::size_t bytes;  // of the text in that code page
    };
    // The texts differ in length by encoding: Привет is 12 bytes in UTF-8 but 6 in CP1251 and in
    // CP866, so it fits A8 only if the width is counted in the table's code page.
    const Case cases[] = {
        {"", Utf8(u8"大米"), 4},
        {"--code-page=1251 ", Utf8(u8"Привет"), 6},
        {"--code-page=866 ", Utf8(u8"Привет"), 6},
        {"--code-page=1252 ", "caf\xC3\xA9", 4},
        {"--code-page=437 ", "\xC3\x84\xC2\xBD", 2},
    };
    for (const Case& c : cases) {
        WriteText("in.csv", "NAME:A8\n" + c.text + "\n");
        ToolRun load = Execute(kLoad + " " + c.codePage + "in.csv T");
        ASSERT_EQ(load.status, 0) << c.codePage << load.output;
        const std::string bytes = ReadText("T.DB");
        // Guards the two header bytes indexed below.
        ASSERT_GT(bytes.size(), 0x6Cu);
        // The code page is a 16-bit number with its low byte first: 936 is 0x03A8, stored as A8
        // 03.
        const int header = static_cast<unsigned char>(bytes[0x6A]) | (static_cast<unsigned char>(bytes[0x6B]) << 8);
        // Skips the 12 characters of "--code-page=" and the space at the end, which leaves the
        // bare number. With no option the header must say 936.
        EXPECT_EQ(std::to_string(header), *c.codePage ? std::string(c.codePage + 12, c.codePage + std::strlen(c.codePage) - 1) : "936");
        EXPECT_NE(bytes.find(std::string(c.bytes, '\0')), std::string::npos);
        ToolRun dump = Execute(kDump + " T");
        EXPECT_EQ(dump.output, "NAME:A8\n" + c.text + "\n") << c.codePage;
    }
    WriteText("in.csv", std::string("NAME:A8\n") + Utf8(u8"大米") + "\n");
    ToolRun refused = Execute(kLoad + " --code-page=1251 in.csv T");
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.output.find("which has no CP1251 form"), std::string::npos) << refused.output;
    // A code page the tools do not know is a wrong option and gives status 2, while a character
    // that does not fit a known one gives 1.
    EXPECT_EQ(Execute(kLoad + " --code-page=99999 in.csv T").status, 2);
    EXPECT_EQ(Execute(kDump + " --code-page=12345 T").status, 2);
}

// tabledump --sql loads into sqlite3 as it stands, and gives back the
// values of the CSV.
TEST(ToolsTest, SqlLoadsIntoSqliteWithTheValuesOfTheCsv) {
    testing_support::TestMachine machine;
    ASSERT_TRUE(PxlibWriteEveryType("every.db", "every.mb"));
    // The name holds both a single and a double quote: the first must be escaped for SQL, the
    // second for CSV.
    WriteText("in.csv", std::string("NAME:A16,QTY:S,AMOUNT:N,WHEN:D,PRICE:$\n") + "\"it's \"\"quoted\"\"\",-3,1e+20,1995-01-31,\n" +
                            "\"" + Utf8(u8"大米, 一级") + "\",,0.25,,12.5\n");
    ASSERT_EQ(Execute(kLoad + " in.csv plain").status, 0) << Execute(kLoad + " in.csv plain").output;
    for (const char* table : {"every", "plain"}) {
        const std::string options = std::string(table) == "every" ? " --code-page=936 " : " ";
        ToolRun csv = Execute(kDump + options + table);
        ASSERT_EQ(csv.status, 0) << csv.output.substr(0, 300);
        // Starts each round with an empty database, so that a table left there cannot stand in for
        // the one being loaded.
        std::remove("out.sqlite");
        // The status checked is that of sqlite3, the last in the pipeline, and -bail makes it stop
        // with an error at the first statement it cannot run.
        ToolRun load = Execute(kDump + " --sql" + options + table + " | sqlite3 -bail out.sqlite");
        ASSERT_EQ(load.status, 0) << load.output.substr(0, 300);
        ToolRun columns = Execute(std::string("sqlite3 out.sqlite \"SELECT name || ':' || type FROM pragma_table_info('") +
                                  (std::string(table) == "every" ? "EVERY" : "PLAIN") + "')\"");
        const auto rows = CsvRows(csv.output);
        std::vector<std::string> names;
        std::string select = "SELECT ";
        for (std::size_t i = 0; i < rows[0].size(); ++i) {
            const std::string name = rows[0][i].substr(0, rows[0][i].find(':'));
            // One past the colon: in "NAME:A12" the name has 4 characters and the type letter is
            // at 5.
            const char type = rows[0][i][name.size() + 1];
            if (i) select += ",";
            // Binary values as hex in both, numbers as text.
            if (type == 'Y' || type == 'B' || type == 'O' || type == 'G') {
                select += "hex(CAST(\"" + name + "\" AS TEXT))";
            } else {
                select += "\"" + name + "\"";
            }
        }
        select += " FROM " + std::string(std::string(table) == "every" ? "EVERY" : "PLAIN");
        // The query goes through a file so that its double-quoted column names need no escaping
        // for the shell.
        WriteText("select.sql", ".mode csv\n" + select + ";\n");
        ToolRun back = Execute("sqlite3 out.sqlite < select.sql");
        ASSERT_EQ(back.status, 0) << back.output;
        const auto got = CsvRows(back.output);
        // sqlite3 prints no header row here, so record r of the CSV is row r - 1 of its output.
        ASSERT_EQ(got.size() + 1, rows.size()) << back.output.substr(0, 300);
        for (std::size_t r = 1; r < rows.size(); ++r) {
            for (std::size_t i = 0; i < rows[r].size(); ++i) {
                const char type = rows[0][i][rows[0][i].find(':') + 1];
                std::string expected = rows[r][i];
                if (type == 'L' && !expected.empty()) expected = expected == "true" ? "1" : "0";
                if ((type == 'Y' || type == 'B' || type == 'O' || type == 'G') && !expected.empty()) {
                    // The SQL carries binary values as text: a backslash, an x and lower-case hex
                    // digits. The query then takes hex of that text, so the expected value is
                    // encoded twice: the byte 01 becomes \x01 and then 5C783031.
                    std::string hex = "\\x";
                    for (unsigned char b : Base64Decoded(expected)) {
                        char pair[3];
                        std::snprintf(pair, sizeof pair, "%02x", b);
                        hex += pair;
                    }
                    expected.clear();
                    for (unsigned char b : hex) {
                        char pair[3];
                        std::snprintf(pair, sizeof pair, "%02X", b);
                        expected += pair;
                    }
                }
                std::string actual = got[r - 1][i];
                if (type == 'N' || type == '$' || type == '#') {
                    // Numbers as numbers: sqlite keeps what a double holds
                    // (15 digits of a BCD value).
                    if (!expected.empty() && !actual.empty()) {
                        const double want = std::stod(expected);
                        // The tolerance is relative to the value, so a wanted 0 must come back as
                        // exactly 0.
                        EXPECT_NEAR(std::stod(actual), want, std::fabs(want) * 1e-14)
                            << table << " record " << r << " field " << i + 1;
                        continue;
                    }
                }
                EXPECT_TRUE(actual == expected) << table << " record " << r << " field " << i + 1 << ": " << actual.substr(0, 80)
                                                << " vs " << expected.substr(0, 80);
            }
        }
        // The column types are checked for the table that has a field of every type.
        if (std::string(table) == "every") {
            EXPECT_EQ(columns.output,
                      "NAME:VARCHAR(12)\nFLAG:BOOLEAN\nCOUNT:INTEGER\nSERIAL:INTEGER\nAT:TIME\nSTAMP:TIMESTAMP\n"
                      "AMOUNT:NUMERIC(32,2)\nRAW:BYTEA\nNOTE:TEXT\nSTYLED:TEXT\nDATA:BYTEA\nOBJECT:BYTEA\nPICTURE:BYTEA\n");
        }
    }
}

// On a terminal the long tools show how far they are and clear the line at
// the end; otherwise they print nothing but what they always print.
TEST(ToolsTest, ProgressIsShownOnATerminalOnly) {
    testing_support::TestMachine machine;
    const std::string gendata = std::string(GENDATA_PATH) + " --records=10000 ";
    // The parentheses send gendata's standard error to the file before Execute joins the two
    // streams outside them, so output on each can be told apart.
    ToolRun plain = Execute("(" + gendata + "PLAIN 2>err.txt)");
    ASSERT_EQ(plain.status, 0) << plain.output;
    EXPECT_EQ(ReadText("err.txt"), "") << "nothing extra on standard error that is not a terminal";
    EXPECT_EQ(plain.output.find('\r'), std::string::npos) << plain.output;
    EXPECT_NE(plain.output.find("10000 records in"), std::string::npos) << plain.output;
    // script runs the command on a pseudo-terminal and, with -e, passes on its exit status. The
    // record of the session goes to /dev/null, and the output still reaches the pipe.
    ToolRun terminal = Execute("script -qec '" + gendata + "SHOWN' /dev/null");
    ASSERT_EQ(terminal.status, 0) << terminal.output;
    // The carriage return is what draws a progress line over the one before it. The searches below
    // start here, so they look at the progress and what follows.
    const std::size_t shown = terminal.output.find("\rgendata: ");
    ASSERT_NE(shown, std::string::npos) << "a progress line on the terminal: " << terminal.output;
    EXPECT_NE(terminal.output.find(" records, ", shown), std::string::npos) << terminal.output;
    EXPECT_NE(terminal.output.find(" left", shown), std::string::npos) << terminal.output;
    // A carriage return and the sequence that erases to the end of the line. The last one counts,
    // since the line may be erased more than once.
    const std::size_t cleared = terminal.output.rfind("\r\033[K");
    const std::size_t summary = terminal.output.find("10000 records in");
    ASSERT_NE(cleared, std::string::npos);
    ASSERT_NE(summary, std::string::npos);
    EXPECT_LT(cleared, summary) << "the line is cleared before the summary";
}

}  // namespace
