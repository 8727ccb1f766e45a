// The window a person watches the run in (SDL2), and the speaker that goes
// with it.
#pragma once

#include <deque>
#include <functional>
#include <memory>

#include "platform/Machine.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;

namespace platform {

// (No <chrono> here: this header is included by code compiled to the GB2312
// execution character set, which <chrono>'s unit names do not survive.)
//
// A 640x480 screen scaled by the largest whole factor that fits the desktop,
// in the EGA palette, with the text cursor drawn over it. Presenting pumps
// the window's events: keys go into a keyboard buffer of 15 keys (as the
// BIOS buffer held), and a close request calls the quit handler (by default
// the process ends with status 0: the system is a demonstration and its
// tables are consistent after every completed operation).
class SdlWindow final : public Display {
  public:
    // Null when there is no display to open a window on.
    static std::unique_ptr<SdlWindow> Open();
    ~SdlWindow() override;
    SdlWindow(const SdlWindow&) = delete;
    SdlWindow& operator=(const SdlWindow&) = delete;

    void Present(const Framebuffer& framebuffer, const CursorOverlay& cursor) override;
    bool Interactive() const override { return true; }
    bool TakeKey(std::uint16_t& key) override;

    void SetQuitHandler(std::function<void()> handler) { quitHandler_ = std::move(handler); }

  private:
    SdlWindow() = default;
    void PumpEvents();

    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    std::deque<std::uint16_t> keys_;
    std::function<void()> quitHandler_;
    std::uint64_t lastDrawnMs_ = 0;  // SDL ticks when the screen was last drawn
    bool drawnOnce_ = false;
};

// A square wave on the default audio device. Null when there is none.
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
