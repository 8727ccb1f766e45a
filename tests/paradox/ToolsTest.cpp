// tabledump and tableload as outside checks run them.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "PxlibWriter.h"
#include "TestMachine.h"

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

TEST(ToolsTest, DumpNamesAFieldTypeTheEngineDoesNotRead) {
    testing_support::TestMachine machine;
    struct Case {
        char type;
        int width;
        const char* name;
    };
    for (const Case& c : {Case{pxfLogical, 1, "Logical"}, Case{pxfLong, 4, "Long"}, Case{pxfTime, 4, "Time"}}) {
        ASSERT_TRUE(PxlibWriteWith("other.db", c.type, c.width)) << c.name;
        ToolRun dump = Execute(kDump + " other");
        EXPECT_EQ(dump.status, 1) << c.name;
        EXPECT_NE(dump.output.find(std::string("error 6: field 2 is of type ") + c.name), std::string::npos)
            << dump.output;
    }
}

TEST(ToolsTest, LoadRefusesABadCellWithItsLineAndColumn) {
    testing_support::TestMachine machine;
    struct Case {
        std::string csv;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"A:S\n1\nx\n", "line 3, column 1"},
        {"A:S,B:D\n1,1995-02-29\n", "line 2, column 2"},
        {"A:A3,B:N\n\"x\ny\",1\nabcd,2\n", "line 4, column 1"},
        {"A:A4\n\xE2\x82\xAC\n", "line 2, column 1"},  // the euro sign has no GB2312 code
        {"A:N\n1,2\n", "line 2:"},
        {"A:X\n", "line 1, column 1"},
        {"A[1]:S\n", "line 1, column 1"},
        {"A:S\n\"open\n", "line 2:"},
        {"A:S,A:N\n", "line 1, column 2"},
    };
    for (const Case& c : cases) {
        WriteText("bad.csv", c.csv);
        ToolRun load = Execute(kLoad + " bad.csv OUT");
        EXPECT_EQ(load.status, 1) << c.csv;
        EXPECT_NE(load.output.find(c.message), std::string::npos) << c.csv << " gave " << load.output;
        EXPECT_FALSE(std::ifstream("OUT.DB")) << "nothing is written for " << c.csv;
    }
    WriteText("dup.csv", "K:A3,V:S\nab,1\nab,2\n");
    ToolRun duplicate = Execute(kLoad + " --key=1 dup.csv OUT");
    EXPECT_EQ(duplicate.status, 1);
    EXPECT_NE(duplicate.output.find("line 3"), std::string::npos) << duplicate.output;
    ToolRun help = Execute(kLoad + " --help");
    EXPECT_NE(help.output.find("--key=N"), std::string::npos);
}

}  // namespace
