#include <gtest/gtest.h>
#include <time.h>

#include <vector>

#include "TestMachine.h"
#include "platform/Clocks.h"

namespace {

using platform::CivilMs;

TEST(CivilTime, CountsMillisecondsSince1970WithoutTimeZone) {
    struct Case {
        int year, month, day, hour, minute;
        std::int64_t ms;
    };
    const Case cases[] = {
        {1970, 1, 1, 0, 0, 0},
        {1970, 1, 2, 0, 0, 86'400'000},
        {1995, 6, 15, 9, 0, 803'206'800'000},
        {2000, 3, 1, 0, 0, 951'868'800'000},  // after a leap day
        {1969, 12, 31, 0, 0, -86'400'000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CivilMs(c.year, c.month, c.day, c.hour, c.minute), c.ms)
            << c.year << "-" << c.month << "-" << c.day;
}

TEST(CivilTime, KnowsWhichDatesExist) {
    struct Case {
        int year, month, day;
        bool valid;
    };
    const Case cases[] = {
        {1996, 2, 29, true},  {2000, 2, 29, true},  {1900, 2, 29, false},
        {1995, 2, 29, false}, {1995, 4, 31, false}, {1995, 12, 31, true},
        {1995, 13, 1, false}, {1995, 0, 1, false},  {1995, 1, 0, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::ValidDate(c.year, c.month, c.day), c.valid)
            << c.year << "-" << c.month << "-" << c.day;
}

TEST(Clocks, VirtualClockMovesOnlyBySleep) {
    auto clock = platform::MakeClock(1000, 0.0);
    EXPECT_EQ(clock->Speed(), 0.0);
    EXPECT_EQ(clock->Now(), 1000);
    clock->Sleep(300);
    clock->Sleep(5000);
    EXPECT_EQ(clock->Now(), 6300);
}

TEST(Clocks, ScaledClockRunsFasterThanRealTime) {
    // At 5000 times real time a 10-second wait takes 2 ms of real time.
    auto clock = platform::MakeClock(CivilMs(1995, 6, 15, 9, 0), 5000.0);
    EXPECT_EQ(clock->Speed(), 5000.0);
    const std::int64_t before = clock->Now();
    EXPECT_GE(before, CivilMs(1995, 6, 15, 9, 0));
    clock->Sleep(10'000);
    EXPECT_GE(clock->Now() - before, 10'000);
}

TEST(Clocks, AHeldClockStandsStillAndGoesOnFromWhereItStood) {
    auto clock = platform::MakeClock(0, 1000.0);
    clock->Hold();
    const std::int64_t held = clock->Now();
    clock->Sleep(0);
    timespec pause{0, 20'000'000};  // 20 ms real: 20 s of run time if it ran
    nanosleep(&pause, nullptr);
    EXPECT_EQ(clock->Now(), held);
    clock->Release();
    EXPECT_LT(clock->Now() - held, 10'000);
    nanosleep(&pause, nullptr);
    EXPECT_GE(clock->Now() - held, 20'000);
}

// A display a person is at, counting how often it is shown.
class CountingWindow final : public platform::Display {
  public:
    void Present(const platform::Framebuffer&, const platform::CursorOverlay&) override {
        ++presents;
    }
    bool Interactive() const override { return true; }
    int presents = 0;
};

TEST(MachineSleep, KeepsAWindowPresentedThroughAPacedWait) {
    testing_support::TestMachine tm;
    auto window = std::make_unique<CountingWindow>();
    CountingWindow& counter = *window;
    tm.machine().display = std::move(window);
    // Speed 50: slices of 1000 ms of run time (20 ms real); 3000 ms is three slices at least.
    tm.machine().clock = platform::MakeClock(0, 50.0);
    tm.machine().Sleep(3000);
    EXPECT_GE(tm.machine().clock->Now(), 3000);
    EXPECT_GE(counter.presents, 4);
}

// A window paused by the person for its first presents.
class PausedWindow final : public platform::Display {
  public:
    void Present(const platform::Framebuffer&, const platform::CursorOverlay&) override {
        ++presents;
    }
    bool Interactive() const override { return true; }
    bool Paused() const override { return presents < 5; }
    int presents = 0;
};

TEST(MachineSleep, APausedWindowHoldsTheRunUntilItIsResumed) {
    testing_support::TestMachine tm;
    auto window = std::make_unique<PausedWindow>();
    PausedWindow& paused = *window;
    tm.machine().display = std::move(window);
    // At 1000 times real time, the 80 ms of real time the pause lasts would
    // be 80 s of run time; held, the wait takes its 300 ms only.
    tm.machine().clock = platform::MakeClock(0, 1000.0);
    tm.machine().Sleep(300);
    EXPECT_GE(paused.presents, 5);
    EXPECT_GE(tm.machine().clock->Now(), 300);
    EXPECT_LT(tm.machine().clock->Now(), 20'000);
}

// A clock at ten times real time whose run time the test moves on.
class SteppedClock final : public platform::Clock {
  public:
    std::int64_t Now() override { return now; }
    void Sleep(std::uint32_t ms) override { now += ms; }
    double Speed() const override { return speed; }
    std::int64_t now = 0;
    double speed = 10.0;
};

TEST(MachinePace, WaitsCountAtRunTimeAndWorkAtRealTime) {
    testing_support::TestMachine tm;
    auto owned = std::make_unique<SteppedClock>();
    SteppedClock& clock = *owned;
    tm.machine().clock = std::move(owned);
    std::vector<std::int64_t> seen;
    tm.machine().screenObserver = [&seen](std::int64_t pace) { seen.push_back(pace); };
    EXPECT_EQ(tm.machine().PaceNow(), 0);
    clock.now += 1000;  // working: 100 ms of real time at ten times
    tm.machine().Sleep(300);
    EXPECT_EQ(tm.machine().PaceNow(), 400);
    clock.now += 50;
    tm.machine().Sleep(5000);
    EXPECT_EQ(tm.machine().PaceNow(), 5405);
    EXPECT_EQ(seen, (std::vector<std::int64_t>{100, 405}));
    // An accessory's own pace is taken as it is.
    tm.machine().PaceFrom(9000);
    EXPECT_EQ(tm.machine().PaceNow(), 9000);
    // With a virtual clock nothing but waits moves it, and whatever moves
    // it counts as it is.
    clock.speed = 0.0;
    clock.now += 700;
    EXPECT_EQ(tm.machine().PaceNow(), 9700);
}

// A window that notes whether it is listened to.
class ListenedWindow final : public platform::Display {
  public:
    void Present(const platform::Framebuffer&, const platform::CursorOverlay&) override {}
    bool Interactive() const override { return true; }
    void SetListening(bool on) override { calls.push_back(on); }
    std::vector<bool> calls;
};

TEST(MachineKeys, AScriptKeyEndsListeningAndTheKeyboardDrivingStartsIt) {
    testing_support::TestMachine tm;
    auto owned = std::make_unique<ListenedWindow>();
    ListenedWindow& window = *owned;
    tm.machine().display = std::move(owned);
    tm.machine().NoteKey(platform::KeySource::Live, 0x011B);
    tm.machine().NoteKey(platform::KeySource::Script, 0x0D);
    EXPECT_EQ(window.calls, std::vector<bool>{false});
    tm.machine().keyboardAfterScript = true;
    EXPECT_TRUE(tm.machine().NoteScriptSpent());
    EXPECT_EQ(tm.machine().driver, platform::KeyDriver::Keyboard);
    EXPECT_EQ(window.calls, (std::vector<bool>{false, true}));
    EXPECT_FALSE(tm.machine().NoteScriptSpent()) << "taken over once";
    EXPECT_TRUE(tm.machine().scriptSpent);
}

TEST(MachineSleep, VirtualWaitPresentsOnceAndAdvancesExactly) {
    testing_support::TestMachine tm;
    auto window = std::make_unique<CountingWindow>();
    CountingWindow& counter = *window;
    tm.machine().display = std::move(window);
    tm.machine().Sleep(5000);
    EXPECT_EQ(tm.elapsed(), 5000);
    EXPECT_EQ(counter.presents, 1);
}

}  // namespace
