// Condition entry: the choice of the condition fields, the entry loop with
// its keys and redraws, the choice of the shown fields and the fuzzy
// question, on the installed market table and on small tables of the test.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "QueryTestSupport.h"
#include "ScreenReader.h"
#include "query/Condition.h"
#include "query/QueryContext.h"
#include "screen/Window.h"
#include "screen/Screen.h"
#include "ui/MainScreen.h"

namespace {

using platform::Framebuffer;
using query_test::Beeps;
using query_test::ErrorLog;
using query_test::Keys;
using testing_support::BackgroundAt;
using testing_support::ShowsText;
using testing_support::TextAt;

// The conditions window (144, 50): screen row r at y 72 + 18 r; the pointer
// at x 152, the label at 168, the input (or the first date) at 280, the
// separator at 376, the second date at 408.
int RowY(int r) { return 72 + 18 * r; }
constexpr int kPointerX = 152, kLabelX = 168, kInputX = 280, kSeparatorX = 376, kToX = 408;
// The check list in the window (320, 72): item text at x 368, row r at 102 + 18 r.
constexpr int kItemX = 368;
int ItemY(int r) { return 102 + 18 * r; }

std::string Blanks(int n) { return std::string(static_cast<std::size_t>(n), ' '); }

// Screens at each key read, by key number from 0.
class ScreenLog {
  public:
    explicit ScreenLog(testing_support::TestMachine& tm) : tm_(tm) {
        tm_.onKey = [this](platform::KeySource, std::uint16_t) {
            auto copy = std::make_unique<Framebuffer>();
            std::memcpy(copy->data(), tm_.screen().data(), platform::kScreenPixels);
            screens.push_back(std::move(copy));
        };
    }
    ~ScreenLog() { tm_.onKey = nullptr; }
    const Framebuffer& at(std::size_t key) const { return *screens.at(key); }
    std::vector<std::unique_ptr<Framebuffer>> screens;

  private:
    testing_support::TestMachine& tm_;
};

class InstalledEntry : public query_test::InstalledTablesTest {
  protected:
    void SetUp() override {
        InstalledTablesTest::SetUp();
        DrawMainScreen();
        query = std::make_unique<QueryContext>(kTableMarket);
        ASSERT_EQ(TableContextOpen(query.get()), 0);
        ASSERT_EQ(query->fieldCount, 30);
    }
    // Condition rows on the given fields (0-based), in the conditions window.
    void RowsOn(std::initializer_list<int> fieldIndexes) {
        for (int f : fieldIndexes) {
            query->conditionFlags[f] = '1';
            ++query->conditionCount;
        }
        ASSERT_EQ(query->OpenConditionWindow(), 0);
        ASSERT_EQ(query->CreateConditions(), 0);
    }
    std::string Flags(const char* flags) const { return std::string(flags, 30); }

    std::unique_ptr<QueryContext> query;
};

constexpr int kRptDate = 1, kGoods = 2, kPrice = 4;

TEST_F(InstalledEntry, ConditionChoiceListsTheFieldsNotOfRoleEAndTogglesTheirFlags) {
    ScreenLog screens(tm);
    Keys()
        .Key(kKeyEnter)  // 填报日期
        .Key(kKeyDown)
        .Key(kKeyEnter)  // 商品名称
        .Key(kKeyDown, 2)
        .Key(kKeyEnter)  // 报价
        .Key(kKeyUp, 2)
        .Key(kKeyEnter)  // 商品名称 again: off
        .Key(kKeyEnd)
        .Key(kKeyEsc)
        .Load();
    EXPECT_EQ(query->ChooseConditionFields(), 0);
    EXPECT_EQ(Flags(query->conditionFlags), "010010000000000000000000000000");
    EXPECT_EQ(query->conditionCount, 2);

    const Framebuffer& first = screens.at(0);
    EXPECT_TRUE(ShowsText(first, 328, 314, "请输入您要查询", 14));
    EXPECT_TRUE(ShowsText(first, 328, 332, "的条件项", 14));
    EXPECT_EQ(BackgroundAt(first, 328, 314), 12);
    // The first item is RPTDATE: MKTNO (role E) is not offered.
    EXPECT_TRUE(ShowsText(first, kItemX, ItemY(0), "填报日期", 14));
    EXPECT_TRUE(ShowsText(first, kItemX, ItemY(1), "商品名称", 0));
    EXPECT_TRUE(ShowsText(first, 8, 146, "请输入您的选择，", 9));
    // The last of the 27 items is CHKFLAG: REMARK and Explain (role E) are not offered.
    EXPECT_TRUE(ShowsText(screens.at(10), kItemX, ItemY(9), "审核    ", 14));
    EXPECT_TRUE(ShowsText(screens.at(10), kItemX, ItemY(8), "价格走势", 0));
    // Afterwards the window is gone and the hint panel cleared.
    EXPECT_TRUE(ShowsText(tm.screen(), 8, 146, Blanks(16).c_str(), 9));
    EXPECT_EQ(BackgroundAt(tm.screen(), 328, 314), 7);
}

TEST_F(InstalledEntry, MoreThanEighteenConditionFieldsGive163AndTheChoiceGoesOn) {
    ErrorLog errors(tm);
    Keys keys;
    for (int i = 0; i < 19; ++i) keys.Key(kKeyEnter).Key(kKeyDown);
    keys.Key(kKeyEsc).Key(kKeyEsc);  // 163, then its key
    keys.Key(kKeyUp).Key(kKeyEnter).Key(kKeyEsc);
    keys.Load();
    EXPECT_EQ(query->ChooseConditionFields(), 0);
    EXPECT_EQ(errors.codes, std::vector<int>{163});
    EXPECT_EQ(query->conditionCount, 18);
    EXPECT_EQ(Flags(query->conditionFlags), "011111111111111111100000000000");
}

TEST_F(InstalledEntry, EntryShowsEachKindOfRowAndBlanksTheRowsBelow) {
    ScreenLog screens(tm);
    RowsOn({kRptDate, kGoods, kPrice});
    Keys().Key(kKeyEsc).Load();
    // The conditions window covers the work area exactly.
    ASSERT_NE(query->window, nullptr);
    EXPECT_EQ(query->window->x, 144);
    EXPECT_EQ(query->window->y, 50);
    EXPECT_EQ(query->window->width, 496);
    EXPECT_EQ(query->window->height, 370);
    EXPECT_EQ(query->EnterConditions(), 1);
    const Framebuffer& fb = screens.at(0);
    EXPECT_TRUE(ShowsText(fb, kPointerX, RowY(0), "\xA6\xBC", 0));
    EXPECT_TRUE(ShowsText(fb, kLabelX, RowY(0), "  填报日期: ", 0));
    EXPECT_TRUE(ShowsText(fb, kInputX, RowY(0), "1995.06.15", 14));
    EXPECT_EQ(BackgroundAt(fb, kInputX, RowY(0)), 2);
    EXPECT_TRUE(ShowsText(fb, kSeparatorX, RowY(0), "\xA6\xBC", 0));
    EXPECT_TRUE(ShowsText(fb, kToX, RowY(0), "1995.06.15", 14));
    EXPECT_TRUE(ShowsText(fb, kPointerX, RowY(1), "  ", 0));
    EXPECT_TRUE(ShowsText(fb, kLabelX, RowY(1), "  商品名称: ", 0));
    EXPECT_TRUE(ShowsText(fb, kInputX, RowY(1), Blanks(41).c_str(), 0));
    EXPECT_EQ(BackgroundAt(fb, kInputX, RowY(1)), 7);
    EXPECT_TRUE(ShowsText(fb, kLabelX, RowY(2), "  报价    : ", 0));
    EXPECT_TRUE(ShowsText(fb, 8, 146, "请输入您要查询的", 9));
    // The rows below the last are blank: one colour from the pointer column on.
    for (int x = kPointerX; x < kPointerX + 56 * 8; x += 8) {
        ASSERT_EQ(BackgroundAt(fb, x, RowY(3) + 4), 7) << x;
        ASSERT_EQ(testing_support::ForegroundAt(fb, x, RowY(3) + 4), -1) << x;
    }
    EXPECT_TRUE(ShowsText(tm.screen(), 8, 146, Blanks(16).c_str(), 9));
}

TEST_F(InstalledEntry, MovesBeyondTheEndsBeepAndPagesEndOnTheFirstOrLastRow) {
    RowsOn({kRptDate, kGoods, kPrice});
    Keys().Key(kKeyUp).Key(kKeyPgDn).Key(kKeyDown).Key(kKeyPgUp).Key(kKeyF5).Load();
    EXPECT_EQ(query->EnterConditions(), 0);
    EXPECT_EQ(Beeps(tm), 4);
    EXPECT_EQ(query->current, query->conditions[0]);
    EXPECT_EQ(query->firstVisible, 0);
}

TEST_F(InstalledEntry, EnterConfirmsMarksAndMovesDownAndTypingLeftWithoutEnterIsDropped) {
    ScreenLog screens(tm);
    RowsOn({kRptDate, kGoods, kPrice});
    Keys()
        .Key(kKeyDown)
        .Text("北京")
        .Key(kKeyDown)  // typed, not confirmed: dropped
        .Key(kKeyUp)
        .Text("空调")
        .Key(kKeyEnter)  // confirmed: marked, on to the price
        .Text(">100")
        .Key(kKeyEnter)  // the last row: Beep, the focus stays
        .Key(kKeyEnter)  // again: set already and the last row
        .Key(kKeyF5)
        .Load();
    EXPECT_EQ(query->EnterConditions(), 0);
    auto* goods = static_cast<TextCondition*>(query->conditions[1]);
    auto* price = static_cast<NumberCondition*>(query->conditions[2]);
    EXPECT_STREQ(goods->input, "空调");
    EXPECT_EQ(goods->isSet, 1);
    EXPECT_STREQ(price->input, ">100");
    EXPECT_EQ(price->isSet, 1);
    EXPECT_EQ(query->conditions[0]->isSet, 0);
    EXPECT_EQ(query->current, price);
    EXPECT_EQ(Beeps(tm), 3);
    // After the dropped typing (key 4: Up) the goods row shows no input.
    EXPECT_TRUE(ShowsText(screens.at(4), kInputX, RowY(1), Blanks(41).c_str(), 0));
    // After the goods row was confirmed, its mark and input stand passive.
    const Framebuffer& confirmed = screens.at(8);
    EXPECT_TRUE(ShowsText(confirmed, kLabelX, RowY(1), "\xA5\xFA商品名称: ", 0));
    EXPECT_TRUE(
        ShowsText(confirmed, kInputX, RowY(1), (std::string("空调") + Blanks(37)).c_str(), 0));
    EXPECT_TRUE(ShowsText(confirmed, kPointerX, RowY(2), "\xA6\xBC", 0));
    EXPECT_TRUE(ShowsText(confirmed, kPointerX, RowY(1), "  ", 0));
    EXPECT_EQ(BackgroundAt(confirmed, kInputX, RowY(2)), 3);  // the number field
}

TEST_F(InstalledEntry, F4EmptiesASetRowAndLeavesItsControlOpenAndBeepsOnAnUnsetOne) {
    ScreenLog screens(tm);
    RowsOn({kRptDate, kGoods, kPrice});
    Keys()
        .Key(kKeyF4)  // unset: Beep
        .Text("19950101")
        .Key(kKeyEnter)
        .Text("19951231")
        .Key(kKeyEnter)
        .Text("空调")
        .Key(kKeyEnter)
        .Key(kKeyUp)
        .Key(kKeyF4)  // the goods row emptied
        .Key(kKeyUp)
        .Key(kKeyF4)  // the date row: today in both fields
        .Key(kKeyEsc)
        .Load();
    EXPECT_EQ(query->EnterConditions(), 1);
    EXPECT_EQ(Beeps(tm), 1);
    auto* date = static_cast<DateCondition*>(query->conditions[0]);
    auto* goods = static_cast<TextCondition*>(query->conditions[1]);
    EXPECT_EQ(goods->isSet, 0);
    EXPECT_STREQ(goods->input, "");
    EXPECT_EQ(date->isSet, 0);
    EXPECT_STREQ(date->fromText, "1995.06.15");
    EXPECT_STREQ(date->toText, "1995.06.15");
    // Just after F4 on the goods row (key 23): the mark gone, the control
    // open and empty.
    const Framebuffer& emptied = screens.at(24);
    EXPECT_TRUE(ShowsText(emptied, kLabelX, RowY(1), "  商品名称: ", 0));
    EXPECT_TRUE(ShowsText(emptied, kInputX, RowY(1), Blanks(40).c_str(), 14));
    EXPECT_EQ(BackgroundAt(emptied, kInputX, RowY(1)), 1);
    const Framebuffer& today = tm.screen();
    EXPECT_TRUE(ShowsText(today, kInputX, RowY(0), "1995.06.15", 14));
    EXPECT_TRUE(ShowsText(today, kToX, RowY(0), "1995.06.15", 14));
}

TEST_F(InstalledEntry, DateRowTakesBothDatesAndARowLeftBetweenThemStartsAgainAtTheFirst) {
    RowsOn({kRptDate, kGoods});
    Keys()
        .Text("19950101")
        .Key(kKeyEnter)  // the first date, then the focus on the second
        .Key(kKeyDown)
        .Key(kKeyUp)  // left and back
        .Text("1996")
        .Key(kKeyEnter)  // the first date again
        .Text("19961231")
        .Key(kKeyEnter)
        .Key(kKeyEsc)
        .Load();
    EXPECT_EQ(query->EnterConditions(), 1);
    auto* date = static_cast<DateCondition*>(query->conditions[0]);
    EXPECT_STREQ(date->fromText, "1996.01.01");
    EXPECT_STREQ(date->toText, "1996.12.31");
    EXPECT_EQ(date->isSet, 1);
    EXPECT_EQ(query->current, query->conditions[1]);
}

TEST_F(InstalledEntry, AMoveDrawsOnlyThePreviousAndTheCurrentRowAgain) {
    RowsOn({kRptDate, kGoods, kPrice});
    tm.onKey = [&](platform::KeySource, std::uint16_t) {
        if (tm.keysRead.size() == 1) {
            FillRect(kInputX, RowY(0), 8, 16, 5);
            FillRect(kInputX, RowY(2), 8, 16, 5);
        }
    };
    Keys().Key(kKeyDown).Key(kKeyEsc).Load();
    EXPECT_EQ(query->EnterConditions(), 1);
    tm.onKey = nullptr;
    EXPECT_TRUE(
        ShowsText(tm.screen(), kInputX, RowY(0), "1995.06.15", 0));  // the previous row, passive
    EXPECT_EQ(tm.screen().Get(kInputX + 1, RowY(2) + 1), 5);         // untouched
}

TEST_F(InstalledEntry, MoreThanNineteenRowsScrollWithEveryVisibleRowDrawnAgain) {
    // Only a stored definition can bring so many rows.
    for (int f = 0; f < 25; ++f) query->conditionFlags[f] = '1';
    query->conditionCount = 25;
    ASSERT_EQ(query->OpenConditionWindow(), 0);
    ASSERT_EQ(query->CreateConditions(), 0);
    ScreenLog screens(tm);
    Keys().Key(kKeyPgDn).Key(kKeyPgUp).Key(kKeyEsc).Load();
    EXPECT_EQ(query->EnterConditions(), 1);
    const Framebuffer& paged = screens.at(1);  // after PgDn: rows 19 .. 24
    EXPECT_TRUE(ShowsText(paged, kLabelX, RowY(0), "  报价日期: ", 0));
    EXPECT_TRUE(ShowsText(paged, kPointerX, RowY(0), "\xA6\xBC", 0));
    EXPECT_TRUE(ShowsText(paged, kLabelX, RowY(5), "  填报部门: ", 0));
    EXPECT_TRUE(ShowsText(paged, kLabelX, RowY(6), Blanks(12).c_str(), 0));
    const Framebuffer& back = screens.at(2);  // after PgUp: rows 0 .. 18
    EXPECT_TRUE(ShowsText(back, kLabelX, RowY(0), "  信息编号: ", 0));
    EXPECT_TRUE(ShowsText(back, kLabelX, RowY(18), "  让利幅度: ", 0));
    EXPECT_EQ(Beeps(tm), 0);
}

TEST_F(InstalledEntry, DownPastTheLastScreenRowScrollsByOneRow) {
    for (int f = 0; f < 25; ++f) query->conditionFlags[f] = '1';
    query->conditionCount = 25;
    ASSERT_EQ(query->OpenConditionWindow(), 0);
    ASSERT_EQ(query->CreateConditions(), 0);
    ScreenLog screens(tm);
    Keys().Key(kKeyDown, 19).Key(kKeyUp, 19).Key(kKeyEsc).Load();
    EXPECT_EQ(query->EnterConditions(), 1);
    const Framebuffer& down = screens.at(19);  // on row 19: rows 1 .. 19 shown
    EXPECT_TRUE(ShowsText(down, kLabelX, RowY(0), "  填报日期: ", 0));
    EXPECT_TRUE(ShowsText(down, kLabelX, RowY(18), "  报价日期: ", 0));
    EXPECT_TRUE(ShowsText(down, kPointerX, RowY(18), "\xA6\xBC", 0));
    EXPECT_TRUE(ShowsText(down, kPointerX, RowY(17), "  ", 0));
    const Framebuffer& up = screens.at(37);  // back on row 1, still at the top; then row 0
    EXPECT_TRUE(ShowsText(up, kLabelX, RowY(0), "  填报日期: ", 0));
    EXPECT_TRUE(ShowsText(tm.screen(), kLabelX, RowY(0), "  信息编号: ", 0));
    EXPECT_TRUE(ShowsText(tm.screen(), kPointerX, RowY(0), "\xA6\xBC", 0));
    EXPECT_EQ(query->firstVisible, 0);
    EXPECT_EQ(Beeps(tm), 0);
}

TEST_F(InstalledEntry, PgDnThatMovesFewerThanNineteenRowsPastTheScreenStillScrolls) {
    for (int f = 0; f < 25; ++f) query->conditionFlags[f] = '1';
    query->conditionCount = 25;
    ASSERT_EQ(query->OpenConditionWindow(), 0);
    ASSERT_EQ(query->CreateConditions(), 0);
    Keys().Key(kKeyDown, 10).Key(kKeyPgDn).Key(kKeyEsc).Load();
    EXPECT_EQ(query->EnterConditions(), 1);
    EXPECT_EQ(query->current, query->conditions[24]);
    EXPECT_EQ(query->firstVisible, 19);
    EXPECT_EQ(Beeps(tm), 0);
    EXPECT_TRUE(ShowsText(tm.screen(), kPointerX, RowY(5), "\xA6\xBC", 0));
    EXPECT_TRUE(ShowsText(tm.screen(), kLabelX, RowY(5), "  填报部门: ", 0));
}

TEST_F(InstalledEntry, DisplayChoiceShowsTheConditionFieldsAndOffersTheRest) {
    ScreenLog screens(tm);
    query->conditionFlags[kGoods] = '1';
    query->conditionCount = 1;
    Keys().Key(kKeyEnter).Key(kKeyDown).Key(kKeyEnter).Key(kKeyEnter).Key(kKeyEsc).Load();
    EXPECT_EQ(query->ChooseDisplayFields(), 0);
    // MKTNO shown, RPTDATE toggled on and off again, GOODS shown as a condition field.
    EXPECT_EQ(Flags(query->displayFlags), "101000000000000000000000000000");
    EXPECT_EQ(query->displayCount, 2);
    const Framebuffer& first = screens.at(0);
    EXPECT_TRUE(ShowsText(first, 328, 314, "请输入您要求显", 14));
    EXPECT_TRUE(ShowsText(first, 328, 332, "示的表项", 14));
    EXPECT_TRUE(ShowsText(first, kItemX, ItemY(0), "信息编号", 14));  // role E is offered here
    EXPECT_TRUE(ShowsText(first, kItemX, ItemY(1), "填报日期", 0));
    EXPECT_TRUE(ShowsText(first, kItemX, ItemY(2), "竞争单位", 0));  // GOODS is not offered
}

TEST_F(InstalledEntry, DisplayChoiceWithNoColumnLeftAbandons) {
    Keys().Key(kKeyEnter).Key(kKeyEnter).Key(kKeyEsc).Load();
    EXPECT_EQ(query->ChooseDisplayFields(), 1);
    EXPECT_EQ(query->displayCount, 0);
}

TEST_F(InstalledEntry, FuzzyAnswerNSetsWholeValueMatchingOnTextRowsOnly) {
    struct Case {
        KeyCode answer;
        char exact;
    };
    for (const Case c : {Case{'N', '1'}, Case{'n', '1'}, Case{'Y', '0'}, Case{kKeyEnter, '0'},
                         Case{kKeyEsc, '0'}}) {
        QueryContext q(kTableMarket);
        ASSERT_EQ(TableContextOpen(&q), 0);
        q.conditionFlags[kGoods] = q.conditionFlags[kPrice] = q.conditionFlags[12] = '1';
        q.conditionCount = 3;
        ASSERT_EQ(q.CreateConditions(), 0);
        static_cast<TextCondition*>(q.conditions[2])->exact = 'x';
        Keys().Key(c.answer).Load();
        EXPECT_EQ(q.AskFuzzy(), 0);
        EXPECT_EQ(static_cast<TextCondition*>(q.conditions[0])->exact, c.exact) << c.answer;
        EXPECT_EQ(static_cast<TextCondition*>(q.conditions[2])->exact, c.exact) << c.answer;
    }
}

class SmallEntry : public query_test::SmallTableTest {};

TEST_F(SmallEntry, TwoFieldsOfOneTitleAlwaysSelectTheFirst) {
    MakeSmall({{"DAY1", "D", "", "日期"}, {"DAY2", "D", "", "日期"}, {"QTY", "N", "", "数量"}});
    QueryContext q(kTableMarket);
    ASSERT_EQ(TableContextOpen(&q), 0);
    Keys().Key(kKeyDown).Key(kKeyEnter).Key(kKeyDown).Key(kKeyEnter).Key(kKeyEsc).Load();
    EXPECT_EQ(q.ChooseConditionFields(), 0);
    EXPECT_EQ(std::string(q.conditionFlags, 3), "101");
    EXPECT_EQ(q.conditionCount, 2);
}

TEST_F(SmallEntry, AChoiceFromAnEmptyListGives157AndEndsTheChoice) {
    MakeSmall({{"CODE", "A8", "E", "编号"}, {"NOTE", "A8", "E", "备注"}});
    QueryContext q(kTableMarket);
    ASSERT_EQ(TableContextOpen(&q), 0);
    ErrorLog errors(tm);
    Keys().Key(kKeyEnter).Key(kKeyEsc).Load();
    EXPECT_EQ(q.ChooseConditionFields(), 0);
    EXPECT_EQ(errors.codes, std::vector<int>{157});
    EXPECT_EQ(tm.keysRead.size(), 2u);  // Enter, and the key of the box; no further Esc
    EXPECT_EQ(q.conditionCount, 0);

    // Every field a condition: the display list is empty and its choice
    // abandons the query.
    q.conditionFlags[0] = q.conditionFlags[1] = '1';
    q.conditionCount = 2;
    Keys().Key(kKeyEnter).Key(kKeyEsc).Load();
    EXPECT_EQ(q.ChooseDisplayFields(), 1);
    EXPECT_EQ(errors.codes, (std::vector<int>{157, 157}));
}

TEST_F(SmallEntry, RowsAreMadeByTypeAndLinkedInTableOrder) {
    MakeSmall({{"NAME", "A8", "", "名称"},
               {"DAY", "D", "", "日期"},
               {"PRICE", "$", "", "单价"},
               {"QTY", "N", "", "数量"},
               {"DAYS", "S", "", "天数"}});
    QueryContext q(kTableMarket);
    ASSERT_EQ(TableContextOpen(&q), 0);
    std::memcpy(q.conditionFlags, "11011", 5);
    q.conditionCount = 4;
    ASSERT_EQ(q.CreateConditions(), 0);
    EXPECT_EQ(q.conditionsCreated, 1);
    const char kinds[] = {'1', '3', '2', '2'};
    for (int k = 0; k < 4; ++k) {
        ASSERT_NE(q.conditions[k], nullptr);
        EXPECT_EQ(q.conditions[k]->Kind(), kinds[k]) << k;
        EXPECT_EQ(q.conditions[k]->row, k);
        EXPECT_EQ(q.conditions[k]->prev, k > 0 ? q.conditions[k - 1] : nullptr);
        EXPECT_EQ(q.conditions[k]->next, k < 3 ? q.conditions[k + 1] : nullptr);
    }
    EXPECT_EQ(q.conditions[4], nullptr);
    EXPECT_EQ(q.current, q.conditions[0]);
    EXPECT_STREQ(q.conditions[3]->label, "  天数    : ");
}

}  // namespace
