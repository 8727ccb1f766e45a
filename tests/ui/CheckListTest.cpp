/*
 * Drives a CheckList with key codes and checks both the state it reports and the pixels it leaves
 * on the screen. Each test makes its own Fixture, which sets up a test machine, a parent window
 * and an active list, and then reads cells at positions worked out from the constants below. In
 * these checks colour 7 is the list's ground, 2 the highlight, and 14 and 0 the ink of highlighted
 * and ordinary rows.
 */
#include <gtest/gtest.h>

#include <string>

#include "AsciiCells.h"
#include "TestMachine.h"
#include "screen/Window.h"
#include "ui/CheckList.h"

using controls_testing::AreaIs;
using controls_testing::CellsShow;
using controls_testing::Snapshot;

namespace {

// Parent at (320, 72); the list window at (336, 90) with its content origin
// at (344, 98): brackets at x 344, the mark at 352, the text at 368, row r
// at y 102 + 18 r.
constexpr int kWidth = 8, kRows = 10;
constexpr int kBracketX = 344, kMarkX = 352, kTextX = 368;
// Row 1 is at y 120. Cells are 16 pixels high, so 2 pixels remain between rows.
int RowY(int r) { return 102 + 18 * r; }

// tm is the first member, so the machine is installed before any window is made and goes away only
// after the destructor body has removed the list and its parent.
struct Fixture {
    testing_support::TestMachine tm;
    Window* parent;
    CheckList* list;

    explicit Fixture(std::initializer_list<const char*> items) {
        parent = WindowCreate(320, 72, 136, 288, 12, 0x81);
        WindowOpen(parent);
        // The 16 and 18 are relative to the parent: 320 + 16 = 336 and 72 + 18 = 90.
        list = new CheckList(parent, 16, 18, kWidth, kRows, 0, 7, 14, 2, 2);
        for (const char* item : items) list->Put(item);
        list->Activate();
    }
    ~Fixture() {
        delete list;
        WindowDestroy(parent);
    }
};

// With 8 columns and 10 rows the window is 64 + 40 = 104 wide and 180 + 24 = 204 high.
TEST(CheckList, WindowIsEightPixelsWiderThanAListBox) {
    Fixture f({});
    ASSERT_NE(f.list->ListWindow(), nullptr);
    EXPECT_EQ(f.list->ListWindow()->x, 336);
    EXPECT_EQ(f.list->ListWindow()->width, 8 * kWidth + 40);
    EXPECT_EQ(f.list->ListWindow()->height, 18 * kRows + 24);
}

// Even without items, row 0 is drawn as the current row: empty brackets, and the highlight across
// all 64 pixels of the text column.
TEST(CheckList, EnterOnAnEmptyListTogglesNothingAndChooses) {
    Fixture f({});
    EXPECT_EQ(f.list->HandleKey(kKeyEnter), 1);
    EXPECT_EQ(f.list->Count(), 0);
    EXPECT_EQ(f.list->Text(), nullptr);
    EXPECT_TRUE(CellsShow(kBracketX, RowY(0), "[ ]", 14, 7));
    EXPECT_TRUE(AreaIs(kTextX, RowY(0), 8 * kWidth, 16, 2));
}

TEST(CheckList, EnterTogglesTheMarkOfTheCurrentItem) {
    Fixture f({"date", "amount", "region"});
    f.list->HandleKey(kKeyDown);
    EXPECT_EQ(f.list->HandleKey(kKeyEnter), 1);
    EXPECT_TRUE(f.list->Marked(1));
    EXPECT_FALSE(f.list->Marked(0));
    EXPECT_FALSE(f.list->Marked(2));
    // Highlighted: brackets and mark in yellow on the list's grey, the text
    // in yellow on green.
    EXPECT_TRUE(CellsShow(kBracketX, RowY(1), "[X]", 14, 7));
    // The two trailing spaces check that the highlight fills the whole width of 8 cells and not
    // just the word.
    EXPECT_TRUE(CellsShow(kTextX, RowY(1), "amount  ", 14, 2));

    // Moving on must redraw the row left behind in ordinary colours with its mark kept.
    f.list->HandleKey(kKeyDown);
    EXPECT_TRUE(CellsShow(kBracketX, RowY(1), "[X]", 0, 7));
    EXPECT_TRUE(CellsShow(kTextX, RowY(1), "amount  ", 0, 7));
    EXPECT_TRUE(CellsShow(kBracketX, RowY(2), "[ ]", 14, 7));
    EXPECT_TRUE(CellsShow(kTextX, RowY(2), "region", 14, 2));

    f.list->HandleKey(kKeyUp);
    f.list->HandleKey(kKeyEnter);
    EXPECT_FALSE(f.list->Marked(1));
    EXPECT_TRUE(CellsShow(kBracketX, RowY(1), "[ ]", 14, 7));
    EXPECT_STREQ(f.list->Text(), "amount");
}

// Item k is current in row 0, so the ordinary colours are checked on row 1. The blank area is 8 *
// (8 + 3) = 88 pixels wide: three bracket cells and the text.
TEST(CheckList, RowsBeyondTheLastItemAreBlankIncludingTheBrackets) {
    Fixture f({"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l"});
    f.list->HandleKey(kKeyPgDn);  // top 10: items k and l, then eight empty rows
    EXPECT_EQ(f.list->Top(), 10);
    EXPECT_TRUE(CellsShow(kBracketX, RowY(1), "[ ]", 0, 7));
    EXPECT_TRUE(CellsShow(kTextX, RowY(1), "l", 0, 7));
    for (int r = 2; r < kRows; ++r) {
        EXPECT_TRUE(AreaIs(kBracketX, RowY(r), 8 * (kWidth + 3), 16, 7)) << "row " << r;
    }
}

TEST(CheckList, MarksSurviveScrollingAndResetNeedsTheFocus) {
    Fixture f({"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l"});
    f.list->HandleKey(kKeyEnter);
    f.list->HandleKey(kKeyEnd);
    f.list->HandleKey(kKeyHome);
    EXPECT_TRUE(f.list->Marked(0));
    EXPECT_TRUE(CellsShow(kBracketX, RowY(0), "[X]", 14, 7));

    // Without the focus, Reset keeps all 12 items and Enter returns 0 and leaves the mark.
    f.list->Deactivate();
    f.list->Reset();
    EXPECT_EQ(f.list->Count(), 12);
    // Taken after Deactivate and Reset, so the comparison covers only what Enter does.
    auto before = Snapshot();
    EXPECT_EQ(f.list->HandleKey(kKeyEnter), 0);
    EXPECT_TRUE(f.list->Marked(0));
    // Comparing inside EXPECT_TRUE keeps a failure from printing the pixel vectors.
    EXPECT_TRUE(before == Snapshot());
}

}  // namespace
