// Report tables: the lines of every kind, the screen and printer layouts,
// the cut into sub-reports, and the report files' lifetime.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "ReportFixture.h"
#include "report/ReportTable.h"
#include "screen/Keyboard.h"

namespace {

using report_test::ReportTest;
using report_test::Row;
using testing_support::GbToUtf8;
using testing_support::LoadScriptKeys;

std::string Rule(int bytes) {
    std::string rule;
    for (int i = 0; i < bytes / 2; ++i) rule += "━";
    return rule;
}

class ReportTableTest : public ReportTest {
  protected:
    // Every field type, an alpha field of odd width, a computed field (role A).
    void EveryType(const std::vector<Row>& rows) {
        Dictionary({{"GOODS", "", "商品"},
                    {"RATE", "A", "比率"},
                    {"PRICE", "", "价格"},
                    {"QTY", "", "数量"},
                    {"DAY", "", "日期"},
                    {"NOTE", "", "备注"}});
        Table({"GOODS", "RATE", "PRICE", "QTY", "DAY", "NOTE"}, {"A6", "N", "$", "S", "D", "A9"},
              rows);
    }
    bool AnyReportFile() const {
        for (const char* name : {"REPORT_0.FIL", "REPORT_1.FIL", "REPORT_2.FIL", "REPORT_3.FIL"})
            if (std::filesystem::exists(tm.directory() / name)) return true;
        return false;
    }
    // The report file(s) of a report written without showing or printing.
    template <typename Report>
    std::vector<std::string> Written(Report& report, const char* heading = nullptr, int k = 0) {
        EXPECT_EQ(0, report.OpenReportFiles());
        EXPECT_EQ(0, heading ? report.WriteTableWithHeading(heading) : report.WriteTable());
        EXPECT_EQ(0, report.CloseReportFiles());
        const std::string text = Contents(report.fileName[k]);
        return Lines(text);
    }
    // Columns of `widths` A-fields named F1.., titled T1..
    void Columns(const std::vector<int>& widths, int records = 1) {
        std::vector<report_test::Entry> entries;
        std::vector<std::string> names, types, titles;
        for (std::size_t i = 0; i < widths.size(); ++i) {
            // The prefix lookup drops the last character of the name.
            names.push_back("F" + std::to_string(i + 10) + "X");
            types.push_back("A" + std::to_string(widths[i]));
            titles.push_back("T" + std::to_string(i + 10));
        }
        for (std::size_t i = 0; i < widths.size(); ++i)
            entries.push_back({names[i].c_str(), "", titles[i].c_str()});
        Dictionary(entries);
        std::vector<const char*> n, t;
        for (std::size_t i = 0; i < widths.size(); ++i) {
            n.push_back(names[i].c_str());
            t.push_back(types[i].c_str());
        }
        std::vector<Row> rows;
        for (int r = 0; r < records; ++r) {
            Row row;
            for (std::size_t i = 0; i < widths.size(); ++i)
                row.push_back("v" + std::to_string(i + 10));
            rows.push_back(row);
        }
        Table(n, t, rows);
    }
};

TEST(ReportCells, NumberAndPercentTexts) {
    struct Case {
        double value;
        char role;
        const char* text;
    };
    const Case cases[] = {
        {0.25, 'A', "25%"},
        {1.5, 'A', "1.5"},
        {0.125, 'A', "12.5%"},
        {0.999999, 'A', "100%"},
        {1, 'A', "1"},
        {-0.5, 'A', "-50%"},
        {0.25, 'G', "0.25"},
        {0.25, 0, "0.25"},
        {1234.5, 0, "1234.5"},
        {0, 0, "0"},
        {-12.5, 0, "-12.5"},
        {1e15, 0, "1e+15"},
        // Longer than the 10-cell column: fewer significant digits.
        {1234567890123.0, 0, "1.2346e+12"},
        {-1234567890.5, 0, "-1.235e+09"},
        {1.0 / 3, 0, "0.33333333"},
        {1234567890, 0, "1234567890"},
        {-0.000012345678, 0, "-1.235e-05"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.text, ReportNumberText(c.value, c.role)) << c.value << " role " << c.role;
    }
    // Role-A values below 1 are PercentText's texts.
    EXPECT_EQ("0.123%", ReportNumberText(0.001235, 'A'));  // six characters are cut to five
    EXPECT_EQ("12.35%", ReportNumberText(0.12345, 'A'));
    EXPECT_EQ("0%", ReportNumberText(0, 'A'));
    EXPECT_EQ(8, ReportColumnWidth("A4"));
    EXPECT_EQ(10, ReportColumnWidth("A9"));
    EXPECT_EQ(20, ReportColumnWidth("A20"));
    EXPECT_EQ(10, ReportColumnWidth("D"));
    EXPECT_EQ(10, ReportColumnWidth("S"));
}

// The five kinds of line on a table of every field type.
TEST_F(ReportTableTest, LinesOfEveryKind) {
    EveryType({{"苹果", "0.25", "1234.5", "12", "1995.3.7", "abc"},
               {"梨", "1.5", "0", "-5", "", "甲乙丙丁x"},
               {"桃", "", "", "123", "1995.12.31", ""},
               {"杏"}});
    ReportBrowse report(kTableTmpTable, "test");
    const std::vector<std::string> lines = Written(report);
    const std::string rule8 = Rule(8), rule10 = Rule(10);
    ASSERT_EQ(8u, lines.size());
    EXPECT_EQ(GbToUtf8("┏━━┳" + rule8 + "┳" + rule10 + "┳" + rule10 + "┳" + rule10 + "┳" + rule10 +
                       "┳" + rule10 + "┓"),
              GbToUtf8(lines[0]));
    EXPECT_EQ(GbToUtf8("┃序号┃    商品┃      比率┃      价格┃   数量   ┃      日期┃      备注┃"),
              GbToUtf8(lines[1]));
    EXPECT_EQ(GbToUtf8("┣━━╋" + rule8 + "╋" + rule10 + "╋" + rule10 + "╋" + rule10 + "╋" + rule10 +
                       "╋" + rule10 + "┫"),
              GbToUtf8(lines[2]));
    EXPECT_EQ(GbToUtf8("┃1   ┃    苹果┃       25%┃    1234.5┃    12    ┃  1995.3.7┃       abc┃"),
              GbToUtf8(lines[3]));
    // 1.5 is no percentage; a blank date is an empty cell.
    EXPECT_EQ(GbToUtf8("┃2   ┃      梨┃       1.5┃         0┃    -5    ┃          ┃ 甲乙丙丁x┃"),
              GbToUtf8(lines[4]));
    // A short of odd length has the odd blank after it; a blank number is an
    // empty cell, unlike a 0.
    EXPECT_EQ(GbToUtf8("┃3   ┃      桃┃          ┃          ┃   123    ┃1995.12.31┃          ┃"),
              GbToUtf8(lines[5]));
    EXPECT_EQ(GbToUtf8("┃4   ┃      杏┃          ┃          ┃          ┃          ┃          ┃"),
              GbToUtf8(lines[6]));
    EXPECT_EQ(GbToUtf8("┗━━┻" + rule8 + "┻" + rule10 + "┻" + rule10 + "┻" + rule10 + "┻" + rule10 +
                       "┻" + rule10 + "┛"),
              GbToUtf8(lines[7]));
    for (const std::string& line : lines) EXPECT_EQ(lines[0].size(), line.size()) << GbToUtf8(line);
    report.DeleteReportFiles();
    EXPECT_FALSE(AnyReportFile());
}

TEST_F(ReportTableTest, EmptyTableGivesTheHeadingAndTheBottomBorder) {
    EveryType({});
    ReportBrowse browse(kTableTmpTable, "");
    std::vector<std::string> lines = Written(browse);
    ASSERT_EQ(4u, lines.size());
    EXPECT_EQ(0u, lines[3].find("┗━━┻"));
    browse.DeleteReportFiles();

    ReportPrint print(kTableTmpTable, "");
    ASSERT_EQ(0, print.ComputeSplit("", 60));
    lines = Written(print);
    ASSERT_EQ(4u, lines.size());  // top, header, bottom, and the end after its newline
    EXPECT_EQ(0u, lines[0].find("┏━━┳"));
    EXPECT_EQ(0u, lines[1].find("┃序号┃"));
    EXPECT_EQ(0u, lines[2].find("┗━━┻"));
    EXPECT_EQ("", lines[3]);
    EXPECT_EQ(0, print.pageCount);
}

// Screen pages of 19 lines: 3 heading lines, 15 rows and the bottom border;
// the numbering goes on; the file ends without a newline.
TEST_F(ReportTableTest, SixteenRecordsOnTwoScreenPages) {
    NumberedTable(16);
    ReportBrowse report(kTableTmpTable, "");
    const std::vector<std::string> lines = Written(report);
    ASSERT_EQ(24u, lines.size());
    EXPECT_EQ(0u, lines[17].find("┃15  ┃     n15┃"));
    EXPECT_EQ(0u, lines[18].find("┗━━┻"));
    EXPECT_EQ(lines[0], lines[19]);
    EXPECT_EQ(lines[1], lines[20]);
    EXPECT_EQ(lines[2], lines[21]);
    EXPECT_EQ(0u, lines[22].find("┃16  ┃     n16┃"));
    EXPECT_EQ(lines[18], lines[23]);
    EXPECT_NE('\n', Contents("REPORT_0.FIL").back());
}

TEST_F(ReportTableTest, CallersHeadingOnScreenPagesOf13Rows) {
    NumberedTable(14);
    const std::string heading = Heading();
    ReportBrowse report(kTableTmpTable, "");
    const std::vector<std::string> lines = Written(report, heading.data());
    // 5 heading lines, 13 rows, the border; then 5 again, 1 row, the border.
    ASSERT_EQ(19u + 7u, lines.size());
    EXPECT_EQ("head 0", lines[0]);
    EXPECT_EQ("head 2", lines[2]);
    EXPECT_EQ(0u, lines[3].find("┃序号┃"));
    EXPECT_EQ(0u, lines[4].find("┣━━╋"));
    EXPECT_EQ(0u, lines[17].find("┃13  ┃"));
    EXPECT_EQ(0u, lines[18].find("┗━━┻"));
    EXPECT_EQ("head 0", lines[19]);
    EXPECT_EQ(0u, lines[24].find("┃14  ┃"));
}

// Printer pages of 43 lines: 20 records under their separators; with the
// caller's heading 19.
TEST_F(ReportTableTest, PrinterPagesOf43Lines) {
    NumberedTable(41);
    ReportPrint report(kTableTmpTable, "");
    ASSERT_EQ(0, report.OpenTable());
    ASSERT_EQ(0, report.ComputeSplit("", 10));
    std::vector<std::string> lines = Written(report);
    ASSERT_EQ(43u * 3 - 2 * 19 + 1, lines.size());  // two full pages, one with one record
    EXPECT_EQ(2, report.pageCount);
    EXPECT_EQ(0u, lines[2].find("┣━━╋"));
    EXPECT_EQ(0u, lines[3].find("┃1   ┃"));
    EXPECT_EQ(0u, lines[41].find("┃20  ┃"));
    EXPECT_EQ(0u, lines[42].find("┗━━┻"));
    EXPECT_EQ(lines[0], lines[43]);
    EXPECT_EQ(0u, lines[46].find("┃21  ┃"));
    EXPECT_EQ(0u, lines[89].find("┃41  ┃"));
    EXPECT_EQ(0u, lines[90].find("┗━━┻"));
    report.DeleteReportFiles();

    const std::string heading = Heading();
    ReportPrint headed(kTableTmpTable, "");
    ASSERT_EQ(0, headed.ComputeSplit("", 10));
    lines = Written(headed, heading.data());
    EXPECT_EQ(2, headed.pageCount);
    EXPECT_EQ("head 0", lines[0]);
    EXPECT_EQ(0u, lines[3].find("┃序号┃"));
    EXPECT_EQ(0u, lines[41].find("┃19  ┃"));
    EXPECT_EQ(0u, lines[42].find("┗━━┻"));
    EXPECT_EQ("head 0", lines[43]);
    EXPECT_EQ(0u, lines[48].find("┃20  ┃"));
}

// A top border of exactly 132 bytes is one wide report; a wider one is cut
// at the last junction before 130, and the second part repeats the
// numbering column.
TEST_F(ReportTableTest, WideTablesAreCutAtJunctions) {
    Columns({20, 20, 20, 20, 20, 18});
    ReportPrint exact(kTableTmpTable, "");
    ASSERT_EQ(0, exact.OpenTable());
    ASSERT_EQ(0, exact.BuildLine(kTopBorder));
    ASSERT_EQ(132u, exact.line.size());
    ASSERT_EQ(0, exact.ComputeSplit("┏━━" + exact.line, 132));
    EXPECT_EQ(0, exact.isSplit);
    EXPECT_EQ(0, exact.lastPart);
    EXPECT_EQ(132, exact.width);
    TableContextClose(&exact);
}

TEST_F(ReportTableTest, WiderTablesGoIntoSubReportsThatRepeatTheNumbering) {
    Columns({20, 20, 20, 20, 20, 20, 20, 20});
    ReportPrint report(kTableTmpTable, "");
    ASSERT_EQ(0, report.OpenTable());
    ASSERT_EQ(0, report.BuildLine(kTopBorder));
    const std::string top = "┏━━" + report.line;
    ASSERT_EQ(0, report.ComputeSplit(top, static_cast<int>(report.line.size())));
    ASSERT_EQ(1, report.isSplit);
    ASSERT_EQ(1, report.lastPart);
    EXPECT_EQ(116, report.split[0]);
    report.SplitLine(top, kTopBorder);
    EXPECT_EQ(top.substr(0, 116) + "┓", report.part[0]);
    EXPECT_EQ("┏━━┳" + top.substr(118), report.part[1]);
    const std::vector<std::string> first = Written(report, nullptr, 0);
    const std::vector<std::string> second = Lines(Contents("REPORT_1.FIL"));
    ASSERT_EQ(6u, first.size());
    ASSERT_EQ(6u, second.size());
    const auto cell = [](const std::string& text) {
        return std::string(20 - text.size(), ' ') + text;
    };
    EXPECT_EQ(GbToUtf8("┃序号┃" + cell("T10") + "┃" + cell("T11") + "┃" + cell("T12") + "┃" +
                       cell("T13") + "┃" + cell("T14") + "┃"),
              GbToUtf8(first[1]));
    EXPECT_EQ(GbToUtf8("┃序号┃" + cell("T15") + "┃" + cell("T16") + "┃" + cell("T17") + "┃"),
              GbToUtf8(second[1]));
    EXPECT_EQ(GbToUtf8("┃1   ┃" + cell("v15") + "┃" + cell("v16") + "┃" + cell("v17") + "┃"),
              GbToUtf8(second[3]));
    EXPECT_EQ(GbToUtf8("┣━━╋" + Rule(20) + "╋" + Rule(20) + "╋" + Rule(20) + "┫"),
              GbToUtf8(second[2]));
    EXPECT_EQ(GbToUtf8("┗━━┻" + Rule(20) + "┻" + Rule(20) + "┻" + Rule(20) + "┛"),
              GbToUtf8(second[4]));
    EXPECT_EQ(GbToUtf8("┗━━┻" + Rule(20) + "┻" + Rule(20) + "┻" + Rule(20) + "┻" + Rule(20) + "┻" +
                       Rule(20) + "┛"),
              GbToUtf8(first[4]));
    report.DeleteReportFiles();
    EXPECT_FALSE(AnyReportFile());
}

struct SplitCase {
    const char* what;
    std::vector<int> widths;
    int result;
    int isSplit;
    std::vector<int> splits;
};

TEST_F(ReportTableTest, SplitPositions) {
    const SplitCase cases[] = {
        // No junction at or beyond 130: one sub-report, however wide.
        {"one wide column", {8, 200}, 0, 0, {}},
        {"three parts", {20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20}, 0, 1, {116, 226}},
        // A junction at limit - 2 (130) is the first that does not fit.
        {"junction at 130", {20, 20, 20, 20, 20, 12, 20}, 0, 1, {116}},
        {"junction at 128", {20, 20, 20, 20, 20, 10, 20, 8}, 0, 1, {128}},
        // A column that leaves no junction to cut at until the next limit:
        // each cut still moves on.
        {"wide middle columns", {92, 38, 158, 8}, 0, 1, {100, 140, 300}},
        {"four parts", std::vector<int>(21, 20), 0, 1, {116, 226, 336}},
        {"five parts", std::vector<int>(22, 20), 1, 0, {}},
    };
    for (const SplitCase& c : cases) {
        SCOPED_TRACE(c.what);
        errors.clear();
        TableDelete("ENGCH");
        TableDelete("TMPTABLE");
        Columns(c.widths);
        ReportPrint report(kTableTmpTable, "");
        ASSERT_EQ(0, report.OpenTable());
        ASSERT_EQ(0, report.BuildLine(kTopBorder));
        EXPECT_EQ(c.result,
                  report.ComputeSplit("┏━━" + report.line, static_cast<int>(report.line.size())));
        EXPECT_EQ(c.result ? std::vector<int>{146} : std::vector<int>{}, errors);
        EXPECT_EQ(c.isSplit, report.isSplit);
        if (c.result == 0) {
            ASSERT_EQ(static_cast<int>(c.splits.size()), report.lastPart);
            for (std::size_t k = 0; k < c.splits.size(); ++k)
                EXPECT_EQ(c.splits[k], report.split[k]) << k;
        }
        TableContextClose(&report);
    }
}

// Print from start to end: the wide-paper prompt, every sub-report printed
// (the later ones plain), the files gone afterwards.
TEST_F(ReportTableTest, PrintSendsEverySubReportAndDeletesTheFiles) {
    Organisation("瀚舟商贸");
    Columns({20, 20, 20, 20, 20, 20, 20, 20}, 3);
    bool prompt = false, status = false;
    std::vector<std::string> printing;  // the sub-report the status names at each key
    tm.onKey = [&](platform::KeySource, std::uint16_t) {
        NoteErrorBox();
        prompt = prompt || testing_support::TextIsAt(tm.screen(), 184, 116, "请使用宽行打印纸", 12);
        status = status || (testing_support::TextIsAt(tm.screen(), 184, 98,
                                                      "表格较宽，系统已进行自动分割", 12) &&
                            testing_support::TextIsAt(tm.screen(), 256, 116, "2", 9));
        if (testing_support::TextIsAt(tm.screen(), 184, 134, "正在打印第", 12))
            printing.push_back(testing_support::TextAt(tm.screen(), 272, 134, 1, 9));
    };
    // The prompt's key, then one per page of each sub-report.
    LoadScriptKeys({kKeyEnter, kKeyEnter, kKeyEnter});
    ReportPrint report(kTableTmpTable, "标题");
    EXPECT_EQ(0, report.Print());
    EXPECT_TRUE(errors.empty());
    EXPECT_TRUE(prompt);
    EXPECT_TRUE(status);
    EXPECT_EQ(printing, (std::vector<std::string>{"1", "2"}));
    EXPECT_FALSE(AnyReportFile());
    const std::string printed = Printed();
    EXPECT_EQ(2, std::count(printed.begin(), printed.end(), '\f'));
    // The first sub-report has the header; the second starts with four empty lines.
    EXPECT_NE(std::string::npos, printed.find("\x60\x40\x44\x5F\x60"
                                              "瀚舟商贸"));
    const std::size_t second = printed.find('\f') + 1;
    EXPECT_EQ("\n\n\n\n" + std::string("┏━━┳"), printed.substr(second, 4 + 8));
    EXPECT_EQ(1u, [&] {
        std::size_t n = 0;
        for (std::size_t at = printed.find("第   1   页"); at != std::string::npos;
             at = printed.find("第   1   页", at + 1))
            ++n;
        return n;
    }());
}

// The status window says how many pages the report has, and the printer
// gets that many: one for a single record and for a full page of 20, two
// once a 21st record needs a page of its own.
TEST_F(ReportTableTest, TheStatusCountsThePagesThePrinterGets) {
    Organisation("x");
    struct Case {
        int records;
        int pages;
    };
    for (const Case& c : {Case{1, 1}, Case{20, 1}, Case{21, 2}}) {
        SCOPED_TRACE(c.records);
        NumberedTable(c.records);
        tm.printed.clear();
        std::vector<std::string> counts;
        tm.onKey = [&](platform::KeySource, std::uint16_t) {
            NoteErrorBox();
            if (testing_support::TextIsAt(tm.screen(), 184, 152, "该报表共", 12))
                counts.push_back(testing_support::TextAt(tm.screen(), 256, 152, 2, 9));
        };
        LoadScriptKeys(std::vector<KeyCode>(static_cast<std::size_t>(c.pages), kKeyEnter));
        ReportPrint report(kTableTmpTable, "标题");
        EXPECT_EQ(0, report.Print());
        EXPECT_TRUE(errors.empty());
        ASSERT_FALSE(counts.empty());
        const std::string shown = std::to_string(c.pages) + " ";
        for (const std::string& count : counts) EXPECT_EQ(shown, count);
        const std::string printed = Printed();
        EXPECT_EQ(c.pages, std::count(printed.begin(), printed.end(), '\f'));
        const std::string last = "第   " + std::to_string(c.pages) + "   页";
        EXPECT_NE(std::string::npos, printed.find(last));
    }
}

// The wide-paper prompt comes for a table wider than 80 columns, not for
// one of 80.
TEST_F(ReportTableTest, WidePaperPromptAbove80Columns) {
    Organisation("x");
    for (const int last : {10, 12}) {
        SCOPED_TRACE(last);
        TableDelete("ENGCH");
        TableDelete("TMPTABLE");
        Columns({20, 20, 20, last});  // 66 + 12 + 2 = 80, or 82 columns
        bool prompt = false;
        tm.onKey = [&](platform::KeySource, std::uint16_t) {
            prompt =
                prompt || testing_support::TextIsAt(tm.screen(), 184, 116, "请使用宽行打印纸", 12);
        };
        tm.keysRead.clear();
        LoadScriptKeys({kKeyEnter, kKeyEnter});
        ReportPrint report(kTableTmpTable, "");
        EXPECT_EQ(0, report.Print());
        EXPECT_EQ(last == 12, prompt);
        EXPECT_EQ(last == 12 ? 2u : 1u, tm.keysRead.size());
    }
}

// The caller's heading on the printer, cut like the table: a top border,
// a text row and a separator, each piece closed by its own corner.
TEST_F(ReportTableTest, CallersHeadingIsCutWithTheTable) {
    Columns({20, 20, 20, 20, 20, 20, 20, 20});
    ReportPrint report(kTableTmpTable, "");
    ASSERT_EQ(0, report.OpenTable());
    std::string heading(3 * kHeadingStride, '\0');
    const int kinds[3] = {kTopBorder, kHeaderRow, kSeparator};
    const char* pieces[3] = {"┏━━", "┃序号", "┣━━"};
    for (int k = 0; k < 3; ++k) {
        ASSERT_EQ(0, report.BuildLine(kinds[k]));
        const std::string line = pieces[k] + report.line;
        heading.replace(static_cast<std::size_t>(k * kHeadingStride), line.size(), line);
    }
    ASSERT_EQ(0, report.ComputeSplit(heading.substr(0, heading.find('\0')),
                                     static_cast<int>(heading.find('\0'))));
    ASSERT_EQ(1, report.lastPart);
    const std::vector<std::string> first = Written(report, heading.data(), 0);
    const std::vector<std::string> second = Lines(Contents("REPORT_1.FIL"));
    const char* ends[3] = {"┓", "┃", "┫"};
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(first[static_cast<std::size_t>(k)].size() - 2,
                  first[static_cast<std::size_t>(k)].rfind(ends[k]));
        EXPECT_EQ(0u,
                  second[static_cast<std::size_t>(k)].find(std::string(pieces[k]).substr(0, 6)));
    }
    report.DeleteReportFiles();
}

// Esc at a printer message ends the whole print: the later sub-reports
// are not printed.
TEST_F(ReportTableTest, CancelEndsEverySubReport) {
    Organisation("x");
    Columns({20, 20, 20, 20, 20, 20, 20, 20}, 3);
    tm.printerStatus = 0x20;
    LoadScriptKeys({kKeyEnter, kKeyEsc, kKeyEsc});
    ReportPrint report(kTableTmpTable, "");
    EXPECT_EQ(1, report.Print());
    EXPECT_EQ(2u, tm.keysRead.size());
    EXPECT_TRUE(tm.printed.empty());
    EXPECT_FALSE(AnyReportFile());
}

// The report files are deleted however the report ends: after success,
// after an engine error while writing, after too many rows, after a cancel.
TEST_F(ReportTableTest, NoReportFileIsLeftBehind) {
    Organisation("x");
    NumberedTable(3);
    {
        LoadScriptKeys({kKeyEsc});
        ReportBrowse report(kTableTmpTable, "ok");
        EXPECT_EQ(0, report.Browse());
        EXPECT_FALSE(AnyReportFile());
    }
    {
        // Paper out at the start, and Esc.
        tm.printerStatus = 0x20;
        LoadScriptKeys({kKeyEsc});
        ReportPrint report(kTableTmpTable, "cancelled");
        EXPECT_EQ(1, report.Print());
        EXPECT_FALSE(AnyReportFile());
        EXPECT_TRUE(tm.printed.empty());
        tm.printerStatus = 0x90;
    }
    {
        // A record whose date the engine cannot decode: its bytes in the
        // table file are made to hold a day number past the last date.
        ASSERT_EQ(0, TableDelete("TMPTABLE"));
        Table({"DAY"}, {"D"}, {{"1995.1.2"}});
        std::int32_t date = 0;
        ASSERT_EQ(0, DateEncode(1, 2, 1995, &date));
        const std::uint32_t stored = static_cast<std::uint32_t>(date) ^ 0x80000000u;
        const std::string pattern = {static_cast<char>(stored >> 24),
                                     static_cast<char>(stored >> 16),
                                     static_cast<char>(stored >> 8), static_cast<char>(stored)};
        std::string bytes = Contents("TMPTABLE.DB");
        const std::size_t at = bytes.rfind(pattern);
        ASSERT_NE(std::string::npos, at);
        bytes.replace(at, 4, "\xFF\xFF\xFF\xF0");
        tm.WriteFile("TMPTABLE.DB", bytes);
        errors.clear();
        ReportBrowse browse(kTableTmpTable, "bad");
        EXPECT_EQ(1, browse.Browse());
        EXPECT_EQ(std::vector<int>{73}, errors);
        EXPECT_FALSE(AnyReportFile());
        errors.clear();
        ReportPrint print(kTableTmpTable, "bad");
        EXPECT_EQ(1, print.Print());
        EXPECT_EQ(std::vector<int>{73}, errors);
        EXPECT_FALSE(AnyReportFile());
        EXPECT_TRUE(tm.printed.empty());
    }
}

// Past 9999 rows the number cell widens by a byte a digit; everything
// before row 10000 is the report of the first 9999 rows, byte for byte, in
// both layouts, and the viewer and the printer take the whole report.
TEST_F(ReportTableTest, RowsPast9999WidenTheirNumberCellAndLeaveTheRestAsItWas) {
    Organisation("x");
    NumberedTable(9999);
    ReportBrowse shortBrowse(kTableTmpTable, "");
    const std::string screen9999 = [&] {
        Written(shortBrowse);
        return Contents("REPORT_0.FIL");
    }();
    shortBrowse.DeleteReportFiles();
    ReportPrint shortPrint(kTableTmpTable, "");
    ASSERT_EQ(0, shortPrint.ComputeSplit("", 10));
    const std::string paper9999 = [&] {
        Written(shortPrint);
        return Contents("REPORT_0.FIL");
    }();
    shortPrint.DeleteReportFiles();
    ASSERT_EQ(0, TableDelete("TMPTABLE"));
    ASSERT_EQ(0, TableDelete("ENGCH"));
    NumberedTable(10000);

    const std::string bottom = "┗━━┻━━━━┛";
    const std::string row10000 = "┃10000┃  n10000┃";
    ReportBrowse browse(kTableTmpTable, "");
    Written(browse);
    const std::string screen = Contents("REPORT_0.FIL");
    browse.DeleteReportFiles();
    // 9999 = 666 pages of 15 rows and 9 rows: row 10000 is on that page.
    ASSERT_EQ(bottom, screen9999.substr(screen9999.size() - bottom.size()));
    const std::string before = screen9999.substr(0, screen9999.size() - bottom.size());
    EXPECT_EQ(before, screen.substr(0, before.size()));
    EXPECT_EQ(row10000 + "\n" + bottom, screen.substr(before.size()));
    EXPECT_NE(std::string::npos, before.rfind("┃9999┃   n9999┃\n"));

    ReportPrint print(kTableTmpTable, "");
    ASSERT_EQ(0, print.ComputeSplit("", 10));
    Written(print);
    const std::string paper = Contents("REPORT_0.FIL");
    print.DeleteReportFiles();
    EXPECT_EQ(499, print.pageCount);  // 500 pages of 20 rows
    // 9999 rows end a page but one row: the 10000th comes under its separator.
    const std::string paperBefore = paper9999.substr(0, paper9999.size() - bottom.size() - 1);
    EXPECT_EQ(paperBefore, paper.substr(0, paperBefore.size()));
    EXPECT_EQ("┣━━╋━━━━┫\n" + row10000 + "\n" + bottom + "\n", paper.substr(paperBefore.size()));

    // The viewer: End goes to row 10000 and the total shows both numbers.
    std::string total, current;
    tm.onKey = [&](platform::KeySource, std::uint16_t) {
        NoteErrorBox();
        total = testing_support::TextAt(tm.screen(), 488, 58, 18, 0);
    };
    LoadScriptKeys({kKeyEnd, kKeyEsc});
    ReportBrowse viewed(kTableTmpTable, "");
    EXPECT_EQ(0, viewed.Browse());
    EXPECT_EQ("总计: 10000／10000", total);
    // The printer: 500 pages, one key each, the last with row 10000.
    tm.printed.clear();
    LoadScriptKeys(std::vector<KeyCode>(500, kKeyEnter));
    ReportPrint printed(kTableTmpTable, "");
    EXPECT_EQ(0, printed.Print());
    const std::string bytes = Printed();
    EXPECT_EQ(500, std::count(bytes.begin(), bytes.end(), '\f'));
    EXPECT_NE(std::string::npos, bytes.find(row10000));
    EXPECT_NE(std::string::npos, bytes.find("第   500   页"));
    EXPECT_TRUE(errors.empty());
    EXPECT_FALSE(AnyReportFile());
}

// A data row past 9999 is cut into sub-reports after the same columns as
// every other row, its wider number cell repeated in each.
TEST_F(ReportTableTest, AWiderNumberCellIsCutWithItsRow) {
    Columns({20, 20, 20, 20, 20, 20, 20, 20});
    ReportPrint report(kTableTmpTable, "");
    ASSERT_EQ(0, report.OpenTable());
    ASSERT_EQ(0, report.BuildLine(kTopBorder));
    ASSERT_EQ(0, report.ComputeSplit("┏━━" + report.line, static_cast<int>(report.line.size())));
    ASSERT_EQ(1, report.lastPart);
    // The header row's cells stand where a data row's do.
    ASSERT_EQ(0, report.BuildLine(kHeaderRow));
    const std::string row = report.line;
    report.SplitLine("┃1   " + row, kDataRow);
    const std::string narrow0 = report.part[0], narrow1 = report.part[1];
    ASSERT_EQ(GbToUtf8("┃1   ┃"), GbToUtf8(narrow1.substr(0, 8)));
    report.SplitLine("┃12345" + row, kDataRow, 1);
    EXPECT_EQ(GbToUtf8("┃12345" + narrow0.substr(6)), GbToUtf8(report.part[0]));
    EXPECT_EQ(GbToUtf8("┃12345" + narrow1.substr(6)), GbToUtf8(report.part[1]));
    TableContextClose(&report);
}

// A report file that cannot be written whole (here: past the largest file
// the process may write, as a full disk refuses it) gives 156, once.
TEST_F(ReportTableTest, AReportThatCannotBeWrittenGives156) {
    NumberedTable(2000);
    struct rlimit old {};
    ASSERT_EQ(0, getrlimit(RLIMIT_FSIZE, &old));
    void (*previous)(int) = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    small.rlim_cur = 16384;
    ASSERT_EQ(0, setrlimit(RLIMIT_FSIZE, &small));
    LoadScriptKeys({kKeyEsc});
    ReportBrowse report(kTableTmpTable, "");
    const int result = report.Browse();
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previous);
    EXPECT_EQ(1, result);
    EXPECT_EQ(std::vector<int>{156}, errors);
    EXPECT_FALSE(AnyReportFile());
}

TEST_F(ReportTableTest, LinesLongerThan720AreRefusedWith146) {
    Columns(std::vector<int>(33, 20));  // 6 + 33 * 22 + 2 = 734 bytes
    ReportBrowse browse(kTableTmpTable, "");
    EXPECT_EQ(1, browse.Browse());
    ReportPrint print(kTableTmpTable, "");
    EXPECT_EQ(1, print.Print());
    EXPECT_EQ((std::vector<int>{146, 146}), errors);
    EXPECT_FALSE(AnyReportFile());
    EXPECT_TRUE(tm.printed.empty());
}

}  // namespace
