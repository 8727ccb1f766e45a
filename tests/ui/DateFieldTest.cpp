/*
 * Drives a DateField with key codes on a test machine and checks its return values, text, cursor
 * position and pixels. The field works only between Activate and either Enter or Deactivate. Typed
 * digits reach the screen as they are; a date is brought into range by Enter, Put or Text(). Tests
 * that check raw digits on the screen therefore do so before they call Text().
 */
#include <gtest/gtest.h>

#include <string>

#include "AsciiCells.h"
#include "TestMachine.h"
#include "ui/DateField.h"

using controls_testing::CellsShow;
using controls_testing::Snapshot;

namespace {

// Both lie on the text grid the cursor overlay counts in: 232 / 8 is column 29 and 126 / 18 is row
// 7.
constexpr int kX = 232, kY = 126;
constexpr int kFg = 12, kBg = 1;

// The overlay on the screen, counted in cells; field.Cursor() is the position within the ten
// characters instead.
const platform::CursorOverlay& Cursor() { return platform::TheMachine().cursor; }

// Types the eight digits of a date from position 0; the dots are skipped.
void TypeDigits(DateField& field, const std::string& digits) {
    for (char c : digits) field.HandleKey(static_cast<unsigned char>(c));
}

TEST(DateField, EnterClampsMonthAndDay) {
    struct Case {
        const char* digits;
        const char* expected;
    };
    // Month and day are corrected separately, and zero goes to the upper end just as a value that
    // is too large does: 19951340 gives month 12 and day 31, and so does 19950000.
    const Case cases[] = {
        {"20010229", "2001.02.28"},                              // not divisible by 4
        {"20000230", "2000.02.29"},  // divisible by 400: a leap year
        {"19000229", "1900.02.28"}, {"21000230", "2100.02.28"},  // by 100 only: none
        {"19951340", "1995.12.31"}, {"19950431", "1995.04.30"}, {"19950000", "1995.12.31"},
        {"19960231", "1996.02.29"}, {"19950931", "1995.09.30"}, {"19950731", "1995.07.31"},
        // Every month of 31 days keeps its last day; the others lose it.
        {"19950131", "1995.01.31"}, {"19950331", "1995.03.31"}, {"19950531", "1995.05.31"},
        {"19950831", "1995.08.31"}, {"19951031", "1995.10.31"}, {"19951231", "1995.12.31"},
        {"19950631", "1995.06.30"}, {"19951131", "1995.11.30"}, {"19950832", "1995.08.31"},
        {"00000229", "0000.02.29"},  // year 0000 is valid and divisible by 400
        {"19951115", "1995.11.15"},
    };
    for (const Case& c : cases) {
        testing_support::TestMachine tm;
        DateField field(kX, kY, kFg, kBg);
        field.Activate();
        TypeDigits(field, c.digits);
        EXPECT_EQ(field.HandleKey(kKeyEnter), 1) << c.digits;
        EXPECT_FALSE(Cursor().Visible()) << c.digits;
        // Checked before Text(), which clamps by itself, so this proves that Enter has redrawn the
        // corrected date.
        EXPECT_TRUE(CellsShow(kX, kY, c.expected, kFg, kBg)) << c.digits;
        EXPECT_STREQ(field.Text(), c.expected) << c.digits;
    }
}

TEST(DateField, PutValidatesAndTextOfAFreshFieldIsTheLastOfDecember) {
    testing_support::TestMachine tm;
    DateField fresh(kX, kY, kFg, kBg);
    EXPECT_TRUE(CellsShow(kX, kY, "0000.00.00", kFg, kBg));
    EXPECT_STREQ(fresh.Text(), "0000.12.31");

    DateField field(kX, kY + 18, kFg, kBg);
    field.Activate();
    // Moves off position 0, so that the check after Put shows the cursor being brought back.
    field.HandleKey(kKeyRight);
    field.Put("1995.02.30");
    EXPECT_STREQ(field.Text(), "1995.02.28");
    EXPECT_EQ(field.Cursor(), 0);
    EXPECT_EQ(Cursor().column, kX / 8);
    EXPECT_TRUE(CellsShow(kX, kY + 18, "1995.02.28", kFg, kBg));
    // Nothing of the earlier 02.28 survives a shorter text.
    field.Put("1996");  // the rest stays 0000.00.00 before the clamp
    EXPECT_STREQ(field.Text(), "1996.12.31");
}

TEST(DateField, CursorSkipsTheFullStops) {
    testing_support::TestMachine tm;
    DateField field(kX, kY, kFg, kBg);
    field.Activate();
    for (int i = 0; i < 3; ++i) field.HandleKey(kKeyRight);
    ASSERT_EQ(field.Cursor(), 3);
    field.HandleKey('1');
    // The digit went in at 3, and the cursor passed the full stop at 4.
    EXPECT_EQ(field.Cursor(), 5);
    EXPECT_EQ(Cursor().column, kX / 8 + 5);
    EXPECT_EQ(Cursor().row, kY / 18);
    EXPECT_EQ(Cursor().startLine, 16);
    EXPECT_TRUE(CellsShow(kX, kY, "0001.00.00", kFg, kBg));

    const int rights[] = {6, 8, 9, 9};
    for (int want : rights) {
        field.HandleKey(kKeyRight);
        EXPECT_EQ(field.Cursor(), want);
    }
    field.HandleKey('7');  // overwrites at 9 and stays
    EXPECT_EQ(field.Cursor(), 9);
    const int lefts[] = {8, 6, 5, 3, 2, 1, 0, 0};
    for (int want : lefts) {
        field.HandleKey(kKeyLeft);
        EXPECT_EQ(field.Cursor(), want);
    }
    // Month 00 becomes 12, while day 07 is valid and stays.
    EXPECT_STREQ(field.Text(), "0001.12.07");
}

TEST(DateField, InactiveFieldAnswersZeroAndIgnoresOtherKeys) {
    testing_support::TestMachine tm;
    DateField field(kX, kY, kFg, kBg);
    // Taken after the constructor, which already draws the field.
    auto before = Snapshot();
    EXPECT_EQ(field.HandleKey('5'), 0);
    EXPECT_EQ(field.HandleKey(kKeyEnter), 0);
    EXPECT_TRUE(before == Snapshot());
    field.Reset();  // only an active field resets
    EXPECT_TRUE(before == Snapshot());

    field.Activate();
    for (KeyCode key : {KeyCode('a'), KeyCode(kKeyBackspace), KeyCode(kKeyEsc), KeyCode(kKeyDel),
                        KeyCode(0xD0D6)}) {
        // An active field also answers 0 to Esc, so the result does not tell an ignored key from
        // an inactive field.
        EXPECT_EQ(field.HandleKey(key), 0) << std::hex << key;
    }
    EXPECT_EQ(field.Cursor(), 0);
    // The snapshot predates Activate, so this also shows that the cursor is not drawn into the
    // framebuffer.
    EXPECT_TRUE(before == Snapshot());
}

TEST(DateField, ResetKeepsTheValueAndReturnsTheCursor) {
    testing_support::TestMachine tm;
    DateField field(kX, kY, kFg, kBg);
    field.Activate();
    TypeDigits(field, "1995");
    field.Reset();
    EXPECT_EQ(field.Cursor(), 0);
    EXPECT_EQ(Cursor().column, kX / 8);
    // Still the raw digits: Reset does not clamp month and day.
    EXPECT_TRUE(CellsShow(kX, kY, "1995.00.00", kFg, kBg));
    field.Deactivate();
    EXPECT_FALSE(Cursor().Visible());
}

}  // namespace
