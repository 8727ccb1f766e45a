// The window on SDL's dummy video driver, which needs no display: keys pushed
// as SDL events come out as BIOS words, a close request ends the run.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "TestMachine.h"
#include "platform/SdlWindow.h"

namespace {

class SdlWindowTest : public testing::Test {
  protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        window_ = platform::SdlWindow::Open();
        ASSERT_NE(window_, nullptr) << SDL_GetError();
    }
    void TearDown() override {
        window_.reset();
        platform::SdlShutdown();
    }
    void Press(SDL_Scancode scancode, Uint16 mod = KMOD_NONE) {
        SDL_Event event{};
        event.type = SDL_KEYDOWN;
        event.key.keysym.scancode = scancode;
        event.key.keysym.mod = mod;
        SDL_PushEvent(&event);
    }
    void Present() { window_->Present(tm_.screen(), tm_.machine().cursor); }

    testing_support::TestMachine tm_;
    std::unique_ptr<platform::SdlWindow> window_;
};

TEST_F(SdlWindowTest, KeysComeOutAsBiosWords) {
    struct Case {
        SDL_Scancode scancode;
        Uint16 mod;
        std::uint16_t bios;
    };
    const Case cases[] = {
        {SDL_SCANCODE_ESCAPE, KMOD_NONE, 0x011B}, {SDL_SCANCODE_RETURN, KMOD_NONE, 0x1C0D},
        {SDL_SCANCODE_UP, KMOD_NONE, 0x4800},     {SDL_SCANCODE_DOWN, KMOD_NONE, 0x5000},
        {SDL_SCANCODE_PAGEUP, KMOD_NONE, 0x4900}, {SDL_SCANCODE_PAGEDOWN, KMOD_NONE, 0x5100},
        {SDL_SCANCODE_LEFT, KMOD_NONE, 0x4B00},   {SDL_SCANCODE_RIGHT, KMOD_NONE, 0x4D00},
        {SDL_SCANCODE_HOME, KMOD_NONE, 0x4700},   {SDL_SCANCODE_END, KMOD_NONE, 0x4F00},
        {SDL_SCANCODE_INSERT, KMOD_NONE, 0x5200}, {SDL_SCANCODE_DELETE, KMOD_NONE, 0x5300},
        {SDL_SCANCODE_F1, KMOD_NONE, 0x3B00},     {SDL_SCANCODE_F2, KMOD_NONE, 0x3C00},
        {SDL_SCANCODE_F5, KMOD_NONE, 0x3F00},     {SDL_SCANCODE_A, KMOD_NONE, 0x1E61},
        {SDL_SCANCODE_A, KMOD_LSHIFT, 0x1E41},    {SDL_SCANCODE_A, KMOD_CAPS, 0x1E41},
        {SDL_SCANCODE_Q, KMOD_LCTRL, 0x1011},     {SDL_SCANCODE_1, KMOD_NONE, 0x0231},
        {SDL_SCANCODE_1, KMOD_RSHIFT, 0x0221},    {SDL_SCANCODE_SPACE, KMOD_NONE, 0x3920},
        {SDL_SCANCODE_TAB, KMOD_NONE, 0x0F09},    {SDL_SCANCODE_BACKSPACE, KMOD_NONE, 0x0E08},
        {SDL_SCANCODE_KP_8, KMOD_NONE, 0x4800},   {SDL_SCANCODE_KP_8, KMOD_NUM, 0x4838},
    };
    for (const Case& c : cases) {
        Press(c.scancode, c.mod);
        Present();
        std::uint16_t key = 0;
        ASSERT_TRUE(window_->TakeKey(key)) << SDL_GetScancodeName(c.scancode);
        EXPECT_EQ(key, c.bios) << SDL_GetScancodeName(c.scancode) << " mod " << c.mod;
        EXPECT_FALSE(window_->TakeKey(key));
    }
}

TEST_F(SdlWindowTest, KeepsFifteenKeysLikeTheBiosBuffer) {
    for (int i = 0; i < 20; ++i) Press(SDL_SCANCODE_B);
    Press(SDL_SCANCODE_LSHIFT);  // a key the BIOS does not report
    Present();
    int taken = 0;
    std::uint16_t key;
    while (window_->TakeKey(key)) {
        EXPECT_EQ(key, 0x3062);
        ++taken;
    }
    EXPECT_EQ(taken, 15);
}

TEST_F(SdlWindowTest, ClosingTheWindowRunsTheQuitHandlerAndEndsWithStatusZero) {
    EXPECT_EXIT(
        {
            window_->SetQuitHandler([] { std::fputs("quitting", stderr); });
            SDL_Event event{};
            event.type = SDL_QUIT;
            SDL_PushEvent(&event);
            Present();
        },
        testing::ExitedWithCode(0), "quitting");
}

}  // namespace
