// The lookup dialog driven by script keys over tables made in the test.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "ScreenReader.h"
#include "ScriptKeys.h"
#include "TestMachine.h"
#include "screen/Keyboard.h"
#include "screen/SaveHeap.h"
#include "store/Engine.h"
#include "store/Registry.h"
#include "ui/LookupDialog.h"
#include "ui/MainScreen.h"

namespace {

using testing_support::BackgroundAt;
using testing_support::ShowsText;
using testing_support::TestMachine;

// Drives a LookupDialog with loaded key lists and checks what it draws, which record it selects
// and what it leaves in the table. One fixture builds a small dictionary and goods table; the
// other copies the installed data and reads the expected keys back from its tables. In both, the
// engine must be started before a table is opened, and the script keys must be loaded before the
// call that reads them. A callback on key reads lets a test look at the screen while the dialog is
// running.
void Keys(const std::vector<KeyCode>& keys) { testing_support::LoadScriptKeys(keys); }

// Makes one key per byte, so a two-byte character becomes two keys. The cast through unsigned char
// keeps bytes above 127 from turning into negative numbers where char is signed.
std::vector<KeyCode> Typed(const char* text) {
    std::vector<KeyCode> keys;
    for (const char* c = text; *c != '\0'; ++c) keys.push_back(static_cast<unsigned char>(*c));
    return keys;
}

std::vector<KeyCode> operator+(std::vector<KeyCode> a, const std::vector<KeyCode>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The list of 10 rows: slot p's key text in the list window (136, 101).
int SlotX(int slot, int pitch) { return 136 + 8 + (slot < 10 ? 0 : pitch) + 8; }
// Rows repeat after ten slots: slots 0 and 10 both give y = 145, and slot 19 gives 145 + 162 =
// 307. The columns differ in SlotX, 152 against 152 + pitch.
int SlotY(int slot) { return 101 + 8 + 36 + 18 * (slot % 10); }

class LookupDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        tm.InstallDot();
        ASSERT_EQ(EngineInit(), 0);
        // The dictionary lies in the working directory for these tests.
        std::snprintf(TableRegistry[kTableEngCh].name, kTableEntrySize, "ENGCH");
        MakeTable("ENGCH", {"FIELDNAME", "ROLE", "CODETAB", "FORMULA", "TITLE"},
                  {"A24", "A1", "S", "A6", "A8"});
        const char* dictionary[][2] = {
            {"CODE", "编号"}, {"NAME", "品名"}, {"PRICE", "单价"}, {"SOLD", "日期"}, {"QTY", "数量"}};
        // The name goes to field 1 and the title to field 5; the empty and null values between
        // them leave fields 2 to 4 blank.
        for (auto& entry : dictionary) AppendAlpha("ENGCH", {entry[0], "", nullptr, "", entry[1]});
    }
    // The registry is reset because SetUp overwrote an entry in it, which would otherwise reach
    // the next test.
    void TearDown() override {
        EngineExit();
        TableRegistryReset();
    }

    // The field count is taken from names alone, so types must be just as long. A failed assertion
    // ends this helper but not the test that called it.
    void MakeTable(const char* name, std::vector<const char*> names, std::vector<const char*> types) {
        ASSERT_EQ(TableCreate(name, static_cast<int>(names.size()), names.data(), types.data()), 0);
    }
    // Appends one record; a null value leaves the field blank.
    void AppendAlpha(const char* name, std::vector<const char*> values) {
        TableHandle t;
        RecordHandle r;
        ASSERT_EQ(TableOpen(name, &t, 0, 0), 0);
        ASSERT_EQ(RecordBufferOpen(t, &r), 0);
        for (int i = 0; i < static_cast<int>(values.size()); ++i) {
            if (values[i] != nullptr && values[i][0] != '\0') {
                // Fields count from 1 and the vector from 0, so values[4] goes to field 5.
                ASSERT_EQ(PutAlpha(r, i + 1, values[i]), 0);
            }
        }
        ASSERT_EQ(RecordAppend(t, r), 0);
        RecordBufferClose(r);
        TableClose(t);
    }
    // GOODSX: CODE A6 (G001 …), NAME A20, PRICE $, SOLD D, QTY S.
    void MakeGoods(int records) {
        MakeTable("GOODSX", {"CODE", "NAME", "PRICE", "SOLD", "QTY"}, {"A6", "A20", "$", "D", "S"});
        TableHandle t;
        RecordHandle r;
        ASSERT_EQ(TableOpen("GOODSX", &t, 0, 0), 0);
        ASSERT_EQ(RecordBufferOpen(t, &r), 0);
        for (int i = 1; i <= records; ++i) {
            char code[16], name[32];
            // The leading zeros keep the text order of the keys equal to their numbers: G009 sorts
            // before G010.
            std::snprintf(code, sizeof code, "G%03d", i);
            std::snprintf(name, sizeof name, "商品%d号", i);
            std::int32_t date;
            // Record i is sold on day i of August 1995, so records must not exceed 31.
            ASSERT_EQ(DateEncode(8, i, 1995, &date), 0);
            // Without this, record 3, whose quantity is skipped below, would carry over the 200 of
            // record 2.
            ASSERT_EQ(RecordBufferEmpty(r), 0);
            ASSERT_EQ(PutAlpha(r, 1, code), 0);
            ASSERT_EQ(PutAlpha(r, 2, name), 0);
            ASSERT_EQ(PutDouble(r, 3, 10.5 * i), 0);
            ASSERT_EQ(PutDate(r, 4, date), 0);
            if (i != 3) {
                ASSERT_EQ(PutShort(r, 5, static_cast<std::int16_t>(i * 100)), 0);
            }
            ASSERT_EQ(RecordAppend(t, r), 0);
        }
        RecordBufferClose(r);
        TableClose(t);
    }
    // A beep counts as 16 entries in tm.tones, so 48 entries give 3.
    int Beeps() const { return static_cast<int>(tm.tones.size()) / 16; }
    // Starts from -1 so that a count that was not filled in cannot pass for an empty table.
    std::int32_t Records(const char* name) {
        TableHandle t;
        std::int32_t n = -1;
        EXPECT_EQ(TableOpen(name, &t, 0, 0), 0);
        RecordCount(t, &n);
        TableClose(t);
        return n;
    }

    TestMachine tm;
    // Each byte is a field number, and the terminating zero ends the list. Field 1 supplies the
    // keys in the list, fields 2 to 5 the four detail rows.
    const char* kFields = "\x01\x02\x03\x04\x05";
};

TEST_F(LookupDialogTest, DrawsTitlesListInputLineAndCurrentSlotWhereTheyBelong) {
    MakeGoods(25);
    // On the main screen the hint panel is blank again after the dialog.
    DrawMainScreen();
    std::vector<std::uint8_t> before(tm.screen().data(), tm.screen().data() + platform::kScreenPixels);
    {
        // Ten rows in two columns make a page of 20 slots.
        LookupDialog dialog(10, "GOODSX", kFields, "A");
        ASSERT_FALSE(dialog.Failed());
        const platform::Framebuffer& fb = tm.screen();
        // The list window's ridge frame begins at (136, 101); its body is light grey.
        EXPECT_EQ(fb.Get(136 + 4, 101 + 4), 7);
        // Its outer ring, white on the even squares, lies on x = 136.
        EXPECT_EQ(fb.Get(136, 112), 15);
        EXPECT_EQ(fb.Get(137, 112), 7);
        // The key title comes from the dictionary for the title "A".
        EXPECT_TRUE(ShowsText(fb, 144 + 8, 109, "编号", 12));
        // The input line (152, 126): W = 6 cells of 14 on 1.
        for (int c = 0; c < 6; ++c) EXPECT_EQ(BackgroundAt(fb, 152 + 8 * c, 126), 1) << c;
        // Slots in the normal colours 8 on 3, two columns of 10.
        const int pitch = 8 * 6 + 10;
        EXPECT_TRUE(ShowsText(fb, SlotX(0, pitch), SlotY(0), "G001  ", 8));
        // A key of six cells gives a pitch of 58, so slot 10 starts at x = 152 + 58 = 210, level
        // with slot 0.
        EXPECT_TRUE(ShowsText(fb, SlotX(10, pitch), SlotY(10), "G011  ", 8));
        EXPECT_TRUE(ShowsText(fb, SlotX(19, pitch), SlotY(19), "G020  ", 8));
        // Before Run, slot 0 is still in the normal colours; the current-slot colours are checked
        // after Tab has moved to the list.
        EXPECT_EQ(BackgroundAt(fb, SlotX(0, pitch), SlotY(0)), 3);
        // Detail titles: the detail window lies under the list at y = 18 * 10 + 149.
        EXPECT_TRUE(ShowsText(fb, 136 + 8 + 4, 329 + 8, "品名", 12));
        EXPECT_TRUE(ShowsText(fb, 136 + 8 + 4, 329 + 8 + 54, "数量", 12));

        Keys({'G', '0', kKeyTab, kKeyDown, kKeyEsc});
        // The callback runs when a key is read, before the dialog acts on it, so it sees the
        // effect of the keys before: at Tab the typed G0, at Esc the move made by Down.
        tm.onKey = [&](platform::KeySource, std::uint16_t key) {
            if (key == kKeyTab) {
                EXPECT_TRUE(ShowsText(fb, 152, 126, "G0    ", 14));
            }
            if (key == kKeyEsc) {
                // The current slot (record 2) in 15 on 2, its details in 14 on 2.
                EXPECT_TRUE(ShowsText(fb, SlotX(1, pitch), SlotY(1), "G002  ", 15));
                EXPECT_EQ(BackgroundAt(fb, SlotX(1, pitch), SlotY(1)), 2);
                // These are the values MakeGoods gave record 2: 10.5 * 2 is shown as 21, the date
                // without leading zeros, and 2 * 100 as the quantity.
                EXPECT_TRUE(ShowsText(fb, 144 + 88, 337, "商品2号", 14));
                EXPECT_EQ(BackgroundAt(fb, 144 + 88, 337), 2);
                EXPECT_TRUE(ShowsText(fb, 144 + 88, 337 + 18, "21", 14));
                EXPECT_TRUE(ShowsText(fb, 144 + 88, 337 + 36, "1995.8.2", 14));
                EXPECT_TRUE(ShowsText(fb, 144 + 88, 337 + 54, "200", 14));
            }
        };
        EXPECT_EQ(dialog.Run(), 0);
        // The callback refers to locals of this block, so it is removed before they go out of
        // scope.
        tm.onKey = nullptr;
    }
    // Closing gives back the screen it covered.
    EXPECT_EQ(0, std::memcmp(before.data(), tm.screen().data(), before.size()));
}

TEST_F(LookupDialogTest, AnotherTitleIsShownAsGiven) {
    MakeGoods(2);
    // Run is not called, because the constructor already draws the title.
    LookupDialog dialog(10, "GOODSX", "\x01\x02", "代码");
    EXPECT_TRUE(ShowsText(tm.screen(), 152, 109, "代码", 12));
}

// Keys pressed in the list and the state expected after them. The current record, counted from 0,
// is top + cursor, where cursor is a slot from 0 to 19.
struct PagingCase {
    const char* name;
    std::vector<KeyCode> keys;
    int top, cursor, beeps;
};

TEST_F(LookupDialogTest, PagesThroughTwentyFiveRecords) {
    MakeGoods(25);
    // With 25 records and 20 slots, End gives top 25 - 20 = 5 and cursor 19. Left and Right move
    // by 10, within the page if there is a column on that side and otherwise by scrolling top. The
    // first PgDn goes to top 20; the second finds no further page and moves the cursor to the last
    // record, 20 + 4 = 24.
    const std::vector<PagingCase> cases = {
        {"PgDn keeps slot 0", {kKeyPgDn}, 20, 0, 0},
        {"End shows the last twenty", {kKeyEnd}, 5, 19, 0},
        {"End twice beeps", {kKeyEnd, kKeyEnd}, 5, 19, 1},
        {"Right to the right column", {kKeyRight}, 0, 10, 0},
        {"Right in the right column scrolls", {kKeyRight, kKeyRight}, 10, 10, 0},
        {"Left back to the left column", {kKeyRight, kKeyLeft}, 0, 0, 0},
        {"Left in the left column scrolls back", {kKeyPgDn, kKeyLeft}, 10, 0, 0},
        {"Left never before record 0", {kKeyDown, kKeyPgDn, kKeyLeft, kKeyLeft, kKeyLeft}, 0, 1, 1},
        {"Up at the start beeps", {kKeyUp, kKeyHome, kKeyPgUp}, 0, 0, 3},
        {"PgUp from the last page", {kKeyEnd, kKeyPgUp}, 0, 19, 0},
        {"Down past the page scrolls", std::vector<KeyCode>(20, kKeyDown), 1, 19, 0},
        {"Down at the last record beeps", {kKeyEnd, kKeyDown}, 5, 19, 1},
        {"PgDn near the end goes to the last", {kKeyPgDn, kKeyPgDn}, 20, 4, 0},
        {"Right at the end beeps", {kKeyPgDn, kKeyRight}, 20, 0, 1},
        {"Home comes back", {kKeyEnd, kKeyHome}, 0, 0, 0},
    };
    for (const PagingCase& c : cases) {
        // Clearing the tones and making a new dialog for each case keeps the beeps and position of
        // one out of the next.
        tm.tones.clear();
        LookupDialog dialog(10, "GOODSX", kFields, "A");
        // The dialog starts in the input line, so Tab is needed to reach the list. Esc ends Run
        // but keeps the position, which Top and Cursor then report.
        Keys(std::vector<KeyCode>{kKeyTab} + c.keys + std::vector<KeyCode>{kKeyEsc});
        EXPECT_EQ(dialog.Run(), 0) << c.name;
        EXPECT_EQ(dialog.Top(), c.top) << c.name;
        EXPECT_EQ(dialog.Cursor(), c.cursor) << c.name;
        EXPECT_EQ(Beeps(), c.beeps) << c.name;
    }
}

TEST_F(LookupDialogTest, PageShowsTheRecordsFromTop) {
    MakeGoods(25);
    LookupDialog dialog(10, "GOODSX", kFields, "A");
    const int pitch = 8 * 6 + 10;
    Keys({kKeyTab, kKeyEnd, kKeyEsc});
    dialog.Run();
    // Top is 5 after End, so slot 0 holds record 6. Slot 19 is the current one and therefore in 15
    // instead of 8.
    EXPECT_TRUE(ShowsText(tm.screen(), SlotX(0, pitch), SlotY(0), "G006  ", 8));
    EXPECT_TRUE(ShowsText(tm.screen(), SlotX(19, pitch), SlotY(19), "G025  ", 15));
    // A record with a blank number shows an empty detail, not a stale one.
    Keys({kKeyHome, kKeyDown, kKeyDown, kKeyEsc});
    // The list still has the focus from the first Run, so no Tab is needed. The keys pass record
    // 2, which shows 200, and stop at record 3, whose quantity is blank.
    dialog.Run();
    EXPECT_TRUE(ShowsText(tm.screen(), 144 + 88, 337 + 54, "      ", 14));
}

TEST_F(LookupDialogTest, IncrementalSearchFindsAndDropsCharacters) {
    MakeGoods(25);
    LookupDialog dialog(10, "GOODSX", kFields, "A");
    // "G02" finds G020 (record 20), which moves to slot 0; "G029" matches
    // no key, so the 9 is dropped; "G021" then lies on the page.
    Keys({kKeyTab, 'G', '0', '2', '9', '1', kKeyEsc});
    dialog.Run();
    EXPECT_EQ(dialog.SearchText(), "G021");
    // G020 has index 19 and became slot 0. G021 is slot 1 of that same page, so finding it moved
    // the cursor and did not scroll.
    EXPECT_EQ(dialog.Top(), 19);
    EXPECT_EQ(dialog.Cursor(), 1);
    EXPECT_TRUE(ShowsText(tm.screen(), 136 + 8 + 8 * 6 + 16, 101 + 8 + 18, "G021  ", 12));

    // The list keeps the focus; a movement key clears the search text.
    std::string searchAtDown;
    // Down clears the search text, so it is copied at the moment Down is read, before the dialog
    // handles the key.
    tm.onKey = [&](platform::KeySource, std::uint16_t key) {
        if (key == kKeyDown) searchAtDown = dialog.SearchText();
    };
    // Home clears the G021 left by the first Run, so G starts a new search. It finds record 0,
    // from which Down moves to 1.
    Keys({kKeyHome, 'G', kKeyDown, kKeyEsc});
    dialog.Run();
    tm.onKey = nullptr;
    EXPECT_EQ(searchAtDown, "G");
    EXPECT_EQ(dialog.SearchText(), "");
    EXPECT_EQ(dialog.Top() + dialog.Cursor(), 1);
}

TEST_F(LookupDialogTest, ExactSearchFromTheInputLine) {
    MakeGoods(25);
    {
        LookupDialog dialog(10, "GOODSX", kFields, "A");
        // Without a Tab the keys go to the input line, and Enter searches for the whole text. G017
        // has index 16.
        Keys(Typed("G017") + std::vector<KeyCode>{kKeyEnter});
        EXPECT_EQ(dialog.Run(), 1);
        EXPECT_EQ(dialog.SelectedRecord(), 16);
        EXPECT_EQ(dialog.SelectedText(), "G017");
    }
    {
        LookupDialog dialog(10, "GOODSX", kFields, "A");
        Keys(Typed("X99") + std::vector<KeyCode>{kKeyEnter});
        // Run returns 1 even though no key matches; the record -1 is what tells the caller that
        // nothing was found.
        EXPECT_EQ(dialog.Run(), 1);
        EXPECT_EQ(dialog.SelectedRecord(), -1);
    }
    {
        // Enter on an empty input line moves to the list instead of choosing.
        LookupDialog dialog(10, "GOODSX", kFields, "A");
        Keys({kKeyEnter, kKeyDown, kKeyEnter});
        EXPECT_EQ(dialog.Run(), 1);
        // Focus 1 is the list. The first Enter moved there, and the second chose the record that
        // Down had reached.
        EXPECT_EQ(dialog.Focus(), 1);
        EXPECT_EQ(dialog.SelectedRecord(), 1);
        EXPECT_EQ(dialog.SelectedText(), "G002");
    }
}

TEST_F(LookupDialogTest, DelAsksAndDeletesOnlyOnYes) {
    MakeGoods(25);
    {
        LookupDialog dialog(10, "GOODSX", kFields, "A");
        // When n is read the prompt is still up although x came before it, so a key that is no
        // answer leaves the question open.
        tm.onKey = [&](platform::KeySource, std::uint16_t key) {
            if (key == 'n') {
                EXPECT_TRUE(ShowsText(tm.screen(), 150 + 8 + 30, 200 + 8 + 40, "是否决定删除[y/n] ? ", 15));
            }
        };
        Keys({kKeyTab, kKeyDown, kKeyDel, 'x', 'n', kKeyEsc});
        dialog.Run();
        tm.onKey = nullptr;
        EXPECT_EQ(dialog.Count(), 25);
        // The position is still on G002 from the Run before. Once it is deleted the records behind
        // it move up, so the same index 1 holds G003.
        Keys({kKeyDel, 'Y', kKeyEsc});
        dialog.Run();
        EXPECT_EQ(dialog.Count(), 24);
        EXPECT_EQ(dialog.SelectedText(), "G003");
        // Del on the last record moves back one.
        Keys({kKeyEnd, kKeyDel, 'y', kKeyEsc});
        // End on 24 records reaches index 23, G025. After the deletion that index no longer
        // exists, and the position falls back to 22.
        dialog.Run();
        EXPECT_EQ(dialog.Count(), 23);
        EXPECT_EQ(dialog.Top() + dialog.Cursor(), 22);
        EXPECT_EQ(dialog.SelectedText(), "G024");
    }
    EXPECT_EQ(Records("GOODSX"), 23);
    TableHandle t;
    RecordHandle r;
    ASSERT_EQ(TableOpen("GOODSX", &t, 0, 0), 0);
    ASSERT_EQ(RecordBufferOpen(t, &r), 0);
    ASSERT_EQ(PutAlpha(r, 1, "G002"), 0);
    // The search returns 89 for a key the table does not hold; G001 below gives 0 because it is
    // still there.
    EXPECT_EQ(SearchField(t, r, 1, kSearchExact), 89);
    ASSERT_EQ(PutAlpha(r, 1, "G025"), 0);
    EXPECT_EQ(SearchField(t, r, 1, kSearchExact), 89);
    ASSERT_EQ(PutAlpha(r, 1, "G001"), 0);
    EXPECT_EQ(SearchField(t, r, 1, kSearchExact), 0);
    RecordBufferClose(r);
    TableClose(t);
}

TEST_F(LookupDialogTest, EmptyTableBeepsOnEveryMoveAndChoosesNothing) {
    MakeGoods(0);
    LookupDialog dialog(10, "GOODSX", kFields, "A");
    // The eight movement keys beep, while a and Del are silent. Del must not ask its question
    // here, or the prompt would take the Enter meant for the dialog.
    Keys({kKeyTab, kKeyUp, kKeyDown, kKeyPgUp, kKeyPgDn, kKeyHome, kKeyEnd, kKeyLeft, kKeyRight,
          'a', kKeyDel, kKeyEnter});
    EXPECT_EQ(dialog.Run(), 1);
    EXPECT_EQ(Beeps(), 8);
    EXPECT_EQ(dialog.SearchText(), "");
    EXPECT_EQ(dialog.SelectedRecord(), -1);
    EXPECT_EQ(dialog.SelectedText(), "");
}

TEST_F(LookupDialogTest, MissingTableFailsAndRunReturnsAtOnce) {
    bool shown = false;
    // The constructor itself shows the error box and waits for a key, so both the callback and the
    // key must be in place before the dialog is made.
    tm.onKey = [&](platform::KeySource, std::uint16_t) {
        shown = testing_support::TextIsAt(tm.screen(), 184, 350, "错误 ", 12) &&
                testing_support::TextIsAt(tm.screen(), 224, 350, "120", 12);
    };
    Keys({kKeyEnter});
    LookupDialog dialog(10, "NOSUCH", kFields, "A");
    tm.onKey = nullptr;
    EXPECT_TRUE(dialog.Failed());
    EXPECT_TRUE(shown);
    Keys({kKeyEnter});
    // Esc gives 0 as well, so Failed is what tells a failed dialog from a cancelled one.
    EXPECT_EQ(dialog.Run(), 0);
}

TEST_F(LookupDialogTest, FieldWithoutDictionaryEntryFails) {
    // CODE has a dictionary entry and WHAT has none. The list title is given as text, so the
    // failure comes from the title that field 2 needs.
    MakeTable("ODD", {"CODE", "WHAT"}, {"A4", "A4"});
    LookupDialog dialog(10, "ODD", "\x01\x02", "编号");
    EXPECT_TRUE(dialog.Failed());
}

// The dialog over the installed tables, as the market and code-table callers
// use it: the run directory is copied into the test's working directory and
// the registry takes its directories from CONFIG.
class LookupDialogOnInstalledData : public ::testing::Test {
protected:
    void SetUp() override {
        tm.InstallDot();
        // Working on a copy keeps changes made by a test away from the installed tables.
        std::filesystem::copy(MARKET_INSTALLED_RUN_DIR, tm.directory(),
                              std::filesystem::copy_options::recursive |
                                  std::filesystem::copy_options::overwrite_existing);
        ASSERT_EQ(EngineInit(), 0);
        ASSERT_EQ(ReadDirectoryConfig(), 0);
    }
    void TearDown() override {
        EngineExit();
        TableRegistryReset();
    }
    // Field `field` of record `number` (from 1) of a table, as text.
    std::string Alpha(const char* table, int number, int field) {
        TableHandle t;
        RecordHandle r;
        char text[64] = {};
        EXPECT_EQ(TableOpen(table, &t, 0, 0), 0);
        EXPECT_EQ(RecordBufferOpen(t, &r), 0);
        EXPECT_EQ(RecordGoto(t, number), 0);
        EXPECT_EQ(RecordGet(t, r), 0);
        EXPECT_EQ(GetAlpha(r, field, sizeof text, text), 0);
        RecordBufferClose(r);
        TableClose(t);
        return text;
    }
    // The name is put in field 1 as the search key. The exact search moves the table to the
    // matching record, RecordGet loads it into the buffer, and field 5 holds the title, at most 8
    // bytes plus the terminator.
    std::string Title(const char* fieldName) {
        TableHandle t;
        RecordHandle r;
        char title[9] = {};
        EXPECT_EQ(TableOpen(TableName(kTableEngCh), &t, 0, 0), 0);
        EXPECT_EQ(RecordBufferOpen(t, &r), 0);
        EXPECT_EQ(PutAlpha(r, 1, fieldName), 0);
        EXPECT_EQ(SearchField(t, r, 1, kSearchExact), 0);
        EXPECT_EQ(RecordGet(t, r), 0);
        EXPECT_EQ(GetAlpha(r, 5, sizeof title, title), 0);
        RecordBufferClose(r);
        TableClose(t);
        return title;
    }

    TestMachine tm;
};

TEST_F(LookupDialogOnInstalledData, PicksAMarketRecordByListSearchOrKey) {
    const char* market = TableName(kTableMarket);
    const std::string key1 = Alpha(market, 1, 1), key57 = Alpha(market, 57, 1);
    char fieldName[25];
    {
        TableHandle t;
        ASSERT_EQ(TableOpen(market, &t, 0, 0), 0);
        ASSERT_EQ(FieldName(t, 1, sizeof fieldName, fieldName), 0);
        TableClose(t);
    }
    LookupDialog dialog(10, market, "\x01\x02\x03\x04\x05\x0B", "A");
    ASSERT_FALSE(dialog.Failed());
    EXPECT_EQ(dialog.Count(), 200);
    EXPECT_TRUE(ShowsText(tm.screen(), 152, 109, Title(fieldName).c_str(), 12));
    const int w = static_cast<int>(key1.size());
    EXPECT_TRUE(ShowsText(tm.screen(), SlotX(0, 8 * w + 10), SlotY(0), key1.c_str(), 8));

    // Typing the key of record 57 in the list finds it; End and Enter choose the last.
    Keys(std::vector<KeyCode>{kKeyTab} + Typed(key57.c_str()) + std::vector<KeyCode>{kKeyEsc});
    dialog.Run();
    // The search text equals the whole key, so no typed character was dropped as unmatched.
    EXPECT_EQ(dialog.SearchText(), key57);
    EXPECT_EQ(dialog.SelectedRecord(), 56);
    EXPECT_EQ(dialog.SelectedText(), key57);
    Keys({kKeyEnd, kKeyEnter});
    EXPECT_EQ(dialog.Run(), 1);
    EXPECT_EQ(dialog.SelectedRecord(), 199);
    EXPECT_EQ(dialog.SelectedText(), Alpha(market, 200, 1));
}

TEST_F(LookupDialogOnInstalledData, ExactSearchOfATypedMarketKey) {
    const char* market = TableName(kTableMarket);
    const std::string key = Alpha(market, 123, 1);
    LookupDialog dialog(10, market, "\x01\x02\x03\x04\x05\x0B", "A");
    Keys(Typed(key.c_str()) + std::vector<KeyCode>{kKeyEnter});
    EXPECT_EQ(dialog.Run(), 1);
    EXPECT_EQ(dialog.SelectedRecord(), 122);
}

TEST_F(LookupDialogOnInstalledData, PicksFromACodeTableByAChineseCharacter) {
    const char* codes = TableName(kTableMarkFlag);
    const std::string third = Alpha(codes, 3, 1);
    // The next statement reads two bytes, so a shorter entry has to stop the test here.
    ASSERT_GE(third.size(), 2u);
    // The first character of the third entry, as one key (first byte low).
    const KeyCode character = static_cast<KeyCode>(static_cast<unsigned char>(third[0]) |
                                                   static_cast<unsigned char>(third[1]) << 8);
    LookupDialog dialog(10, codes, "\x01\x02\x03", "市场标志");
    EXPECT_TRUE(ShowsText(tm.screen(), 152, 109, "市场标志", 12));
    // The character goes in as one key, unlike in Typed, which would send its bytes separately.
    Keys({kKeyTab, character, kKeyEnter});
    EXPECT_EQ(dialog.Run(), 1);
    // Only the first character is compared, because another entry may begin with the same one and
    // be found instead of the third.
    EXPECT_EQ(dialog.SelectedText().substr(0, 2), third.substr(0, 2));
    EXPECT_EQ(dialog.SelectedText(), Alpha(codes, dialog.SelectedRecord() + 1, 1));
}

TEST_F(LookupDialogTest, AfterAFailedConstructionTheQueriesAnswerNothing) {
    // This Enter closes the error box shown by the constructor. The failed dialog can still be
    // queried: no record is selected, and deleting returns 0.
    Keys({kKeyEnter});
    LookupDialog dialog(10, "NOSUCH", kFields, "A");
    ASSERT_TRUE(dialog.Failed());
    EXPECT_EQ(dialog.SelectedRecord(), -1);
    EXPECT_EQ(dialog.SelectedText(), "");
    EXPECT_EQ(dialog.DeleteSelected(), 0);
}

}  // namespace
