// The scan into TMPTABLE: which records and fields it copies, its wait
// window and wheel, its failures, and TMPTABLE's life around it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "QueryTestSupport.h"
#include "ScreenReader.h"
#include "query/Condition.h"
#include "query/QueryContext.h"
#include "screen/Screen.h"
#include "ui/MainScreen.h"

namespace {

using query_test::ErrorLog;
using query_test::Keys;
using query_test::ReadRows;
using query_test::TableThere;
using Rows = std::vector<std::vector<std::string>>;

bool SameArea(const platform::Framebuffer& a, const platform::Framebuffer& b, int x0, int y0,
              int width, int height) {
    for (int y = y0; y < y0 + height; ++y)
        for (int x = x0; x < x0 + width; ++x)
            if (a.Get(x, y) != b.Get(x, y)) return false;
    return true;
}

class ScanTest : public query_test::SmallTableTest {
  protected:
    void SetUp() override {
        SmallTableTest::SetUp();
        MakeSmall({{"NAME", "A8", "", "名称"},
                   {"DAY", "D", "", "日期"},
                   {"PRICE", "$", "", "单价"},
                   {"QTY", "N", "", "数量"},
                   {"DAYS", "S", "", "天数"}});
        for (const auto& record :
             std::vector<std::vector<std::string>>{{"大米", "1995-01-10", "2.5", "100", "3"},
                                                   {"面粉", "1995-02-10", "1.8", "200", "5"},
                                                   {"糯米", "1995-03-10", "4", "50", "7"},
                                                   {"玉米", "1995-04-10", "1.2", "300", "2"},
                                                   {"米粉", "1995-05-10", "6.5", "20", "10"}}) {
            query_test::AppendRecord("SMALL", record);
        }
        DrawMainScreen();
        query = std::make_unique<QueryContext>(kTableMarket);
        ASSERT_EQ(TableContextOpen(query.get()), 0);
    }

    // Condition rows on the fields marked '1', and the shown fields.
    void Choose(const char* conditions, const char* shown) {
        for (int f = 0; f < 5; ++f) {
            query->conditionFlags[f] = conditions[f];
            if (conditions[f] == '1') ++query->conditionCount;
            query->displayFlags[f] = shown[f];
            if (shown[f] == '1') ++query->displayCount;
        }
        ASSERT_EQ(query->CreateConditions(), 0);
    }
    // Sets row k with a confirmed input (text and number rows).
    void Set(int k, const char* input) {
        Condition* row = query->conditions[k];
        char* target = row->Kind() == '1' ? static_cast<TextCondition*>(row)->input
                                          : static_cast<NumberCondition*>(row)->input;
        std::snprintf(target, kConditionInputSize, "%s", input);
        row->isSet = 1;
    }

    std::unique_ptr<QueryContext> query;
};

TEST_F(ScanTest, CopiesTheShownFieldsOfTheRecordsThatMeetEverySetCondition) {
    Choose("11001", "10101");
    Set(0, "米");
    Set(2, ">3");  // DAYS, a short field, matched as a number; the date row stays unset
    ASSERT_EQ(query->CreateQueryTable(), 0);
    EXPECT_EQ(query->resultState, 1);
    ASSERT_EQ(query->RunScan(), 0);
    EXPECT_EQ(ReadRows("TMPTABLE"), (Rows{{"糯米", "4", "7"}, {"米粉", "6.5", "10"}}));
    TableHandle result = 0;
    ASSERT_EQ(TableOpen("TMPTABLE", &result, 0, 0), 0);
    const char* names[] = {"NAME", "PRICE", "DAYS"};
    for (int f = 1; f <= 3; ++f) {
        char name[25] = {};
        ASSERT_EQ(FieldName(result, f, sizeof name, name), 0);
        EXPECT_STREQ(name, names[f - 1]);
    }
    TableClose(result);
    EXPECT_EQ(query->DeleteQueryTable(), 0);
    EXPECT_EQ(query->resultState, 0);
    EXPECT_FALSE(TableThere("TMPTABLE"));
}

TEST_F(ScanTest, WithNoSetConditionEveryRecordIsCopied) {
    Choose("01000", "11111");  // the date row exists but is never confirmed
    ASSERT_EQ(query->CreateQueryTable(), 0);
    ASSERT_EQ(query->RunScan(), 0);
    const Rows rows = ReadRows("TMPTABLE");
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[4][0], "米粉");
    EXPECT_EQ(rows[4][3], "20");
}

TEST_F(ScanTest, DateAndNumberRangesSelectTheirRecords) {
    Choose("01110", "10000");
    auto* date = static_cast<DateCondition*>(query->conditions[0]);
    std::snprintf(date->fromText, sizeof date->fromText, "1995.02.10");
    std::snprintf(date->toText, sizeof date->toText, "1995.04.10");
    date->isSet = 1;
    Set(1, ">=1.2&<4");
    Set(2, "#200");
    ASSERT_EQ(query->CreateQueryTable(), 0);
    ASSERT_EQ(query->RunScan(), 0);
    EXPECT_EQ(ReadRows("TMPTABLE"), (Rows{{"玉米"}}));
}

// A record blank in every field but its name: copied with its blanks kept
// (whether the result takes every field or some), never within a date
// range however wide, and found by a condition on its name.
TEST_F(ScanTest, ABlankRecordIsCopiedBlankAndNoDateRangeHoldsIt) {
    query_test::AppendRecord("SMALL", {"空白", "", "", "", ""});
    struct Case {
        const char* what;
        const char* conditions;
        const char* shown;
        const char* name;  // the name condition, or null
        bool dateRange;    // 0001.01.01 - 9999.12.31 on DAY
        std::size_t rows;  // the blank record is the last of them when it is there
        bool blankThere;
    };
    const Case cases[] = {
        {"every field shown", "00000", "11111", nullptr, false, 6, true},
        {"some fields shown", "00000", "01111", nullptr, false, 6, true},
        {"its name", "10000", "11110", "空白", false, 1, true},
        {"the widest date range", "01000", "11111", nullptr, true, 5, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        query = std::make_unique<QueryContext>(kTableMarket);
        ASSERT_EQ(TableContextOpen(query.get()), 0);
        Choose(c.conditions, c.shown);
        if (c.name != nullptr) Set(0, c.name);
        if (c.dateRange) {
            auto* date = static_cast<DateCondition*>(query->conditions[0]);
            std::snprintf(date->fromText, sizeof date->fromText, "0001.01.01");
            std::snprintf(date->toText, sizeof date->toText, "9999.12.31");
            date->isSet = 1;
        }
        ASSERT_EQ(query->CreateQueryTable(), 0);
        ASSERT_EQ(query->RunScan(), 0);
        const Rows rows = ReadRows("TMPTABLE");
        ASSERT_EQ(rows.size(), c.rows);
        const auto last = static_cast<std::int32_t>(rows.size());
        int fields = 0;
        for (const char* f = c.shown; *f != 0; ++f) fields += *f == '1';
        if (c.blankThere) {
            if (c.shown[0] == '1') {
                EXPECT_EQ(testing_support::FieldText("TMPTABLE", last, 1), "空白");
            }
            for (int f = c.shown[0] == '1' ? 2 : 1; f <= fields; ++f)
                EXPECT_EQ(testing_support::FieldText("TMPTABLE", last, f), "") << "field " << f;
        } else {
            EXPECT_NE(testing_support::FieldText("TMPTABLE", last, 1), "空白");
        }
        EXPECT_EQ(query->DeleteQueryTable(), 0);
    }
}

TEST_F(ScanTest, AParseErrorEndsTheScanBeforeAnyRecordIsRead) {
    ErrorLog errors(tm);
    Keys().Key(kKeyEsc).Load();
    Choose("10000", "10000");
    Set(0, "a|b|c|d|e|f");
    ASSERT_EQ(query->CreateQueryTable(), 0);
    EXPECT_EQ(query->RunScan(), 1);
    EXPECT_EQ(errors.codes, std::vector<int>{147});
    EXPECT_TRUE(ReadRows("TMPTABLE").empty());
}

TEST_F(ScanTest, AnEmptyTableGives105) {
    ASSERT_EQ(TableContextClose(query.get()), 0);
    ASSERT_EQ(TableEmpty("SMALL"), 0);
    ASSERT_EQ(TableContextOpen(query.get()), 0);
    ErrorLog errors(tm);
    Keys().Key(kKeyEsc).Load();
    Choose("00000", "10000");
    ASSERT_EQ(query->CreateQueryTable(), 0);
    EXPECT_EQ(query->RunScan(), 1);
    EXPECT_EQ(errors.codes, std::vector<int>{105});
}

TEST_F(ScanTest, ATmpTableLeftBehindIsReplacedEvenWhenDamaged) {
    query_test::MakeTable("TMPTABLE", {"OTHER"}, {"N"});
    query_test::AppendRecord("TMPTABLE", {"1"});
    Choose("00000", "10000");
    ASSERT_EQ(query->CreateQueryTable(), 0);
    EXPECT_TRUE(ReadRows("TMPTABLE").empty());

    // What a run killed while writing might leave: no table, just bytes.
    ASSERT_EQ(TableDelete("TMPTABLE"), 0);
    std::ofstream("TMPTABLE.DB", std::ios::binary) << "not a table at all";
    ASSERT_EQ(query->CreateQueryTable(), 0);
    ASSERT_EQ(query->RunScan(), 0);
    EXPECT_EQ(ReadRows("TMPTABLE").size(), 5u);
}

// The wait window as it stands while the scan reads the record that fails:
// TMPTABLE is swapped for a table whose fields take no text, so the copy
// of the first selected record fails with the engine's error.
TEST_F(ScanTest, AnEngineFailureWhileCopyingIsShownOverTheWaitWindowAndEverythingIsClosed) {
    struct Case {
        const char* selected;  // the only record selected
        const char* wheel;     // the glyph the wheel shows then
    };
    // Nine records: the wheel shows A6B9, A6BC, A6BA, A6BB on counters 0,
    // 2, 4, 6, and keeps each for the following odd one.
    const Case cases[] = {{"r1", "\xA6\xB9"}, {"r2", "\xA6\xB9"}, {"r3", "\xA6\xBC"},
                          {"r5", "\xA6\xBA"}, {"r7", "\xA6\xBB"}, {"r9", "\xA6\xB9"}};
    ASSERT_EQ(TableContextClose(query.get()), 0);
    ASSERT_EQ(TableEmpty("SMALL"), 0);
    for (int i = 1; i <= 9; ++i)
        query_test::AppendRecord("SMALL", {"r" + std::to_string(i), "1995-01-01", "1", "1", "1"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selected);
        query = std::make_unique<QueryContext>(kTableMarket);
        ASSERT_EQ(TableContextOpen(query.get()), 0);
        Choose("10000", "10000");
        Set(0, c.selected);
        ASSERT_EQ(query->CreateQueryTable(), 0);
        ASSERT_EQ(TableDelete("TMPTABLE"), 0);
        query_test::MakeTable("TMPTABLE", {"NAME"}, {"D"});

        auto before = std::make_unique<platform::Framebuffer>();
        std::memcpy(before->data(), tm.screen().data(), platform::kScreenPixels);
        auto atError = std::make_unique<platform::Framebuffer>();
        tm.onKey = [&](platform::KeySource, std::uint16_t) {
            std::memcpy(atError->data(), tm.screen().data(), platform::kScreenPixels);
        };
        Keys().Key(kKeyEsc).Load();
        EXPECT_EQ(query->RunScan(), 1);
        tm.onKey = nullptr;
        EXPECT_EQ(tm.keysRead.size(), 1u);
        EXPECT_NE(query_test::ErrorOnScreen(*atError), 0);
        tm.keysRead.clear();

        EXPECT_TRUE(testing_support::ShowsText(*atError, 280, 98, "正在查询，请等待", 12));
        // The window begins at (256, 72): its top edge (white on the
        // window's grey, every other pixel) starts there.
        auto changed = [&](int x, int y) { return atError->Get(x, y) != before->Get(x, y); };
        EXPECT_TRUE(changed(257, 72) || changed(258, 72));
        EXPECT_TRUE(changed(300, 72) || changed(301, 72));
        EXPECT_FALSE(changed(254, 72) || changed(255, 72) || changed(300, 71) || changed(301, 71));
        // Every handle of the scan is closed again and the wait window gone
        // (with its shadow).
        EXPECT_EQ(query->DeleteQueryTable(), 0);
        EXPECT_TRUE(SameArea(*before, tm.screen(), 256, 72, 264, 88));
        EXPECT_EQ(TableContextClose(query.get()), 0);
        // The wheel is exactly the glyph the opaque text operation draws.
        DrawTextOpaque(328, 116, c.wheel, 12, 7);
        EXPECT_TRUE(SameArea(*atError, tm.screen(), 328, 116, 16, 16));
    }
}

// The universal query whose date range is given backwards: 148 ends it
// after TMPTABLE was made, and TMPTABLE (here also one a killed run left
// behind) is gone afterwards.
TEST_F(ScanTest, AFreeQueryEndedByAFailedScanLeavesNoTmpTable) {
    query_test::MakeTable("TMPTABLE", {"OLD"}, {"A4"});
    ErrorLog errors(tm);
    Keys()
        .Key(kKeyDown)
        .Key(kKeyEnter)
        .Key(kKeyEsc)  // the date field
        .Text("19950201")
        .Key(kKeyEnter)
        .Text("19950101")
        .Key(kKeyEnter)  // from after to
        .Key(kKeyF5)
        .Key(kKeyEsc)  // no further shown field
        .Key(kKeyEsc)  // the key of the error box
        .Load();
    EXPECT_EQ(query->RunFree(), 1);
    EXPECT_EQ(errors.codes, std::vector<int>{148});
    EXPECT_FALSE(TableThere("TMPTABLE"));
    EXPECT_EQ(query->resultState, 0);
    EXPECT_EQ(query->isOpen, 0);
}

TEST_F(ScanTest, AFreeQueryOnATableThatCannotBeOpenedEndsWithTheEnginesError) {
    ASSERT_EQ(TableContextClose(query.get()), 0);
    ASSERT_EQ(TableDelete("SMALL"), 0);
    ErrorLog errors(tm);
    Keys().Key(kKeyEsc).Load();
    QueryContext missing(kTableMarket);
    EXPECT_EQ(missing.RunFree(), 1);
    ASSERT_EQ(errors.codes.size(), 1u);
    EXPECT_NE(errors.codes[0], 0);
}

// The result menu over a filled TMPTABLE: browsing returns to a fresh menu,
// printing keeps it, "退　　出" and Esc leave; the report files are gone
// afterwards and the hint panel stands empty again.
TEST_F(ScanTest, ResultMenuBrowsesAndPrintsTheResultUnderTheQuerysName) {
    query_test::MakeTable("ORGANIZE", {"ORGNAME"}, {"A40"});  // the printed pages' heading
    query_test::AppendRecord("ORGANIZE", {"测试商贸公司"});
    Choose("00000", "10100");
    ASSERT_EQ(query->CreateQueryTable(), 0);
    ASSERT_EQ(query->RunScan(), 0);
    std::snprintf(query->queryName, sizeof query->queryName, "%s", "米面");
    std::vector<std::unique_ptr<platform::Framebuffer>> screens;
    tm.onKey = [&](platform::KeySource, std::uint16_t) {
        auto copy = std::make_unique<platform::Framebuffer>();
        std::memcpy(copy->data(), tm.screen().data(), platform::kScreenPixels);
        screens.push_back(std::move(copy));
    };
    Keys()
        .Key(kKeyEnter)  // 浏览结果
        .Key(kKeyEsc)    // out of the viewer
        .Key(kKeyDown)
        .Key(kKeyEnter)  // 打印结果
        .Key(kKeyEnter)  // the page
        .Key(kKeyDown)
        .Key(kKeyEnter)    // 退　　出
        .Key(kKeyEsc, 20)  // only should anything else be asked
        .Load();
    query->ShowResults();
    tm.onKey = nullptr;
    ASSERT_EQ(screens.size(), 7u);
    EXPECT_TRUE(testing_support::ShowsText(*screens[0], 32, 150, "浏览结果", 14));
    EXPECT_EQ(testing_support::BackgroundAt(*screens[0], 32, 150), 2);
    EXPECT_TRUE(testing_support::ShowsText(*screens[0], 8, 344, "请输入您的选择", 14));
    EXPECT_TRUE(
        testing_support::ShowsText(*screens[1], 152, 58, "    米面", 0));  // the viewer's title
    // Back from the viewer: a fresh list, its first item current.
    EXPECT_EQ(testing_support::BackgroundAt(*screens[2], 32, 150), 2);
    EXPECT_TRUE(testing_support::ShowsText(*screens[2], 8, 344, "请输入您的选择", 14));
    // After printing the menu stays, on 打印结果.
    EXPECT_EQ(testing_support::BackgroundAt(*screens[5], 32, 168), 2);
    const std::string printed(tm.printed.begin(), tm.printed.end());
    EXPECT_NE(printed.find("米面"), std::string::npos);
    for (const char* name : {"大米", "面粉", "糯米", "玉米", "米粉"}) {
        EXPECT_NE(printed.find(name), std::string::npos) << testing_support::GbToUtf8(name);
    }
    for (const char* file : {"REPORT_0.FIL", "REPORT_1.FIL", "report_0.fil"}) {
        EXPECT_FALSE(std::filesystem::exists(tm.directory() / file)) << file;
    }
    EXPECT_TRUE(testing_support::ShowsText(tm.screen(), 32, 128, "提示信息", 0));
    EXPECT_TRUE(testing_support::ShowsText(tm.screen(), 8, 344, "              ", 0));

    tm.keysRead.clear();
    Keys().Key(kKeyEsc).Key(kKeyEsc).Load();
    query->ShowResults();
    EXPECT_EQ(tm.keysRead.size(), 1u);  // Esc leaves at once
}

TEST_F(ScanTest, AResultWithoutRecordsIsStillOfferedAndBrowsed) {
    Choose("10000", "10000");
    Set(0, "没有这种商品");
    ASSERT_EQ(query->CreateQueryTable(), 0);
    ASSERT_EQ(query->RunScan(), 0);
    EXPECT_TRUE(ReadRows("TMPTABLE").empty());
    ErrorLog errors(tm);
    Keys().Key(kKeyEnter).Key(kKeyEsc).Key(kKeyEsc).Key(kKeyEsc, 20).Load();
    query->ShowResults();
    EXPECT_TRUE(errors.codes.empty());
    EXPECT_EQ(tm.keysRead.size(), 3u);
}

}  // namespace
