// The accessory programs: the calculator's arithmetic, and calendar.com and
// calculat.com started for real on the shared screen of a test machine.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ScreenReader.h"
#include "TestMachine.h"
#include "accessories/Calculator.h"
#include "platform/ProgramRunner.h"
#include "screen/Keyboard.h"
#include "screen/SaveHeap.h"
#include "screen/Screen.h"
#include "screen/Window.h"

namespace {

using testing_support::BackgroundAt;
using testing_support::ShowsText;
using testing_support::TestMachine;
using testing_support::TextAt;

struct CalculatorCase {
    const char* keys;
    const char* display;
};

TEST(Calculator, WorksLeftToRightLikeAPocketCalculator) {
    const CalculatorCase cases[] = {
        {"", "0"},
        {"1+2*3=", "9"},
        {"5++1=", "6"},
        {"5+-1=", "4"},
        {"1995*12.5=", "24937.5"},
        {"99999*999999=", "99998900001"},
        {"7/2=", "3.5"},
        {"9/0=", "E"},
        {"9/0=5", "E"},
        {"9/0=C", "0"},
        {"-5=", "-5"},
        {"12<3", "13"},
        {"1.5.5", "1.55"},
        {"2*", "2"},
        {"2*=", "2"},
        {"99999999*99999999=", "E"},
        {"123456789012345678", "12345678901234"},
        {"3=+4=", "7"},
    };
    for (const CalculatorCase& c : cases) {
        Calculator calculator;
        for (const char* k = c.keys; *k != '\0'; ++k) calculator.Press(*k);
        EXPECT_EQ(calculator.Display(), c.display) << c.keys;
    }
    Calculator calculator;
    EXPECT_FALSE(calculator.Press('x'));
    EXPECT_TRUE(calculator.Press('+'));
    EXPECT_EQ(calculator.Operation(), '+');
}

// A test machine whose screen is shared with the programs it starts, as the
// real program's is.
class AccessoryProgram : public ::testing::Test {
protected:
    void SetUp() override {
        tm.InstallDot();
        shared = platform::SharedScreen::Create(tm.machine());
        ASSERT_NE(shared, nullptr);
        tm.machine().runner = std::make_unique<platform::SpawnRunner>(tm.machine(), shared.get());
        // Something to give back: a pattern of all sixteen colours.
        for (int y = 0; y < platform::kScreenHeight; ++y)
            for (int x = 0; x < platform::kScreenWidth; ++x)
                tm.screen().Set(x, y, static_cast<std::uint8_t>((x / 8 + y / 16) % 16));
        before.assign(tm.screen().data(), tm.screen().data() + platform::kScreenPixels);
    }
    void TearDown() override {
        tm.machine().runner.reset();
        shared.reset();
    }
    bool ScreenAsBefore() {
        return std::memcmp(before.data(), tm.screen().data(), before.size()) == 0;
    }

    TestMachine tm;
    std::unique_ptr<platform::SharedScreen> shared;
    std::vector<std::uint8_t> before;
};

TEST_F(AccessoryProgram, CalendarShowsThisMonthWithTodayMarkedAndEndsByItself) {
    // The system's side, step by step, to look at the window before it closes.
    Window* window = WindowCreate(120, 118, 400, 196, 3, 0x83);
    ASSERT_EQ(WindowOpen(window), 0);
    const std::int64_t start = tm.elapsed();
    ASSERT_TRUE(tm.machine().runner->Run(CALENDAR_PROGRAM));
    // Nobody at the window: it showed itself for 5 s of run time.
    EXPECT_EQ(tm.elapsed() - start, 5000);
    const platform::Framebuffer& fb = tm.screen();
    // The test machine's day is Thursday 15 June 1995.
    EXPECT_TRUE(ShowsText(fb, 128 + 96, 126 + 2, "万 年 历    1995年06月", 14));
    EXPECT_TRUE(ShowsText(fb, 152 + 8, 126 + 24, "日", 12));
    EXPECT_TRUE(ShowsText(fb, 152 + 48 * 4 + 8, 126 + 24, "四", 15));
    // 1 June is a Thursday, so the 15th stands in the third line, fifth column,
    // in yellow on red.
    EXPECT_TRUE(ShowsText(fb, 152 + 48 * 4 + 12, 126 + 48, " 1", 0));
    EXPECT_TRUE(ShowsText(fb, 152 + 48 * 4 + 12, 126 + 48 + 36, "15", 14));
    EXPECT_EQ(BackgroundAt(fb, 152 + 48 * 4 + 12, 126 + 48 + 36), 4);
    EXPECT_TRUE(ShowsText(fb, 152 + 48 * 5 + 12, 126 + 48 + 72, "30", 0));
    WindowDestroy(window);
    EXPECT_TRUE(ScreenAsBefore());
}

TEST_F(AccessoryProgram, CalculatorWorksItsSumOnItsFace) {
    Window* window = WindowCreate(120, 118, 352, 178, 3, 0x83);
    ASSERT_EQ(WindowOpen(window), 0);
    ASSERT_TRUE(tm.machine().runner->Run(CALCULATOR_PROGRAM));
    EXPECT_TRUE(ShowsText(tm.screen(), 128 + 120, 126, "计 算 器", 14));
    EXPECT_EQ(TextAt(tm.screen(), 168, 148, 18, 10), std::string(11, ' ') + "24937.5");
    EXPECT_EQ(BackgroundAt(tm.screen(), 168, 148), 0);
    WindowDestroy(window);
    EXPECT_TRUE(ScreenAsBefore());
}

TEST_F(AccessoryProgram, RunAccessoryProgramGivesBackScreenAndCursor) {
    CursorSet(7, 9, 32);
    RunAccessoryProgram(CALENDAR_PROGRAM, 120, 118, 400, 196);
    EXPECT_TRUE(ScreenAsBefore());
    EXPECT_EQ(CursorGetPosition(), 7 * 256 + 9);
    EXPECT_EQ(CursorGetShape(), 32);
    // A program that is not there: the window comes and goes.
    RunAccessoryProgram("no-such-program.com", 120, 118, 400, 196);
    EXPECT_TRUE(ScreenAsBefore());
}

TEST_F(AccessoryProgram, IsNotRunWhenItsWindowCannotBeOpened) {
    std::vector<std::string> ran;
    // Fill the save-under store so that no window can save its background.
    while (SaveHeapAlloc(1000) != 0) {
    }
    while (SaveHeapAlloc(1) != 0) {
    }
    const std::int64_t start = tm.elapsed();
    RunAccessoryProgram(CALENDAR_PROGRAM, 120, 118, 400, 196);
    EXPECT_EQ(tm.elapsed(), start);
    EXPECT_TRUE(ScreenAsBefore());
}

}  // namespace
