/*
 * Feeds key codes to a NumberField and checks the answer, the text, the cursor and the drawn
 * cells. A test builds its TestMachine before the field, activates the field where keys are meant
 * to act, and reads the result back through the field, the cell helpers and the machine's cursor.
 * A refused key answers 0 and changes nothing, just as a taken key answers 0, so the text and
 * length have to be checked as well.
 */
#include <gtest/gtest.h>

#include <string>

#include "AsciiCells.h"
#include "TestMachine.h"
#include "ui/NumberField.h"

using controls_testing::CellsShow;
using controls_testing::Snapshot;

namespace {

// A cell is 8 pixels wide, so 160 / 8 = 20 is the column the cursor check below counts from.
constexpr int kX = 160, kY = 108;
constexpr int kFg = 12, kBg = 2;

TEST(NumberField, TakesAConditionCharacterByCharacter) {
    // Every character a condition is written with, the minus sign among
    // them, each while the field has room; then it is full.
    const std::string condition = "<=100&>5 #1|%+-.!234-6789";
    testing_support::TestMachine tm;
    NumberField field(kX, kY, static_cast<int>(condition.size()), kFg, kBg);
    field.Activate();
    for (char c : condition) {
        const int before = field.Length();
        EXPECT_EQ(field.HandleKey(static_cast<unsigned char>(c)), 0) << c;
        EXPECT_EQ(field.Length(), before + 1) << "'" << c << "' is taken";
    }
    EXPECT_STREQ(field.Text(), condition.c_str());
    EXPECT_TRUE(CellsShow(kX, kY, condition.c_str(), kFg, kBg));
    // The 25 characters fill the field: one more digit is dropped, yet answered with 0. The cursor
    // then stands at column 20 + 25 = 45, just past the last cell.
    EXPECT_EQ(field.HandleKey('1'), 0);
    EXPECT_STREQ(field.Text(), condition.c_str()) << "full";
    EXPECT_EQ(platform::TheMachine().cursor.column, kX / 8 + static_cast<int>(condition.size()));
    EXPECT_EQ(platform::TheMachine().cursor.startLine, 16);
    EXPECT_EQ(field.HandleKey(kKeyEnter), 1);
    EXPECT_FALSE(platform::TheMachine().cursor.Visible());
}

TEST(NumberField, RefusesLettersChineseAndEsc) {
    testing_support::TestMachine tm;
    NumberField field(kX, kY, 8, kFg, kBg);
    field.Activate();
    field.HandleKey('7');
    auto before = Snapshot();
    // The two bytes of 0x3135 are the codes of 1 and 5; a field that cut the key to one byte would
    // take it as a 5. Esc, Up and Down answer 0 here, where an active TextField answers 1.
    for (KeyCode key : {KeyCode('a'), KeyCode('Z'), KeyCode(0xD0D6), KeyCode(0x3135),
                        KeyCode(kKeyEsc), KeyCode(kKeyUp), KeyCode(kKeyDown), KeyCode('*'),
                        KeyCode(0)}) {
        EXPECT_EQ(field.HandleKey(key), 0) << std::hex << key;
    }
    EXPECT_STREQ(field.Text(), "7");
    EXPECT_EQ(field.Length(), 1);
    EXPECT_TRUE(before == Snapshot());
}

TEST(NumberField, EditsSingleBytes) {
    testing_support::TestMachine tm;
    NumberField field(kX, kY, 8, kFg, kBg);
    field.Activate();
    for (char c : std::string("1234")) field.HandleKey(static_cast<unsigned char>(c));
    field.HandleKey(kKeyLeft);
    field.HandleKey(kKeyLeft);
    field.HandleKey(kKeyBackspace);  // removes 2
    EXPECT_STREQ(field.Text(), "134");
    EXPECT_EQ(field.Cursor(), 1);
    field.HandleKey(kKeyDel);  // removes 3
    EXPECT_STREQ(field.Text(), "14");
    // Goes in at cursor 1, between 1 and 4, and leaves the cursor at 2. Of the two Rights below,
    // the second finds the end and stays at 3.
    field.HandleKey('.');
    EXPECT_STREQ(field.Text(), "1.4");
    EXPECT_TRUE(CellsShow(kX, kY, "1.4     ", kFg, kBg));
    field.HandleKey(kKeyRight);
    field.HandleKey(kKeyRight);
    EXPECT_EQ(field.Cursor(), 3);
    field.HandleKey(kKeyDel);
    EXPECT_STREQ(field.Text(), "1.4");
}

TEST(NumberField, InactiveFieldAnswersZero) {
    testing_support::TestMachine tm;
    NumberField field(kX, kY, 8, kFg, kBg);
    for (KeyCode key : {KeyCode('1'), KeyCode(kKeyEnter), KeyCode(kKeyBackspace)}) {
        EXPECT_EQ(field.HandleKey(key), 0) << std::hex << key;
    }
    EXPECT_STREQ(field.Text(), "");
}

TEST(NumberField, PutCutsAtCapacity) {
    testing_support::TestMachine tm;
    NumberField field(kX, kY, 4, kFg, kBg);
    field.Put("123456");
    EXPECT_STREQ(field.Text(), "1234");
    EXPECT_EQ(field.Cursor(), 0);
    EXPECT_TRUE(CellsShow(kX, kY, "1234", kFg, kBg));
    field.Reset();
    EXPECT_STREQ(field.Text(), "");
    EXPECT_TRUE(CellsShow(kX, kY, "    ", kFg, kBg));
}

}  // namespace
