/*
 * Drives a TextField key by key and checks its text, its cursor and the pixels it leaves.
 * Positions and lengths count bytes, a Chinese character being two, and the cursor must not stop
 * between them. HandleKey answers 0 while editing goes on and 1 when the field is finished or was
 * not active. Several tests paint over the cells or take a snapshot before a key, to prove that
 * the key redraws what it must or touches nothing.
 */
#include <gtest/gtest.h>

#include <string>

#include "AsciiCells.h"
#include "TestMachine.h"
#include "screen/Screen.h"
#include "ui/TextField.h"

using controls_testing::AreaIs;
using controls_testing::CellsShow;
using controls_testing::Snapshot;

namespace {

constexpr KeyCode kZhong = 0xD0D6;  // 中: first byte D6 low, second D0 high
constexpr int kX = 80, kY = 90;     // on the grid: column 10, row 5
constexpr int kFg = 12, kBg = 1;

// Sends one key per byte, so it suits ASCII text; a Chinese character has to go in as one two-byte
// key such as kZhong. The cast keeps a byte above 0x7F from turning into a negative number on its
// way to KeyCode.
void Type(TextField& field, const std::string& text) {
    for (char c : text) field.HandleKey(static_cast<unsigned char>(c));
}

// Returns a reference to the machine's own cursor, so each call sees the state after the latest
// key.
const platform::CursorOverlay& Cursor() { return platform::TheMachine().cursor; }

TEST(TextField, ChineseCharacterNeedsTwoFreeBytes) {
    struct Case {
        const char* before;
        // Bytes in the field after the first Chinese key, then after the letter d that follows it.
        int lengthAfterChinese;
        int lengthAfterLetter;
        const char* text;
    };
    const Case cases[] = {
        {"ab", 4, 4, "ab中"},   // fits; then full for anything
        {"abc", 3, 4, "abcd"},  // one byte free: no Chinese, one letter
        {"", 2, 3, "中de"},
    };
    for (const Case& c : cases) {
        testing_support::TestMachine tm;
        TextField field(kX, kY, 4, kFg, kBg);
        field.Activate();
        Type(field, c.before);
        EXPECT_EQ(field.HandleKey(kZhong), 0);
        EXPECT_EQ(field.Length(), c.lengthAfterChinese) << c.before;
        field.HandleKey('d');
        EXPECT_EQ(field.Length(), c.lengthAfterLetter) << c.before;
        // At this point the three cases have 0, 0 and 1 bytes free, so the second Chinese
        // character is refused in each. The e then fits in the third case alone, which ends as two
        // bytes of Chinese plus d and e.
        field.HandleKey(kZhong);
        field.HandleKey('e');
        EXPECT_STREQ(field.Text(), c.text) << c.before;
        EXPECT_EQ(field.Cursor(), field.Length()) << c.before;
    }
}

TEST(TextField, LeftAndRightStepOverChineseAndDelRemovesBothBytes) {
    testing_support::TestMachine tm;
    TextField field(kX, kY, 8, kFg, kBg);
    field.Activate();
    field.HandleKey(kZhong);
    field.HandleKey('a');
    ASSERT_EQ(field.Cursor(), 3);

    field.HandleKey(kKeyLeft);
    EXPECT_EQ(field.Cursor(), 2);
    EXPECT_EQ(Cursor().column, kX / 8 + 2);
    EXPECT_EQ(Cursor().startLine, 16);

    field.HandleKey(kKeyLeft);
    EXPECT_EQ(field.Cursor(), 0);
    EXPECT_EQ(Cursor().column, kX / 8);
    EXPECT_EQ(Cursor().row, kY / 18);
    EXPECT_EQ(Cursor().startLine, 32);  // two cells wide on the Chinese character

    // Right from the Chinese character steps past both of its bytes.
    field.HandleKey(kKeyRight);
    EXPECT_EQ(field.Cursor(), 2);
    EXPECT_EQ(Cursor().column, kX / 8 + 2);
    EXPECT_EQ(Cursor().startLine, 16);
    field.HandleKey(kKeyRight);
    EXPECT_EQ(field.Cursor(), 3);
    field.HandleKey(kKeyLeft);
    field.HandleKey(kKeyLeft);
    ASSERT_EQ(field.Cursor(), 0);

    // Spoil the three cells so that only a redraw can make them right.
    FillRect(kX, kY, 24, 16, 5);
    EXPECT_EQ(field.HandleKey(kKeyDel), 0);
    EXPECT_STREQ(field.Text(), "a");
    EXPECT_EQ(field.Cursor(), 0);
    EXPECT_EQ(Cursor().startLine, 16);
    // The letter moves into the first cell, and the two cells left over at the end are drawn
    // blank.
    EXPECT_TRUE(CellsShow(kX, kY, "a  ", kFg, kBg));
}

TEST(TextField, BackspaceRemovesAWholeChineseCharacter) {
    testing_support::TestMachine tm;
    TextField field(kX, kY, 8, kFg, kBg);
    field.Activate();
    field.HandleKey('x');
    field.HandleKey(kZhong);
    field.HandleKey('y');
    field.HandleKey(kKeyLeft);  // before y
    FillRect(kX, kY, 32, 16, 5);
    field.HandleKey(kKeyBackspace);
    EXPECT_STREQ(field.Text(), "xy");
    EXPECT_EQ(field.Cursor(), 1);
    // The check starts at the second cell: x lies left of the deletion, did not move and need not
    // be redrawn, so its cell may still show the painted colour.
    EXPECT_TRUE(CellsShow(kX + 8, kY, "y  ", kFg, kBg));
}

TEST(TextField, MovementAndDeletionStopAtTheEnds) {
    struct Case {
        const char* name;
        // Two presses bring the cursor to 0; none leaves it at 2, after the b.
        int leftPresses;  // from the end of "ab"
        KeyCode key;
        int cursor;
    };
    const Case cases[] = {
        {"Backspace at 0", 2, kKeyBackspace, 0},
        {"Left at 0", 2, kKeyLeft, 0},
        {"Right at the end", 0, kKeyRight, 2},
        {"Del at the end", 0, kKeyDel, 2},
    };
    for (const Case& c : cases) {
        testing_support::TestMachine tm;
        TextField field(kX, kY, 8, kFg, kBg);
        field.Activate();
        Type(field, "ab");
        for (int i = 0; i < c.leftPresses; ++i) field.HandleKey(kKeyLeft);
        // Taken after the Left presses, so that the comparison covers the tested key alone.
        auto before = Snapshot();
        EXPECT_EQ(field.HandleKey(c.key), 0) << c.name;
        EXPECT_STREQ(field.Text(), "ab") << c.name;
        EXPECT_EQ(field.Cursor(), c.cursor) << c.name;
        EXPECT_TRUE(before == Snapshot()) << c.name;
    }
}

TEST(TextField, InsertsInTheMiddleAndRedrawsTheTail) {
    testing_support::TestMachine tm;
    TextField field(kX, kY, 8, kFg, kBg);
    field.Activate();
    Type(field, "ad");
    field.HandleKey(kKeyLeft);
    // The b goes in at 1 and the c at 2, each pushing d one cell to the right, so the cursor ends
    // at 3, before the d.
    Type(field, "bc");
    EXPECT_STREQ(field.Text(), "abcd");
    EXPECT_EQ(field.Cursor(), 3);
    EXPECT_EQ(Cursor().column, kX / 8 + 3);
    EXPECT_TRUE(CellsShow(kX, kY, "abcd    ", kFg, kBg));
    field.HandleKey(kKeyRight);
    field.HandleKey(kKeyRight);  // already at the end
    EXPECT_EQ(field.Cursor(), 4);
}

TEST(TextField, IgnoresExtendedKeysAndControlCodes) {
    testing_support::TestMachine tm;
    TextField field(kX, kY, 8, kFg, kBg);
    field.Activate();
    Type(field, "ab");
    for (KeyCode key :
         {KeyCode(0xBD), KeyCode(kKeyPgUp), KeyCode(kKeyHome), KeyCode(0x01), KeyCode(kKeyTab)}) {
        EXPECT_EQ(field.HandleKey(key), 0) << std::hex << key;
    }
    EXPECT_STREQ(field.Text(), "ab");
    EXPECT_EQ(field.Cursor(), 2);
}

TEST(TextField, FinishingKeysReturnOneAndLeaveTheCursorHidden) {
    // A finishing key hides the cursor, so each key gets a fresh machine and field; otherwise the
    // Visible check would fail on the second round. The text is kept for Esc as well as for Enter,
    // and the answer 1 does not tell which key ended the input.
    for (KeyCode key : {kKeyEnter, kKeyEsc, kKeyUp, kKeyDown}) {
        testing_support::TestMachine tm;
        TextField field(kX, kY, 8, kFg, kBg);
        field.Activate();
        field.HandleKey('a');
        ASSERT_TRUE(Cursor().Visible());
        EXPECT_EQ(field.HandleKey(key), 1) << std::hex << key;
        EXPECT_FALSE(Cursor().Visible()) << std::hex << key;
        EXPECT_STREQ(field.Text(), "a");
    }
}

// The answer 1 lets a loop that runs until the field is finished end at once instead of waiting on
// a field that takes no input.
TEST(TextField, InactiveFieldAnswersEveryKeyWithOne) {
    testing_support::TestMachine tm;
    TextField field(kX, kY, 8, kFg, kBg);
    auto before = Snapshot();
    for (KeyCode key : {KeyCode('a'), kZhong, KeyCode(kKeyBackspace), KeyCode(kKeyDel),
                        KeyCode(kKeyLeft), KeyCode(kKeyEnter)}) {
        EXPECT_EQ(field.HandleKey(key), 1) << std::hex << key;
    }
    EXPECT_STREQ(field.Text(), "");
    EXPECT_TRUE(before == Snapshot());
    EXPECT_FALSE(Cursor().Visible());
}

TEST(TextField, PlacedOnTheGridAndDrawnBlankAtOnce) {
    testing_support::TestMachine tm;
    tm.screen().Clear(9);
    TextField field(13, 40, 5, kFg, kBg);  // rounds to (8, 36)
    // Positions round down to cells 8 wide and rows 18 apart: 13 becomes 8 and 40 becomes 36. Five
    // cells cover x from 8 to 47, so x = 48 must keep the colour the screen was cleared to.
    EXPECT_TRUE(AreaIs(8, 36, 40, 16, kBg));
    EXPECT_TRUE(AreaIs(48, 36, 8, 16, 9));
    field.Activate();
    EXPECT_EQ(Cursor().row, 2);
    EXPECT_EQ(Cursor().column, 1);
    EXPECT_EQ(Cursor().startLine, 16);
    field.HandleKey('q');
    EXPECT_TRUE(CellsShow(8, 36, "q", kFg, kBg));
    EXPECT_EQ(Cursor().column, 2);
}

TEST(TextField, PutCutsAtCapacityAndPutsTheCursorAtZero) {
    testing_support::TestMachine tm;
    TextField field(kX, kY, 24, kFg, kBg);
    field.Activate();
    Type(field, "zz");
    const std::string thirty = "abcdefghijklmnopqrstuvwxyz0123";
    field.Put(thirty.c_str());
    EXPECT_EQ(std::string(field.Text()), thirty.substr(0, 24));
    EXPECT_EQ(field.Cursor(), 0);
    EXPECT_EQ(Cursor().column, kX / 8);
    EXPECT_TRUE(CellsShow(kX, kY, thirty.substr(0, 24), kFg, kBg));
    EXPECT_TRUE(AreaIs(kX + 24 * 8, kY, 8, 16, 0));  // nothing beyond the field

    field.Put("中");
    // Put leaves the cursor at 0, which is now on a Chinese character, so it has to turn two cells
    // wide without any key being pressed.
    EXPECT_EQ(Cursor().startLine, 32);
    EXPECT_EQ(field.Length(), 2);
}

TEST(TextField, ResetEmptiesTheFieldAndDeactivateHidesTheCursor) {
    testing_support::TestMachine tm;
    TextField field(kX, kY, 6, kFg, kBg);
    field.Activate();
    Type(field, "abc");
    field.Reset();
    EXPECT_STREQ(field.Text(), "");
    EXPECT_EQ(field.Cursor(), 0);
    EXPECT_TRUE(AreaIs(kX, kY, 48, 16, kBg));
    // Reset moves the visible cursor back as well as the position in the text; the field stays
    // active until Deactivate.
    EXPECT_EQ(Cursor().column, kX / 8);
    field.Deactivate();
    EXPECT_FALSE(Cursor().Visible());
    EXPECT_EQ(field.HandleKey('a'), 1);
}

}  // namespace
