// The key reader when the keyboard drives the system: keys and text typed at
// the window (SDL's dummy video driver, events pushed as the desktop would
// send them) come out of ReadKey as the system's key codes at once.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "TestMachine.h"
#include "platform/LiveKeyboards.h"
#include "platform/SdlWindow.h"
#include "screen/Keyboard.h"

namespace {

// Each test queues SDL events for a window opened on the dummy driver, then calls ReadKey and
// compares the codes it returns. SetUp has to choose the driver before it opens the window, then
// gives the window and a keyboard reading from it to the test machine and makes the keyboard the
// key source. Press and Type only push events, so nothing is tested until ReadKey takes them from
// the queue. Side effects such as tones, programs run and elapsed time are read back from tm_.
class LiveKeys : public testing::Test {
  protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        auto window = platform::SdlWindow::Open();
        ASSERT_NE(window, nullptr) << SDL_GetError();
        tm_.machine().display = std::move(window);
        tm_.machine().liveKeyboard = std::make_unique<platform::WindowKeyboard>(tm_.machine());
        tm_.machine().SetDriver(platform::KeyDriver::Keyboard);
    }
    void TearDown() override {
        // The window goes before SDL shuts down; tm_ itself is destroyed only after TearDown,
        // which would be too late for a window it still held.
        tm_.machine().display.reset();
        platform::SdlShutdown();
    }
    static void Press(SDL_Scancode scancode, Uint16 mod = KMOD_NONE) {
        SDL_Event event{};
        event.type = SDL_KEYDOWN;
        event.key.keysym.scancode = scancode;
        event.key.keysym.mod = mod;
        SDL_PushEvent(&event);
    }
    static void Type(const char* utf8) {
        SDL_Event event{};
        event.type = SDL_TEXTINPUT;
        // The event starts zeroed and the copy leaves its last byte alone, so the text ends in NUL
        // even when a longer string is cut.
        std::strncpy(event.text.text, utf8, sizeof event.text.text - 1);
        SDL_PushEvent(&event);
    }

    testing_support::TestMachine tm_;
};

TEST_F(LiveKeys, EveryKeyTheSystemUsesComesAsItsKeyCode) {
    struct Case {
        SDL_Scancode scancode;
        Uint16 mod;
        KeyCode code;
    };
    // Keypad 2 is pushed without Num Lock and must come as the down arrow. Ctrl+Y must come as
    // control code 0x19, 25 for the 25th letter.
    const Case cases[] = {
        {SDL_SCANCODE_UP, KMOD_NONE, kKeyUp},
        {SDL_SCANCODE_DOWN, KMOD_NONE, kKeyDown},
        {SDL_SCANCODE_LEFT, KMOD_NONE, kKeyLeft},
        {SDL_SCANCODE_RIGHT, KMOD_NONE, kKeyRight},
        {SDL_SCANCODE_PAGEUP, KMOD_NONE, kKeyPgUp},
        {SDL_SCANCODE_PAGEDOWN, KMOD_NONE, kKeyPgDn},
        {SDL_SCANCODE_HOME, KMOD_NONE, kKeyHome},
        {SDL_SCANCODE_END, KMOD_NONE, kKeyEnd},
        {SDL_SCANCODE_INSERT, KMOD_NONE, kKeyIns},
        {SDL_SCANCODE_DELETE, KMOD_NONE, kKeyDel},
        {SDL_SCANCODE_F1, KMOD_NONE, kKeyF1},
        {SDL_SCANCODE_F4, KMOD_NONE, kKeyF4},
        {SDL_SCANCODE_F5, KMOD_NONE, kKeyF5},
        {SDL_SCANCODE_F10, KMOD_NONE, 0xC4},
        {SDL_SCANCODE_ESCAPE, KMOD_NONE, kKeyEsc},
        {SDL_SCANCODE_RETURN, KMOD_NONE, kKeyEnter},
        {SDL_SCANCODE_KP_ENTER, KMOD_NONE, kKeyEnter},
        {SDL_SCANCODE_BACKSPACE, KMOD_NONE, kKeyBackspace},
        {SDL_SCANCODE_TAB, KMOD_NONE, kKeyTab},
        {SDL_SCANCODE_KP_2, KMOD_NONE, kKeyDown},
        {SDL_SCANCODE_Y, KMOD_LCTRL, 0x19},
    };
    for (const Case& c : cases) {
        Press(c.scancode, c.mod);
        EXPECT_EQ(ReadKey(), c.code) << SDL_GetScancodeName(c.scancode);
    }
    // No pacing: the keyboard's keys take no run time.
    EXPECT_EQ(tm_.elapsed(), 0);
    for (const auto& [source, code] : tm_.keysRead)
        EXPECT_EQ(source, platform::KeySource::Keyboard);
}

TEST_F(LiveKeys, F2StillStartsTheCalculatorAndIsNeverReturned) {
    Press(SDL_SCANCODE_F2);
    Press(SDL_SCANCODE_DOWN);
    // Both keys are queued before this single read, so ReadKey must deal with F2 inside the call
    // and go on to the next key.
    EXPECT_EQ(ReadKey(), kKeyDown);
    EXPECT_EQ(tm_.programsRun, std::vector<std::string>{"calculat.com"});
}

TEST_F(LiveKeys, TextComesAsGb2312KeysAndACharacterItLacksBeeps) {
    struct Case {
        const char* text;
        std::vector<KeyCode> codes;
    };
    const Case cases[] = {
        {"y", {'y'}},
        {"Y5 ", {'Y', '5', ' '}},
        {"\xE5\x8C\x97\xE4\xBA\xAC", {0xB1B1, 0xA9BE}},  // 北京, first byte low
        {"\xEF\xBC\x8C", {0xACA3}},                      // ，
        {"\xE3\x80\x82", {0xA3A1}},                      // 。
    };
    for (const Case& c : cases) {
        Type(c.text);
        // One text event can hold several characters, and each takes its own ReadKey: 京 is BE A9
        // in GB2312, so the second read gives 0xA9BE.
        for (KeyCode code : c.codes) EXPECT_EQ(ReadKey(), code) << c.text;
    }
    EXPECT_TRUE(tm_.tones.empty());
    // 한 has no GB2312 code: the alarm sounds and the key after it comes.
    Type("\xED\x95\x9C");
    // Enter is queued before the read, because the refused character gives ReadKey nothing to
    // return.
    Press(SDL_SCANCODE_RETURN);
    EXPECT_EQ(ReadKey(), kKeyEnter);
    ASSERT_EQ(tm_.tones.size(), 16u);
    EXPECT_EQ(tm_.tones[0].hertz, 1318);
    EXPECT_EQ(tm_.keysRead.back(), (std::pair{platform::KeySource::Keyboard, KeyCode{kKeyEnter}}));
}

}  // namespace
