#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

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
    // Starts with two keys to show that loading an empty file succeeds and clears the list.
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

// A window nobody types at, whose run time races on: a second a look.
class IdleWindow final : public platform::Display {
  public:
    void Present(const platform::Framebuffer&, const platform::CursorOverlay&) override {}
    bool Interactive() const override { return true; }
    bool TakeKey(std::uint16_t& key) override {
        // A count of 3 gives two looks without a key and 'a' on the third; a negative count never
        // gives one.
        if (typedAfter < 0 || --typedAfter > 0) return false;
        key = 0x1E61;
        return true;
    }
    int typedAfter = -1;  // looks until 'a' is typed, -1: never
};
class RacingClock final : public platform::Clock {
  public:
    // Asking the time is what moves it, so a wait that checks the clock passes half a minute
    // without real delay. The test's own calls add a second too, hence the 5000 ms of slack below.
    std::int64_t Now() override { return now_ += 1000; }
    void Sleep(std::uint32_t ms) override { now_ += ms; }
    double Speed() const override { return 1.0; }

  private:
    std::int64_t now_ = 0;
};

TEST(WindowKeyboard, WhileTheScriptDrivesHalfAMinuteWithoutAKeyAnswersEsc) {
    testing_support::TestMachine tm;
    auto window = std::make_unique<IdleWindow>();
    IdleWindow& idle = *window;
    tm.machine().display = std::move(window);
    tm.machine().clock = std::make_unique<RacingClock>();
    platform::WindowKeyboard keyboard(tm.machine());
    const std::int64_t before = tm.machine().clock->Now();
    EXPECT_EQ(keyboard.WaitKey(), platform::kBiosEsc);
    const std::int64_t waited = tm.machine().clock->Now() - before;
    EXPECT_GE(waited, platform::kLiveIdleMs);
    EXPECT_LT(waited, platform::kLiveIdleMs + 5000);
    // A key within the half minute is taken.
    idle.typedAfter = 10;
    EXPECT_EQ(keyboard.WaitKey(), 0x1E61);
    // At the keyboard the person is never answered for.
    tm.machine().driver = platform::KeyDriver::Keyboard;
    // Longer than the limit that gave Esc above, yet the typed key is what comes back.
    idle.typedAfter = 40;  // 40 s of run time
    EXPECT_EQ(keyboard.WaitKey(), 0x1E61);
}

TEST(LiveKeyboards, AWaitForAKeyIsTimeTheScreenStands) {
    testing_support::TestMachine tm;
    std::vector<std::int64_t> seen;
    tm.machine().screenObserver = [&seen](std::int64_t pace) { seen.push_back(pace); };
    platform::FileKeyboard file({0x1C0D}, &tm.machine());
    file.WaitKey();
    EXPECT_EQ(seen.size(), 1u);
    auto window = std::make_unique<IdleWindow>();
    // Two looks find nothing before the key comes, but the observer is told of one wait, not
    // three.
    window->typedAfter = 3;
    tm.machine().display = std::move(window);
    platform::WindowKeyboard keyboard(tm.machine());
    EXPECT_EQ(keyboard.WaitKey(), 0x1E61);
    EXPECT_EQ(seen.size(), 2u);
}

TEST(FileKeyboard, WhenTheKeyboardDrivesTheEndOfTheKeysEndsTheRun) {
    testing_support::TestMachine tm;
    // One key, then three waits: the key at once, Esc after the help has stood, and, once the
    // driver is changed, the end of the run.
    platform::FileKeyboard keyboard({0x1C0D}, &tm.machine());
    const std::int64_t before = tm.elapsed();
    EXPECT_EQ(keyboard.WaitKey(), 0x1C0D);
    EXPECT_EQ(tm.elapsed(), before) << "a key from the file comes at once";
    EXPECT_EQ(keyboard.WaitKey(), platform::kBiosEsc) << "the script drives: Esc";
    EXPECT_EQ(tm.elapsed(), before + platform::kUnreadHelpMs)
        << "the help stands a while before nobody's Esc";
    tm.machine().driver = platform::KeyDriver::Keyboard;
    int ended = -1;
    tm.machine().stopHandler = [&ended](int status, const std::string&) {
        ended = status;
        // The throw also gets control out of WaitKey, which the check below relies on.
        throw 0;  // the handler would end the process; the test goes on
    };
    EXPECT_THROW(keyboard.WaitKey(), int);
    EXPECT_EQ(ended, platform::kExitKeysUsedUp);
}

TEST(SilentSpeaker, SaysItIsSilentOnlyWhenTheAlarmFirstSounds) {
    int told = 0;
    platform::SilentSpeaker speaker([&told] { ++told; });
    speaker.ToneOff();
    EXPECT_EQ(told, 0);
    for (int hertz : {880, 440, 880}) {
        speaker.ToneOn(hertz);
        speaker.ToneOff();
    }
    EXPECT_EQ(told, 1);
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
        // A second printer on the same file goes on after the first one's bytes instead of
        // starting the file again.
        platform::FilePrinter printer("LPT1.PRN");
        EXPECT_EQ(printer.PrintChar(0x00), 0x90);
        EXPECT_EQ(printer.PrintChar(0xB0), 0x90);
    }
    // 8 bytes were there before, 5 came from the first printer and 2 from the second: 15, given
    // outright because one of them is zero.
    EXPECT_EQ(Contents("LPT1.PRN"), std::string("earlier\nAB\x1B\x40\n\x00\xB0", 15));
}

TEST(FilePrinter, LeavesNoFileWhenNothingIsPrintedAndReportsAFileItCannotWrite) {
    testing_support::TestMachine tm;
    {
        platform::FilePrinter idle("idle.prn");
        EXPECT_EQ(idle.Status(), 0x90);
    }
    EXPECT_FALSE(std::filesystem::exists("idle.prn"));

    // Off line before the first byte, so that a report says so before its
    // first page.
    platform::FilePrinter broken("no-such-directory/out.prn");
    EXPECT_EQ(broken.Status(), 0x08);
    EXPECT_EQ(broken.PrintChar('A'), 0x08);
    EXPECT_EQ(broken.Status(), 0x08);

    // A file that opens but takes no byte (a full disk) reports the byte
    // lost, though it could be opened again.
    platform::FilePrinter full("/dev/full");
    EXPECT_EQ(full.PrintChar('A'), 0x08);
}

// A printer file whose directory goes away during a run reads off line at
// the next status, and ready again once it is back; the bytes then go to
// the file that is there, not to the one removed.
TEST(FilePrinter, GoesOffLineWhenItsFileCannotBeWrittenAndComesBack) {
    testing_support::TestMachine tm;
    std::filesystem::create_directory("port");
    platform::FilePrinter printer("port/LPT1.PRN");
    EXPECT_EQ(printer.Status(), 0x90);
    EXPECT_EQ(printer.PrintChar('A'), 0x90);
    std::filesystem::remove_all("port");
    EXPECT_EQ(printer.Status(), 0x08);
    std::filesystem::create_directory("port");
    EXPECT_EQ(printer.Status(), 0x90);
    EXPECT_EQ(printer.PrintChar('B'), 0x90);
    EXPECT_EQ(Contents("port/LPT1.PRN"), "B");
}

}  // namespace
