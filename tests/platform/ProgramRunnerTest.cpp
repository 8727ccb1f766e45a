/*
 * Starts real child processes through SpawnRunner and checks which program ran, what it drew and
 * how much time it was charged. The search and failure tests use small files written into the
 * test's directory, where the scripts append to ran.txt. The later tests run GUEST_PROGRAM, which
 * needs a SharedScreen created beforehand and handed to the runner. Its findings come back as
 * pixels, read from the parent's own framebuffer after Run returns.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "ScopedPath.h"
#include "TestMachine.h"
#include "platform/ProgramRunner.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ScopedPath;

void WriteProgram(const fs::path& path, const std::string& text, bool executable = true) {
    fs::create_directories(path.parent_path());
    // The temporary stream is closed at the end of this statement, before the program can be
    // started. Linux refuses to execute a file that is still open for writing.
    std::ofstream(path) << text;
    chmod(path.c_str(), executable ? 0755 : 0644);
}

// A program that notes where it ran from in ran.txt of the working directory.
std::string Noting(const std::string& where) {
    // Appending lets several runs build up one list in the order they happened.
    return "#!/bin/sh\necho " + where + " >> ran.txt\n";
}

// Returns the whole log, or an empty string when no script has run and the file does not exist.
std::string Ran() {
    std::ifstream in("ran.txt");
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(ProgramRunner, LooksInTheCurrentDirectoryBeforeThePath) {
    testing_support::TestMachine tm;
    const fs::path dir = tm.directory();
    WriteProgram(dir / "first/tool.com", Noting("first"));
    WriteProgram(dir / "second/tool.com", Noting("second"));
    WriteProgram(dir / "second/other.com", Noting("other"));
    WriteProgram(dir / "tool.com", Noting("current"));
    // This copy comes first on the path but lacks the execute bit, so the search has to pass over
    // it and go on to the second directory.
    WriteProgram(dir / "first/plain.com", Noting("not-executable"), false);
    WriteProgram(dir / "second/plain.com", Noting("plain"));
    ScopedPath path((dir / "first").string() + ":" + (dir / "second").string());
    platform::SpawnRunner runner(tm.machine(), nullptr);

    EXPECT_TRUE(runner.Run("tool.com"));
    // With the current directory's copy gone, the same name must now be found in first, ahead of
    // the one in second.
    fs::remove(dir / "tool.com");
    EXPECT_TRUE(runner.Run("tool.com"));
    EXPECT_TRUE(runner.Run("other.com"));
    EXPECT_TRUE(runner.Run("plain.com"));
    EXPECT_EQ(Ran(), "current\nfirst\nother\nplain\n");
}

TEST(ProgramRunner, ReportsAProgramThatCannotBeStarted) {
    testing_support::TestMachine tm;
    const fs::path dir = tm.directory();
    WriteProgram(dir / "bin/garbage.com", "\x01\x02 not a program\n");
    // Writing a file x beneath it makes directory.com a directory, so the name exists on the path
    // but cannot be run.
    WriteProgram(dir / "bin/directory.com/x", "");
    ScopedPath path((dir / "bin").string());
    platform::SpawnRunner runner(tm.machine(), nullptr);
    EXPECT_FALSE(runner.Run("missing.com"));
    EXPECT_FALSE(runner.Run("garbage.com"));
    EXPECT_FALSE(runner.Run("directory.com"));
    EXPECT_FALSE(runner.Run(""));
    // Failed starts must add nothing to the run's time.
    EXPECT_EQ(tm.elapsed(), 0);
}

TEST(ProgramRunner, ChildDrawsOnTheSharedScreenAndItsRunTimeIsCounted) {
    testing_support::TestMachine tm;
    // The guest copies this pixel to (3, 0), so finding 9 there proves that it saw the parent's
    // pixels. The 7 at (5, 200) lies in a row the guest writes only when a person is at the
    // window, so it has to survive the run.
    tm.screen().Set(10, 10, 9);
    tm.screen().Set(5, 200, 7);
    auto shared = platform::SharedScreen::Create(tm.machine());
    ASSERT_NE(shared, nullptr);
    // Relocating keeps what was on the screen.
    EXPECT_EQ(tm.screen().Get(5, 200), 7);
    platform::SpawnRunner runner(tm.machine(), shared.get());

    ASSERT_TRUE(runner.Run(GUEST_PROGRAM));
    EXPECT_EQ(tm.screen().Get(0, 0), 1) << "attached";
    EXPECT_EQ(tm.screen().Get(1, 0), 1) << "told nobody is at the window";
    EXPECT_EQ(tm.screen().Get(2, 0), 1) << "key wait answers Esc";
    EXPECT_EQ(tm.screen().Get(3, 0), 9) << "saw the system's screen";
    for (int x : {0, 320, 639}) EXPECT_EQ(tm.screen().Get(x, 100), 12) << x;
    EXPECT_EQ(tm.screen().Get(5, 200), 7);
    // The guest's two sleeps, 1000 and 500 ms, are added to the parent's clock.
    EXPECT_EQ(tm.elapsed(), 1500);

    // The pixels stay with the framebuffer when the shared screen goes.
    shared.reset();
    EXPECT_EQ(tm.screen().Get(320, 100), 12);
}

// A window a person types at. The person starts typing once the child's
// text cursor is shown (or after about two seconds, so that a fault cannot
// hang the test).
class TypedAtWindow final : public platform::Display {
  public:
    void Present(const platform::Framebuffer&, const platform::CursorOverlay& cursor) override {
        ++presents;
        // Row 3, column 4 is where the guest puts its cursor before it waits for keys, so a match
        // means the child's cursor reached this window.
        if (cursor.Visible() && cursor.row == 3 && cursor.column == 4) sawChildCursor = true;
    }
    bool Interactive() const override { return true; }
    bool TakeKey(std::uint16_t& key) override {
        // Keys are held back until the cursor has been seen or 200 presents have passed. Returning
        // false means no key is waiting at the moment.
        if (keys.empty() || (!sawChildCursor && presents < 200)) return false;
        key = keys.front();
        keys.pop_front();
        return true;
    }
    std::deque<std::uint16_t> keys;
    bool sawChildCursor = false;
    int presents = 0;
};

TEST(ProgramRunner, KeysTypedAtTheWindowReachTheChild) {
    testing_support::TestMachine tm;
    auto window = std::make_unique<TypedAtWindow>();
    window->keys = {0x1E61, 0x3062, 0x4800, 0x011B, 0x2E63};
    // The window is moved into the machine below, which then owns it; this reference stays valid
    // for as long as the machine keeps that display.
    TypedAtWindow& typed = *window;
    tm.machine().display = std::move(window);
    auto shared = platform::SharedScreen::Create(tm.machine());
    ASSERT_NE(shared, nullptr);
    platform::SpawnRunner runner(tm.machine(), shared.get());

    ASSERT_TRUE(runner.Run(GUEST_PROGRAM));
    EXPECT_TRUE(typed.sawChildCursor) << "the child's cursor was shown while it ran";
    EXPECT_FALSE(tm.machine().cursor.Visible()) << "the system's own cursor is untouched";
    EXPECT_EQ(tm.screen().Get(1, 0), 2) << "told a person is at the window";
    const std::uint8_t* row = tm.screen().data() + 200 * platform::kScreenWidth;
    // The guest stores the low byte of each key, so 0x1E61 gives 'a' and the arrow key 0x4800
    // gives 0. For Esc, 0x011B, it stores the high byte 0x01 and stops. The fifth key is therefore
    // never written and its pixel stays 0.
    EXPECT_EQ(std::vector<std::uint8_t>(row, row + 5),
              (std::vector<std::uint8_t>{'a', 'b', 0, 0x01, 0}));
    // Only the guest's sleeps count: the time it spent waiting for keys is not charged.
    EXPECT_EQ(tm.elapsed(), 1500);
}

}  // namespace
