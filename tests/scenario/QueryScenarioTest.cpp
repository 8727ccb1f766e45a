// The two query entries of the menu run on the installed market table, their
// results checked against an independent filter over `tabledump DATA/MARKET`,
// their stored definitions against `tabledump DICT/SEACOND`.
#include <gtest/gtest.h>
#include <iconv.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "Scenario.h"
#include "ScreenReader.h"
#include "TableBuilder.h"

namespace {

using scenario::Csv;
using scenario::Scenario;
using scenario::ScriptBytes;
using testing_support::BackgroundAt;
using testing_support::ShowsText;

// --- tabledump and its CSV (UTF-8) -------------------------------------------

std::string Execute(const std::string& command) {
    // Gathers the command's standard output until end of file. A pipe that can't be opened gives
    // an empty string, and the exit status is dropped, so callers judge a command only by what it
    // printed.
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return output;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
    pclose(pipe);
    return output;
}

// Runs in the scenario's working directory (the test machine's).
Csv Dump(const char* table) {
    return scenario::ParseCsv(Execute(std::string(TABLEDUMP_PATH) + " " + table));
}

bool Contains(const std::string& value, const char* utf8) {
    return value.find(utf8) != std::string::npos;
}
// A u8 literal is UTF-8 whatever the charset of plain literals, so it matches the cells of a dump.
// Plain literals are kept for the screen and the printer, whose text is GB2312.
const char* U8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

// The rows of MARKET that pass `keep`, cut to the named columns.
std::vector<std::vector<std::string>> Select(
    const Csv& market, const std::vector<std::string>& columns,
    const std::function<bool(const std::vector<std::string>&)>& keep) {
    // The order of `columns` fixes the order of the cells in each cut row, so it has to be the
    // column order of the result it is compared with. The rows keep the table's order.
    std::vector<int> indexes;
    for (const std::string& name : columns) indexes.push_back(market.Column(name));
    std::vector<std::vector<std::string>> rows;
    for (const auto& row : market.rows) {
        if (!keep(row)) continue;
        std::vector<std::string> cut;
        // at() throws for an index outside the row. A negative one becomes huge in the cast and
        // throws as well.
        for (int i : indexes) cut.push_back(row.at(static_cast<std::size_t>(i)));
        rows.push_back(cut);
    }
    return rows;
}

// Header cells carry a type behind a colon: "CONDNAME:A36" gives "CONDNAME". Without a colon
// find() returns npos and the whole cell is kept.
std::vector<std::string> Names(const Csv& csv) {
    std::vector<std::string> names;
    for (const std::string& cell : csv.header) names.push_back(cell.substr(0, cell.find(':')));
    return names;
}

// --- the screens -------------------------------------------------------------

int ErrorOnScreen(const platform::Framebuffer& fb) {
    // The label is five bytes of 8 pixels each, so the number starts at 184 + 40 = 224. The return
    // value 0 stands for no box.
    if (!testing_support::TextIsAt(fb, 184, 350, "错误 ", 12)) return 0;
    return std::atoi(testing_support::TextAt(fb, 224, 350, 3, 12).c_str());
}

// Colour 14 belongs to the highlighted entry, the others being drawn in 0. The menu therefore
// counts as up only while the bar stands on its first entry.
bool ResultMenuUp(const platform::Framebuffer& fb) {
    return testing_support::TextIsAt(fb, 32, 150, "浏览结果", 14);
}

// A scenario that keeps a dump of TMPTABLE from the moment the result menu
// first stands, and the number of the frames it was up.
class QueryRun {
  public:
    // The script, then "5" "4" at the menu bar to end the run.
    explicit QueryRun(ScriptBytes script) {
        s.SetScript(script.Text("54"));
        // The callback holds `this`, so a QueryRun has to stay where it was built; the tests
        // construct it in place and pass it by reference.
        s.onFrame = [this](std::size_t i) {
            if (!ResultMenuUp(s.ScreenAt(i))) return;
            // The table has to be dumped during the run, because the tests expect it to be gone
            // afterwards. An empty resultFrames marks the first sighting, so the frame is pushed
            // only after this check.
            if (resultFrames.empty()) result = Dump("TMPTABLE");
            resultFrames.push_back(static_cast<int>(i));
        };
    }
    int Run() { return s.Run(); }
    // Lists one code per appearance of a box, not per frame. Frames reading 0, 163, 163, 0, 163
    // give {163, 163}: the second 163 repeats the frame before it, the last follows a frame
    // without a box. At i = 0 codes is still empty, which ends the condition before i - 1 is used.
    std::vector<int> Errors() const {
        std::vector<int> codes;
        for (std::size_t i = 0; i < s.frames.size(); ++i) {
            const int code = ErrorOnScreen(s.ScreenAt(i));
            if (code != 0 &&
                (codes.empty() || codes.back() != code || ErrorOnScreen(s.ScreenAt(i - 1)) == 0)) {
                codes.push_back(code);
            }
        }
        return codes;
    }
    bool TmpTableLeft() { return scenario::HasTableFile(s.tm.directory(), "TMPTABLE"); }

    // Public, because tests prepare tables in its directory before Run() and read its frames and
    // printed bytes afterwards.
    Scenario s;
    // Stays empty when the result menu never came, so tests check resultFrames before they compare
    // it.
    Csv result;
    std::vector<int> resultFrames;
};

// The universal query of the demonstration: RPTDATE in 1995, GOODS holding
// 空调 or 冰箱 but not 单门, PRICE between 2000 and 6000; shown besides
// COMPANY and AREA.
ScriptBytes FreeQuery() {
    ScriptBytes script;
    // In the condition list the first Enter marks RPTDATE, one Down leads to GOODS and two more to
    // PRICE; Esc ends the choice. After F5 the display list starts at MKTNO and leaves out the
    // condition fields, which are shown anyway: one Down is COMPANY, and six more pass SPEC, UNIT,
    // ORIGIN, QTY and AMOUNT to reach AREA.
    script.Text("23")
        .Key(kKeyEnter)
        .Key(kKeyDown)
        .Key(kKeyEnter)
        .Key(kKeyDown, 2)
        .Key(kKeyEnter)
        .Key(kKeyEsc)
        .Text("19950101")
        .Key(kKeyEnter)
        .Text("19951231")
        .Key(kKeyEnter)
        .Text("空调|冰箱&#单门")
        .Key(kKeyEnter)
        .Text(">2000&<6000")
        .Key(kKeyEnter)
        .Key(kKeyF5)
        .Key(kKeyDown)
        .Key(kKeyEnter)
        .Key(kKeyDown, 6)
        .Key(kKeyEnter)
        .Key(kKeyEsc)     // COMPANY, AREA
        .Key(kKeyEnter);  // fuzzy: Y
    return script;
}

// These stand in table order, not in the order the script marks them, since that is how the
// result's columns come out.
const std::vector<std::string>& FreeQueryColumns() {
    static const std::vector<std::string> columns = {"RPTDATE", "GOODS", "COMPANY", "PRICE",
                                                     "AREA"};
    return columns;
}

// What FreeQuery selects, by an independent reading of the dumped market.
std::vector<std::vector<std::string>> FreeQuerySelection(const Csv& market) {
    const int date = market.Column("RPTDATE"), goods = market.Column("GOODS"),
              price = market.Column("PRICE");
    return Select(market, FreeQueryColumns(), [&](const std::vector<std::string>& row) {
        const std::string& d = row[date];
        const std::string& g = row[goods];
        // std::stod throws on an empty cell, and it runs for each row before any condition is
        // tested. This filter therefore needs a price in every record; the test with the blank
        // record calls Select directly.
        const double p = std::stod(row[price]);
        // Dates written year-month-day sort as text, so string comparison is enough. Both date
        // bounds are included, both price bounds are not.
        return d >= "1995-01-01" && d <= "1995-12-31" &&
               (Contains(g, U8(u8"空调")) || Contains(g, U8(u8"冰箱"))) &&
               !Contains(g, U8(u8"单门")) && p > 2000 && p < 6000;
    });
}

std::string Utf8ToGb2312(const std::string& text) {
    iconv_t cd = iconv_open("GB2312", "UTF-8");
    std::string in(text), out(text.size() * 2 + 4, '\0');
    char* inp = in.data();
    char* outp = out.data();
    std::size_t inLeft = in.size(), outLeft = out.size();
    iconv(cd, &inp, &inLeft, &outp, &outLeft);
    iconv_close(cd);
    // iconv lowers outLeft by the bytes it wrote, so the difference is the converted length. For
    // 空调, 6 bytes of UTF-8, the buffer has 16 bytes, 4 are written, 12 are left, and the string is
    // cut to 4.
    out.resize(out.size() - outLeft);
    return out;
}

TEST(QueryScenario, FreeQueryResultHoldsExactlyTheRecordsAnIndependentFilterSelects) {
    QueryRun run(FreeQuery().Key(kKeyEsc).Key(kKeyEsc));  // no name; leave the result menu
    // Dumped after the QueryRun is built, since that sets up the directory tabledump reads, and
    // before Run(), so that the expectation comes from the untouched table.
    const Csv market = Dump("DATA/MARKET");
    const Csv seacond = Dump("DICT/SEACOND");
    ASSERT_EQ(market.rows.size(), 200u);
    ASSERT_EQ(run.Run(), 0);

    const std::vector<std::string> shown = FreeQueryColumns();
    const auto expected = FreeQuerySelection(market);
    // Guards against a match that proves nothing: two empty selections would be equal too.
    ASSERT_GE(expected.size(), 3u);
    ASSERT_FALSE(run.resultFrames.empty()) << "the result menu never came";
    EXPECT_EQ(Names(run.result), shown);
    // Vector equality checks the order as well, so the records must come in the order of the
    // market table.
    EXPECT_EQ(run.result.rows, expected);
    EXPECT_FALSE(run.TmpTableLeft());
    EXPECT_EQ(Dump("DICT/SEACOND").rows, seacond.rows);  // Esc at the naming stores nothing
    EXPECT_TRUE(run.Errors().empty());

    // The screens on the way.
    const Scenario& s = run.s;
    // Frame i is the screen on which key i, counted from 0, is read. Keys 0 and 1 are the menu's
    // "2" and "3".
    const platform::Framebuffer& choice = s.ScreenAt(2);  // the first key of the field choice
    EXPECT_TRUE(ShowsText(choice, 328, 314, "请输入您要查询", 14));
    EXPECT_EQ(BackgroundAt(choice, 328, 314), 12);
    EXPECT_EQ(BackgroundAt(choice, 324, 300), 12);       // the window's colour beside its list
    // Nine keys come before it: two for the menu, six in the condition list and the Esc that ends
    // it.
    const platform::Framebuffer& entry = s.ScreenAt(9);  // the first key of the entry
    EXPECT_TRUE(ShowsText(entry, 168, 72, "  填报日期: ", 0));
    EXPECT_TRUE(ShowsText(entry, 168, 90, "  商品名称: ", 0));
    const platform::Framebuffer& menu =
        s.ScreenAt(static_cast<std::size_t>(run.resultFrames.front()));
    EXPECT_EQ(BackgroundAt(menu, 32, 150), 2);  // 浏览结果 highlighted
    EXPECT_TRUE(ShowsText(menu, 32, 168, "打印结果", 0));
    EXPECT_TRUE(ShowsText(menu, 32, 186, "退    出", 0));  // ideographic spaces read as blanks
    EXPECT_TRUE(ShowsText(menu, 8, 344, "请输入您的选择", 14));
    EXPECT_EQ(BackgroundAt(menu, 8, 344), 12);
    // After the result menu the hint panel is empty again, with its caption.
    const platform::Framebuffer& after =
        s.ScreenAt(static_cast<std::size_t>(run.resultFrames.back() + 1));
    EXPECT_TRUE(ShowsText(after, 32, 128, "提示信息", 0));
    EXPECT_TRUE(ShowsText(after, 8, 344, "              ", 0));
}

TEST(QueryScenario, ANamedFreeQueryIsStoredAndItsResultBrowsedAndPrintedUnderTheName) {
    QueryRun run(FreeQuery()
                     .Text("空调冰箱")
                     .Key(kKeyEnter)
                     .Key(kKeyEnter)
                     .Key(kKeyPgDn)
                     .Key(kKeyRight)
                     .Key(kKeyEsc)  // browse
                     .Key(kKeyDown)
                     .Key(kKeyEnter)
                     .Key(kKeyEnter)  // print one page
                     .Key(kKeyEsc));
    const Csv market = Dump("DATA/MARKET");
    ASSERT_EQ(run.Run(), 0);
    const Csv seacond = Dump("DICT/SEACOND");
    // Three definitions are installed; the new one is appended behind them.
    ASSERT_EQ(seacond.rows.size(), 4u);
    // Position k of a flag string stands for field k of the table, from 0. The conditions are set
    // at 1, 2 and 4 (RPTDATE, GOODS, PRICE), the shown fields at 1, 2, 3, 4 and 10, the last being
    // AREA.
    EXPECT_EQ(seacond.rows[3],
              (std::vector<std::string>{"12", U8(u8"空调冰箱"), "011010000000000000000000000000",
                                        "011110000010000000000000000000"}));
    bool titled = false;
    for (std::size_t i = 0; i < run.s.frames.size(); ++i) {
        titled = titled || ShowsText(run.s.ScreenAt(i), 152, 58, "    空调冰箱", 0);
    }
    EXPECT_TRUE(titled) << "the viewer never showed the name as its title";
    const std::string printed(run.s.tm.printed.begin(), run.s.tm.printed.end());
    EXPECT_NE(printed.find("\x60\x40\x44\x3E\x60空调冰箱"), std::string::npos);
    for (const auto& row : FreeQuerySelection(market)) {  // row[2]: COMPANY
        // The printer receives GB2312 while the dump is UTF-8, so the company name is converted
        // before the search.
        EXPECT_NE(printed.find(Utf8ToGb2312(row[2])), std::string::npos) << row[2];
    }
    for (const auto& entry : std::filesystem::directory_iterator(run.s.tm.directory())) {
        EXPECT_EQ(entry.path().extension() == ".FIL" || entry.path().extension() == ".fil", false)
            << entry.path();
    }
    EXPECT_FALSE(run.TmpTableLeft());
}

TEST(QueryScenario, NoConditionFieldCopiesEveryRecord) {
    ScriptBytes script;
    // The first Esc leaves the condition list with nothing marked, so neither the entry nor the
    // fuzzy question appears. Enter marks MKTNO, and the remaining Escs end the display choice,
    // the naming and the result menu.
    script.Text("23").Key(kKeyEsc).Key(kKeyEnter).Key(kKeyEsc).Key(kKeyEsc).Key(
        kKeyEsc);  // MKTNO shown, no name
    QueryRun run(script);
    const Csv market = Dump("DATA/MARKET");
    ASSERT_EQ(run.Run(), 0);
    ASSERT_FALSE(run.resultFrames.empty());
    EXPECT_EQ(Names(run.result), std::vector<std::string>{"MKTNO"});
    EXPECT_EQ(run.result.rows, Select(market, {"MKTNO"}, [](const auto&) { return true; }));
    EXPECT_FALSE(run.TmpTableLeft());
}

// A record blank in every field but its number, as another program may
// write one: the free query copies it, its date blank, with the rest.
TEST(QueryScenario, ARecordBlankButForItsNumberIsCopiedWithItsBlanks) {
    ScriptBytes script;
    script.Text("23").Key(kKeyEsc).Key(kKeyEnter).Key(kKeyDown).Key(kKeyEnter).Key(kKeyEsc);
    script.Key(kKeyEsc).Key(kKeyEsc);  // MKTNO and RPTDATE shown, no name
    QueryRun run(script);
    ASSERT_EQ(EngineInit(), 0);
    // Only the first field is given. The record is added before the dump below, so the expected
    // rows include it.
    testing_support::AppendRecords("DATA\\MARKET", {{"SC9999999"}});
    ASSERT_EQ(EngineExit(), 0);
    const Csv market = Dump("DATA/MARKET");
    ASSERT_EQ(run.Run(), 0);
    EXPECT_TRUE(run.Errors().empty());
    ASSERT_FALSE(run.resultFrames.empty()) << "the result menu never came";
    EXPECT_EQ(Names(run.result), (std::vector<std::string>{"MKTNO", "RPTDATE"}));
    EXPECT_EQ(run.result.rows,
              Select(market, {"MKTNO", "RPTDATE"}, [](const auto&) { return true; }));
    // The comparison above would also hold if both sides lacked the record, so its presence is
    // checked by itself.
    EXPECT_NE(std::find(run.result.rows.begin(), run.result.rows.end(),
                        std::vector<std::string>{"SC9999999", ""}),
              run.result.rows.end());
}

TEST(QueryScenario, ADisplayChoiceThatLeavesNoColumnAbandonsTheQuery) {
    ScriptBytes script;
    script.Text("23").Key(kKeyEsc).Key(kKeyEsc);
    QueryRun run(script);
    ASSERT_EQ(run.Run(), 0);
    EXPECT_TRUE(run.resultFrames.empty());
    EXPECT_FALSE(run.TmpTableLeft());
    // One frame is taken per key, so a further question on the way would change the count.
    EXPECT_EQ(run.s.frames.size(), 6u);  // 2 3 Esc Esc, then 5 4 at the menu
}

TEST(QueryScenario, MoreThanEighteenConditionFieldsGive163) {
    ScriptBytes script;
    script.Text("23");
    for (int i = 0; i < 19; ++i) script.Key(kKeyEnter).Key(kKeyDown);
    // Leaving the list with 19 marks raises the box, and the second Esc only closes it. The cursor
    // stands below the last mark, so Up and Enter clear the 19th, and the next Esc is accepted
    // with 18.
    script.Key(kKeyEsc).Key(kKeyEsc).Key(kKeyUp).Key(kKeyEnter).Key(kKeyEsc);  // 163; one off again
    script.Key(kKeyEsc);  // leave the entry: the query is abandoned
    QueryRun run(script);
    ASSERT_EQ(run.Run(), 0);
    EXPECT_EQ(run.Errors(), std::vector<int>{163});
    // The entry showed 18 rows: the last one is DISCOUNT.
    const platform::Framebuffer& entry = run.s.ScreenAt(run.s.frames.size() - 3);
    EXPECT_TRUE(ShowsText(entry, 168, 72 + 18 * 17, "  让利幅度: ", 0));
    // Row n stands at 72 + 18 × (n - 1): the 18th at 378, and the place of a 19th, at 396, has to
    // be blank.
    EXPECT_TRUE(ShowsText(entry, 168, 72 + 18 * 18, "            ", 0));
    EXPECT_TRUE(run.resultFrames.empty());
    EXPECT_FALSE(run.TmpTableLeft());
}

TEST(QueryScenario, NamingAnExistingNameAsksAgainOnNAndReplacesItInPlaceOnY) {
    // After N the typed name is still in the field, so Enter alone submits it again. The final Esc
    // leaves the result menu.
    QueryRun run(FreeQuery()
                     .Text("华东地区竞争报价")
                     .Key(kKeyEnter)
                     .Key('N')
                     .Key(kKeyEnter)
                     .Key('Y')
                     .Key(kKeyEsc));
    const Csv before = Dump("DICT/SEACOND");
    ASSERT_EQ(run.Run(), 0);
    const Csv after = Dump("DICT/SEACOND");
    ASSERT_EQ(after.rows.size(), 3u);
    // The neighbours unchanged and the count still three show that the record was replaced where
    // it stood, not deleted and appended.
    EXPECT_EQ(after.rows[0], before.rows[0]);
    EXPECT_EQ(after.rows[2], before.rows[2]);
    EXPECT_EQ(after.rows[1], (std::vector<std::string>{"12", U8(u8"华东地区竞争报价"),
                                                       "011010000000000000000000000000",
                                                       "011110000010000000000000000000"}));
    EXPECT_FALSE(run.resultFrames.empty());
    EXPECT_FALSE(run.TmpTableLeft());
}

TEST(QueryScenario, ConditionQueryLoadsTheStoredDefinitionAndTakesNewInputs) {
    ScriptBytes script;
    script.Text("22")
        .Key(kKeyEnter)  // 商品报价查询: conditions RPTDATE and GOODS
        .Text("19940101")
        .Key(kKeyEnter)
        .Text("19941231")
        .Key(kKeyEnter)
        .Text("彩色|黑白")
        .Key(kKeyEnter)
        .Key(kKeyF5)
        .Key(kKeyEnter)  // fuzzy: Y
        .Key(kKeyEsc);   // leave the result menu
    QueryRun run(script);
    const Csv market = Dump("DATA/MARKET");
    const Csv seacond = Dump("DICT/SEACOND");
    ASSERT_EQ(run.Run(), 0);
    const std::vector<std::string> shown = {"MKTNO", "RPTDATE", "GOODS", "COMPANY", "PRICE",
                                            "SPEC",  "UNIT",    "AREA",  "PROVINCE"};
    const int date = market.Column("RPTDATE"), goods = market.Column("GOODS");
    const auto expected = Select(market, shown, [&](const std::vector<std::string>& row) {
        return row[date] >= "1994-01-01" && row[date] <= "1994-12-31" &&
               (Contains(row[goods], U8(u8"彩色")) || Contains(row[goods], U8(u8"黑白")));
    });
    ASSERT_GE(expected.size(), 2u);
    ASSERT_FALSE(run.resultFrames.empty());
    EXPECT_EQ(Names(run.result), shown);
    EXPECT_EQ(run.result.rows, expected);
    EXPECT_EQ(Dump("DICT/SEACOND").rows, seacond.rows);  // a rerun asks for no name
    EXPECT_FALSE(run.TmpTableLeft());
}

class StoredNamesScenario : public ::testing::Test {
  protected:
    // SEACOND holding the given CSV rows (UTF-8) before the run.
    void Store(QueryRun& run, const std::string& rows) {
        // Needs a built QueryRun that has not run yet: the file goes into its directory, and the
        // chooser reads the table during the run.
        run.s.tm.WriteFile("seacond.csv",
                           "TABLENO:S,CONDNAME:A36,CONDFLAGS:A35,SHOWFLAGS:A35\n" + rows);
        Execute(std::string(TABLELOAD_PATH) + " seacond.csv DICT/SEACOND");
        // Counts line ends, so each row passed in must end with a newline, the last one too.
        ASSERT_EQ(Dump("DICT/SEACOND").rows.size(),
                  static_cast<std::size_t>(std::count(rows.begin(), rows.end(), '\n')));
    }
};

TEST_F(StoredNamesScenario,
       TheChooserListsANameOnceForConsecutiveRecordsAndDelWithYDeletesAndEnds) {
    ScriptBytes script;
    // The list reads A, B, A, so two Downs put the bar on the second A entry, which comes from the
    // fourth record.
    script.Text("22").Key(kKeyDown, 2).Key(kKeyDel).Key('Y');
    QueryRun run(script);
    const std::string flags = ",011000000000000000000000000000,111000000000000000000000000000\n";
    Store(run, "12,A" + flags + "12,A" + flags + "12,B" + flags + "12,A" + flags);
    ASSERT_EQ(run.Run(), 0);
    const platform::Framebuffer& list = run.s.ScreenAt(2);
    // CONDNAME is 36 wide, so one letter and 35 blanks fill a whole row. The fourth row, all
    // blank, shows that the list has just three entries.
    const std::string blanks(35, ' ');
    EXPECT_TRUE(ShowsText(list, 184, 98, ("A" + blanks).c_str(), 14));
    EXPECT_TRUE(ShowsText(list, 184, 116, ("B" + blanks).c_str(), 0));
    EXPECT_TRUE(ShowsText(list, 184, 134, ("A" + blanks).c_str(), 0));
    EXPECT_TRUE(ShowsText(list, 184, 152, (" " + blanks).c_str(), 0));
    const Csv after = Dump("DICT/SEACOND");
    // The record deleted is the first with the chosen name, not the one under the bar: A, A, B, A
    // becomes A, B, A, whereas losing the fourth would leave A, A, B.
    ASSERT_EQ(after.rows.size(), 3u);
    EXPECT_EQ(after.rows[0][1], "A");
    EXPECT_EQ(after.rows[1][1], "B");
    EXPECT_EQ(after.rows[2][1], "A");
    // The chooser ended: the keys after Y were the menu's (5 4).
    EXPECT_EQ(run.s.frames.size(), 8u);
    EXPECT_TRUE(run.resultFrames.empty());
    EXPECT_FALSE(run.TmpTableLeft());
}

TEST_F(StoredNamesScenario, NoDefinitionForTheMarketTableGives158) {
    ScriptBytes script;
    script.Text("22").Key(kKeyEsc);
    QueryRun run(script);
    // The stored definitions of the market table carry number 12, so one under 13 leaves the
    // chooser nothing to list. The script's Esc only closes the error box.
    Store(run, "13,C,011000000000000000000000000000,111000000000000000000000000000\n");
    ASSERT_EQ(run.Run(), 0);
    EXPECT_EQ(run.Errors(), std::vector<int>{158});
    EXPECT_TRUE(run.resultFrames.empty());
}

}  // namespace
