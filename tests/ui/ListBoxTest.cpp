/*
 * Checks a scrolling list of text items in its own window: its position, the values it returns for
 * keys and the pixels it draws. The position is a pair, Top for the item in the first row and Row
 * for the highlighted row, and in a list with items their sum is the current index. Most tests add
 * items to a list in a parent window, activate it and then send keys, since an inactive list
 * answers 0 and does not move. Colours tell the states apart: 0 on 7 for plain rows, 14 on 2 for
 * the current row of an active list.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "AsciiCells.h"
#include "TestMachine.h"
#include "screen/Screen.h"
#include "screen/Window.h"
#include "ui/ListBox.h"

using controls_testing::AreaIs;
using controls_testing::CellsShow;
using controls_testing::Snapshot;

namespace {

// The list sits at (168, 86) in a parent at (160, 72); its content origin is
// (176, 94), so row r has the highlight cell at x 176 and the text at x 184,
// y 98 + 18 r.
constexpr int kWidth = 10, kRows = 8;
constexpr int kCellX = 176, kTextX = 184;
int RowY(int r) { return 98 + 18 * r; }

std::string Item(int i) {
    char text[16];
    std::snprintf(text, sizeof text, "item%02d", i);
    return text;
}

// Sets up an active list with items item00, item01 and so on. The member tm comes first, so the
// machine exists before the windows are made and outlasts them.
struct Fixture {
    testing_support::TestMachine tm;
    Window* parent;
    ListBox* list;

    explicit Fixture(int items) {
        parent = WindowCreate(160, 72, 336, 198, 12, 0x81);
        WindowOpen(parent);
        list = new ListBox(parent, 8, 14, kWidth, kRows, 0, 7, 14, 2, 2);
        for (int i = 0; i < items; ++i) list->Put(Item(i).c_str());
        list->Activate();
    }
    ~Fixture() {
        // The list goes first because it has a window of its own inside the parent's.
        delete list;
        WindowDestroy(parent);
    }
};

TEST(ListBox, PagingKeysKeepTheCursorInsideTheList) {
    struct Case {
        const char* name;
        int items;
        std::vector<KeyCode> keys;
        int top, row;
    };
    // PgUp keeps the row while the page can still move: with 20 items End gives 12 + 7 = 19, PgUp
    // 4 + 7 = 11, the next only 0 + 7 = 7, and the third goes to row 0. PgDn moves by 8 only if an
    // item lies there: from 8 to 16 with 20 items, but with 16 items it goes to the last row, 7,
    // instead.
    const Case cases[] = {
        {"End on a short list", 3, {kKeyEnd}, 0, 2},
        {"PgDn on the last item", 3, {kKeyEnd, kKeyPgDn}, 0, 2},
        {"Down on the last item", 3, {kKeyEnd, kKeyDown}, 0, 2},
        {"Home on a short list", 3, {kKeyEnd, kKeyHome}, 0, 0},
        {"End on a long list", 20, {kKeyEnd}, 12, 7},
        {"PgUp from the end", 20, {kKeyEnd, kKeyPgUp}, 4, 7},
        {"second PgUp", 20, {kKeyEnd, kKeyPgUp, kKeyPgUp}, 0, 7},
        {"third PgUp", 20, {kKeyEnd, kKeyPgUp, kKeyPgUp, kKeyPgUp}, 0, 0},
        {"PgDn from the start", 20, {kKeyPgDn}, 8, 0},
        {"PgDn then End", 20, {kKeyPgDn, kKeyEnd}, 12, 7},
        {"two PgDn", 20, {kKeyPgDn, kKeyPgDn}, 16, 0},
        {"PgDn on the last page", 20, {kKeyPgDn, kKeyPgDn, kKeyPgDn}, 16, 3},
        {"PgUp from a part page", 20, {kKeyPgDn, kKeyPgDn, kKeyPgUp}, 8, 0},
        // 16 items: the last page is exactly full, and stays so.
        {"PgDn to an exactly full last page", 16, {kKeyPgDn}, 8, 0},
        {"PgDn on an exactly full last page", 16, {kKeyPgDn, kKeyPgDn}, 8, 7},
        {"third PgDn on an exactly full last page", 16, {kKeyPgDn, kKeyPgDn, kKeyPgDn}, 8, 7},
        {"End on exactly two pages", 16, {kKeyEnd}, 8, 7},
        {"Down scrolls at the bottom row",
         20,
         {kKeyDown, kKeyDown, kKeyDown, kKeyDown, kKeyDown, kKeyDown, kKeyDown, kKeyDown},
         1,
         7},
        {"Up scrolls at the top row", 20, {kKeyPgDn, kKeyUp}, 7, 0},
        {"Up at the first item", 20, {kKeyUp, kKeyHome, kKeyPgUp}, 0, 0},
        {"Home from the end", 20, {kKeyEnd, kKeyHome}, 0, 0},
        {"keys on an empty list", 0, {kKeyDown, kKeyEnd, kKeyPgDn, kKeyUp}, 0, 0},
    };
    for (const Case& c : cases) {
        Fixture f(c.items);
        for (KeyCode key : c.keys) EXPECT_EQ(f.list->HandleKey(key), 0) << c.name;
        EXPECT_EQ(f.list->Top(), c.top) << c.name;
        EXPECT_EQ(f.list->Row(), c.row) << c.name;
        if (c.items > 0) {
            EXPECT_EQ(f.list->CurrentIndex(), c.top + c.row) << c.name;
            ASSERT_NE(f.list->Text(), nullptr) << c.name;
            EXPECT_EQ(std::string(f.list->Text()), Item(c.top + c.row)) << c.name;
            EXPECT_TRUE(CellsShow(kTextX, RowY(c.row), Item(c.top + c.row), 14, 2)) << c.name;
        } else {
            EXPECT_EQ(f.list->Text(), nullptr) << c.name;
        }
    }
}

TEST(ListBox, HomeOnTheFirstPageDoesNotRedrawThePage) {
    Fixture f(3);
    f.list->HandleKey(kKeyEnd);
    FillRect(kTextX, RowY(1), 8, 16, 5);  // row 1 is neither the old nor the new row
    // Only the old row 2 and the new row 0 are redrawn, so the mark in colour 5 survives.
    f.list->HandleKey(kKeyHome);
    EXPECT_TRUE(AreaIs(kTextX, RowY(1), 8, 16, 5));

    Fixture g(20);
    g.list->HandleKey(kKeyEnd);
    FillRect(kTextX, RowY(1), 8, 16, 5);
    g.list->HandleKey(kKeyHome);  // leaves top 12: the page comes back
    EXPECT_TRUE(CellsShow(kTextX, RowY(1), Item(1), 0, 7));
}

TEST(ListBox, CurrentRowIsHighlightedOneCellWiderThanTheText) {
    Fixture f(3);
    EXPECT_TRUE(AreaIs(kCellX, RowY(0), 8, 16, 2));
    // The highlight covers the full width, so the six characters of the item are padded to ten
    // cells.
    EXPECT_TRUE(CellsShow(kTextX, RowY(0), Item(0) + "    ", 14, 2));
    EXPECT_TRUE(CellsShow(kTextX, RowY(1), Item(1), 0, 7));
    f.list->HandleKey(kKeyDown);
    EXPECT_TRUE(AreaIs(kCellX, RowY(0), 8, 16, 7));
    EXPECT_TRUE(CellsShow(kTextX, RowY(0), Item(0) + "    ", 0, 7));
    EXPECT_TRUE(AreaIs(kCellX, RowY(1), 8, 16, 2));
    EXPECT_TRUE(CellsShow(kTextX, RowY(1), Item(1), 14, 2));
    f.list->Deactivate();
    EXPECT_TRUE(AreaIs(kCellX, RowY(1), 8, 16, 7));
    EXPECT_TRUE(CellsShow(kTextX, RowY(1), Item(1), 0, 7));
    EXPECT_EQ(f.list->HandleKey(kKeyUp), 0);  // inactive
    // Deactivate takes the highlight away but keeps the position.
    EXPECT_EQ(f.list->Row(), 1);
}

TEST(ListBox, RowsBeyondTheLastItemAreBlank) {
    Fixture f(20);
    f.list->HandleKey(kKeyPgDn);
    f.list->HandleKey(kKeyPgDn);  // items 16..19, then four empty rows
    for (int r = 1; r < 4; ++r) EXPECT_TRUE(CellsShow(kTextX, RowY(r), Item(16 + r), 0, 7));
    for (int r = 4; r < kRows; ++r) {
        EXPECT_TRUE(AreaIs(kCellX, RowY(r), 8 * (kWidth + 1), 16, 7)) << "row " << r;
    }
}

TEST(ListBox, EnterChoosesAndDelIsOfferedOnlyByHandleKeyOrDelete) {
    Fixture f(5);
    f.list->HandleKey(kKeyDown);
    EXPECT_EQ(f.list->HandleKey(kKeyDel), 0);
    // Result 2 only tells the caller that Del was pressed; the list removes nothing, so Down leads
    // from item01 to item02 below.
    EXPECT_EQ(f.list->HandleKeyOrDelete(kKeyDel), 2);
    EXPECT_TRUE(CellsShow(kTextX, RowY(1), Item(1), 14, 2));
    EXPECT_EQ(f.list->HandleKeyOrDelete(kKeyDown), 0);
    EXPECT_EQ(f.list->HandleKeyOrDelete(kKeyEnter), 1);
    EXPECT_EQ(f.list->CurrentIndex(), 2);
    EXPECT_STREQ(f.list->Text(), "item02");
    f.list->Deactivate();
    EXPECT_EQ(f.list->HandleKeyOrDelete(kKeyDel), 0);
}

TEST(ListBox, LongItemIsCutAtTheWidth) {
    Fixture f(0);
    // The text is cut in the list itself, as Text shows, and not just on the screen. The first
    // item put into an active list is highlighted at once.
    f.list->Put("abcdefghijklmnopqrstuvwxyz0123");
    EXPECT_STREQ(f.list->Text(), "abcdefghij");
    EXPECT_TRUE(CellsShow(kTextX, RowY(0), "abcdefghij", 14, 2));
    EXPECT_TRUE(AreaIs(kTextX + 8 * kWidth, RowY(0), 8, 16, 7));
}

TEST(ListBox, PutWhileActiveMovesNothingAndDrawsOnlyVisibleRows) {
    Fixture f(8);
    auto before = Snapshot();
    f.list->Put("hidden");  // index 8, below the page
    EXPECT_TRUE(before == Snapshot());
    EXPECT_EQ(f.list->Count(), 9);
    f.list->HandleKey(kKeyEnd);
    EXPECT_STREQ(f.list->Text(), "hidden");
    // Nine items with eight rows: End puts the last in row 7, so the page starts at 9 - 8 = 1.
    EXPECT_EQ(f.list->Top(), 1);
}

TEST(ListBox, ResetEmptiesOnlyAnActiveList) {
    Fixture f(4);
    f.list->HandleKey(kKeyDown);
    f.list->Deactivate();
    f.list->Reset();
    EXPECT_EQ(f.list->Count(), 4);
    EXPECT_STREQ(f.list->Text(), "item01");

    f.list->Activate();
    f.list->Reset();
    EXPECT_EQ(f.list->Count(), 0);
    EXPECT_EQ(f.list->Row(), 0);
    EXPECT_EQ(f.list->Text(), nullptr);
    EXPECT_EQ(f.list->CurrentIndex(), -1);
    EXPECT_TRUE(AreaIs(kCellX, RowY(0), 8 * (kWidth + 1), 16, 2));  // empty highlighted row
    EXPECT_TRUE(AreaIs(kCellX, RowY(1), 8 * (kWidth + 1), 16 * 3, 7));

    f.list->Put("again");
    EXPECT_EQ(f.list->CurrentIndex(), 0);
    EXPECT_TRUE(CellsShow(kTextX, RowY(0), "again", 14, 2));
}

// The hook takes no arguments, so the number of allocations to let through is kept here. With 1
// the first call answers false and the second true; then the count is negative and later calls
// answer false again.
int allocationsUntilFailure = -1;
bool FailCountedAllocation() { return allocationsUntilFailure-- == 0; }

TEST(ListBox, FailedAllocationReportsAndAddsNothing) {
    for (int failing : {0, 1}) {  // the node, then the text buffer
        Fixture f(2);
        allocationsUntilFailure = failing;
        // Set only after the fixture has its two items, so that the counted allocations are those
        // of Put alone.
        SetListAllocationFault(FailCountedAllocation);
        testing::internal::CaptureStdout();
        f.list->Put("lost");
        std::string out = testing::internal::GetCapturedStdout();
        SetListAllocationFault(nullptr);
        EXPECT_EQ(out, "Malloc error!\n") << failing;
        EXPECT_EQ(f.list->Count(), 2) << failing;
        EXPECT_TRUE(AreaIs(kTextX, RowY(2), 8 * kWidth, 16, 7)) << failing;
        EXPECT_TRUE(CellsShow(kTextX, RowY(0), Item(0), 14, 2)) << failing;

        // Adding works again and the new item gets index 2, so the failed Put left no half-made
        // entry behind.
        f.list->Put("kept");
        f.list->HandleKey(kKeyEnd);
        EXPECT_EQ(f.list->CurrentIndex(), 2) << failing;
        EXPECT_STREQ(f.list->Text(), "kept") << failing;
    }
}

TEST(ListBox, OwnWindowIsSizedForTheWidthAndGivesBackTheScreen) {
    testing_support::TestMachine tm;
    Window* parent = WindowCreate(160, 72, 336, 198, 12, 0x81);
    WindowOpen(parent);
    // Taken with the parent open but before the list exists, as deleting the list has to bring
    // back just this picture.
    auto before = Snapshot();
    auto* list = new ListBox(parent, 8, 14, kWidth, kRows, 0, 7, 14, 2, 2);
    Window* own = list->ListWindow();
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->x, 168);
    EXPECT_EQ(own->y, 86);
    EXPECT_EQ(own->width, 8 * kWidth + 32);
    EXPECT_EQ(own->height, 18 * kRows + 24);
    EXPECT_EQ(own->isOpen, 1);
    for (int i = 0; i < 12; ++i) list->Put(Item(i).c_str());
    list->Activate();
    list->HandleKey(kKeyEnd);
    // Makes sure the list drew something, or the comparison after the delete would prove nothing.
    EXPECT_FALSE(before == Snapshot());
    delete list;
    EXPECT_TRUE(before == Snapshot());
    WindowDestroy(parent);
}

}  // namespace
