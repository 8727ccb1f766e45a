// The installed help file: every topic's lines are there, fit the 40-cell
// window, and are shown by the help window.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ScreenReader.h"
#include "TestMachine.h"
#include "screen/SaveHeap.h"
#include "screen/Screen.h"
#include "ui/Help.h"

namespace {

using testing_support::GbToUtf8;
using testing_support::TextAt;

// Binary mode keeps carriage returns, so that WellFormed can reject them. A file that cannot be
// opened gives an empty string, which both tests check for first.
std::string InstalledHelp() {
    std::ifstream in(MARKET_BUILT_HELP, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A newline ends a line rather than separating two, so "a\nb\n" gives two lines and no empty
// third; a last line without a newline is kept too. The index in the result is the file line
// number that kHelpTopics uses.
std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// Well-formed GB2312: bytes with bit 7 set come in pairs of 0xA1..0xFE.
bool WellFormed(const std::string& line) {
    for (std::size_t i = 0; i < line.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(line[i]);
        if (c == '\r' || c == '\t') return false;
        if (c < 0x80) continue;
        if (i + 1 >= line.size()) return false;
        const unsigned char d = static_cast<unsigned char>(line[i + 1]);
        if (c < 0xA1 || c > 0xFE || d < 0xA1 || d > 0xFE) return false;
        // Skips the second byte of the pair, which would otherwise be taken for the first byte of
        // another.
        ++i;
    }
    return true;
}

TEST(InstalledHelpFile, EveryTopicLiesInTheFileAndEveryLineFitsTheWindow) {
    const std::string text = InstalledHelp();
    ASSERT_FALSE(text.empty()) << MARKET_BUILT_HELP;
    ASSERT_EQ('\n', text.back());
    const std::vector<std::string> lines = SplitLines(text);
    for (int k = 1; k <= kHelpTopicCount; ++k) {
        const HelpTopicRange& range = kHelpTopics[k - 1];
        SCOPED_TRACE(testing::Message() << "topic " << k);
        // Ends the test here if the topic runs past the file, because lines is indexed with the
        // same range below.
        ASSERT_LE(static_cast<std::size_t>(range.firstLine + range.lines), lines.size());
        EXPECT_FALSE(lines[range.firstLine].empty());
    }
    for (std::size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "line " << i << ": " << GbToUtf8(lines[i]));
        // Bytes equal cells here: a GB2312 character has two bytes and is two cells wide, so 20 of
        // them fill a row.
        EXPECT_LE(lines[i].size(), 40u);
        EXPECT_TRUE(WellFormed(lines[i]));
    }
}

TEST(InstalledHelpFile, HelpWindowShowsTheFirstLineOfEveryTopic) {
    const std::vector<std::string> lines = SplitLines(InstalledHelp());
    ASSERT_FALSE(lines.empty());
    testing_support::TestMachine tm;
    tm.InstallDot();
    std::filesystem::copy_file(MARKET_BUILT_HELP, tm.directory() / "SWHELP.DOC");
    for (int k = 1; k <= kHelpTopicCount; ++k) {
        SCOPED_TRACE(testing::Message() << "topic " << k);
        SaveHeapReset();
        const HelpTopicRange& range = kHelpTopics[k - 1];
        HelpWindow* help = HelpOpen(k);
        ASSERT_NE(nullptr, help);
        EXPECT_EQ(0, help->failed);
        EXPECT_EQ(range.lines, help->lineCount);
        // The first row holds the topic's first line exactly when drawing
        // that line there again changes no pixel.
        const platform::Framebuffer& fb = tm.screen();
        // A copy is needed because fb refers to the live screen, which the next call draws on.
        const std::vector<std::uint8_t> shown(fb.data(), fb.data() + platform::kScreenPixels);
        // The point 32, 214 is the window's first text row; the colours 10 on 3 and the width of
        // 40 cells must match those of the help window, or the comparison fails.
        DrawTextField(32, 214, lines[range.firstLine].c_str(), 10, 3, 40);
        EXPECT_TRUE(std::equal(shown.begin(), shown.end(), fb.data()))
            << GbToUtf8(lines[range.firstLine])
            << " / shown: " << GbToUtf8(TextAt(fb, 32, 214, 40, 10));
        HelpClose(help);
    }
}

}  // namespace
