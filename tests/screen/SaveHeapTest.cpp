// The save-under store: first fit, splitting, merging and the rectangle copies.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

#include "PixelCheck.h"
#include "TestMachine.h"
#include "screen/SaveHeap.h"

namespace {

// The allocator is checked through its block list: after a request or a free, Blocks lists the
// payload sizes in address order, used blocks negative and free ones positive. A header of 12
// stands before each payload, so a split costs 12 and a merge gives 12 back. The region outlives a
// single test, so SetUp resets it, and loops that need a fresh region reset it again. The last
// tests send pixels through allocated slots with SaveRect and RestoreRect and compare the whole
// screen.
constexpr int kWhole = 27108;  // payload of the region as one free block

std::vector<int> Blocks() {
    std::vector<int> sizes(64);
    const int n = SaveHeapBlocks(sizes.data(), static_cast<int>(sizes.size()));
    // The count is held to the 64 places of the buffer; resizing to a larger one would append
    // zeros that look like empty free blocks.
    sizes.resize(std::min<int>(n, 64));
    return sizes;
}

class SaveHeapTest : public testing::Test {
  protected:
    void SetUp() override { SaveHeapReset(); }
    testing_support::TestMachine tm;
};

TEST_F(SaveHeapTest, FirstAllocationLaysOutTheRegion) {
    EXPECT_EQ(SaveHeapAlloc(0), 0u);
    EXPECT_TRUE(Blocks().empty()) << "a request of 0 must not initialise the region";

    const SaveAddress a = SaveHeapAlloc(5016);
    EXPECT_EQ(a, kSaveHeapBase + 12);
    // The new header comes out of the free part: 27108 - 5016 - 12 = 22080 stay free.
    EXPECT_EQ(Blocks(), (std::vector<int>{-5016, kWhole - 5016 - 12}));
    // The next block's payload follows this one's payload and the next header.
    const SaveAddress b = SaveHeapAlloc(7);
    EXPECT_EQ(b, a + 5016 + 12);
    EXPECT_EQ(SaveHeapAlloc(0), 0u);
    EXPECT_EQ(Blocks(), (std::vector<int>{-5016, -7, kWhole - 5016 - 7 - 24}));
}

TEST_F(SaveHeapTest, RequestsBeyondTheLargestFreeBlockFail) {
    EXPECT_EQ(SaveHeapAlloc(kWhole + 1), 0u);
    EXPECT_EQ(SaveHeapAlloc(38400), 0u);  // a whole screen does not fit
    // The failed requests have still laid out the region, which is now one free block instead of
    // an empty list, but they have split nothing.
    EXPECT_EQ(Blocks(), (std::vector<int>{kWhole}));
    const SaveAddress all = SaveHeapAlloc(kWhole);
    EXPECT_NE(all, 0u);
    EXPECT_EQ(SaveHeapAlloc(1), 0u);
    SaveHeapFree(all);
    EXPECT_EQ(Blocks(), (std::vector<int>{kWhole}));
}

TEST_F(SaveHeapTest, RemainderOfTwelveSplitsElevenDoesNot) {
    struct Case {
        int shortBy;
        std::vector<int> after;  // blocks after the second request
    };
    const int rest = kWhole - 100 - 12;  // the free block after a first request of 100
    // The free block is 26996. A request 11 short leaves too little for a header, so the block is
    // handed out whole and counts as 26996, not 26985. At 12 short the header just fits and a free
    // block of size 0 remains; at 13 short its size is 1.
    const Case cases[] = {
        {11, {-100, -rest}},
        {12, {-100, -(rest - 12), 0}},
        {13, {-100, -(rest - 13), 1}},
        {0, {-100, -rest}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "request " << c.shortBy << " short of the block");
        SaveHeapReset();
        SaveHeapAlloc(100);
        EXPECT_NE(SaveHeapAlloc(rest - c.shortBy), 0u);
        EXPECT_EQ(Blocks(), c.after);
    }
}

TEST_F(SaveHeapTest, FirstFitReusesTheEarliestHoleAndSplitsIt) {
    const SaveAddress a = SaveHeapAlloc(100);
    const SaveAddress b = SaveHeapAlloc(200);
    SaveHeapAlloc(300);
    SaveHeapFree(a);
    SaveHeapFree(b);  // merges with a: one hole of 312
    EXPECT_EQ(Blocks(), (std::vector<int>{312, -300, kWhole - 600 - 36}));
    EXPECT_EQ(SaveHeapAlloc(400), a + 312 + 12 + 300 + 12) << "too large for the hole";
    // The hole is taken although the free tail is far larger, and what is left of it is 312 - 50 -
    // 12 = 250.
    EXPECT_EQ(SaveHeapAlloc(50), a);
    EXPECT_EQ(Blocks(), (std::vector<int>{-50, 250, -300, -400, kWhole - 1000 - 48}));
}

TEST_F(SaveHeapTest, FreeingInAnyOrderMergesBackToOneBlock) {
    // Three used blocks, once with a free block after them and once filling
    // the region exactly, freed in every order.
    for (int tail : {1, 0}) {
        // next_permutation stops after the last order in sorting sequence, so the array must start
        // sorted for all six orders to run.
        std::array<int, 3> order = {0, 1, 2};
        do {
            SCOPED_TRACE(testing::Message() << "order " << order[0] << order[1] << order[2]
                                            << (tail ? " with" : " without") << " free tail");
            SaveHeapReset();
            SaveAddress blocks[3];
            blocks[0] = SaveHeapAlloc(1000);
            blocks[1] = SaveHeapAlloc(2000);
            // Without a tail the third block takes 27108 - 3000 - 24 = 24084, exactly what two
            // payloads and two headers leave, so no free block follows it.
            blocks[2] = SaveHeapAlloc(tail ? 3000 : kWhole - 3000 - 24);
            ASSERT_NE(blocks[2], 0u);
            for (int i : order) SaveHeapFree(blocks[i]);
            EXPECT_EQ(Blocks(), (std::vector<int>{kWhole}));
        } while (std::next_permutation(order.begin(), order.end()));
    }
}

TEST_F(SaveHeapTest, MiddleBlockFreedFirstStaysBetweenUsedNeighbours) {
    const SaveAddress a = SaveHeapAlloc(1000);
    const SaveAddress b = SaveHeapAlloc(2000);
    const SaveAddress c = SaveHeapAlloc(3000);
    SaveHeapFree(b);
    EXPECT_EQ(Blocks(), (std::vector<int>{-1000, 2000, -3000, kWhole - 6036}));
    SaveHeapFree(a);
    EXPECT_EQ(Blocks(), (std::vector<int>{3012, -3000, kWhole - 6036}));
    // This free has free blocks on both sides and must join all three: 3012 + 12 + 3000 + 12 +
    // 21072 = 27108.
    SaveHeapFree(c);
    EXPECT_EQ(Blocks(), (std::vector<int>{kWhole}));
}

TEST_F(SaveHeapTest, AddressesThatAreNotUsedPayloadsAreIgnoredByFree) {
    const SaveAddress a = SaveHeapAlloc(100);
    const SaveAddress b = SaveHeapAlloc(100);
    SaveHeapFree(a);
    // The list is taken after a is freed, so a in the loop below is a second free of the same
    // block. b + 1 lies inside a used payload and b - 12 is the header of b, not its payload.
    const std::vector<int> before = Blocks();
    for (SaveAddress bad :
         {SaveAddress{0}, a, b + 1, b - 12, SaveAddress{0xFFFF}, SaveAddress{0x20000}}) {
        SaveHeapFree(bad);
        EXPECT_EQ(Blocks(), before) << std::hex << bad;
    }
}

TEST_F(SaveHeapTest, RectSizeCountsWholeByteColumns) {
    // Slots are byte columns touched times rows. x = 7, width 2 covers pixels 7 and 8, which lie
    // in two columns; x = 13, width 5 reaches pixel 17, so 2 columns x 3 rows = 6. A width of 0
    // inside a column still counts that column, as 5, 0, 4 gives 4, while a height of 0 gives 0.
    struct Case {
        int x, width, height;
        std::uint32_t slots;
    } const cases[] = {
        {160, 456, 88, 5016}, {0, 8, 1, 1},         {7, 2, 1, 2}, {8, 8, 2, 2},
        {13, 5, 3, 6},        {0, 640, 480, 38400}, {5, 0, 4, 4}, {3, 3, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SaveRectSize(c.x, c.width, c.height), c.slots)
            << c.x << ", " << c.width << ", " << c.height;
}

TEST_F(SaveHeapTest, SaveAndRestoreGiveBackEveryColourOfWholeByteColumns) {
    pixel_check::FillPattern();
    const pixel_check::Snapshot original = pixel_check::Take();
    // x = 13, width 5: the byte columns 1 and 2, pixels 8..23.
    const SaveAddress slot = SaveHeapAlloc(SaveRectSize(13, 5, 30));
    ASSERT_NE(slot, 0u);
    SaveRect(13, 100, 5, 30, slot);
    // Wiping to one colour shows both faults: a pixel not restored stays 9, and a pixel written
    // outside the columns no longer is.
    pixel_check::Screen().Clear(9);
    RestoreRect(13, 100, 5, 30, slot);
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
            const bool restored = x >= 8 && x < 24 && y >= 100 && y < 130;
            ASSERT_EQ(pixel_check::Screen().Get(x, y), restored ? original[y * 640 + x] : 9)
                << "(" << x << ", " << y << ")";
        }
}

TEST_F(SaveHeapTest, CopiesAreCutAtTheRightAndBottomEdges) {
    pixel_check::FillPattern();
    const pixel_check::Snapshot original = pixel_check::Take();
    // The first slot lies just below the second, so a copy running past its end would spoil what
    // the second holds.
    const SaveAddress first = SaveHeapAlloc(SaveRectSize(600, 100, 50));
    const SaveAddress second = SaveHeapAlloc(SaveRectSize(0, 16, 2));
    ASSERT_NE(second, 0u);
    SaveRect(0, 0, 16, 2, second);
    SaveRect(600, 470, 100, 50, first);  // copies 40 x 10 pixels only
    // These go into the slot that already holds the corner, so anything they stored would show
    // when the corner is restored.
    SaveRect(-8, 10, 16, 2, first);      // off screen: copies nothing
    SaveRect(8, 480, 16, 2, first);
    pixel_check::Screen().Clear(9);
    RestoreRect(600, 470, 100, 50, first);
    RestoreRect(0, 0, 16, 2, second);
    RestoreRect(-8, 10, 16, 2, first);
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
            const bool restored = (x >= 600 && y >= 470) || (x < 16 && y < 2);
            ASSERT_EQ(pixel_check::Screen().Get(x, y), restored ? original[y * 640 + x] : 9)
                << "(" << x << ", " << y << ")";
        }
}

}  // namespace
