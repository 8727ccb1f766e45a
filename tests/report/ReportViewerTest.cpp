// The report viewer: the screen it opens with, the keys, the record number
// across page boundaries, horizontal shifts.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "ReportFixture.h"
#include "report/ReportTable.h"
#include "report/ReportViewer.h"
#include "screen/Keyboard.h"
#include "ui/MainScreen.h"

namespace {

using report_test::Beeps;
using report_test::ReportTest;
using testing_support::BackgroundAt;
using testing_support::GbToUtf8;
using testing_support::LoadScriptKeys;
using testing_support::ShowsText;
using testing_support::TextAt;

constexpr int kRowX = 152;  // window content origin
constexpr int kRowY = 58;

int RowY(int row) { return kRowY + 16 * row; }

class ReportViewerTest : public ReportTest {
  protected:
    void SetUp() override {
        ReportTest::SetUp();
        DrawMainScreen();
    }
    // Runs `run` with the keys; at every key read, `look` sees the screen
    // as it stood (after the keys before it).
    void WithKeys(const std::vector<KeyCode>& keys, const std::function<void()>& run) {
        LoadScriptKeys(keys);
        tm.onKey = [this](platform::KeySource, std::uint16_t) {
            NoteErrorBox();
            totals.push_back(TextAt(tm.screen(), 496, kRowY, 16, 0));
            if (look) look();
        };
        run();
        tm.onKey = nullptr;
    }
    static std::string Total(int record, int total) {
        // A field of 16 cells: the text, cut or padded with blanks.
        std::string text = "总计: " + std::to_string(record) + "／" + std::to_string(total) + "  ";
        text.resize(16, ' ');
        return text;
    }
    // The file line the current row shows: its text right of the pointer.
    std::string CurrentRowText(int row, int cells) {
        return TextAt(tm.screen(), kRowX + 24, RowY(row), cells, 14);
    }
    std::vector<std::string> totals;
    std::function<void()> look;
};

TEST_F(ReportViewerTest, OpeningFrame) {
    NumberedTable(16);
    bool checked = false;
    look = [&] {
        const auto& fb = tm.screen();
        EXPECT_TRUE(ShowsText(fb, 152, 58, "    一周市场", 0));
        EXPECT_EQ(7, BackgroundAt(fb, 152, 58));
        EXPECT_TRUE(ShowsText(fb, 496, 58, Total(1, 16).c_str(), 0));
        EXPECT_TRUE(ShowsText(fb, 176, 74, "┏━━┳━━━━┓", 0));
        EXPECT_TRUE(ShowsText(fb, 176, 90, "┃序号┃    名称┃", 0));
        // The current line: the first data row, file line 3, in 14 on 2.
        EXPECT_TRUE(ShowsText(fb, 152, 122, "\xA6\xBC", 14));
        EXPECT_EQ(2, BackgroundAt(fb, 152, 122));
        EXPECT_TRUE(ShowsText(fb, 176, 122, "┃1   ┃      n1┃", 14));
        EXPECT_EQ(2, BackgroundAt(fb, 152 + 59 * 8, 122));
        EXPECT_TRUE(ShowsText(fb, 176, 138, "┃2   ┃      n2┃", 0));
        // Row 19 is the page's bottom border (file line 18).
        EXPECT_TRUE(ShowsText(fb, 176, RowY(19), "┗━━┻━━━━┛", 0));
        EXPECT_TRUE(ShowsText(fb, 8, 146, "↑、↓、→、←键", 9));
        EXPECT_TRUE(ShowsText(fb, 8, 146 + 4 * 18, "尾，Esc 键退出", 9));
        checked = true;
    };
    WithKeys({kKeyEsc}, [&] {
        ReportBrowse report(kTableTmpTable, "一周市场");
        EXPECT_EQ(0, report.Browse());
    });
    EXPECT_TRUE(checked);
    // The work area is an empty panel again.
    EXPECT_EQ(std::string(60, ' '), TextAt(tm.screen(), 152, 58, 60, 0));
    EXPECT_EQ(std::string(60, ' '), TextAt(tm.screen(), 152, 122, 60, 14));
}

// 16 records: Down from record 15 shows the second page with record 16;
// Down there beeps; Up goes back to record 15.
TEST_F(ReportViewerTest, CurrentLineCrossesThePageBoundary) {
    NumberedTable(16);
    std::vector<std::string> current;
    look = [&] {
        for (int row = 1; row <= 19; ++row)
            if (BackgroundAt(tm.screen(), kRowX, RowY(row)) == 2)
                current.push_back(CurrentRowText(row, 18));
    };
    std::vector<KeyCode> keys(15, kKeyDown);
    keys.insert(keys.end(), {kKeyDown, kKeyUp, kKeyEsc});
    WithKeys(keys, [&] {
        ReportBrowse report(kTableTmpTable, "");
        EXPECT_EQ(0, report.Browse());
    });
    ASSERT_EQ(18u, totals.size());
    EXPECT_EQ(Total(1, 16), totals[0]);
    EXPECT_EQ(Total(15, 16), totals[14]);
    EXPECT_EQ(Total(16, 16), totals[15]);
    EXPECT_EQ(Total(16, 16), totals[16]);
    EXPECT_EQ(Total(15, 16), totals[17]);
    ASSERT_EQ(18u, current.size());
    EXPECT_EQ(GbToUtf8("┃15  ┃     n15┃"), GbToUtf8(current[14]));
    EXPECT_EQ(GbToUtf8("┃16  ┃     n16┃"), GbToUtf8(current[15]));
    EXPECT_EQ(GbToUtf8("┃15  ┃     n15┃"), GbToUtf8(current[17]));
    EXPECT_EQ(1, Beeps(tm));
}

// PgDn on the last page goes to the last record, not past it.
TEST_F(ReportViewerTest, PageKeysStopAtTheLastRecord) {
    NumberedTable(16);
    WithKeys({kKeyDown, kKeyPgDn, kKeyPgDn, kKeyPgUp, kKeyEsc}, [&] {
        ReportBrowse report(kTableTmpTable, "");
        EXPECT_EQ(0, report.Browse());
    });
    ASSERT_EQ(5u, totals.size());
    EXPECT_EQ(Total(2, 16), totals[1]);
    EXPECT_EQ(Total(16, 16), totals[2]);
    EXPECT_EQ(Total(16, 16), totals[3]);
    EXPECT_EQ(Total(1, 16), totals[4]);
    EXPECT_EQ(1, Beeps(tm));
}

TEST_F(ReportViewerTest, EmptyReportShowsTotalZeroAndMovementKeysBeep) {
    NumberedTable(0);
    WithKeys({kKeyUp, kKeyDown, kKeyPgUp, kKeyPgDn, kKeyEnd, kKeyEsc}, [&] {
        ReportBrowse report(kTableTmpTable, "");
        EXPECT_EQ(0, report.Browse());
    });
    ASSERT_EQ(6u, totals.size());
    for (const std::string& total : totals) EXPECT_EQ(Total(0, 0), total);
    EXPECT_EQ(5, Beeps(tm));
}

// A synthetic report file in the screen layout: `pages` full pages, then a
// last page of `rest` rows; lines of `width` characters.
std::string ReportText(int pages, int rest, int width = 30) {
    std::string text;
    int record = 0;
    const auto line = [&](const std::string& start) {
        std::string l = start;
        l.resize(static_cast<std::size_t>(width), '.');
        return l + "\n";
    };
    for (int p = 0; p <= pages; ++p) {
        text += line("head a") + line("head b") + line("head c");
        const int rows = p < pages ? 15 : rest;
        for (int r = 0; r < rows; ++r) text += line("row " + std::to_string(++record));
        text += line("bottom");
    }
    text.pop_back();  // the last bottom border has no newline
    return text;
}

// 10,000 lines: End reaches the last record, the numbers stay right on
// every page, PgDn and PgUp move by a page.
TEST_F(ReportViewerTest, TenThousandLinesAreBrowsedToTheirEnd) {
    const std::string text = ReportText(526, 2);
    ASSERT_EQ(10000, std::count(text.begin(), text.end(), '\n') + 1);
    tm.WriteFile("BIG.FIL", text);
    std::vector<std::string> current;
    look = [&] {
        for (int row = 1; row <= 19; ++row)
            if (BackgroundAt(tm.screen(), kRowX, RowY(row)) == 2)
                current.push_back(CurrentRowText(row, 12));
    };
    WithKeys({kKeyEnd, kKeyUp, kKeyUp, kKeyUp, kKeyHome, kKeyPgDn, kKeyPgDn, kKeyPgUp, kKeyPgUp,
              kKeyEnd, kKeyEnd, kKeyHome, kKeyPgDn, kKeyDown, kKeyDown, kKeyPgUp, kKeyEsc},
             [&] { EXPECT_EQ(0, ViewReport("BIG.FIL", "big", 3)); });
    const int total = 526 * 15 + 2;
    ASSERT_EQ(17u, totals.size());
    EXPECT_EQ(Total(1, total), totals[0]);
    EXPECT_EQ(Total(total, total), totals[1]);
    EXPECT_EQ(Total(total - 1, total), totals[2]);
    // Up from the page's first row goes to the previous page's last.
    EXPECT_EQ(Total(total - 2, total), totals[3]);
    EXPECT_EQ("row " + std::to_string(total - 2) + "....", current[3]);
    EXPECT_EQ(Total(1, total), totals[5]);
    EXPECT_EQ(Total(16, total), totals[6]);
    EXPECT_EQ(Total(31, total), totals[7]);
    EXPECT_EQ("row 31......", current[7]);
    EXPECT_EQ(Total(16, total), totals[8]);
    // PgUp onto the first page goes to its first row.
    EXPECT_EQ(Total(1, total), totals[9]);
    EXPECT_EQ(Total(total, total), totals[10]);
    EXPECT_EQ(Total(total, total), totals[11]);
    EXPECT_EQ(Total(18, total), totals[15]);
    // PgUp from the second page's third row: the first page's third row.
    EXPECT_EQ(Total(3, total), totals[16]);
    EXPECT_EQ(1, Beeps(tm)) << "End at the last row";
}

// Right moves by 40 columns up to the table width in steps of 40, at most
// 17 steps; Left back to 0; both beep at their limit.
TEST_F(ReportViewerTest, HorizontalShiftStopsAtTheTableWidthOr17) {
    struct Case {
        int width;
        int steps;  // Right keys that move
    };
    for (const Case c : {Case{219, 5}, Case{759, 17}}) {
        SCOPED_TRACE(c.width);
        std::string text;
        for (int i = 0; i < 6; ++i) {
            std::string line;
            for (int column = 0; column < c.width; ++column)
                line += static_cast<char>('a' + column / 40 % 26);
            text += line + (i < 5 ? "\n" : "");
        }
        tm.WriteFile("WIDE.FIL", text);
        std::vector<char> firstShown;
        look = [&] { firstShown.push_back(TextAt(tm.screen(), kRowX + 24, RowY(1), 1, 0)[0]); };
        tm.tones.clear();
        std::vector<KeyCode> keys(static_cast<std::size_t>(c.steps + 1), kKeyRight);
        keys.insert(keys.end(), {kKeyLeft, kKeyEsc});
        WithKeys(keys, [&] { EXPECT_EQ(0, ViewReport("WIDE.FIL", "", 3)); });
        ASSERT_EQ(static_cast<std::size_t>(c.steps + 3), firstShown.size());
        EXPECT_EQ('a', firstShown[0]);
        EXPECT_EQ('a' + c.steps, firstShown[static_cast<std::size_t>(c.steps)]);
        EXPECT_EQ('a' + c.steps, firstShown[static_cast<std::size_t>(c.steps + 1)]);
        EXPECT_EQ('a' + c.steps - 1, firstShown[static_cast<std::size_t>(c.steps + 2)]);
        EXPECT_EQ(1, Beeps(tm));
        totals.clear();
    }
    // Left at 0 beeps.
    look = nullptr;
    tm.tones.clear();
    WithKeys({kKeyLeft, kKeyEsc}, [&] { EXPECT_EQ(0, ViewReport("WIDE.FIL", "", 3)); });
    EXPECT_EQ(1, Beeps(tm));
}

// A shift that would start a line in the middle of a Chinese character
// shows one blank more instead of its second half.
TEST_F(ReportViewerTest, NoHalfChineseCharacterIsShown) {
    std::string wide = "a";
    for (int i = 0; i < 40; ++i) wide += "中";
    const std::string even = "┏━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━┓";
    tm.WriteFile("HALF.FIL", wide + "\n" + even + "\n" + wide + "\n" + wide + "\n" + wide);
    bool checked = false;
    look = [&] {
        if (totals.size() != 2) return;
        const auto& fb = tm.screen();
        // Line 0 from byte 40, the second half of its 20th character: four
        // blanks, then whole characters.
        EXPECT_EQ("    ", TextAt(fb, kRowX, RowY(1), 4, 0));
        EXPECT_TRUE(ShowsText(fb, kRowX + 32, RowY(1), "中中中", 0));
        // An even run of high bytes is shown as it stands.
        EXPECT_TRUE(ShowsText(fb, kRowX + 24, RowY(2), "━━━", 0));
        // The current line (line 3): the pointer, two blanks, the text.
        EXPECT_TRUE(ShowsText(fb, kRowX, RowY(4), "\xA6\xBC", 14));
        EXPECT_TRUE(ShowsText(fb, kRowX + 32, RowY(4), "中中", 14));
        checked = true;
    };
    WithKeys({kKeyRight, kKeyEsc}, [&] { EXPECT_EQ(0, ViewReport("HALF.FIL", "", 3)); });
    EXPECT_TRUE(checked);
}

TEST_F(ReportViewerTest, MissingFileAndLongTitleAreRefused) {
    WithKeys({}, [&] { EXPECT_EQ(1, ViewReport("NONE.FIL", "", 3)); });
    std::filesystem::create_directory(tm.directory() / "DIR.FIL");
    WithKeys({}, [&] { EXPECT_EQ(1, ViewReport("DIR.FIL", "", 3)); });
    tm.WriteFile("OK.FIL", ReportText(0, 1));
    WithKeys({}, [&] { EXPECT_EQ(1, ViewReport("OK.FIL", std::string(37, 't').c_str(), 3)); });
    EXPECT_EQ((std::vector<int>{155, 155, 145}), errors);
    errors.clear();
    WithKeys({kKeyEsc},
             [&] { EXPECT_EQ(0, ViewReport("OK.FIL", std::string(36, 't').c_str(), 3)); });
    EXPECT_TRUE(errors.empty());
}

// The caller's heading: five heading lines per page, 13 rows.
TEST_F(ReportViewerTest, CallersHeadingPagesOfThirteenRows) {
    NumberedTable(14);
    const std::string heading = Heading();
    std::vector<KeyCode> keys(13, kKeyDown);
    keys.push_back(kKeyEsc);
    WithKeys(keys, [&] {
        ReportBrowse report(kTableTmpTable, "");
        EXPECT_EQ(0, report.BrowseWithHeading(heading.data()));
    });
    ASSERT_EQ(14u, totals.size());
    EXPECT_EQ(Total(1, 14), totals[0]);
    EXPECT_EQ(Total(13, 14), totals[12]);
    EXPECT_EQ(Total(14, 14), totals[13]);
}

}  // namespace
