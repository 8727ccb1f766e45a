// The record form on small tables of its own: the descriptors from the
// structure and the dictionary, the editing loop and its keys, translation,
// the save prompt, the values loaded and the record buffer filled.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FormTables.h"
#include "ScreenReader.h"
#include "ScriptKeys.h"
#include "TableBuilder.h"
#include "TestMachine.h"
#include "market/RecordForm.h"
#include "screen/Keyboard.h"

namespace {

using form_tables::kRecs;
using testing_support::FieldText;
using testing_support::ShowsText;
using testing_support::TestMachine;
using testing_support::TextIsAt;

// Kept positions (from 0) of RECS.
enum Position {
    kCode,
    kName,
    kPrice,
    kQty,
    kAmount,
    kZone,
    kGood,
    kSpec,
    kRate,
    kDays,
    kSold,
    kChk
};

// The form in the market entry's area, with the owner's hooks a test needs.
class TestForm : public RecordForm {
  public:
    explicit TestForm(int rows = 19) {
        x = 144;
        y = 64;
        width = 496;
        height = 356;
        rowsLimit = static_cast<std::int16_t>(rows);
    }
    void SetText(int position, const char* text) { fields[position].text = text; }
    ErrorCode Append() { return RecordAppend(table, record); }
    ErrorCode Update() { return RecordUpdate(table, record); }
};

std::vector<KeyCode> Typed(const char* text) {
    std::vector<KeyCode> keys;
    for (const auto* p = reinterpret_cast<const unsigned char*>(text); *p != 0;) {
        if (p[0] >= 0x80 && p[1] >= 0x80) {
            keys.push_back(static_cast<KeyCode>(p[0] | (p[1] << 8)));
            p += 2;
        } else {
            keys.push_back(*p++);
        }
    }
    return keys;
}

std::vector<KeyCode> operator+(std::vector<KeyCode> a, const std::vector<KeyCode>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

int LineY(int k) { return 72 + 18 * k; }

class RecordFormTest : public ::testing::Test {
  protected:
    void SetUp() override {
        tm.InstallDot();
        ASSERT_EQ(EngineInit(), 0);
        form_tables::MakeFormTables();
        tm.onKey = [this](platform::KeySource, std::uint16_t) {
            screens.push_back(scenario_copy());
            if (form != nullptr) lines.push_back({form->Top(), form->Row()});
        };
    }
    void TearDown() override {
        EngineExit();
        TableRegistryReset();
    }
    std::vector<std::uint8_t> scenario_copy() {
        const std::uint8_t* p = tm.screen().data();
        return std::vector<std::uint8_t>(p, p + platform::kScreenPixels);
    }
    bool ShowsAt(std::size_t screen, int x, int y, const char* text, int fg) {
        platform::Framebuffer fb;
        std::copy(screens.at(screen).begin(), screens.at(screen).end(), fb.data());
        return TextIsAt(fb, x, y, text, fg);
    }
    int Beeps() const {
        int n = 0;
        for (const auto& tone : tm.tones) n += tone.hertz != 0;
        return n / 8;  // the alarm is eight tones
    }
    // Opens a form on RECS and runs it once over the keys.
    int Run(TestForm& f, const std::vector<KeyCode>& keys) {
        form = &f;
        testing_support::LoadScriptKeys(keys);
        f.Open(kRecs, 0);
        f.ClearValues(1);
        return f.RunForm();
    }

    TestMachine tm;
    TestForm* form = nullptr;
    std::vector<std::vector<std::uint8_t>> screens;
    std::vector<std::pair<int, int>> lines;  // (top, row) when each key was read
};

TEST_F(RecordFormTest, DescriptorsComeFromTheStructureAndTheDictionaryWithoutTheExplainField) {
    TestForm f;
    f.Open(kRecs, 0);
    ASSERT_FALSE(f.Failed());
    struct Expected {
        const char* name;
        int fieldNo;
        char type;
        int width, displayWidth;
        char role;
        std::vector<int> formula;
        const char* title;
    };
    const Expected expected[] = {
        {"CODE", 1, 'A', 7, 8, 'E', {}, "编号"},
        {"NAME", 2, 'A', 8, 8, 0, {}, "名称"},
        {"PRICE", 3, '$', 10, 10, 0, {}, "单价"},
        {"QTY", 4, 'N', 10, 10, 'Y', {}, "数量"},
        {"AMOUNT", 5, '$', 10, 10, 'A', {3, 4, 3}, "金额"},
        {"ZONE", 7, 'A', 4, 8, 'Z', {1}, "区域"},     // Z: field 1 whatever ENGCH says
        {"GOOD", 8, 'A', 8, 8, 'G', {2, 1}, "商品"},  // the letters end at the digit 0
        {"SPEC", 9, 'A', 10, 10, 'X', {3, 7}, "规格型号"},
        {"RATE", 10, 'N', 10, 10, 'P', {}, "让利"},
        {"DAYS", 11, 'S', 6, 8, 0, {}, "天数"},
        {"SOLD", 12, 'D', 10, 10, 0, {}, "日期"},
        {"CHK", 13, 'A', 2, 8, 'M', {}, "审核"},
    };
    ASSERT_EQ(f.FieldCount(), 12);
    for (int i = 0; i < 12; ++i) {
        const Expected& e = expected[i];
        const FormField& field = f.Field(i);
        SCOPED_TRACE(e.name);
        EXPECT_STREQ(field.name, e.name);
        EXPECT_EQ(field.fieldNo, e.fieldNo);
        EXPECT_EQ(field.type, e.type);
        EXPECT_EQ(field.width, e.width);
        EXPECT_EQ(field.displayWidth, e.displayWidth);
        EXPECT_EQ(field.role, e.role);
        std::vector<int> formula;
        for (const char* c = field.formula; *c != 0; ++c) formula.push_back(*c);
        EXPECT_EQ(formula, e.formula);
        EXPECT_STREQ(field.title, e.title);
    }
    // Editable: all but X, M and A.
    EXPECT_EQ(f.EditableCount(), 9);
}

TEST_F(RecordFormTest, AFieldMissingFromTheDictionaryFailsTheFormWith89) {
    testing_support::MakeTable("ODD", {{"CODE", "A7"}, {"NOSUCH", "N"}});
    form_tables::SetRegistry(kTableTmpTable, "ODD");
    testing_support::LoadScriptKeys({' '});
    TestForm f;
    form = &f;
    f.Open(kTableTmpTable, 0);
    EXPECT_TRUE(f.Failed());
    ASSERT_EQ(screens.size(), 1u);
    EXPECT_TRUE(ShowsAt(0, 224, 350, "89", 12));
    EXPECT_EQ(f.RunForm(), 0);
    EXPECT_EQ(screens.size(), 1u);  // nothing more is read
}

TEST_F(RecordFormTest, ACodeTableIndexOutsideTheRegistryIsRefusedLikeAMissingTable) {
    testing_support::AppendRecords("ENGCH", {{"BADZ", "Z", "99", "", "坏表"}});
    testing_support::MakeTable("ODD", {{"CODE", "A7"}, {"BADZ", "A4"}});
    form_tables::SetRegistry(kTableTmpTable, "ODD");
    // Ins: the dialog cannot open the table (a key for its error box), then
    // the check at Esc cannot either (another). The typed value stays: the
    // prompt's y goes back to the form, where the next Esc is refused again,
    // and Esc in the prompt leaves.
    testing_support::LoadScriptKeys(
        {kKeyDown, kKeyIns, ' ', 'x', kKeyEsc, ' ', 'y', kKeyEsc, ' ', kKeyEsc});
    TestForm f;
    form = &f;
    f.Open(kTableTmpTable, 0);
    f.ClearValues(1);
    EXPECT_EQ(f.RunForm(), 2);
    EXPECT_FALSE(f.Failed());
    ASSERT_EQ(screens.size(), 10u);
    for (int screen : {2, 5, 8}) EXPECT_TRUE(ShowsAt(screen, 184, 350, "错误 ", 12)) << screen;
    EXPECT_TRUE(ShowsAt(6, 188, 238, "编辑内容是否存盘[y/n] ? ", 15));
    EXPECT_TRUE(ShowsAt(7, 232, LineY(1), "x", 12));
    EXPECT_EQ(f.Field(1).text, "x");
}

TEST_F(RecordFormTest, LinesScrollWhenThereAreMoreFieldsThanRowsAndTheEndsBeep) {
    // 9 editable fields on 4 lines.
    TestForm f(4);
    std::vector<KeyCode> keys(8, kKeyDown);
    keys.push_back(kKeyEnter);  // on the last field: a beep
    for (int i = 0; i < 8; ++i) keys.push_back(kKeyUp);
    keys.push_back(kKeyUp);  // on the first: a beep
    keys = keys + std::vector<KeyCode>{kKeyEsc, 'n'};
    EXPECT_EQ(Run(f, keys), 0);

    const std::vector<std::pair<int, int>> expected = {
        {0, 0}, {0, 1}, {0, 2}, {0, 3}, {1, 3}, {2, 3}, {3, 3}, {4, 3}, {5, 3},  // Downs
        {5, 3}, {5, 2}, {5, 1}, {5, 0}, {4, 0}, {3, 0}, {2, 0}, {1, 0}, {0, 0},  // Ups
        {0, 0},                                                                  // Esc
    };
    ASSERT_GE(lines.size(), 19u);
    EXPECT_EQ((std::vector<std::pair<int, int>>(lines.begin(), lines.begin() + 19)), expected);
    EXPECT_EQ(Beeps(), 2);
    // After the page moved by one line: the second editable field heads it.
    EXPECT_TRUE(ShowsAt(4, 152, LineY(0), "名称", 0));
    EXPECT_TRUE(ShowsAt(4, 152, LineY(3), "区域", 0));
}

TEST_F(RecordFormTest, UnitsFollowCurrencyAndPercentValuesOneCellAfterTheField) {
    TestForm f;
    Run(f, {kKeyEsc, 'n'});
    // PRICE is line 2, RATE line 6: x + 96 + 8 × 10.
    EXPECT_TRUE(ShowsAt(0, 320, LineY(2), "人民币", 14));
    EXPECT_TRUE(ShowsAt(0, 320, LineY(6), "％", 14));
    EXPECT_FALSE(ShowsAt(0, 320, LineY(3), "人民币", 14));
    EXPECT_TRUE(ShowsAt(0, 152, LineY(8), "日期", 0));
    EXPECT_TRUE(ShowsAt(0, 232, LineY(8), "1995.06.15", 14));
    // Nine fields on a form of 19 lines: the page ends after the ninth.
    EXPECT_TRUE(ShowsAt(0, 152, LineY(9), "                          ", 0));
    EXPECT_TRUE(ShowsAt(0, 152, LineY(9), "                          ", 14));
}

TEST_F(RecordFormTest, InsPicksOnlyOnCodeTableFieldsAndTheChoiceReplacesTheLine) {
    TestForm f;
    // Ins on NAME does nothing; on GOOD (line 5) the dialog lists GDNAME:
    // Enter on the empty input moves to the list, Down, Enter picks 白砂糖.
    const std::vector<KeyCode> keys = {kKeyDown, kKeyIns,   kKeyDown, kKeyDown,  kKeyDown, kKeyDown,
                                       kKeyIns,  kKeyEnter, kKeyDown, kKeyEnter, kKeyEsc,  'y'};
    EXPECT_EQ(Run(f, keys), 1);
    EXPECT_EQ(screens[1], screens[2]);  // Ins on a plain field changed nothing
    // Code-table lines (G and Z) are edited on green, the others on blue.
    platform::Framebuffer onZone;
    std::copy(screens[5].begin(), screens[5].end(), onZone.data());
    EXPECT_EQ(testing_support::BackgroundAt(onZone, 232, LineY(4)), 2);
    std::copy(screens[3].begin(), screens[3].end(), onZone.data());
    EXPECT_EQ(testing_support::BackgroundAt(onZone, 232, LineY(2)), 1);
    EXPECT_TRUE(ShowsAt(7, 152, 109, "商品", 12));  // the dialog, titled by the field
    EXPECT_EQ(f.Field(kGood).text, "白砂糖");
    EXPECT_EQ(f.Field(kSpec).text, "一级");  // derived when editing ended
    EXPECT_TRUE(ShowsAt(10, 232, LineY(5), "白砂糖", 12));
}

TEST_F(RecordFormTest, AbbreviationsAreExpandedWhenTheLineIsLeftAndCutWithoutSplittingACharacter) {
    struct Case {
        int line;
        const char* typed;
        const char* shown;
    };
    const Case cases[] = {
        {kName, "nj", "南京"},
        {kName, "sz", "一二三四"},  // 10 bytes into 8
        {kCode, "sz", "一二三"},    // into 7: never half a character
        {kName, "xyz", "xyz"},      // not an abbreviation
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        TestForm f;
        std::vector<KeyCode> keys(static_cast<std::size_t>(c.line), kKeyDown);
        keys = keys + Typed(c.typed) + std::vector<KeyCode>{kKeyDown, kKeyEsc, 'n'};
        screens.clear();
        Run(f, keys);
        EXPECT_EQ(f.Field(c.line).text, c.shown);
        EXPECT_TRUE(ShowsAt(keys.size() - 2, 232, LineY(c.line), c.shown, 14));
    }
}

TEST_F(RecordFormTest, SavePromptAnswersYesNoLeaveOrGoesBackToTheSameLine) {
    struct Case {
        std::vector<KeyCode> keys;
        int answer;
        const char* name;  // NAME's text afterwards
    };
    const std::vector<Case> cases = {
        {{kKeyEsc, 'x', 'Y'}, 1, ""},
        {{kKeyEsc, 'y'}, 1, ""},
        {{kKeyEsc, 'N'}, 0, ""},
        {{kKeyEsc, kKeyEsc}, 2, ""},
        // Enter: the same line (NAME, row 1) is edited again with its text,
        // so the a goes before the b typed first.
        {{kKeyDown, 'b', kKeyEsc, kKeyEnter, 'a', kKeyEsc, 'n'}, 0, "ab"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys.size());
        TestForm f;
        lines.clear();
        EXPECT_EQ(Run(f, c.keys), c.answer);
        EXPECT_EQ(f.Field(kName).text, c.name);
        EXPECT_EQ(lines.back(), std::make_pair(0, c.keys.size() > 4 ? 1 : 0));
    }
}

// The stored value of AMOUNT for operands PRICE and QTY under each operation.
TEST(RecordFormComputation, RoleAComputesItsOperationAndAQuotientWithoutDivisorStaysBlank) {
    struct Case {
        const char* formula;
        const char* price;
        const char* qty;
        const char* stored;  // "" blank
        bool failed;
    };
    const Case cases[] = {
        {"CDA", "2.5", "4", "6.5", false}, {"CDB", "2.5", "4", "-1.5", false},
        {"CDC", "2.5", "4", "10", false},  {"CDD", "2.5", "4", "0.625", false},
        {"CDD", "2.5", "0", "", false},    {"CDD", "2.5", "", "", false},
        {"CDC", "2.5", "", "0", false},    {"CDE", "2.5", "4", "", true},
        {"CDD", "0", "0", "", false},      {"CDD", "", "", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.formula) + " " + c.price + " " + c.qty);
        TestMachine tm;
        ASSERT_EQ(EngineInit(), 0);
        form_tables::MakeFormTables(c.formula);
        testing_support::LoadScriptKeys(std::vector<KeyCode>{kKeyDown, kKeyDown} + Typed(c.price) +
                                        std::vector<KeyCode>{kKeyDown} + Typed(c.qty) +
                                        std::vector<KeyCode>{kKeyEsc, 'y', ' '});
        {
            TestForm f;
            f.Open(kRecs, 0);
            f.ClearValues(1);
            ASSERT_EQ(f.RunForm(), 1);
            f.FillRecordBuffer();
            EXPECT_EQ(f.Failed(), c.failed);
            if (!c.failed) {
                ASSERT_EQ(f.Append(), 0);
                EXPECT_EQ(FieldText("RECS", 1, 5), c.stored);
                EXPECT_EQ(FieldText("RECS", 1, 4), c.qty);  // an empty number stays blank
            }
        }
        EngineExit();
        TableRegistryReset();
    }
}

TEST_F(RecordFormTest, LoadRecordWritesNumbersWithTenDigitsDatesWithFourDigitYearsAndBlanksEmpty) {
    using testing_support::AppendRecords;
    AppendRecords(
        "RECS", {
                    {"A1", "", "1.5", "0.1", "", "", "", "", "", "1234567.25", "45", "0095-03-07"},
                    {"A2", "", "3778", "", "", "", "", "", "", "0.333333333333", "", "2001-01-02"},
                });
    struct Expected {
        std::string price, qty, rate, days, sold;
    };
    const Expected expected[] = {{"1.5", "0.1", "1234567.25", "45", "1995.03.07"},
                                 {"3778", "", "0.3333333333", "", "2001.01.02"}};
    TestForm f;
    f.Open(kRecs, 1);
    for (int r = 0; r < 2; ++r) {
        SCOPED_TRACE(r);
        f.GotoRecord(r);
        f.LoadRecord();
        ASSERT_FALSE(f.Failed());
        EXPECT_EQ(f.Field(kPrice).text, expected[r].price);
        EXPECT_EQ(f.Field(kQty).text, expected[r].qty);
        EXPECT_EQ(f.Field(kQty).blank, expected[r].qty.empty());
        EXPECT_EQ(f.Field(kRate).text, expected[r].rate);
        EXPECT_EQ(f.Field(kDays).text, expected[r].days);
        EXPECT_EQ(f.Field(kSold).text, expected[r].sold);
    }
}

// The form holds 35 fields: those of a wider table after the 35th are not
// shown and are written back as they were loaded.
TEST_F(RecordFormTest, ATableOfMoreThan35FieldsShowsTheFirst35AndKeepsTheRest) {
    std::vector<std::string> names, values;
    std::vector<std::vector<std::string>> dictionary;
    for (int i = 1; i <= 37; ++i) {
        names.push_back((i < 10 ? "F0" : "F") + std::to_string(i));
        values.push_back("v" + std::to_string(i));
        if (i <= 35) dictionary.push_back({names.back(), "", "0", "", "t" + names.back()});
    }
    testing_support::TableFields fields;
    for (const std::string& name : names) fields.push_back({name.c_str(), "A4"});
    testing_support::MakeTable("WIDE", fields);
    testing_support::AppendRecords("WIDE", {values});
    testing_support::AppendRecords("ENGCH", dictionary);
    form_tables::SetRegistry(kRecs, "WIDE");
    TestForm f;
    f.Open(kRecs, 0);
    ASSERT_FALSE(f.Failed());
    ASSERT_EQ(f.FieldCount(), 35);
    EXPECT_STREQ(f.Field(34).name, "F35");
    f.GotoRecord(0);
    f.LoadRecord();
    f.SetText(0, "new");
    f.SetText(34, "last");
    f.FillRecordBuffer();
    ASSERT_FALSE(f.Failed());
    f.GotoRecord(0);
    ASSERT_EQ(f.Update(), 0);
    EXPECT_EQ(FieldText("WIDE", 1, 1), "new");
    EXPECT_EQ(FieldText("WIDE", 1, 35), "last");
    EXPECT_EQ(FieldText("WIDE", 1, 36), "v36");
    EXPECT_EQ(FieldText("WIDE", 1, 37), "v37");
}

TEST_F(RecordFormTest, WritingBackKeepsTheExplainFieldAndLeavesEmptyValuesBlank) {
    testing_support::AppendRecords("RECS", {{"A1", "x", "2", "3", "6", "keep this", "", "", "",
                                             "0.5", "10", "1995-01-02", "是"}});
    TestForm f;
    // Modify: QTY emptied, DAYS far beyond a short.
    testing_support::LoadScriptKeys(std::vector<KeyCode>{kKeyDown, kKeyDown, kKeyDown, kKeyDel,
                                                         kKeyDel, kKeyDown, kKeyDown, kKeyDown,
                                                         kKeyDown} +
                                    Typed("99999") + std::vector<KeyCode>{kKeyEsc, 'y'});
    f.Open(kRecs, 0);
    f.GotoRecord(0);
    f.LoadRecord();
    ASSERT_EQ(f.RunForm(), 1);
    f.FillRecordBuffer();
    f.GotoRecord(0);
    ASSERT_EQ(f.Update(), 0);
    EXPECT_EQ(FieldText("RECS", 1, 4), "");           // QTY blank
    EXPECT_EQ(FieldText("RECS", 1, 5), "0");          // AMOUNT = 2 × blank
    EXPECT_EQ(FieldText("RECS", 1, 6), "keep this");  // not part of the form
    EXPECT_EQ(FieldText("RECS", 1, 11), "32767");     // "999910": kept within a short
    EXPECT_EQ(FieldText("RECS", 1, 12), "1995-01-02");
    EXPECT_EQ(FieldText("RECS", 1, 13), "是");  // role M: written back as loaded
    EXPECT_EQ(FieldText("RECS", 1, 10), "0.5");
}

TEST_F(RecordFormTest, DatesAreReadFromTheirTextWithYearsBelow100In1900s) {
    struct Case {
        const char* typed;
        const char* stored;
    };
    const Case cases[] = {
        {"00950307", "1995-03-07"}, {"20010102", "2001-01-02"}, {"19940229", "1994-02-28"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        TestForm f;
        std::vector<KeyCode> keys(8, kKeyDown);  // to SOLD
        Run(f, keys + Typed(c.typed) + std::vector<KeyCode>{kKeyEsc, 'y'});
        f.FillRecordBuffer();
        ASSERT_EQ(f.Append(), 0);
        EXPECT_EQ(FieldText("RECS", testing_support::RecordCountOf("RECS"), 12), c.stored);
    }
}

// A short field holds -32,767 ... 32,767: -32,768 is the pattern a blank
// short is stored as, so a value typed beyond either end is kept at that end
// rather than read back blank or wrapped round.
TEST_F(RecordFormTest, ShortsAreStoredWithinTheRangeThatReadsBackAsANumber) {
    struct Case {
        const char* typed;
        const char* stored;
    };
    const Case cases[] = {{"-32768", "-32767"}, {"-32767", "-32767"}, {"-1", "-1"},
                          {"32767", "32767"},   {"32768", "32767"},   {"0", "0"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        TestForm f;
        std::vector<KeyCode> keys(7, kKeyDown);  // to DAYS
        Run(f, keys + Typed(c.typed) + std::vector<KeyCode>{kKeyEsc, 'y'});
        f.FillRecordBuffer();
        ASSERT_EQ(f.Append(), 0);
        EXPECT_EQ(FieldText("RECS", testing_support::RecordCountOf("RECS"), 11), c.stored);
    }
}

}  // namespace
