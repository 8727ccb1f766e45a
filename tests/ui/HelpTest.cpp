// The help window: loading a topic's lines, paging with the live keyboard,
// and F1 in the key reader.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "ScreenReader.h"
#include "TestMachine.h"
#include "UiTestHelpers.h"
#include "screen/Keyboard.h"
#include "screen/SaveHeap.h"
#include "screen/Screen.h"
#include "ui/Help.h"

namespace {

using testing_support::BackgroundAt;
using testing_support::ShowsText;
using testing_support::TextAt;
using ui_test::Beeps;
using ui_test::FillPattern;
using ui_test::LoadKeys;
using ui_test::Snapshot;
using ui_test::TakeSnapshot;

// BIOS words of the live keyboard: scan code high, ASCII low.
constexpr std::uint16_t kLiveEsc = 0x011B;
constexpr std::uint16_t kLiveUp = 0x4800;
constexpr std::uint16_t kLivePgUp = 0x4900;
constexpr std::uint16_t kLiveDown = 0x5000;
constexpr std::uint16_t kLivePgDn = 0x5100;
constexpr std::uint16_t kLiveLetterA = 0x1E61;
constexpr std::uint16_t kLiveF3 = 0x3D00;

// Row r of the window's ten begins at y 214 + 18 r and is 40 cells wide, from x 32 up to 351.
constexpr int kRowX = 32;   // window x 8 + content 8 + 16
constexpr int kRowY = 214;  // window y 180 + content 8 + 26

// For counts up to 1000 each line is nine bytes with its newline. Its number is its index in the
// file, so a row read back from the screen tells which file line it shows.
std::string NumberedLines(int count) {
    std::string text;
    char line[32];
    for (int i = 0; i < count; ++i) {
        std::snprintf(line, sizeof line, "line %03d\n", i);
        text += line;
    }
    return text;
}

// The base class supplies the machine tm and before, the picture that must be back once the help
// window is closed.
class HelpTest : public ui_test::PatternedScreenTest {
  protected:
    // The number of the file line shown in window row `row`, -1 for a blank
    // row (checked to be blank over all 40 cells).
    int LineInRow(int row) {
        const std::string text = TextAt(tm.screen(), kRowX, kRowY + 18 * row, 40, 10);
        if (text == std::string(40, ' ')) return -1;
        int number = -2;
        // The format %d reads 014 as decimal 14. The result -2 means text that is no numbered
        // line, which keeps it apart from a blank row.
        if (std::sscanf(text.c_str(), "line %d", &number) != 1) return -2;
        return text.substr(8) == std::string(32, ' ') ? number : -2;
    }

};

TEST_F(HelpTest, WindowShowsTitleGrooveAndTheTopicsFirstTenLines) {
    tm.WriteFile("SWHELP.DOC", NumberedLines(200));
    HelpWindow* help = HelpOpen(4);
    ASSERT_NE(nullptr, help);
    EXPECT_EQ(0, help->failed);
    EXPECT_EQ(52, help->lineCount);
    EXPECT_EQ(0, help->topLine);

    // The reader takes a cell without ink for a blank, so the left half of
    // "【" is checked against its glyph instead.
    EXPECT_TRUE(ShowsText(tm.screen(), 96, 188, "帮助信息窗口  ", 14));
    // The 14 cells before the bracket end at 96 + 14 * 8 = 208 and the bracket is 16 pixels wide,
    // which puts this part at 224.
    EXPECT_TRUE(ShowsText(tm.screen(), 224, 188, "Esc 键退出】", 14));
    const std::uint8_t* bracket = LoadHanziGlyph(0xA1, 0xBE);
    int wrong = 0;
    for (int row = 0; row < 16; ++row)
        for (int col = 0; col < 16; ++col) {
            // A glyph row is two bytes with the leftmost pixel in bit 7: column 9 is tested in the
            // second byte with mask 0x40.
            const bool ink = bracket[row * 2 + col / 8] & (0x80 >> (col % 8));
            if (tm.screen().Get(208 + col, 188 + row) != (ink ? 14 : 3)) ++wrong;
        }
    EXPECT_EQ(0, wrong);
    for (int row = 0; row < 10; ++row) {
        EXPECT_EQ(14 + row, LineInRow(row)) << row;
        EXPECT_EQ(3, BackgroundAt(tm.screen(), kRowX + 8 * 39, kRowY + 18 * row)) << row;
    }
    // The groove: odd pixels (x + y) in the window colour, even ones in the
    // line's shade.
    struct Pixel {
        int x, y, colour;
    };
    // From y 207 down to 210 the shades are 15, 7, 8 and 0. At both ends the shaded points move
    // inwards by a pixel per line, on the right from 359 to 356.
    const Pixel groove[] = {{13, 210, 3},  {12, 210, 0},  {10, 209, 3},  {11, 209, 8},
                            {9, 208, 3},   {10, 208, 7},  {8, 207, 3},   {9, 207, 15},
                            {356, 210, 0}, {357, 209, 8}, {358, 208, 7}, {359, 207, 15},
                            {358, 207, 3}};
    for (const Pixel& p : groove)
        EXPECT_EQ(p.colour, tm.screen().Get(p.x, p.y)) << "(" << p.x << ", " << p.y << ")";

    HelpClose(help);
    EXPECT_EQ(before, TakeSnapshot(tm.screen()));
}

// One run of HelpRun: firstLines has one entry more than keys, and beeps counts the keys that were
// refused.
struct PagingCase {
    const char* name;
    int topic;
    int fileLines;
    std::vector<std::uint16_t> keys;  // Esc follows
    std::vector<int> firstLines;      // file line in row 0 before each key and at Esc
    int beeps;
};

TEST_F(HelpTest, LiveKeysPageThroughTheTopicAndBeepAtItsEnds) {
    // PgDn moves by ten as long as that leaves a line of the topic to show: from 54 to 64, but not
    // on to 74, as the last line is 65. Down needs a line below the window, so it stops at 56,
    // where the rows show 56 to 65. PgUp with less than a page above goes to the first line
    // without a beep.
    const PagingCase cases[] = {
        {"PgDn to the end",
         4,
         200,
         {kLivePgDn, kLivePgDn, kLivePgDn, kLivePgDn, kLivePgDn, kLivePgDn, kLiveDown},
         {14, 24, 34, 44, 54, 64, 64, 64},
         2},
        {"PgUp and Up at the start",
         4,
         200,
         {kLiveDown, kLiveDown, kLiveDown, kLiveDown, kLiveDown, kLivePgUp, kLivePgUp, kLiveUp,
          kLiveDown, kLiveUp},
         {14, 15, 16, 17, 18, 19, 14, 14, 14, 15, 14},
         2},
        {"PgUp less than a page",
         4,
         200,
         {kLivePgDn, kLiveUp, kLiveUp, kLivePgUp, kLiveDown},
         {14, 24, 23, 22, 14, 15},
         0},
        {"Down stops with the last line in the last row",
         4,
         200,
         {kLivePgDn, kLivePgDn, kLivePgDn, kLivePgDn, kLiveDown, kLiveDown, kLiveDown},
         {14, 24, 34, 44, 54, 55, 56, 56},
         1},
        {"other keys beep",
         4,
         200,
         {kLiveLetterA, kLiveF3, 0x0D00 | 0x0D, 0x1C0D},
         {14, 14, 14, 14, 14},
         4},
        {"a short topic does not move",
         3,
         200,
         {kLiveDown, kLivePgDn, kLiveUp, kLivePgUp},
         {11, 11, 11, 11, 11},
         4},
        {"a topic past the end of the file", 4, 20, {kLivePgDn, kLiveDown}, {14, 14, 14}, 2},
    };
    for (const PagingCase& c : cases) {
        SCOPED_TRACE(c.name);
        tm.WriteFile("SWHELP.DOC", NumberedLines(c.fileLines));
        tm.tones.clear();
        tm.keysRead.clear();
        tm.liveKeys.assign(c.keys.begin(), c.keys.end());
        tm.liveKeys.push_back(kLiveEsc);
        std::vector<int> seen;
        // Called when a key is read, before it takes effect, so seen starts with the unmoved
        // window and ends with the one that Esc closes.
        tm.onKey = [&](platform::KeySource, std::uint16_t) { seen.push_back(LineInRow(0)); };

        HelpWindow* help = HelpOpen(c.topic);
        ASSERT_NE(nullptr, help);
        HelpRun(help);
        EXPECT_EQ(c.firstLines, seen);
        EXPECT_EQ(c.beeps, Beeps(tm));
        ASSERT_EQ(c.keys.size() + 1, tm.keysRead.size());
        for (std::size_t i = 0; i < c.keys.size(); ++i) {
            EXPECT_EQ(platform::KeySource::Live, tm.keysRead[i].first);
            EXPECT_EQ(c.keys[i], tm.keysRead[i].second);
        }
        HelpClose(help);
        EXPECT_EQ(before, TakeSnapshot(tm.screen()));
        // The callback refers to seen, which ends with this pass, while tm lives on.
        tm.onKey = nullptr;
    }
}

TEST_F(HelpTest, RowsAfterTheLastLineAreBlank) {
    struct Case {
        int fileLines;
        std::vector<std::uint16_t> keys;
        std::vector<int> rows;  // file line of each window row at Esc
    };
    const Case cases[] = {
        {200,
         {kLivePgDn, kLivePgDn, kLivePgDn, kLivePgDn, kLivePgDn},
         {64, 65, -1, -1, -1, -1, -1, -1, -1, -1}},
        {20, {}, {14, 15, 16, 17, 18, 19, -1, -1, -1, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.fileLines << " lines");
        tm.WriteFile("SWHELP.DOC", NumberedLines(c.fileLines));
        tm.liveKeys.assign(c.keys.begin(), c.keys.end());
        tm.liveKeys.push_back(kLiveEsc);
        std::vector<int> rows;
        tm.onKey = [&](platform::KeySource, std::uint16_t key) {
            if (key != kLiveEsc) return;
            for (int row = 0; row < 10; ++row) rows.push_back(LineInRow(row));
        };
        HelpWindow* help = HelpOpen(4);
        HelpRun(help);
        EXPECT_EQ(c.rows, rows);
        HelpClose(help);
        tm.onKey = nullptr;
    }
}

TEST_F(HelpTest, LongLinesContinueAsTheNextLineAndCarriageReturnsAreDropped) {
    std::string longLine;
    for (int i = 0; i < 10; ++i) longLine += "0123456789";
    std::string wide = "a";
    for (int i = 0; i < 20; ++i) wide += "删";
    // The long line has 100 bytes and a piece holds at most 89, so it is stored as 89 and 11. The
    // wide line has 1 + 20 * 2 = 41 bytes and stays in one piece, although it is a cell too wide
    // for the window.
    tm.WriteFile("SWHELP.DOC", longLine + "\r\n" + wide + "\r\nthird\n");
    HelpWindow* help = HelpOpen(1);
    ASSERT_NE(nullptr, help);
    ASSERT_EQ(4, help->lineCount);
    EXPECT_EQ(longLine.substr(0, 89), help->lines[0].text);
    EXPECT_EQ(longLine.substr(89), help->lines[1].text);
    EXPECT_EQ(wide, help->lines[2].text);
    EXPECT_STREQ("third", help->lines[3].text);

    EXPECT_EQ(longLine.substr(0, 40), TextAt(tm.screen(), kRowX, kRowY, 40, 10));
    // The 40-cell row ends before a character that would straddle its end.
    EXPECT_EQ(wide.substr(0, 39) + " ", TextAt(tm.screen(), kRowX, kRowY + 36, 40, 10));
    EXPECT_EQ(-1, LineInRow(4));
    HelpClose(help);

    // Lines are counted as they are read, in pieces, also before the topic:
    // the 100-byte line 0 counts as two, so topic 2 (from line 5) starts
    // with the file's fifth physical line.
    tm.WriteFile("SWHELP.DOC", longLine + "\n" + NumberedLines(20).substr(9));
    help = HelpOpen(2);
    EXPECT_EQ(4, LineInRow(0));
    HelpClose(help);
}

// HelpOpen returns a window object even when the file is missing and has hidden the cursor by
// then, so HelpClose is needed in this case too: it puts the cursor back.
TEST_F(HelpTest, MissingFileShowsNothingAndTakesNoKey) {
    CursorSet(15, 39, 0x10);
    tm.liveKeys = {kLiveDown, kLiveEsc};
    HelpWindow* help = HelpOpen(4);
    ASSERT_NE(nullptr, help);
    EXPECT_EQ(1, help->failed);
    EXPECT_FALSE(tm.machine().cursor.Visible());
    HelpRun(help);
    EXPECT_EQ(2u, tm.liveKeys.size());
    EXPECT_TRUE(tm.keysRead.empty());
    EXPECT_EQ(0, Beeps(tm));
    HelpClose(help);
    EXPECT_EQ(before, TakeSnapshot(tm.screen()));
    EXPECT_EQ(15, tm.machine().cursor.row);
    EXPECT_EQ(39, tm.machine().cursor.column);
    EXPECT_EQ(0x10, tm.machine().cursor.startLine);
}

// The help file is read in text mode: Ctrl-Z ends it (the topic shows the
// lines before it, no glyph for the byte), and a directory of that name is
// no help file at all.
TEST_F(HelpTest, ControlZEndsTheFileAndADirectoryIsNoFile) {
    tm.WriteFile("SWHELP.DOC", "line 000\nline 001\x1a\nline 002\nline 003\n");
    HelpWindow* help = HelpOpen(1);
    ASSERT_NE(nullptr, help);
    EXPECT_EQ(0, help->failed);
    ASSERT_EQ(2, help->lineCount);
    EXPECT_STREQ("line 001", help->lines[1].text);
    EXPECT_EQ(0, LineInRow(0));
    EXPECT_EQ(1, LineInRow(1));
    EXPECT_EQ(-1, LineInRow(2));
    HelpClose(help);

    std::filesystem::remove(tm.directory() / "SWHELP.DOC");
    std::filesystem::create_directory(tm.directory() / "SWHELP.DOC");
    help = HelpOpen(1);
    ASSERT_NE(nullptr, help);
    EXPECT_EQ(1, help->failed);
    HelpClose(help);
    EXPECT_EQ(before, TakeSnapshot(tm.screen()));
}

// An empty help file opens: the window shows its title and ten blank rows,
// Down and PgDn beep at once, Esc closes it.
TEST_F(HelpTest, EmptyFileShowsAnEmptyWindow) {
    tm.WriteFile("SWHELP.DOC", "");
    tm.liveKeys = {kLiveDown, kLivePgDn, kLiveEsc};
    std::vector<int> rows;
    tm.onKey = [&](platform::KeySource, std::uint16_t key) {
        if (key == kLiveEsc)
            for (int row = 0; row < 10; ++row) rows.push_back(LineInRow(row));
    };
    HelpWindow* help = HelpOpen(4);
    ASSERT_NE(nullptr, help);
    // The failed flag tells a missing file from an empty one: here it is 0 although there are no
    // lines, so HelpRun does wait for keys.
    EXPECT_EQ(0, help->failed);
    EXPECT_EQ(0, help->lineCount);
    EXPECT_TRUE(ShowsText(tm.screen(), 8 + 8 + 80, 180 + 8, "帮助信息窗口  ", 14));
    HelpRun(help);
    tm.onKey = nullptr;
    EXPECT_EQ(std::vector<int>(10, -1), rows);
    EXPECT_EQ(2, Beeps(tm));
    HelpClose(help);
    EXPECT_EQ(before, TakeSnapshot(tm.screen()));
}

TEST_F(HelpTest, CursorIsHiddenWhileTheHelpIsShownAndPutBackAfterwards) {
    tm.WriteFile("SWHELP.DOC", NumberedLines(200));
    CursorSet(7, 21, 0x10);
    // Starts as true so that the test fails if the callback is never called.
    bool visibleDuringHelp = true;
    tm.onKey = [&](platform::KeySource, std::uint16_t) {
        visibleDuringHelp = tm.machine().cursor.Visible();
    };
    tm.liveKeys = {kLiveDown, kLiveEsc};
    HelpWindow* help = HelpOpen(4);
    HelpRun(help);
    HelpClose(help);
    EXPECT_FALSE(visibleDuringHelp);
    EXPECT_TRUE(tm.machine().cursor.Visible());
    EXPECT_EQ(7, tm.machine().cursor.row);
    EXPECT_EQ(21, tm.machine().cursor.column);
    EXPECT_EQ(0x10, tm.machine().cursor.startLine);
    EXPECT_EQ(before, TakeSnapshot(tm.screen()));
}

TEST_F(HelpTest, ReadKeyWithHelpRunsTheHelpOnF1UnlessTheTopicIsZero) {
    using platform::KeySource;
    struct Case {
        const char* name;
        int topic;
        bool fileThere;
        std::vector<KeyCode> script;
        KeyCode answer;
        std::vector<std::pair<KeySource, std::uint16_t>> keys;
    };
    // With a topic, F1 does not reach the caller: the help runs and the next script key is the
    // answer, also when the help file is missing. Topic 0 turns this off, and F1 is returned like
    // a plain key.
    const Case cases[] = {
        {"topic 4",
         4,
         true,
         {kKeyF1, 'x'},
         'x',
         {{KeySource::Script, kKeyF1}, {KeySource::Live, kLiveEsc}, {KeySource::Script, 'x'}}},
        {"topic 0", 0, true, {kKeyF1, 'x'}, kKeyF1, {{KeySource::Script, kKeyF1}}},
        {"no help file",
         4,
         false,
         {kKeyF1, 'x'},
         'x',
         {{KeySource::Script, kKeyF1}, {KeySource::Script, 'x'}}},
        {"plain key", 4, true, {'x'}, 'x', {{KeySource::Script, 'x'}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The name is relative, so this relies on the test machine's directory being the current
        // one.
        std::remove("SWHELP.DOC");
        if (c.fileThere) tm.WriteFile("SWHELP.DOC", NumberedLines(200));
        tm.keysRead.clear();
        // The queue is left empty, yet the topic 4 case expects a live Esc: the test machine gives
        // one when there is no key to read.
        tm.liveKeys.clear();
        std::string shown;
        tm.onKey = [&](KeySource source, std::uint16_t) {
            if (source == KeySource::Live) shown = TextAt(tm.screen(), kRowX, kRowY, 8, 10);
        };
        LoadKeys(c.script);
        EXPECT_EQ(c.answer, ReadKeyWithHelp(c.topic));
        EXPECT_EQ(c.keys, tm.keysRead);
        EXPECT_EQ(c.keys.size() == 3 ? "line 014" : "", shown);
        EXPECT_EQ(before, TakeSnapshot(tm.screen()));
        tm.onKey = nullptr;
    }
}

}  // namespace
