// Text mode: what the system's text files read as.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "TestMachine.h"
#include "platform/TextFile.h"

namespace {

using platform::TextFile;
using platform::TextOpenResult;

// Reads until kEnd, which is not added to the text. The character stays an int until after the
// comparison, so narrowing cannot confuse the end mark with a byte of the file. The file is left
// at its end, where the caller reads once more.
std::string ReadAll(TextFile& file) {
    std::string text;
    for (int c = file.Get(); c != TextFile::kEnd; c = file.Get()) text += static_cast<char>(c);
    return text;
}

struct TextCase {
    const char* what;
    std::string bytes;
    std::string delivered;
};

TEST(TextFile, DeliversTheFileAsTextModeReadsIt) {
    // One byte short of a block, so that in the boundary case the CR is the last byte of one block
    // and its LF the first of the next. In the Ctrl-Z case, y fills the block and the mark opens
    // the following one.
    const std::string block(TextFile::kBlockSize - 1, 'x');
    // Some literals are split because a hex escape takes every hex digit after it: in "\x1acd" the
    // c and d would become part of the escape.
    const TextCase cases[] = {
        {"plain lines", "ab\ncd\n", "ab\ncd\n"},
        {"CR before LF dropped", "ab\r\ncd\r\n", "ab\ncd\n"},
        {"a lone CR stays", "a\rb\r", "a\rb\r"},
        {"CR CR LF keeps the first CR", "a\r\r\n", "a\r\n"},
        {"Ctrl-Z ends the file",
         "ab\x1a"
         "cd\n",
         "ab"},
        {"Ctrl-Z at once",
         "\x1a"
         "abc",
         ""},
        {"empty", "", ""},
        {"CR LF across a block boundary", block + "\r\nz", block + "\nz"},
        {"Ctrl-Z after a block",
         block + "y\x1a"
                 "z",
         block + "y"},
    };
    testing_support::TestMachine tm;
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.what);
        tm.WriteFile("T.TXT", c.bytes);
        TextFile file;
        ASSERT_EQ(TextOpenResult::kOpened, file.Open("T.TXT"));
        EXPECT_EQ(c.delivered, ReadAll(file));
        // The end stays the end.
        EXPECT_EQ(TextFile::kEnd, file.Get());
        EXPECT_FALSE(file.Failed());
        EXPECT_EQ(0, file.Close());
    }
}

TEST(TextFile, MissingNamesAndDirectoriesFailAlike) {
    testing_support::TestMachine tm;
    TextFile file;
    EXPECT_EQ(TextOpenResult::kMissing, file.Open("NONE.TXT"));
    EXPECT_FALSE(file.IsOpen());
    std::filesystem::create_directory(tm.directory() / "DIR.TXT");
    EXPECT_EQ(TextOpenResult::kMissing, file.Open("DIR.TXT"));
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(TextOpenResult::kMissing, file.Open("NONE/X.TXT"));
    // After nothing but failed opens, reading gives the end at once and closing still returns 0.
    EXPECT_EQ(TextFile::kEnd, file.Get());
    EXPECT_EQ(0, file.Close());
}

// Offsets taken while reading lead back to the same characters, in any
// order and across blocks.
TEST(TextFile, SeekGoesBackToAnOffsetTakenWithTell) {
    testing_support::TestMachine tm;
    std::string bytes;
    for (int i = 0; i < 3000; ++i) bytes += "line " + std::to_string(i) + "\r\n";
    tm.WriteFile("T.TXT", bytes);
    TextFile file;
    ASSERT_EQ(TextOpenResult::kOpened, file.Open("T.TXT"));
    std::vector<std::uint64_t> starts{0};
    for (int c = file.Get(); c != TextFile::kEnd; c = file.Get())
        if (c == '\n') starts.push_back(file.Tell());
    ASSERT_EQ(3001u, starts.size());
    EXPECT_EQ(bytes.size(), starts.back());
    // The first seek comes after the loop above has read to the end, so Seek must also lift the
    // end state. The rest jump both backwards and forwards.
    for (int i : {2999, 0, 1500, 7, 2998}) {
        file.Seek(starts[static_cast<std::size_t>(i)]);
        std::string line;
        for (int c = file.Get(); c != '\n' && c != TextFile::kEnd; c = file.Get())
            line += static_cast<char>(c);
        EXPECT_EQ("line " + std::to_string(i), line);
    }
}

}  // namespace
