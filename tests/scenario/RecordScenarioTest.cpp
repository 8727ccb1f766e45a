// The market records on the installed tables, through the menu: entry,
// modify and delete on the form, the single-item query and the grids of the
// name cards and the manager's log. Each run is checked on its frames and,
// with tabledump, on the tables it leaves.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Scenario.h"
#include "ScreenReader.h"

namespace {

using platform::Framebuffer;
using scenario::DumpTable;
using scenario::Scenario;
using scenario::ScriptBytes;
using scenario::ShowsError;
using scenario::Utf8;
using testing_support::BackgroundAt;
using testing_support::ShowsText;
using testing_support::TextAt;
using testing_support::TextIsAt;

// The entry form: line k of the page at y 72 + 18k, the title at 152, ":"
// at 216 and the value at 232.
int LineY(int k) { return 72 + 18 * k; }
constexpr int kTitleX = 152, kColonX = 216, kValueX = 232;
// Lines of the market form (editable fields in table order).
enum Line { kMktNo, kRptDate, kGoods, kCompany, kPrice, kQty, kArea, kProvince, kCity };

// A message window at (150, 200): its content origin is (158, 208).
constexpr int kMessageX = 158, kMessageY = 208;

// The index of the frame the next key will be read on.
int Next(const ScriptBytes& script) { return static_cast<int>(script.bytes().size() / 2); }

ScriptBytes& Quit(ScriptBytes& script) { return script.Text("54"); }

std::vector<std::string> Market(const Scenario& s) {
    return DumpTable(s.tm.directory(), "DATA/MARKET");
}
std::vector<std::string> InstalledMarket() {
    return scenario::DumpInstalledTable("DATA/MARKET");
}

// Cell `index` (from 0) of a CSV line without quoted cells.
std::string Cell(const std::string& line, int index) {
    std::size_t from = 0;
    for (int i = 0; i < index; ++i) from = line.find(',', from) + 1;
    return line.substr(from, line.find(',', from) - from);
}

bool ShowsForm(const Framebuffer& fb) { return TextIsAt(fb, kTitleX, LineY(0), "信息编号", 0); }

TEST(MarketEntry, EntersTwoRecordsInARowEachAppendedWithItsPickedDerivedAndComputedFields) {
    Scenario s;
    ScriptBytes script;
    script.Text("11");
    const int firstForm = Next(script);
    script.Text("SC9506901").Key(kKeyDown).Text("19950101").Key(kKeyDown);
    const int onGoods = Next(script);
    script.Key(kKeyIns).Key(kKeyEnter).Key(kKeyEnter);  // to the list, then its first name
    const int picked = Next(script);
    script.Key(kKeyDown).Text("bhmy").Key(kKeyDown);
    const int translated = Next(script);
    script.Text("5").Key(kKeyDown).Text("2").Key(kKeyEsc);
    const int prompt = Next(script);
    script.Text("y");
    const int secondForm = Next(script);
    script.Text("SC9506902").Key(kKeyDown, 2).Text("白砂糖").Key(kKeyDown, 10).Text("4100");
    script.Key(kKeyEsc).Text("y").Key(kKeyEsc).Key(kKeyEsc);
    Quit(script);
    s.SetScript(script);
    ASSERT_EQ(s.Run(), 0);

    const Framebuffer& form = s.ScreenAt(firstForm);
    EXPECT_TRUE(ShowsText(form, kTitleX, LineY(0), "信息编号", 0));
    EXPECT_EQ(BackgroundAt(form, kTitleX, LineY(0)), 3);
    EXPECT_TRUE(ShowsText(form, kColonX, LineY(0), ":", 0));
    EXPECT_EQ(BackgroundAt(form, kValueX, LineY(0)), 1);  // the editing control
    EXPECT_EQ(BackgroundAt(form, kValueX - 8, LineY(0)), 3);
    EXPECT_TRUE(ShowsText(form, kValueX, LineY(kRptDate), "1995.06.15", 14));
    EXPECT_TRUE(ShowsText(form, 320, LineY(kPrice), "人民币", 14));
    EXPECT_EQ(BackgroundAt(s.ScreenAt(onGoods), kValueX, LineY(kGoods)), 2);  // green: Ins picks
    EXPECT_TRUE(ShowsText(s.ScreenAt(picked), kValueX, LineY(kGoods), "白坯布", 12));
    EXPECT_TRUE(
        ShowsText(s.ScreenAt(translated), kValueX, LineY(kCompany), "滨海贸易发展公司", 14));
    EXPECT_TRUE(ShowsText(s.ScreenAt(prompt), kMessageX + 30, kMessageY + 30,
                          "编辑内容是否存盘[y/n] ? ", 15));
    EXPECT_TRUE(ShowsText(s.ScreenAt(prompt), kMessageX + 40, kMessageY + 54,
                          "ENTER - 继续编辑   ESC - 退出", 15));
    EXPECT_EQ(BackgroundAt(s.ScreenAt(prompt), 150 + 8, 200 + 8), 4);
    // The next form: empty again, the date today again.
    EXPECT_TRUE(ShowsText(s.ScreenAt(secondForm), kValueX, LineY(kMktNo), "          ", 12));
    EXPECT_TRUE(ShowsText(s.ScreenAt(secondForm), kValueX, LineY(kRptDate), "1995.06.15", 14));
    EXPECT_TRUE(
        ShowsText(s.ScreenAt(secondForm), kValueX, LineY(kCompany), "                  ", 14));

    const std::vector<std::string> before = InstalledMarket(), after = Market(s);
    ASSERT_EQ(before.size(), 201u);
    ASSERT_EQ(after.size(), 203u);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), after.begin()));
    // Typed, picked (GOODS), translated (COMPANY), derived from GOODS (SPEC,
    // UNIT, ORIGIN), computed (AMOUNT = PRICE × QTY; no CMPRATE without our
    // price), dates as typed and today; empty fields blank.
    EXPECT_EQ(
        after[201],
        Utf8(u8"SC9506901,1995-01-01,白坯布,滨海贸易发展公司,5,纯棉平纹,米,山东,2,10,,,,,,,,,,"
             u8"1995-06-15,1995-06-15,,,,,,,,,"));
    EXPECT_EQ(after[202], Utf8(u8"SC9506902,1995-06-15,白砂糖,,,一级,吨,广西,,0,,,,,,,4100,0,,"
                               u8"1995-06-15,1995-06-15,,,,,,,,,"));
}

TEST(MarketEntry, NInTheSavePromptDiscardsTheRecordAndShowsAFreshForm) {
    Scenario s;
    ScriptBytes script;
    script.Text("11").Text("SC9506901").Key(kKeyDown).Text("19950101").Key(kKeyEsc).Text("n");
    const int fresh = Next(script);
    script.Key(kKeyEsc).Key(kKeyEsc);
    Quit(script);
    s.SetScript(script);
    ASSERT_EQ(s.Run(), 0);

    EXPECT_TRUE(ShowsForm(s.ScreenAt(fresh)));
    EXPECT_TRUE(ShowsText(s.ScreenAt(fresh), kValueX, LineY(kMktNo), "          ", 12));
    EXPECT_TRUE(ShowsText(s.ScreenAt(fresh), kValueX, LineY(kRptDate), "1995.06.15", 14));
    EXPECT_EQ(Market(s), InstalledMarket());
}

TEST(MarketEntry, DuplicateKeyShowsTheMessageAndReturnsToTheFormWithTheTextsIntact) {
    Scenario s;
    ScriptBytes script;
    script.Text("11").Text("SC9401001").Key(kKeyDown).Text("19950101").Key(kKeyEsc).Text("y");
    const int message = Next(script);
    script.Key(' ');
    const int back = Next(script);
    script.Key(kKeyEsc).Text("y");  // the check again
    const int again = Next(script);
    script.Key(' ').Key(kKeyEsc).Key(kKeyEsc);
    Quit(script);
    s.SetScript(script);
    ASSERT_EQ(s.Run(), 0);

    const Framebuffer& fb = s.ScreenAt(message);
    EXPECT_TRUE(ShowsText(fb, kMessageX + 34, kMessageY + 20, "这个", 15));
    EXPECT_TRUE(ShowsText(fb, kMessageX + 66, kMessageY + 20, "信息编号", 14));
    EXPECT_TRUE(ShowsText(fb, kMessageX + 130, kMessageY + 20, "已经存在", 15));
    EXPECT_TRUE(ShowsText(fb, kMessageX + 80, kMessageY + 48, "请另输入一个值!", 14));
    EXPECT_TRUE(ShowsText(s.ScreenAt(back), kValueX, LineY(kMktNo), "SC9401001", 12));
    EXPECT_TRUE(ShowsText(s.ScreenAt(back), kValueX, LineY(kRptDate), "1995.01.01", 14));
    EXPECT_TRUE(ShowsText(s.ScreenAt(again), kMessageX + 66, kMessageY + 20, "信息编号", 14));
    EXPECT_EQ(Market(s), InstalledMarket());
}

// A code-table value that is not in its table: role Z offers to add it (y
// and Enter add, n and Esc do not), role G asks for it to be added to its
// table first.
TEST(MarketEntry, CodeTableValueNotFoundIsOfferedForAddingOnlyForRoleZ) {
    struct Case {
        const char* name;
        int line;
        const char* value;
        const char* title;
        const char* answer;
        const char* table;
        std::size_t rows;  // of the code table afterwards, header included
    };
    const Case cases[] = {
        {"Z, y", kArea, "港澳", "销售区域", "y", "CODE/NATIZONE", 9},
        {"Z, n", kArea, "港澳", "销售区域", "n", "CODE/NATIZONE", 8},
        {"Z, Enter", kArea, "港澳", "销售区域", "\r", "CODE/NATIZONE", 9},
        {"Z, Esc", kArea, "港澳", "销售区域", "\x1b", "CODE/NATIZONE", 8},
        {"G", kGoods, "钢材", "商品名称", " ", "DATA/GOODS", 39},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scenario s;
        ScriptBytes script;
        script.Text("11").Text("SC9506903").Key(kKeyDown, c.line).Text(c.value).Key(kKeyEsc);
        const int message = Next(script);
        script.Text(c.answer).Text("y").Key(kKeyEsc).Key(kKeyEsc);
        Quit(script);
        s.SetScript(script);
        ASSERT_EQ(s.Run(), 0);

        const Framebuffer& fb = s.ScreenAt(message);
        EXPECT_TRUE(ShowsText(fb, kMessageX + 34, kMessageY + 20, "在库中没找到这个", 15));
        EXPECT_TRUE(ShowsText(fb, kMessageX + 162, kMessageY + 20, c.title, 15));
        EXPECT_TRUE(ShowsText(fb, kMessageX + 226, kMessageY + 20, "的值", 15));
        if (c.line == kArea) {
            EXPECT_TRUE(ShowsText(fb, kMessageX + 50, kMessageY + 48, "是否添加到库里[Y/N] Y", 14));
        } else {
            EXPECT_TRUE(ShowsText(fb, kMessageX + 80, kMessageY + 48, "请加入他所在的库中!", 14));
        }
        const std::vector<std::string> table = DumpTable(s.tm.directory(), c.table);
        ASSERT_EQ(table.size(), c.rows);
        if (c.rows == 9) {
            EXPECT_EQ(table.back(), Utf8(u8"港澳,,"));
        }
        // The record itself is saved either way, with the value as typed.
        const std::vector<std::string> market = Market(s);
        ASSERT_EQ(market.size(), 202u);
        EXPECT_EQ(Cell(market.back(), c.line == kArea ? 10 : 2),
                  c.line == kArea ? Utf8(u8"港澳") : Utf8(u8"钢材"));
    }
}

TEST(MarketEntry, EnterInTheSavePromptGoesBackToTheSameLineWithItsText) {
    Scenario s;
    ScriptBytes script;
    script.Text("11").Key(kKeyDown, 3).Text("bhmy").Key(kKeyEsc).Key(kKeyEnter);
    const int back = Next(script);
    script.Key(kKeyEsc).Key(kKeyEsc).Key(kKeyEsc);
    Quit(script);
    s.SetScript(script);
    ASSERT_EQ(s.Run(), 0);

    // The current line is edited again: its control (12 on 1) holds the text
    // the commit left, and the prompt is gone.
    EXPECT_TRUE(ShowsText(s.ScreenAt(back), kValueX, LineY(kCompany), "滨海贸易发展公司", 12));
    EXPECT_EQ(BackgroundAt(s.ScreenAt(back), kValueX, LineY(kCompany)), 1);
    EXPECT_EQ(s.frames[static_cast<std::size_t>(back)].cursor.row, LineY(kCompany) / 18);
    EXPECT_FALSE(TextIsAt(s.ScreenAt(back), kMessageX + 30, kMessageY + 30, "编辑内容", 15));
}

TEST(MarketModify, ChosenRecordIsLoadedEditedAndWrittenBackInItsPlace) {
    Scenario s;
    ScriptBytes script;
    script.Text("12").Text("SC9401002").Key(kKeyEnter);
    const int loaded = Next(script);
    script.Key(kKeyDown, 4).Text("1").Key(kKeyEsc).Text("y");
    Quit(script);
    s.SetScript(script);
    ASSERT_EQ(s.Run(), 0);

    const Framebuffer& fb = s.ScreenAt(loaded);
    EXPECT_TRUE(ShowsText(fb, kValueX, LineY(kMktNo), "SC9401002", 12));
    EXPECT_TRUE(ShowsText(fb, kValueX, LineY(kRptDate), "1994.01.03", 14));
    EXPECT_TRUE(ShowsText(fb, kValueX, LineY(kGoods), "片碱", 14));
    EXPECT_TRUE(ShowsText(fb, kValueX, LineY(kPrice), "2281", 14));
    EXPECT_TRUE(ShowsText(fb, kValueX, LineY(kQty), "111.5", 14));

    const std::vector<std::string> before = InstalledMarket(), after = Market(s);
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < before.size(); ++i) {
        if (i == 2) continue;
        EXPECT_EQ(after[i], before[i]) << "record " << i;
    }
    // PRICE 12281 (the 1 typed before 2281), AMOUNT and CMPRATE recomputed,
    // everything else (the Explain field too) as it was.
    for (int cell = 0; cell < 30; ++cell) {
        SCOPED_TRACE(cell);
        if (cell == 4) {
            EXPECT_EQ(Cell(after[2], cell), "12281");
        } else if (cell == 9) {
            EXPECT_EQ(Cell(after[2], cell), "1369331.5");
        } else if (cell == 17) {
            EXPECT_EQ(Cell(after[2], cell).substr(0, 8), "5.064329");
        } else {
            EXPECT_EQ(Cell(after[2], cell), Cell(before[2], cell));
        }
    }
}

TEST(MarketModify, EscInTheLookupDialogShowsNoFormAndAnUnknownKeyIsRefused) {
    {
        Scenario s;
        ScriptBytes script;
        script.Text("12").Key(kKeyEsc);
        const int after = Next(script);
        Quit(script);
        s.SetScript(script);
        ASSERT_EQ(s.Run(), 0);
        EXPECT_FALSE(ShowsForm(s.ScreenAt(after)));
        EXPECT_EQ(BackgroundAt(s.ScreenAt(after), 300, 200), 7);  // the empty work area
        EXPECT_EQ(Market(s), InstalledMarket());
    }
    {
        Scenario s;
        ScriptBytes script;
        script.Text("12").Text("NOSUCH").Key(kKeyEnter);
        const int error = Next(script);
        script.Key(' ');
        const int after = Next(script);
        Quit(script);
        s.SetScript(script);
        ASSERT_EQ(s.Run(), 0);
        EXPECT_TRUE(TextIsAt(s.ScreenAt(error), 184, 350, "错误 ", 12));
        EXPECT_FALSE(ShowsForm(s.ScreenAt(after)));
        EXPECT_EQ(Market(s), InstalledMarket());
    }
}

TEST(MarketDelete, YDeletesTheChosenRecordNKeepsItAndAnUnknownKeyGives89) {
    struct Case {
        const char* name;
        const char* key;
        const char* answer;
        bool deleted;
        bool error89;
    };
    const Case cases[] = {
        {"y", "SC9401002", "y", true, false},
        {"n", "SC9401002", "n", false, false},
        {"unknown", "NOSUCH", "", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scenario s;
        ScriptBytes script;
        script.Text("13").Text(c.key).Key(kKeyEnter);
        const int asked = Next(script);
        script.Text(c.answer);
        if (c.error89) script.Key(' ');
        const int after = Next(script);
        Quit(script);
        s.SetScript(script);
        ASSERT_EQ(s.Run(), 0);

        // The dialog's key column is titled from the field dictionary.
        EXPECT_TRUE(ShowsText(s.ScreenAt(2), 152, 109, "信息编号", 12));
        if (!c.error89) {
            EXPECT_TRUE(ShowsText(s.ScreenAt(asked), kMessageX + 30, kMessageY + 40,
                                  "是否决定删除[y/n] ? ", 15));
        } else {
            EXPECT_TRUE(ShowsError(s.ScreenAt(asked), 89));
        }
        EXPECT_FALSE(TextIsAt(s.ScreenAt(after), 184, 350, "错误 ", 12));
        std::vector<std::string> expected = InstalledMarket();
        if (c.deleted) expected.erase(expected.begin() + 2);
        EXPECT_EQ(Market(s), expected);
    }
}

TEST(SingleItemQuery, ShowsEveryKeptFieldOfTheChosenRecordAndScrollsOneFieldAKey) {
    Scenario s;
    ScriptBytes script;
    script.Text("21").Text("SC9401001").Key(kKeyEnter);
    const int shown = Next(script);
    script.Key(kKeyDown);
    const int scrolled = Next(script);
    // 29 kept fields in 19 rows: ten more Downs reach the end, the eleventh beeps.
    script.Key(kKeyDown, 10);
    const int atEnd = Next(script);
    script.Key(kKeyDown).Key(kKeyUp, 10).Key(kKeyUp).Key(kKeyEsc);
    const int after = Next(script);
    Quit(script);
    s.SetScript(script);
    ASSERT_EQ(s.Run(), 0);

    const Framebuffer& fb = s.ScreenAt(shown);
    EXPECT_TRUE(ShowsText(fb, kTitleX, LineY(0), "信息编号", 0));
    EXPECT_EQ(BackgroundAt(fb, kTitleX, LineY(0)), 3);
    EXPECT_TRUE(ShowsText(fb, kColonX, LineY(0), ":", 0));
    EXPECT_TRUE(ShowsText(fb, kValueX, LineY(0), "SC9401001 ", 14));
    EXPECT_TRUE(ShowsText(fb, kValueX, LineY(1), "1994.01.01", 14));
    EXPECT_TRUE(ShowsText(fb, kValueX, LineY(4), "3778      ", 14));
    EXPECT_TRUE(ShowsText(fb, kValueX, LineY(17), "1.0241    ", 14));
    EXPECT_TRUE(ShowsText(fb, kTitleX, LineY(18), "让利幅度", 0));
    EXPECT_TRUE(ShowsText(s.ScreenAt(scrolled), kTitleX, LineY(0), "填报日期", 0));
    EXPECT_TRUE(ShowsText(s.ScreenAt(atEnd), kTitleX, LineY(18), "备注", 0));
    EXPECT_TRUE(ShowsText(s.ScreenAt(atEnd), kValueX, LineY(18), "可签半年合同", 14));
    EXPECT_TRUE(ShowsText(s.ScreenAt(atEnd), kTitleX, LineY(0), "销售区域", 0));  // field 11
    EXPECT_FALSE(ShowsForm(s.ScreenAt(after)));
    EXPECT_EQ(Market(s), InstalledMarket());
}

// The grids: the first heading at (156, 80) in 12 on 2, values from y 98,
// right-aligned in 14 on 1; Right moves the view one column on.
TEST(Grids, NameCardsAndManagersLogShowHeadingsAndRightAlignedValuesAndScrollRight) {
    struct Case {
        const char* menu;
        const char* firstTitle;
        const char* line0;  // the first two values of the first column, right-aligned
        const char* line1;
        const char* rightTitle;  // the first heading after Right
    };
    const Case cases[] = {
        {"52", "名片编号", "  NC0001", "  NC0002", "姓名"},
        {"53", "日期", "1995.09.05", "1995.09.06", "星期"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.menu);
        Scenario s;
        ScriptBytes script;
        script.Text(c.menu);
        const int shown = Next(script);
        script.Key(kKeyRight);
        const int right = Next(script);
        script.Key(kKeyEsc);
        const int after = Next(script);
        Quit(script);
        s.SetScript(script);
        ASSERT_EQ(s.Run(), 0);

        const Framebuffer& fb = s.ScreenAt(shown);
        EXPECT_TRUE(ShowsText(fb, 156, 80, c.firstTitle, 12));
        EXPECT_EQ(BackgroundAt(fb, 156, 80), 2);
        // Line 0 lies under the cursor bar, which turns 14 on 1 into 10 on 5.
        EXPECT_TRUE(ShowsText(fb, 156, 98, c.line0, 14 ^ 4));
        EXPECT_EQ(BackgroundAt(fb, 156, 98), 1 ^ 4);
        EXPECT_TRUE(ShowsText(fb, 156, 116, c.line1, 14));
        EXPECT_EQ(BackgroundAt(fb, 156, 116), 1);
        EXPECT_TRUE(ShowsText(s.ScreenAt(right), 156, 80, c.rightTitle, 12));
        EXPECT_EQ(BackgroundAt(s.ScreenAt(after), 300, 200), 7);  // the work area again
    }
}

// The demonstration enters a record, changes it and deletes it again.
TEST(Demo, TheInstalledScriptLeavesTheMarketTableAsItFoundIt) {
    Scenario s(2000);
    ASSERT_EQ(s.Run(), 0);
    const bool formShown =
        std::any_of(s.frames.begin(), s.frames.end(), [](const scenario::Frame& f) {
            return TextIsAt(*f.screen, kValueX, LineY(kCity), "南京", 12);
        });
    EXPECT_TRUE(formShown);
    EXPECT_EQ(Market(s), InstalledMarket());
}

}  // namespace
