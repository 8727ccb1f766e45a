// The whole system from start-up to its end, driven by short scripts: the
// main screen, the menu tree on screen, the action marks, the accessory
// programs, captions and the help window.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "Scenario.h"
#include "ScreenReader.h"
#include "market/Startup.h"

namespace {

using platform::Framebuffer;
using scenario::Scenario;
using scenario::ScriptBytes;
using testing_support::BackgroundAt;
using testing_support::ShowsText;
using testing_support::TextAt;
using testing_support::TextCells;

constexpr const char* kStatusPrefix = " F1帮助 F2计算器 ‖";
constexpr int kStatusCells = 70;

// `text` followed by blanks up to `cells` cells.
std::string Padded(const std::string& text, int cells) {
    return text + std::string(static_cast<std::size_t>(cells - TextCells(text.c_str())), ' ');
}

::testing::AssertionResult StatusLineReads(const Framebuffer& fb, const char* description) {
    const std::string expected = Padded(std::string(kStatusPrefix) + description, kStatusCells);
    const std::string found = TextAt(fb, 8, 426, kStatusCells, 1);
    if (found == expected && BackgroundAt(fb, 8, 426) == 7) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "status line reads \"" << testing_support::GbToUtf8(found) << "\" on "
           << BackgroundAt(fb, 8, 426) << ", expected \"" << testing_support::GbToUtf8(expected)
           << "\" on 7";
}

struct PullDownCase {
    const char* barLabel;
    const char* entries[4];
    int count;
    const char* firstDescription;
    const char* barDescription;
};

const PullDownCase kPullDowns[5] = {
    {"1.市场登录",
     {"1.市场信息录入", "2.市场信息修改", "3.市场信息删除"},
     3,
     "  录入一条新的市场商品信息信息",
     "  市场商品信息的添加、修改、删除操作"},
    {"2.市场查询",
     {"1.市场单项查询", "2.市场条件查询", "3.市场万能查询"},
     3,
     "  根据指定的单一条件对市场信息进行查询",
     "  市场商品信息的条件查询、万能查询"},
    {"3.市场统计",
     {"1.市场条件统计", "2.市场万能统计"},
     2,
     "  根据已有的条件对市场商品信息进行统计",
     "  市场商品信息的条件查询、万能查询"},
    {"4.数据维护",
     {"1.市场信息备份", "2.市场信息读入", "3.市场信息清理"},
     3,
     "  将硬盘上的市场商品信息备份到软盘上",
     "  市场商品数据信息的维护"},
    {"5.附加功能",
     {"1.日        历", "2.名 片 查 询 ", "3.经理日志查询", "4.退出市场管理"},
     4,
     "  万年历功能方便您查询日期",
     "  系统附加的常用功能"},
};

int BarLabelX(int k) { return 12 + 112 * k; }
constexpr int kBarLabelY = 30;

// The smallest rectangle holding every pixel that differs between the two
// screens within rows [top, bottom); width 0 when none differs.
struct Box {
    int x = 0, y = 0, width = 0, height = 0;
};
Box ChangedBox(const Framebuffer& a, const Framebuffer& b, int top, int bottom) {
    int left = platform::kScreenWidth, right = -1, first = bottom, last = -1;
    for (int y = top; y < bottom; ++y)
        for (int x = 0; x < platform::kScreenWidth; ++x)
            if (a.Get(x, y) != b.Get(x, y)) {
                left = std::min(left, x);
                right = std::max(right, x);
                first = std::min(first, y);
                last = std::max(last, y);
            }
    if (right < 0) return {};
    return {left, first, right - left + 1, last - first + 1};
}

bool SameCursor(const platform::CursorOverlay& a, const platform::CursorOverlay& b) {
    return a.row == b.row && a.column == b.column && a.startLine == b.startLine &&
           a.endLine == b.endLine;
}

TEST(StartUp, DrawsTitleDateMenuBarStatusLineAndPanelsThenEscOnTheBarEnds) {
    Scenario s;
    s.SetScript(ScriptBytes().Key(kKeyEsc));
    char date[kDateTextSize];
    DateText(date);  // the run starts on the machine's day and lasts seconds

    ASSERT_EQ(s.Run(), 0);
    ASSERT_EQ(s.frames.size(), 1u);
    const Framebuffer& fb = s.ScreenAt(0);

    EXPECT_TRUE(ShowsText(fb, 128, 5, "瀚舟商务管理系统【市场信息管理子系统】", 0));
    EXPECT_TRUE(ShowsText(fb, 432, 5, date, 12));
    EXPECT_EQ(BackgroundAt(fb, 432, 5), 7);
    for (int k = 0; k < 5; ++k) {
        SCOPED_TRACE(k);
        const int fg = k == 0 ? 14 : 0, bg = k == 0 ? 2 : 7;
        EXPECT_TRUE(ShowsText(fb, BarLabelX(k), kBarLabelY, kPullDowns[k].barLabel, fg));
        EXPECT_EQ(BackgroundAt(fb, BarLabelX(k), kBarLabelY), bg);
    }
    EXPECT_TRUE(StatusLineReads(fb, kPullDowns[0].barDescription));
    EXPECT_TRUE(ShowsText(fb, 32, 62, "系统状态", 0));
    EXPECT_TRUE(ShowsText(fb, 32, 128, "提示信息", 0));
    EXPECT_EQ(BackgroundAt(fb, 300, 200), 7);  // the empty work area
}

// Each pull-down opens by its hot key under its bar entry, draws nothing
// outside its window and shadow, and gives the screen back on Esc.
TEST(MenuOnScreen, EachPullDownOpensUnderItsBarEntryAndEscGivesTheScreenBack) {
    Scenario s;
    ScriptBytes script;
    for (int p = 0; p < 5; ++p) script.Key(static_cast<KeyCode>('1' + p)).Key(kKeyEsc);
    script.Key(kKeyEsc);
    s.SetScript(script);

    ASSERT_EQ(s.Run(), 0);
    ASSERT_EQ(s.frames.size(), 11u);
    for (int p = 0; p < 5; ++p) {
        SCOPED_TRACE(kPullDowns[p].barLabel);
        const PullDownCase& c = kPullDowns[p];
        const Framebuffer& before = s.ScreenAt(2 * p);
        const Framebuffer& open = s.ScreenAt(2 * p + 1);
        const Framebuffer& after = s.ScreenAt(2 * p + 2);
        const int x = 112 * p, height = 16 + 18 * c.count;

        EXPECT_TRUE(ShowsText(open, BarLabelX(p), kBarLabelY, c.barLabel, 14));
        for (int i = 0; i < c.count; ++i) {
            const int fg = i == 0 ? 14 : 0, bg = i == 0 ? 2 : 7;
            EXPECT_TRUE(ShowsText(open, x + 8, 54 + 18 * i, c.entries[i], fg)) << i;
            EXPECT_EQ(BackgroundAt(open, x + 8, 54 + 18 * i), bg) << i;
        }
        EXPECT_TRUE(StatusLineReads(open, c.firstDescription));
        // Below the bar and above the status-line panel, the pull-down changed
        // exactly its window (x, 46, 128, height) and the shadow 8 to the right
        // and 16 below it.
        const Box box = ChangedBox(before, open, 46, 420);
        EXPECT_EQ(box.x, x);
        EXPECT_EQ(box.y, 46);
        EXPECT_EQ(box.width, 128 + 8);
        EXPECT_EQ(box.height, height + 16);
        EXPECT_TRUE(scenario::SameArea(before, after, 0, 46, platform::kScreenWidth, 420 - 46));
        // Esc closed it and the status line describes the bar entry again.
        EXPECT_TRUE(StatusLineReads(after, c.barDescription));
    }
}

// While the calendar runs, the status panel names the running function;
// afterwards its labels are blank, and the calendar's window gives back what
// it covered and the cursor is as before, whatever the program drew.
TEST(MenuAction, CalendarRunsWithActionMarksAndLeavesScreenAndCursorAsTheyWere) {
    Scenario s;
    s.SetScript(ScriptBytes().Text("51").Key(kKeyEsc));
    std::unique_ptr<Framebuffer> during;
    s.tm.onRun = [&](const std::string&) {
        during = scenario::CopyOf(s.tm.screen());
        // What the program does: draws inside its window and moves the cursor.
        for (int y = 130; y < 300; ++y)
            for (int x = 130; x < 500; ++x) s.tm.screen().Set(x, y, 14);
        s.tm.machine().cursor = platform::CursorOverlay{5, 20, 6, 7};
        return true;
    };

    ASSERT_EQ(s.Run(), 0);
    ASSERT_EQ(s.tm.programsRun, std::vector<std::string>{"calendar.com"});
    ASSERT_NE(during, nullptr);
    ASSERT_EQ(s.frames.size(), 3u);

    EXPECT_TRUE(ShowsText(*during, 8, 80, "★", 12));
    EXPECT_TRUE(ShowsText(*during, 24, 80, Padded("附加功能", 14).c_str(), 9));
    EXPECT_TRUE(ShowsText(*during, 24, 96, "●", 12));
    EXPECT_TRUE(ShowsText(*during, 40, 96, "日        历", 9));
    EXPECT_EQ(BackgroundAt(*during, 24, 96), 7);
    // The calendar window (120, 118, 400, 196) in colour 3 with its shadow;
    // the pull-down is closed already (its part right of the window is gone).
    EXPECT_EQ(BackgroundAt(*during, 300, 200), 3);
    EXPECT_EQ(during->Get(524, 250), 0);
    EXPECT_TRUE(scenario::SameArea(*during, s.ScreenAt(0), 528, 46, 64, 110));

    const Framebuffer& after = s.ScreenAt(2);
    EXPECT_TRUE(ShowsText(after, 8, 80, "★", 12));
    EXPECT_TRUE(ShowsText(after, 24, 80, std::string(14, ' ').c_str(), 9));
    EXPECT_TRUE(ShowsText(after, 24, 96, "●", 12));
    EXPECT_TRUE(ShowsText(after, 40, 96, std::string(12, ' ').c_str(), 9));
    EXPECT_TRUE(ShowsText(after, BarLabelX(4), kBarLabelY, "5.附加功能", 14));
    // The window and shadow area is as it was on the bar before pull-down 5 opened.
    EXPECT_TRUE(scenario::SameArea(after, s.ScreenAt(0), 120, 118, 408, 212));
    EXPECT_TRUE(SameCursor(s.frames[2].cursor, s.frames[1].cursor));
}

struct CalculatorCase {
    const char* name;
    std::vector<KeyCode> keys;  // F2 is the key of frame `at`
    std::size_t at;
};

// F2 runs the calculator from any menu screen (also over the calendar
// entry, which it does not start); the screen and the cursor come back.
TEST(Calculator, F2RunsTheCalculatorAndLeavesTheScreenAsItWas) {
    const CalculatorCase cases[] = {
        {"on the bar", {kKeyF2, kKeyEsc}, 0},
        {"in pull-down 1", {'1', kKeyF2, kKeyEsc, kKeyEsc}, 1},
        {"over the calendar entry", {'5', kKeyF2, kKeyEsc, kKeyEsc}, 1},
    };
    for (const CalculatorCase& c : cases) {
        SCOPED_TRACE(c.name);
        Scenario s;
        ScriptBytes script;
        for (KeyCode k : c.keys) script.Key(k);
        s.SetScript(script);
        std::unique_ptr<Framebuffer> during;
        s.tm.onRun = [&](const std::string&) {
            during = scenario::CopyOf(s.tm.screen());
            for (int y = 140; y < 280; ++y)
                for (int x = 140; x < 450; ++x) s.tm.screen().Set(x, y, 13);
            s.tm.machine().cursor = platform::CursorOverlay{9, 30, 14, 15};
            return true;
        };

        ASSERT_EQ(s.Run(), 0);
        EXPECT_EQ(s.tm.programsRun, std::vector<std::string>{"calculat.com"});
        ASSERT_EQ(s.frames.size(), c.keys.size());
        ASSERT_EQ(s.frames[c.at].key, kKeyF2);
        ASSERT_NE(during, nullptr);
        // The calculator window (120, 118, 352, 178) in colour 3.
        EXPECT_EQ(BackgroundAt(*during, 290, 200), 3);
        EXPECT_EQ(during->Get(476, 250), 0);  // its shadow
        EXPECT_TRUE(scenario::SameArea(s.ScreenAt(c.at), s.ScreenAt(c.at + 1), 0, 0,
                                       platform::kScreenWidth, platform::kScreenHeight));
        EXPECT_TRUE(SameCursor(s.frames[c.at].cursor, s.frames[c.at + 1].cursor));
    }
}

// The caption window stands on the screen for 5 s of run time, and the key
// after the caption is read while it still stands.
TEST(Caption, StandsFiveSecondsInTheCaptionWindowThenTheKeyAfterItArrives) {
    // 40 bytes: the first line holds 30 of them, the second the other 10.
    const std::string caption = "欢迎观看市场信息管理子系统的自动演示稍候";
    ASSERT_EQ(caption.size(), 40u);
    Scenario s;
    s.SetScript(ScriptBytes().Caption(caption.c_str()).Key(kKeyEsc));

    ASSERT_EQ(s.Run(), 0);
    ASSERT_EQ(s.holds.size(), 1u);
    ASSERT_EQ(s.frames.size(), 2u);
    EXPECT_EQ(s.frames[0].key, 0x009F);
    EXPECT_EQ(s.holds[0].ms, 5000u);
    EXPECT_EQ(s.frames[0].at - s.holds[0].at, 5000);
    EXPECT_EQ(s.frames[1].at - s.frames[0].at, 300);

    for (const Framebuffer* fb : {s.holds[0].screen.get(), s.frames[0].screen.get()}) {
        EXPECT_EQ(BackgroundAt(*fb, 8 + 8 + 16, 216 + 8), 3);
        EXPECT_EQ(TextAt(*fb, 8 + 8 + 16, 216 + 8, 30, 10), caption.substr(0, 30));
        EXPECT_EQ(TextAt(*fb, 8 + 8 + 16, 216 + 8 + 18, 30, 10), Padded(caption.substr(30), 30));
        EXPECT_EQ(fb->Get(8 + 272 + 4, 216 + 100), 0);  // the shadow
    }

    // Once the caption is gone the screen is the one a script without it shows.
    Scenario plain;
    plain.SetScript(ScriptBytes().Key(kKeyEsc));
    ASSERT_EQ(plain.Run(), 0);
    ASSERT_EQ(plain.frames.size(), 1u);
    EXPECT_TRUE(scenario::SameArea(s.ScreenAt(1), plain.ScreenAt(0), 0, 0, platform::kScreenWidth,
                                   platform::kScreenHeight));
}

std::vector<std::string> FileLines(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

TEST(Help, F1OnTheMenuShowsTopic15FromTheInstalledHelpFileUntilEsc) {
    Scenario s;
    s.SetScript(ScriptBytes().Key(kKeyF1).Key(kKeyEsc));
    s.tm.liveKeys = {0x5000, 0x011B};  // Down (four lines do not scroll), Esc
    const std::vector<std::string> file = FileLines(s.tm.directory() / "SWHELP.DOC");
    ASSERT_GE(file.size(), 117u);

    ASSERT_EQ(s.Run(), 0);
    ASSERT_EQ(s.frames.size(), 4u);
    EXPECT_EQ(s.frames[1].source, platform::KeySource::Live);
    EXPECT_EQ(s.frames[2].source, platform::KeySource::Live);
    EXPECT_EQ(s.frames[3].source, platform::KeySource::Script);

    const Framebuffer& help = s.ScreenAt(1);
    EXPECT_TRUE(ShowsText(help, 8 + 8 + 80, 180 + 8, "帮助信息窗口  【Esc 键退出】", 14));
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE(i);
        const int y = 180 + 8 + 26 + 18 * i;
        const std::string expected = i < 4 ? file[113 + i] : "";
        ASSERT_LE(TextCells(expected.c_str()), 40);
        EXPECT_TRUE(ShowsText(help, 8 + 8 + 16, y, Padded(expected, 40).c_str(), 10));
        EXPECT_EQ(BackgroundAt(help, 8 + 8 + 16, y), 3);
    }
    // Down could not scroll: it beeped and the lines stayed.
    EXPECT_FALSE(s.tm.tones.empty());
    EXPECT_TRUE(scenario::SameArea(help, s.ScreenAt(2), 0, 0, platform::kScreenWidth,
                                   platform::kScreenHeight));
    // After Esc the menu screen is back as F1 found it.
    EXPECT_TRUE(scenario::SameArea(s.ScreenAt(0), s.ScreenAt(3), 0, 0, platform::kScreenWidth,
                                   platform::kScreenHeight));
}

// Without MAKETDOC.TUR every key is 0, which nothing binds: the system idles
// a key every 300 ms until the harness stops it with Esc.
TEST(Script, MissingScriptIdlesOnKeyZeroUntilStopped) {
    Scenario s(20);
    std::filesystem::remove(s.tm.directory() / "MAKETDOC.TUR");
    int status = 0;
    EXPECT_NONFATAL_FAILURE(status = s.Run(), "did not end within 20 keys");
    EXPECT_EQ(status, -1);
    EXPECT_TRUE(s.stopped);
    ASSERT_EQ(s.frames.size(), 21u);  // the Esc after the limit ends it on the bar
    for (std::size_t i = 0; i < 20; ++i) {
        EXPECT_EQ(s.frames[i].key, 0) << i;
        if (i > 0) {
            EXPECT_EQ(s.frames[i].at - s.frames[i - 1].at, 300) << i;
        }
    }
    EXPECT_EQ(s.frames[20].key, kKeyEsc);
    EXPECT_TRUE(scenario::SameArea(s.ScreenAt(0), s.ScreenAt(19), 0, 0, platform::kScreenWidth,
                                   platform::kScreenHeight));
}

}  // namespace
