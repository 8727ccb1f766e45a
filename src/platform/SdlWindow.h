// The window a person watches or uses the run in (SDL2), and the speaker
// that goes with it.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Machine.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;

namespace platform {

// (No <chrono> here: this header is included by code compiled to the GB2312
// execution character set, which <chrono>'s unit names do not survive.)

// What the window says about the run, in UTF-8. The title is
// "<system> · <driver>", with the paused note after it while paused.
struct WindowTexts {
    std::string system;          // the system's name
    std::string scriptDrives;    // the keystroke script gives the keys
    std::string keyboardDrives;  // the person at the keyboard gives them
    std::string paused;          // added to the title while paused
    // The paused note drawn under the picture when the window has room for
    // it there (full screen, or a window made larger): palette indexes,
    // noteWidth x noteHeight; empty: none.
    std::vector<std::uint8_t> note;
    int noteWidth = 0;
    int noteHeight = 0;
};

// A 640x480 screen in the EGA palette with the text cursor drawn over it,
// scaled by the largest whole factor the window holds, on black. The window
// opens at the largest whole factor that fits the desktop and can be
// resized. Presenting pumps the window's events:
// - keys go into a keyboard buffer of 15 keys (as the BIOS buffer held) as
//   BIOS words, while somebody listens (SetListening); text from the
//   desktop's input method (SDL text input) comes as its GB2312 bytes, one
//   keystroke of scan code 0 a byte, and a character GB2312 lacks as
//   kBiosRejected;
// - Ctrl+V and Shift+Ins type the clipboard's text (up to 512 keystrokes,
//   a line end as Enter);
// - Alt+Enter toggles full screen, Pause pauses and resumes, Ctrl+F5 writes
//   the screen as a PNG into the working directory and names it on stderr;
//   none of these reach the system;
// - a close request calls the quit handler (by default the process ends
//   with status 0).
class SdlWindow final : public Display {
  public:
    // Null when there is no display to open a window on.
    static std::unique_ptr<SdlWindow> Open(WindowTexts texts = {});
    ~SdlWindow() override;
    SdlWindow(const SdlWindow&) = delete;
    SdlWindow& operator=(const SdlWindow&) = delete;

    void Present(const Framebuffer& framebuffer, const CursorOverlay& cursor) override;
    bool Interactive() const override { return true; }
    bool TakeKey(std::uint16_t& key) override;
    void SetListening(bool listening) override;
    bool Paused() const override { return paused_; }
    void DriverChanged(KeyDriver driver) override;

    void SetQuitHandler(std::function<void()> handler) { quitHandler_ = std::move(handler); }
    // The whole factor the picture is drawn at now.
    int Scale() const { return scale_; }

  private:
    SdlWindow() = default;
    void PumpEvents(const Framebuffer& framebuffer, const CursorOverlay& cursor);
    void Draw(const Framebuffer& framebuffer, const CursorOverlay& cursor);
    void Queue(std::uint16_t key, std::size_t limit);
    void QueueText(const char* text, std::size_t limit);
    std::string Title() const;
    void UpdateTitle();
    void WriteScreenshot(const Framebuffer& framebuffer, const CursorOverlay& cursor);

    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    SDL_Texture* noteTexture_ = nullptr;
    WindowTexts texts_;
    std::deque<std::uint16_t> keys_;
    std::function<void()> quitHandler_;
    std::uint64_t lastDrawnMs_ = 0;  // SDL ticks when the screen was last looked at
    // The screen as last drawn; stale_: the window must be drawn again anyway
    // (new, resized, uncovered, paused or resumed).
    std::vector<std::uint8_t> composed_, shown_;
    bool stale_ = true;
    bool listening_ = false;
    bool paused_ = false;
    KeyDriver driver_ = KeyDriver::Script;
    int scale_ = 1;
    int imeX_ = -1, imeY_ = -1;  // where the input method's window was put last
};

// A square wave on the default audio device. Null when there is none; the
// audio system's own complaints never reach the terminal.
class SdlSpeaker final : public Speaker {
  public:
    static std::unique_ptr<SdlSpeaker> Open();
    ~SdlSpeaker() override;
    SdlSpeaker(const SdlSpeaker&) = delete;
    SdlSpeaker& operator=(const SdlSpeaker&) = delete;

    void ToneOn(int hertz) override;
    void ToneOff() override;

    struct State;

  private:
    SdlSpeaker() = default;
    std::unique_ptr<State> state_;
    unsigned device_ = 0;
};

// Releases SDL at the end of a run (safe to call when nothing was opened).
void SdlShutdown();

}  // namespace platform
