// Stored query definitions: naming and storing, loading (also from damaged
// records and tables), deleting, and the chooser with Del.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "QueryTestSupport.h"
#include "ScreenReader.h"
#include "market/MarketModule.h"
#include "query/QueryContext.h"
#include "query/StoredQuery.h"
#include "ui/MainScreen.h"

namespace {

using query_test::ErrorLog;
using query_test::Keys;
using query_test::ReadRows;
using testing_support::ShowsText;
using Rows = std::vector<std::vector<std::string>>;

// Gives the first 30 flags at most. The context's flag buffers run on past the table's 30 fields,
// so a comparison with a stored 30-character string needs this cut.
std::string Flags(const char* flags) {
    return std::string(flags, std::strlen(flags) < 30 ? std::strlen(flags) : 30);
}

// Each test starts from a query context opened on kTableMarket and a snapshot of the installed
// definitions, so an expected table can be written as that snapshot plus or minus single records.
class StoredTest : public query_test::InstalledTablesTest {
  protected:
    // The base class has to set up the tables before the context can be opened on one of them. The
    // snapshot comes last but before any test writes, and the tests index its three records
    // directly.
    void SetUp() override {
        InstalledTablesTest::SetUp();
        DrawMainScreen();
        query = std::make_unique<QueryContext>(kTableMarket);
        ASSERT_EQ(TableContextOpen(query.get()), 0);
        installed = ReadRows(SeaCond());
        ASSERT_EQ(installed.size(), 3u);
    }
    static const char* SeaCond() { return TableName(kTableSeaCond); }
    // Puts the flags of a query that had conditions on `conditions` and
    // showed `shown` (30 characters each).
    void Flag(const char* conditions, const char* shown) {
        // Copies exactly 30 bytes and no terminator, so both arguments must be at least 30
        // characters long. The condition and display counts are left as they were.
        std::memcpy(query->conditionFlags, conditions, 30);
        std::memcpy(query->displayFlags, shown, 30);
    }
    // SEACOND holding just these records (index, name, conditions, shown).
    void Definitions(const std::vector<std::vector<std::string>>& records) {
        // The records are appended in the order given. That order matters, because a deletion
        // takes the first record of a name.
        ASSERT_EQ(TableEmpty(SeaCond()), 0);
        for (const auto& record : records) query_test::AppendRecord(SeaCond(), record);
    }

    std::unique_ptr<QueryContext> query;
    Rows installed;
};

// Conditions on fields 2 and 3. The shown fields below are 1, 2, 3, 8 and 30; the flag on the last
// field would be lost if a string were stored one character short.
const char kConditions[] = "011000000000000000000000000000";
const char kShown[] = "111000010000000000000000000001";

TEST_F(StoredTest, NamingWithEscOrWithAnEmptyNameStoresNothing) {
    std::unique_ptr<platform::Framebuffer> dialog;
    // Only the first key takes a copy, so the picture is the dialog before anything has been
    // typed. Later keys find the pointer set and leave it alone.
    tm.onKey = [&](platform::KeySource, std::uint16_t) {
        if (!dialog) {
            dialog = std::make_unique<platform::Framebuffer>();
            std::memcpy(dialog->data(), tm.screen().data(), platform::kScreenPixels);
        }
    };
    Flag(kConditions, kShown);
    // A typed name followed by Esc is dropped, and in the second call Enter on an empty field
    // counts as no name either.
    Keys().Text("名字").Key(kKeyEsc).Load();
    query->SaveAsNamed();
    EXPECT_STREQ(query->queryName, "");
    Keys().Key(kKeyEnter).Load();
    query->SaveAsNamed();
    EXPECT_STREQ(query->queryName, "");
    EXPECT_EQ(ReadRows(SeaCond()), installed);
    tm.onKey = nullptr;

    ASSERT_TRUE(dialog);
    EXPECT_TRUE(ShowsText(*dialog, 280, 182, "请输入您的命名，Enter 键完成，Esc 键退出", 12));
    EXPECT_EQ(testing_support::BackgroundAt(*dialog, 280, 182), 3);
    EXPECT_EQ(testing_support::BackgroundAt(*dialog, 288, 162), 1);  // the name field
    EXPECT_TRUE(ShowsText(*dialog, 8, 146, "请您为本次查询操", 9));
    // The guide text is blanked again once the dialog has ended.
    EXPECT_TRUE(ShowsText(tm.screen(), 8, 146, "                ", 9));
}

TEST_F(StoredTest, ANewNameIsAppendedWithOneFlagPerField) {
    Flag(kConditions, kShown);
    Keys().Text("新查询").Key(kKeyEnter).Load();
    query->SaveAsNamed();
    EXPECT_STREQ(query->queryName, "新查询");
    Rows expected = installed;
    // 12 is the number under which this context's table is stored. The record goes behind the
    // installed ones, with both flag strings exactly as they were set.
    expected.push_back({"12", "新查询", kConditions, kShown});
    EXPECT_EQ(ReadRows(SeaCond()), expected);
}

// Runs one name that already exists through the possible answers. Enter and Esc at the overwrite
// question both act like Y; only N leads back to the name dialog, which still holds the typed
// text. That is why a single '2' followed by Enter gives a name ending in 2, and why Enter alone
// brings the question up a second time.
TEST_F(StoredTest, AnExistingNameIsReplacedInPlaceOnYAndAskedAgainOnN) {
    struct Case {
        std::vector<KeyCode> answer;  // to the overwrite question, and what follows
        bool replaced;
    };
    const Case cases[] = {{{'Y'}, true},
                          {{kKeyEnter}, true},
                          {{kKeyEsc}, true},
                          {{'N', kKeyEnter, 'Y'}, true},   // asked again with the same name
                          {{'N', '2', kKeyEnter}, false},  // another name
                          {{'N', kKeyEsc}, false}};        // no name after all
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer.size());
        // The case before may have replaced or added a record, so the table is put back. The key
        // list is cleared as well, because the positions noted below count from the start of the
        // case.
        Definitions(installed);
        std::vector<int> questionAt;
        tm.keysRead.clear();
        // Notes the number of keys read whenever a key arrives while the question is on the
        // screen. The key being read is already counted.
        tm.onKey = [&](platform::KeySource, std::uint16_t) {
            if (ShowsText(tm.screen(), 184, 274, "您命名的这个名字以前已经存在，覆盖它吗", 12)) {
                questionAt.push_back(static_cast<int>(tm.keysRead.size()));
            }
        };
        Flag(kConditions, kShown);
        Keys keys;
        keys.Text("华东地区竞争报价").Key(kKeyEnter);
        for (KeyCode key : c.answer) keys.Key(key);
        keys.Load();
        query->SaveAsNamed();
        tm.onKey = nullptr;
        Rows expected = installed;
        if (c.replaced) {
            // The name belongs to the second installed record, and the replacement must keep that
            // position instead of moving to the end.
            expected[1] = {"12", "华东地区竞争报价", kConditions, kShown};
            EXPECT_STREQ(query->queryName, "华东地区竞争报价");
        } else if (c.answer.back() == kKeyEsc) {
            // The same context serves all the cases, so this also shows that giving up clears the
            // name left by the case before.
            EXPECT_STREQ(query->queryName, "");
        } else {
            expected.push_back({"12", "华东地区竞争报价2", kConditions, kShown});
        }
        EXPECT_EQ(ReadRows(SeaCond()), expected);
        EXPECT_EQ(questionAt.front(), 10);  // 8 characters, Enter, then the answer
        // Two cases have three keys after the name. Only the one ending in Y confirms the same
        // name again and sees the question twice; the one ending in Enter has a new name by then.
        EXPECT_EQ(questionAt.size(), c.answer.size() == 3 && c.answer[2] == 'Y' ? 2u : 1u);
    }
}

TEST_F(StoredTest, TheSameNameForAnotherTableIsAnotherDefinition) {
    // This context is never opened on a table, so its field count is filled in by hand before
    // saving.
    QueryContext other(13);
    other.fieldCount = 30;
    std::memcpy(other.conditionFlags, kConditions, 30);
    std::memcpy(other.displayFlags, kShown, 30);
    Keys().Text("商品报价查询").Key(kKeyEnter).Key(kKeyEsc).Load();
    other.SaveAsNamed();
    // Six characters and Enter make seven. The Esc loaded behind them must stay unread: at an
    // overwrite question it would count as yes, and the key count would be eight.
    EXPECT_EQ(tm.keysRead.size(), 7u);  // no overwrite question
    Rows expected = installed;
    expected.push_back({"13", "商品报价查询", kConditions, kShown});
    EXPECT_EQ(ReadRows(SeaCond()), expected);

    // The name is now stored twice, and each context must find the record with its own table
    // number: 12 gives the installed flags, 13 the ones just saved.
    ASSERT_EQ(query->LoadDefinition("商品报价查询", kTableSeaCond), 0);
    EXPECT_EQ(Flags(query->conditionFlags), installed[0][2]);
    EXPECT_EQ(Flags(query->displayFlags), installed[0][3]);
    ASSERT_EQ(other.LoadDefinition("商品报价查询", kTableSeaCond), 0);
    EXPECT_EQ(Flags(other.displayFlags), kShown);
}

TEST_F(StoredTest, LoadingSetsTheNameBothFlagStringsAndTheirCounts) {
    ASSERT_EQ(query->LoadDefinition("大宗采购金额查询", kTableSeaCond), 0);
    EXPECT_STREQ(query->queryName, "大宗采购金额查询");
    EXPECT_EQ(Flags(query->conditionFlags), "000000000100000000010000000000");
    // The counts are the numbers of '1' in the strings: fields 10 and 20 here, and fields 1, 3, 4,
    // 5, 9, 10, 15 and 20 for the display.
    EXPECT_EQ(query->conditionCount, 2);
    EXPECT_EQ(Flags(query->displayFlags), "101110001100001000010000000000");
    EXPECT_EQ(query->displayCount, 8);
}

TEST_F(StoredTest, LoadingFailsWith150ForAnUnknownNameAnd105OnAnEmptyTable) {
    ErrorLog errors(tm);
    // Each failure shows a message that waits for a key, so one Esc is loaded per expected error.
    Keys().Key(kKeyEsc, 2).Load();
    EXPECT_EQ(query->LoadDefinition("没有这个名字", kTableSeaCond), 1);
    EXPECT_EQ(query->LoadDefinition("商品报价", kTableSeaCond), 1);  // names compare whole
    Keys().Key(kKeyEsc).Load();
    ASSERT_EQ(TableEmpty(SeaCond()), 0);
    EXPECT_EQ(query->LoadDefinition("商品报价查询", kTableSeaCond), 1);
    EXPECT_EQ(errors.codes, (std::vector<int>{150, 150, 105}));
    // None of the failed loads may leave its name in the context.
    EXPECT_STREQ(query->queryName, "");
}

TEST_F(StoredTest, AMissingOrDamagedDefinitionTableGivesTheEnginesError) {
    ErrorLog errors(tm);
    Keys().Key(kKeyEsc, 4).Load();
    std::filesystem::path db = tm.directory() / "DICT" / "SEACOND.DB";
    std::filesystem::remove(db);
    EXPECT_EQ(query->LoadDefinition("商品报价查询", kTableSeaCond), 1);
    MarketModule module{kTableMarket};
    char name[kStoredNameBufferSize];
    EXPECT_EQ(ChooseStoredCondition(&module, name, kTableSeaCond), nullptr);
    // The temporary stream is closed at the end of this statement, so the 3000 bytes are in the
    // file before the next load opens it.
    std::ofstream(db, std::ios::binary) << std::string(3000, '\x5a');
    EXPECT_EQ(query->LoadDefinition("商品报价查询", kTableSeaCond), 1);
    EXPECT_EQ(ChooseStoredCondition(&module, name, kTableSeaCond), nullptr);
    ASSERT_EQ(errors.codes.size(), 4u);
    // The range leaves out 150 and 158, the codes for a name or a table without a definition: a
    // file that cannot be read must not pass for one that merely lacks the record.
    for (int code : errors.codes) EXPECT_TRUE(code >= 1 && code <= 136) << code;
}

// Flag strings as a damaged or foreign record may hold them, in a
// definition table with room for longer ones.
TEST_F(StoredTest, StoredFlagsCountOnlyWhatMakesARow) {
    // The table is made anew under the same name with flag fields of 60 characters, so that
    // strings longer than 30 can be stored at all.
    ASSERT_EQ(TableDelete(SeaCond()), 0);
    query_test::MakeTable(SeaCond(), {"TABLENO", "CONDNAME", "CONDFLAGS", "SHOWFLAGS"},
                          {"S", "A36", "A60", "A60"});
    struct Case {
        const char* name;
        std::string conditions, shown;
        std::string conditionFlags, displayFlags;
    };
    // Short strings are filled up with '0' and long ones cut at 30: 28 zeros and five ones keep
    // two ones. Any character but '1' counts as '0', so "0x1 21?9" becomes "00100100".
    const Case cases[] = {
        {"short", "011", "1", "011" + std::string(27, '0'), "1" + std::string(29, '0')},
        {"long", std::string(40, '1'), std::string(28, '0') + "11111", std::string(30, '1'),
         std::string(28, '0') + "11"},
        {"odd", "0x1 21?9", "1#1", "00100100" + std::string(22, '0'), "101" + std::string(27, '0')},
        {"none", "", std::string(30, '1'), std::string(30, '0'), std::string(30, '1')},
    };
    for (const Case& c : cases)
        query_test::AppendRecord(SeaCond(), {"12", c.name, c.conditions, c.shown});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new context per case, so no flag, count or condition of the case before can hide a
        // wrong result.
        QueryContext q(kTableMarket);
        ASSERT_EQ(TableContextOpen(&q), 0);
        ASSERT_EQ(q.LoadDefinition(c.name, kTableSeaCond), 0);
        // The buffer holds 35 flags and a terminator. The five beyond the table's fields must read
        // '0' whatever the record contains.
        EXPECT_EQ(std::string(q.conditionFlags), c.conditionFlags + std::string(5, '0'));
        EXPECT_EQ(std::string(q.displayFlags), c.displayFlags + std::string(5, '0'));
        const int ones =
            static_cast<int>(std::count(c.conditionFlags.begin(), c.conditionFlags.end(), '1'));
        EXPECT_EQ(q.conditionCount, ones);
        EXPECT_EQ(q.displayCount,
                  static_cast<int>(std::count(c.displayFlags.begin(), c.displayFlags.end(), '1')));
        ASSERT_EQ(q.CreateConditions(), 0);
        EXPECT_EQ(q.conditionCount, ones);
        // The conditions are packed from slot 0, one per flag, and not placed at their field's
        // number. With "011", slots 0 and 1 are filled and the other 33 are null.
        for (int k = 0; k < 35; ++k) EXPECT_EQ(q.conditions[k] != nullptr, k < ones) << k;
    }
    // Without a condition every record is selected.
    ASSERT_EQ(query->LoadDefinition("none", kTableSeaCond), 0);
    // The steps build on each other: conditions, then the result table, then the scan that fills
    // TMPTABLE, which is removed at the end.
    ASSERT_EQ(query->CreateConditions(), 0);
    ASSERT_EQ(query->CreateQueryTable(), 0);
    ASSERT_EQ(query->RunScan(), 0);
    EXPECT_EQ(ReadRows("TMPTABLE").size(), 200u);
    EXPECT_EQ(query->DeleteQueryTable(), 0);
}

TEST_F(StoredTest, DeletingRemovesTheFirstRecordOfTheNameFromItsTables) {
    // A second record of the same name at the end shows that one call removes one record, the
    // first.
    query_test::AppendRecord(SeaCond(), {"12", "商品报价查询", kConditions, kShown});
    StoredConditionDeleter deleter(kTableMarket, "商品报价查询", kTableSeaCond);
    EXPECT_EQ(deleter.DeleteStoredDefinition(kTableSeaCond, kTableMarket, "商品报价查询"), 0);
    EXPECT_EQ(ReadRows(SeaCond()),
              (Rows{installed[1], installed[2], {"12", "商品报价查询", kConditions, kShown}}));
    // The name exists, but for table 12, so asking for 13 finds nothing. The arguments of each
    // call decide what is deleted, not those given to the constructor.
    EXPECT_EQ(deleter.DeleteStoredDefinition(kTableSeaCond, 13, "华东地区竞争报价"), 1);
    EXPECT_EQ(deleter.DeleteStoredDefinition(kTableSSeaCond, kTableMarket, "区域销量金额月统计"),
              1);
    EXPECT_EQ(ReadRows(SeaCond()).size(), 3u);

    // Statistics: STACOND, then SSEACOND; nothing in SSEACOND when STACOND has no such record.
    const char* stacond = TableName(kTableStaCond);
    const char* sseacond = TableName(kTableSSeaCond);
    const Rows statistics = ReadRows(stacond), statisticsQueries = ReadRows(sseacond);
    ASSERT_EQ(statistics.size(), 3u);
    // The name is read from the table and checked against the first SSEACOND record, so the
    // deletion has a matching record in both tables.
    const std::string name = statistics[0][1];
    ASSERT_EQ(statisticsQueries[0][1], name);
    EXPECT_EQ(deleter.DeleteStoredDefinition(kTableStaCond, kTableMarket, name.c_str()), 0);
    EXPECT_EQ(ReadRows(stacond), (Rows{statistics[1], statistics[2]}));
    EXPECT_EQ(ReadRows(sseacond), (Rows{statisticsQueries[1], statisticsQueries[2]}));
    query_test::AppendRecord(sseacond, {"12", "只在查询表中", kConditions, kShown});
    EXPECT_EQ(deleter.DeleteStoredDefinition(kTableStaCond, kTableMarket, "只在查询表中"), 1);
    // Two records were left after the deletion above and one was added; all three remain because
    // the search in STACOND failed first.
    EXPECT_EQ(ReadRows(sseacond).size(), 3u);
}

// Five definitions chosen for the list: two A in a row, a B, a C of another table, and an A apart
// from the others. The chooser should make three items of them: A, B, A.
class ChooserTest : public StoredTest {
  protected:
    void SetUp() override {
        StoredTest::SetUp();
        Definitions({{"12", "A", "1", "1"},
                     {"12", "A", "1", "1"},
                     {"12", "B", "1", "1"},
                     {"13", "C", "1", "1"},
                     {"12", "A", "0", "1"}});
        before = ReadRows(SeaCond());
    }
    // The list in the window (160, 72): item r at (184, 98 + 18 r).
    static bool ListShows(const platform::Framebuffer& fb, int r, const char* text, int fg) {
        // Padding to 36 characters also checks that the rest of the row is blank. The text must
        // not be longer than that, or the subtraction wraps around.
        std::string padded = std::string(text) + std::string(36 - std::strlen(text), ' ');
        return ShowsText(fb, 184, 98 + 18 * r, padded.c_str(), fg);
    }
    char* Choose() { return ChooseStoredCondition(&module, name, kTableSeaCond); }

    MarketModule module{kTableMarket};
    // The starting text shows whether a chooser that ended without a choice wrote into the buffer.
    char name[kStoredNameBufferSize] = "unchanged";
    Rows before;
};

TEST_F(ChooserTest, ListsTheNamesOfTheTableOnceForConsecutiveRecordsAndEscReturnsNothing) {
    std::unique_ptr<platform::Framebuffer> shown;
    tm.onKey = [&](platform::KeySource, std::uint16_t) {
        shown = std::make_unique<platform::Framebuffer>();
        std::memcpy(shown->data(), tm.screen().data(), platform::kScreenPixels);
    };
    Keys().Key(kKeyEsc).Load();
    EXPECT_EQ(Choose(), nullptr);
    tm.onKey = nullptr;
    ASSERT_TRUE(shown);
    EXPECT_TRUE(ListShows(*shown, 0, "A", 14));
    EXPECT_TRUE(ListShows(*shown, 1, "B", 0));
    EXPECT_TRUE(ListShows(*shown, 2, "A", 0));
    // The row after the third item is empty, so the C of table 13 is not listed.
    EXPECT_TRUE(ListShows(*shown, 3, "", 0));
    EXPECT_EQ(testing_support::BackgroundAt(*shown, 164, 252), 12);  // the window's colour
    EXPECT_TRUE(ShowsText(*shown, 8, 146, "请输入您的选择，", 9));
    EXPECT_TRUE(ShowsText(tm.screen(), 8, 146, "                ", 9));
    EXPECT_EQ(ReadRows(SeaCond()), before);
}

TEST_F(ChooserTest, EnterReturnsTheHighlightedName) {
    Keys().Key(kKeyDown).Key(kKeyEnter).Load();
    // The result is the caller's own buffer, not a new string.
    EXPECT_EQ(Choose(), name);
    EXPECT_STREQ(name, "B");
}

TEST_F(ChooserTest, DelWithYDeletesTheFirstRecordOfTheNameAndEndsTheChooser) {
    // The highlight is on the second A, which stands for the last record, yet the deletion goes by
    // name and removes the first record. Y acts at once and ends the chooser, so only four keys
    // are read and the Enter stays behind.
    Keys().Key(kKeyDown, 2).Key(kKeyDel).Key('Y').Key(kKeyEnter).Load();
    EXPECT_EQ(Choose(), nullptr);
    EXPECT_EQ(tm.keysRead.size(), 4u);
    EXPECT_EQ(ReadRows(SeaCond()), (Rows{before[1], before[2], before[3], before[4]}));
}

TEST_F(ChooserTest, DelAnsweredNoGoesOnWithTheList) {
    // Both N and Esc refuse the deletion, unlike at the overwrite question, where Esc means yes.
    // The highlight is still on the first item afterwards, so one Down reaches B.
    Keys().Key(kKeyDel).Key('N').Key(kKeyDel).Key(kKeyEsc).Key(kKeyDown).Key(kKeyEnter).Load();
    EXPECT_EQ(Choose(), name);
    EXPECT_STREQ(name, "B");
    EXPECT_EQ(ReadRows(SeaCond()), before);
}

TEST_F(ChooserTest, NoDefinitionOfTheTableGives158AndAnEmptyTable105) {
    ErrorLog errors(tm);
    // Records exist, but none for this table, which gives 158. The emptied table below fails
    // earlier with 105. Each message takes one Esc.
    Definitions({{"13", "C", "1", "1"}});
    Keys().Key(kKeyEsc).Load();
    EXPECT_EQ(Choose(), nullptr);
    Definitions({});
    Keys().Key(kKeyEsc).Load();
    EXPECT_EQ(Choose(), nullptr);
    EXPECT_EQ(errors.codes, (std::vector<int>{158, 105}));
    EXPECT_STREQ(name, "unchanged");
}

}  // namespace
