#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "TestMachine.h"
#include "platform/LiveKeyboards.h"
#include "platform/Printer.h"

namespace {

std::string Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(FileKeyboard, GivesTheFileKeysAsBiosWordsThenEsc) {
    testing_support::TestMachine tm;
    // ASCII then scan code: Enter, 'a', Up, F1, and a half key at the end.
    tm.WriteFile("keys.bin", std::string("\x0D\x1C"
                                         "a\x1E"
                                         "\x00\x48"
                                         "\x00\x3B"
                                         "\x31",
                                         9));
    std::vector<std::uint16_t> keys;
    ASSERT_TRUE(platform::FileKeyboard::Load("keys.bin", keys));
    platform::FileKeyboard keyboard(keys);
    const std::uint16_t expected[] = {0x1C0D, 0x1E61, 0x4800, 0x3B00, 0x011B, 0x011B};
    for (std::uint16_t want : expected) EXPECT_EQ(keyboard.WaitKey(), want);
}

TEST(FileKeyboard, EmptyFileAnswersEscAndMissingFileIsReported) {
    testing_support::TestMachine tm;
    tm.WriteFile("empty.bin", std::string());
    std::vector<std::uint16_t> keys{1, 2};
    ASSERT_TRUE(platform::FileKeyboard::Load("empty.bin", keys));
    EXPECT_TRUE(keys.empty());
    platform::FileKeyboard keyboard(keys);
    EXPECT_EQ(keyboard.WaitKey(), 0x011B);
    EXPECT_FALSE(platform::FileKeyboard::Load("missing.bin", keys));
}

TEST(WindowKeyboard, AnswersEscWhenNobodyIsAtAWindow) {
    testing_support::TestMachine tm;
    platform::WindowKeyboard keyboard(tm.machine());
    EXPECT_EQ(keyboard.WaitKey(), 0x011B);
}

TEST(FilePrinter, AppendsEveryByteAndStaysReady) {
    testing_support::TestMachine tm;
    tm.WriteFile("LPT1.PRN", std::string("earlier\n"));
    {
        platform::FilePrinter printer("LPT1.PRN");
        EXPECT_EQ(printer.Status(), 0x90);
        for (char c : std::string("AB\x1B\x40\n"))
            EXPECT_EQ(printer.PrintChar(static_cast<std::uint8_t>(c)), 0x90);
    }
    {
        platform::FilePrinter printer("LPT1.PRN");
        EXPECT_EQ(printer.PrintChar(0x00), 0x90);
        EXPECT_EQ(printer.PrintChar(0xB0), 0x90);
    }
    EXPECT_EQ(Contents("LPT1.PRN"), std::string("earlier\nAB\x1B\x40\n\x00\xB0", 15));
}

TEST(FilePrinter, LeavesNoFileWhenNothingIsPrintedAndReportsAFileItCannotWrite) {
    testing_support::TestMachine tm;
    { platform::FilePrinter idle("idle.prn"); }
    EXPECT_FALSE(std::filesystem::exists("idle.prn"));

    platform::FilePrinter broken("no-such-directory/out.prn");
    EXPECT_EQ(broken.Status(), 0x90);
    EXPECT_EQ(broken.PrintChar('A'), 0x08);
    EXPECT_EQ(broken.Status(), 0x08);
}

}  // namespace
