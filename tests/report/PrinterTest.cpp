// The printer: status messages, and the page layout of a printed report on
// the capturing printer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ReportFixture.h"
#include "platform/Printer.h"
#include "report/Printer.h"
#include "screen/Keyboard.h"
#include "screen/Window.h"

namespace {

using report_test::Beeps;
using report_test::ReportTest;
using testing_support::LoadScriptKeys;
using testing_support::TextIsAt;

class PrinterTest : public ReportTest {
  protected:
    // Prints `text` as the job's file with lastPage; Enter for every page.
    int PrintText(const std::string& text, int lastPage, int plain = 0, int width = 80) {
        tm.WriteFile("PRINT.TXT", text);
        LoadScriptKeys(std::vector<KeyCode>(static_cast<std::size_t>(lastPage + 1), kKeyEnter));
        Window* progress = WindowCreate(160, 90, 288, 108, 7, 0x81);
        WindowOpen(progress);
        PrintJob job("PRINT.TXT", width);
        const int result = PrintReport(&job, lastPage, "TITLE67890", progress, plain);
        EXPECT_FALSE(job.file.IsOpen());
        WindowDestroy(progress);
        return result;
    }
    // The pages of the printed bytes (the text before each form feed).
    std::vector<std::string> Pages() const {
        std::vector<std::string> pages;
        std::string all = Printed();
        std::size_t start = 0;
        for (std::size_t ff; (ff = all.find('\f', start)) != std::string::npos; start = ff + 1)
            pages.push_back(all.substr(start, ff - start));
        EXPECT_EQ(start, all.size()) << "bytes after the last form feed";
        return pages;
    }
};

TEST_F(PrinterTest, CentredLinesAndFooterOnAnEightyColumnPage) {
    PrintJob job("X", 80);
    EXPECT_EQ(std::string(30, ' ') + "\x60\x40\x44\x3E\x60" + "TITLE67890",
              CentredLine(&job, "TITLE67890", 0));
    EXPECT_EQ(std::string(30, ' ') + "\x60\x40\x44\x5F\x60" + "瀚舟商贸公",
              CentredLine(&job, "瀚舟商贸公", 1));
    // Wider than the page: no blanks, and at most 80 of them on a wide page.
    EXPECT_EQ("\x60\x40\x44\x3E\x60" + std::string(50, 'x'),
              CentredLine(&job, std::string(50, 'x').c_str(), 0));
    PrintJob wide("X", 400);
    EXPECT_EQ(std::string(80, ' ') + "\x60\x40\x44\x3E\x60" + "t", CentredLine(&wide, "t", 0));

    PageFooter(&job, 0);
    PageFooter(&job, 11);
    EXPECT_EQ("\n" + std::string(18, ' ') + "制 表 时 间  1995年06月15日        制 表 人\n\n" +
                  std::string(34, ' ') + "第   1   页\n" + "\n" + std::string(18, ' ') +
                  "制 表 时 间  1995年06月15日        制 表 人\n\n" + std::string(34, ' ') +
                  "第   12   页\n",
              Printed());
}

// Fifty lines on two pages: 43, then 7 and the empty line in which the file
// ends, filled to 43; both pages have the header, 43 body lines, an empty
// line, the footer and a form feed.
TEST_F(PrinterTest, FiftyLinesGiveTwoPagesOfEqualLength) {
    Organisation("瀚舟商贸");
    std::string text;
    for (int i = 1; i <= 50; ++i) text += "line " + std::to_string(i) + "\n";
    ASSERT_EQ(0, PrintText(text, 1));
    const std::vector<std::string> pages = Pages();
    ASSERT_EQ(2u, pages.size());
    for (int p = 0; p < 2; ++p) {
        SCOPED_TRACE(p);
        const std::vector<std::string> lines = Lines(pages[static_cast<std::size_t>(p)]);
        // 3 header lines, 43 body lines, 1 empty, 4 footer lines, then the
        // form feed right after the last line feed.
        ASSERT_EQ(3u + 43 + 1 + 4 + 1, lines.size());
        EXPECT_EQ(std::string(32, ' ') + "\x60\x40\x44\x5F\x60" + "瀚舟商贸" + "\x60\x40\x41",
                  lines[0]);
        EXPECT_EQ("\x60\x3D\x60", lines[1]);
        EXPECT_EQ(std::string(30, ' ') + "\x60\x40\x44\x3E\x60" + "TITLE67890" + "\x60\x40\x41",
                  lines[2]);
        EXPECT_EQ("", lines[46]);
        EXPECT_EQ("", lines[47]);
        EXPECT_EQ(std::string(34, ' ') + "第   " + std::to_string(p + 1) + "   页", lines[50]);
        EXPECT_EQ("", lines[51]);
    }
    const std::vector<std::string> first = Lines(pages[0]), second = Lines(pages[1]);
    EXPECT_EQ("line 1", first[3]);
    EXPECT_EQ("line 43", first[45]);
    EXPECT_EQ("line 44", second[3]);
    EXPECT_EQ("line 50", second[9]);
    for (int i = 10; i < 46; ++i) EXPECT_EQ("", second[static_cast<std::size_t>(i)]) << i;
    EXPECT_TRUE(errors.empty());
}

// Plain pages (the sub-reports after the first): four line feeds for the
// header and four for the footer.
TEST_F(PrinterTest, PlainPagesHaveEmptyLinesForHeaderAndFooter) {
    Organisation("瀚舟商贸");
    ASSERT_EQ(0, PrintText("a\nb\n", 0, 1));
    const std::vector<std::string> pages = Pages();
    ASSERT_EQ(1u, pages.size());
    EXPECT_EQ("\n\n\n\na\nb\n" + std::string(41, '\n') + "\n" + "\n\n\n\n", pages[0]);
}

// A body line: tabs become eight blanks, 148 bytes at most (never half a
// Chinese character), and Ctrl-Z or a byte 0xFF ends the file.
TEST_F(PrinterTest, BodyLinesAreExpandedCutAndEndAtTheFilesEnd) {
    Organisation(nullptr);
    const std::string wide = std::string(147, 'x') + "中文";
    const std::string text = "a\tb\r\n" + std::string(200, 'y') + "\n" + wide +
                             "\nlast\x1a"
                             "after\n";
    ASSERT_EQ(0, PrintText(text, 0, 1));
    const std::vector<std::string> lines = Lines(Pages().at(0));
    EXPECT_EQ("a        b", lines[4]);
    EXPECT_EQ(std::string(148, 'y'), lines[5]);
    EXPECT_EQ(std::string(147, 'x'), lines[6]);
    EXPECT_EQ("last", lines[7]);
    EXPECT_EQ("", lines[8]);

    tm.printed.clear();
    ASSERT_EQ(0, PrintText("one\ntwo\xFFthree\n", 0, 1));
    const std::vector<std::string> marked = Lines(Pages().at(0));
    EXPECT_EQ("one", marked[4]);
    EXPECT_EQ("two", marked[5]);
    EXPECT_EQ("", marked[6]);
    // The missing organisation prints an empty centred name.
    tm.printed.clear();
    ASSERT_EQ(0, PrintText("x\n", 0));
    EXPECT_EQ(std::string(40, ' ') + "\x60\x40\x44\x5F\x60" + "\x60\x40\x41",
              Lines(Pages().at(0))[0]);
    EXPECT_TRUE(errors.empty()) << "an empty ORGANIZE table fails silently";
}

TEST_F(PrinterTest, MissingFileShowsError142) {
    Organisation("x");
    Window* progress = WindowCreate(160, 90, 288, 108, 7, 0x81);
    WindowOpen(progress);
    PrintJob job("NONE.TXT", 80);
    EXPECT_EQ(1, PrintReport(&job, 0, "t", progress, 0));
    WindowDestroy(progress);
    EXPECT_EQ(std::vector<int>{142}, errors);
    EXPECT_TRUE(tm.printed.empty());
}

struct StatusCase {
    const char* what;
    std::vector<std::uint8_t> statuses;  // then 0x90
    std::vector<KeyCode> keys;
    int result;
    const char* message;  // the first message line left on the screen at the last key, or null
    int beeps;
};

TEST_F(PrinterTest, StatusMessagesAndEscape) {
    const StatusCase cases[] = {
        {"not busy, selected", {0x90}, {}, 0, nullptr, 0},
        {"busy: polled again without a message", {0x10, 0x10, 0x10}, {}, 0, nullptr, 0},
        {"paper out and not connected",
         {0x30, 0x30},
         {kKeyEnter, kKeyEsc},
         1,
         "打印机未接好, 请检查好后按任一",
         2},
        {"not connected, then ready", {0x30}, {kKeyEnter}, 0, "打印机未接好, 请检查好后按任一", 1},
        {"time-out", {0x01}, {kKeyEsc}, 1, "打印机超时错误, 请检查后按任一", 1},
        {"off line", {0x08}, {kKeyEsc}, 1, "打印机未联机, 请检查好后按任一", 1},
        {"I/O error with paper out", {0x28}, {kKeyEsc}, 1, "打印机缺纸, 请检查好后按任一", 1},
        {"busy, not selected", {0x80}, {kKeyEsc}, 1, "打印机未接好, 请检查好后按任一", 1},
        {"paper out, selected, not busy", {0xB0}, {kKeyEsc}, 1, "打印机缺纸, 请检查好后按任一", 1},
        {"selected with time-out is ready", {0x11}, {}, 0, nullptr, 0},
    };
    for (const StatusCase& c : cases) {
        SCOPED_TRACE(c.what);
        tm.tones.clear();
        tm.printerStatusScript.assign(c.statuses.begin(), c.statuses.end());
        LoadScriptKeys(c.keys);
        std::string message;
        bool secondLine = false;
        tm.onKey = [&](platform::KeySource, std::uint16_t) {
            message = testing_support::TextAt(tm.screen(), 184, 206, 30, 12);
            secondLine = TextIsAt(tm.screen(), 184, 224, "键继续,  如想退出请按<ESC>键", 12);
        };
        const auto before = testing_support::TextAt(tm.screen(), 184, 206, 30, 12);
        EXPECT_EQ(c.result, PrinterReady());
        EXPECT_TRUE(tm.printerStatusScript.empty());
        EXPECT_EQ(c.keys.size(), tm.keysRead.size());
        tm.keysRead.clear();
        EXPECT_EQ(c.beeps, Beeps(tm));
        if (c.message != nullptr) {
            EXPECT_EQ(testing_support::GbToUtf8(c.message),
                      testing_support::GbToUtf8(message.substr(0, std::strlen(c.message))));
            EXPECT_TRUE(secondLine);
        }
        // The window is gone again.
        EXPECT_EQ(before, testing_support::TextAt(tm.screen(), 184, 206, 30, 12));
    }
}

// The run's file printer whose file cannot be written: its off-line
// message comes before the first page's key prompt, and Esc there cancels
// the run before anything is printed.
TEST_F(PrinterTest, AFilePrinterOffLineIsReportedBeforeTheFirstPage) {
    tm.WriteFile("PRINT.TXT", "line\n");
    std::unique_ptr<platform::PrinterPort> capturing = std::move(tm.machine().printer);
    tm.machine().printer = std::make_unique<platform::FilePrinter>("gone/LPT1.PRN");
    LoadScriptKeys({kKeyEsc});
    std::vector<std::string> messages;
    std::vector<bool> pagePrompts;
    tm.onKey = [&](platform::KeySource, std::uint16_t) {
        messages.push_back(testing_support::TextAt(tm.screen(), 184, 206, 30, 12));
        pagePrompts.push_back(TextIsAt(tm.screen(), 168 + 16, 98 + 72, "请按任一键继续... ", 9));
    };
    Window* progress = WindowCreate(160, 90, 288, 108, 7, 0x81);
    WindowOpen(progress);
    PrintJob job("PRINT.TXT", 80);
    EXPECT_EQ(1, PrintReport(&job, 0, "t", progress, 0));
    WindowDestroy(progress);
    tm.machine().printer = std::move(capturing);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(testing_support::GbToUtf8(messages[0]),
              testing_support::GbToUtf8("打印机未联机, 请检查好后按任一"));
    EXPECT_FALSE(pagePrompts[0]);
    EXPECT_FALSE(std::filesystem::exists("gone"));
}

// Esc at a printer message in the middle of a print run cancels it: the
// pages sent stay printed, the file is closed.
TEST_F(PrinterTest, EscapeAtAMessageCancelsThePrintRun) {
    Organisation("瀚舟商贸");
    std::string text;
    for (int i = 1; i <= 60; ++i) text += "line " + std::to_string(i) + "\n";
    tm.WriteFile("PRINT.TXT", text);
    LoadScriptKeys({kKeyEnter, kKeyEnter, kKeyEsc});
    int keys = 0;
    tm.onKey = [&](platform::KeySource, std::uint16_t) {
        // The second page's key: the paper runs out.
        if (++keys == 2) tm.printerStatus = 0x20;
    };
    Window* progress = WindowCreate(160, 90, 288, 108, 7, 0x81);
    WindowOpen(progress);
    PrintJob job("PRINT.TXT", 80);
    EXPECT_EQ(1, PrintReport(&job, 1, "t", progress, 0));
    EXPECT_FALSE(job.file.IsOpen());
    WindowDestroy(progress);
    EXPECT_EQ(3, keys);
    const std::string printed = Printed();
    EXPECT_EQ(1, std::count(printed.begin(), printed.end(), '\f'));
    EXPECT_EQ('\f', printed.back());
}

// The progress window during a run: the page number and the key prompt,
// then the wait text and the busy mark.
TEST_F(PrinterTest, ProgressWindowShowsThePageAndWaitsForAKeyPerPage) {
    Organisation("x");
    std::string text;
    for (int i = 1; i <= 50; ++i) text += "l\n";
    tm.WriteFile("PRINT.TXT", text);
    LoadScriptKeys({kKeyEnter, kKeyEnter});
    std::vector<std::string> pageShown;
    std::vector<bool> prompt;
    tm.onKey = [&](platform::KeySource, std::uint16_t) {
        pageShown.push_back(testing_support::TextAt(tm.screen(), 168 + 136, 98 + 54, 15, 12));
        prompt.push_back(
            TextIsAt(tm.screen(), 168 + 16, 98 + 72, "请按任一键继续... ", 9) &&
            TextIsAt(tm.screen(), 168 + 224, 98 + 54, std::to_string(pageShown.size()).c_str(), 9));
    };
    Window* progress = WindowCreate(160, 90, 288, 108, 7, 0x81);
    WindowOpen(progress);
    PrintJob job("PRINT.TXT", 80);
    EXPECT_EQ(0, PrintReport(&job, 1, "t", progress, 0));
    EXPECT_TRUE(TextIsAt(tm.screen(), 168 + 16, 98 + 72, "请等待 ......", 12));
    // The busy mark of the last body line (line 8 of page 2, index 7).
    EXPECT_TRUE(TextIsAt(tm.screen(), 168 + 144, 98 + 72, "\xA6\xBB", 9));
    WindowDestroy(progress);
    ASSERT_EQ(2u, pageShown.size());
    EXPECT_EQ(testing_support::GbToUtf8("正在打印第   页"),
              testing_support::GbToUtf8(pageShown[0]));
    EXPECT_EQ((std::vector<bool>{true, true}), prompt);
}

}  // namespace
