// The window on SDL's dummy video driver, which needs no display: keys and
// text pushed as SDL events come out as BIOS words while somebody listens,
// the window's own keys never reach the system, a close request calls the
// quit handler.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "TestMachine.h"
#include "platform/LiveKeyboards.h"
#include "platform/SdlWindow.h"

namespace {

class SdlWindowTest : public testing::Test {
  protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        window_ = platform::SdlWindow::Open();
        ASSERT_NE(window_, nullptr) << SDL_GetError();
        window_->SetListening(true);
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
    void Type(const char* utf8) {
        SDL_Event event{};
        event.type = SDL_TEXTINPUT;
        std::strncpy(event.text.text, utf8, sizeof event.text.text - 1);
        SDL_PushEvent(&event);
    }
    void Present() { window_->Present(tm_.screen(), tm_.machine().cursor); }
    std::vector<std::uint16_t> Taken() {
        std::vector<std::uint16_t> keys;
        std::uint16_t key;
        while (window_->TakeKey(key)) keys.push_back(key);
        return keys;
    }

    testing_support::TestMachine tm_;
    std::unique_ptr<platform::SdlWindow> window_;
};

TEST_F(SdlWindowTest, KeysComeOutAsBiosWords) {
    struct Case {
        SDL_Scancode scancode;
        Uint16 mod;
        std::uint16_t bios;
    };
    // Keys that type no character come as key events.
    const Case cases[] = {
        {SDL_SCANCODE_ESCAPE, KMOD_NONE, 0x011B},    {SDL_SCANCODE_RETURN, KMOD_NONE, 0x1C0D},
        {SDL_SCANCODE_KP_ENTER, KMOD_NONE, 0x1C0D},  {SDL_SCANCODE_UP, KMOD_NONE, 0x4800},
        {SDL_SCANCODE_DOWN, KMOD_NONE, 0x5000},      {SDL_SCANCODE_PAGEUP, KMOD_NONE, 0x4900},
        {SDL_SCANCODE_PAGEDOWN, KMOD_NONE, 0x5100},  {SDL_SCANCODE_LEFT, KMOD_NONE, 0x4B00},
        {SDL_SCANCODE_RIGHT, KMOD_NONE, 0x4D00},     {SDL_SCANCODE_HOME, KMOD_NONE, 0x4700},
        {SDL_SCANCODE_END, KMOD_NONE, 0x4F00},       {SDL_SCANCODE_INSERT, KMOD_NONE, 0x5200},
        {SDL_SCANCODE_DELETE, KMOD_NONE, 0x5300},    {SDL_SCANCODE_F1, KMOD_NONE, 0x3B00},
        {SDL_SCANCODE_F2, KMOD_NONE, 0x3C00},        {SDL_SCANCODE_F4, KMOD_NONE, 0x3E00},
        {SDL_SCANCODE_F5, KMOD_NONE, 0x3F00},        {SDL_SCANCODE_F10, KMOD_NONE, 0x4400},
        {SDL_SCANCODE_Q, KMOD_LCTRL, 0x1011},        {SDL_SCANCODE_TAB, KMOD_NONE, 0x0F09},
        {SDL_SCANCODE_BACKSPACE, KMOD_NONE, 0x0E08}, {SDL_SCANCODE_KP_8, KMOD_NONE, 0x4800},
        {SDL_SCANCODE_A, KMOD_LALT, 0x1E00},
    };
    for (const Case& c : cases) {
        Press(c.scancode, c.mod);
        Present();
        EXPECT_EQ(Taken(), std::vector<std::uint16_t>{c.bios})
            << SDL_GetScancodeName(c.scancode) << " mod " << c.mod;
    }
}

TEST_F(SdlWindowTest, KeysThatTypeACharacterComeOnceAsText) {
    // The key event of a character key is left to the text event that
    // follows it, so that the key is not taken twice.
    for (SDL_Scancode key : {SDL_SCANCODE_A, SDL_SCANCODE_1, SDL_SCANCODE_SPACE, SDL_SCANCODE_KP_8})
        Press(key, key == SDL_SCANCODE_KP_8 ? KMOD_NUM : KMOD_NONE);
    Present();
    EXPECT_TRUE(Taken().empty());

    struct Case {
        const char* text;
        std::vector<std::uint16_t> bios;
    };
    const Case cases[] = {
        {"a", {0x1E61}},
        {"A", {0x1E41}},
        {"1!", {0x0231, 0x0221}},
        {" ", {0x3920}},
        {"/", {0x352F}},
        // Chinese as its GB2312 bytes, one keystroke of scan code 0 a byte.
        {"\xE5\x8C\x97\xE4\xBA\xAC", {0x00B1, 0x00B1, 0x00BE, 0x00A9}},  // 北京
        {"\xEF\xBC\x8C", {0x00A3, 0x00AC}},                              // ，
        // A character GB2312 lacks, and bytes that are no UTF-8.
        {"\xED\x95\x9C", {platform::kBiosRejected}},  // 한
        {"x\xFFy", {0x2D78, platform::kBiosRejected, 0x1579}},
    };
    for (const Case& c : cases) {
        Type(c.text);
        Present();
        EXPECT_EQ(Taken(), c.bios) << c.text;
    }
}

TEST_F(SdlWindowTest, PastingTypesTheClipboardWhole) {
    ASSERT_EQ(SDL_SetClipboardText("\xE5\x8C\x97\xE4\xBA\xAC\r\nab"), 0) << SDL_GetError();
    Press(SDL_SCANCODE_V, KMOD_LCTRL);
    Present();
    EXPECT_EQ(Taken(),
              (std::vector<std::uint16_t>{0x00B1, 0x00B1, 0x00BE, 0x00A9, 0x1C0D, 0x1E61, 0x3062}));
    // Past the fifteen keys of the keyboard buffer.
    ASSERT_EQ(SDL_SetClipboardText("0123456789012345678901234"), 0);
    Press(SDL_SCANCODE_INSERT, KMOD_LSHIFT);
    Present();
    EXPECT_EQ(Taken().size(), 25u);
}

TEST_F(SdlWindowTest, KeepsFifteenKeysLikeTheBiosBuffer) {
    for (int i = 0; i < 20; ++i) Press(SDL_SCANCODE_DOWN);
    Press(SDL_SCANCODE_LSHIFT);  // a key the BIOS does not report
    Present();
    EXPECT_EQ(Taken(), std::vector<std::uint16_t>(15, 0x5000));
}

TEST_F(SdlWindowTest, KeysTypedWhileNobodyListensAreDropped) {
    window_->SetListening(false);
    Press(SDL_SCANCODE_DOWN);
    Type("7");
    Present();
    EXPECT_TRUE(Taken().empty());

    window_->SetListening(true);
    Press(SDL_SCANCODE_UP);
    Present();
    // Turning listening off drops what was waiting.
    window_->SetListening(false);
    window_->SetListening(true);
    Press(SDL_SCANCODE_F1);
    Present();
    EXPECT_EQ(Taken(), std::vector<std::uint16_t>{0x3B00});
}

TEST_F(SdlWindowTest, PauseAltEnterAndCtrlF5AreTheWindowsOwn) {
    EXPECT_FALSE(window_->Paused());
    Press(SDL_SCANCODE_PAUSE);
    Present();
    EXPECT_TRUE(window_->Paused());
    Press(SDL_SCANCODE_DOWN);  // not taken while paused
    Press(SDL_SCANCODE_PAUSE);
    Present();
    EXPECT_FALSE(window_->Paused());

    tm_.screen().Set(7, 7, 12);
    Press(SDL_SCANCODE_F5, KMOD_LCTRL);
    Press(SDL_SCANCODE_F5, KMOD_RCTRL);
    Press(SDL_SCANCODE_RETURN, KMOD_LALT);
    Present();
    EXPECT_TRUE(Taken().empty());
    EXPECT_TRUE(std::filesystem::exists("market-shot-001.png"));
    EXPECT_TRUE(std::filesystem::exists("market-shot-002.png"));

    Press(SDL_SCANCODE_F5);  // F5 alone is the system's
    Present();
    EXPECT_EQ(Taken(), std::vector<std::uint16_t>{0x3F00});
}

TEST_F(SdlWindowTest, ClosingTheWindowCallsTheQuitHandler) {
    int quits = 0;
    window_->SetQuitHandler([&quits] { ++quits; });
    SDL_Event event{};
    event.type = SDL_QUIT;
    SDL_PushEvent(&event);
    Present();
    EXPECT_EQ(quits, 1);
}

TEST_F(SdlWindowTest, WithoutAQuitHandlerClosingEndsWithStatusZero) {
    EXPECT_EXIT(
        {
            SDL_Event event{};
            event.type = SDL_QUIT;
            SDL_PushEvent(&event);
            Present();
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace
