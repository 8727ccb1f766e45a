#include "platform/Machine.h"

#include <algorithm>
#include <cassert>
#include <cstring>

namespace platform {

namespace {
Machine* installed = nullptr;

// Parts that have nothing to do on a bare machine: a clock that stands still
// and takes no time, no display, a silent speaker, Esc from the keyboard, a
// printer that is ready, and no programs.
class NullClock final : public Clock {
  public:
    std::int64_t Now() override { return now_; }
    void Sleep(std::uint32_t ms) override { now_ += ms; }

  private:
    std::int64_t now_ = 0;
};
class NullDisplay final : public Display {
  public:
    void Present(const Framebuffer&, const CursorOverlay&) override {}
};
class NullSpeaker final : public Speaker {
  public:
    void ToneOn(int) override {}
    void ToneOff() override {}
};
class EscKeyboard final : public LiveKeyboard {
  public:
    std::uint16_t WaitKey() override { return 0x011B; }
};
class ReadyPrinter final : public PrinterPort {
  public:
    std::uint8_t PrintChar(std::uint8_t) override { return 0x90; }
    std::uint8_t Status() override { return 0x90; }
};
class NoPrograms final : public ProgramRunner {
  public:
    bool Run(const std::string&) override { return false; }
};
}  // namespace

Framebuffer::Framebuffer() : owned_(kScreenPixels, 0), pixels_(owned_.data()) {}

Framebuffer::Framebuffer(std::uint8_t* lentStorage) : pixels_(lentStorage) {
    std::memset(pixels_, 0, kScreenPixels);
}

void Framebuffer::Clear(std::uint8_t colour) { std::memset(pixels_, colour & 0x0F, kScreenPixels); }

void Framebuffer::Relocate(std::uint8_t* lentStorage) {
    std::memcpy(lentStorage, pixels_, kScreenPixels);
    pixels_ = lentStorage;
    owned_.clear();
    owned_.shrink_to_fit();
}

void Framebuffer::Adopt(std::uint8_t* lentStorage) {
    pixels_ = lentStorage;
    owned_.clear();
    owned_.shrink_to_fit();
}

void Framebuffer::Reclaim() {
    if (!owned_.empty()) return;
    owned_.assign(pixels_, pixels_ + kScreenPixels);
    pixels_ = owned_.data();
}

Machine::Machine()
    : clock(std::make_unique<NullClock>()),
      display(std::make_unique<NullDisplay>()),
      speaker(std::make_unique<NullSpeaker>()),
      liveKeyboard(std::make_unique<EscKeyboard>()),
      printer(std::make_unique<ReadyPrinter>()),
      runner(std::make_unique<NoPrograms>()) {}

Machine::~Machine() = default;

void Machine::Sleep(std::uint32_t ms) {
    Present();
    if (clock->Speed() <= 0.0 || !display->Interactive()) {
        clock->Sleep(ms);
        return;
    }
    // A paced wait in a window is cut into short slices so that the window
    // keeps answering; the deadline keeps the slices from adding up to more
    // run time than asked.
    const std::int64_t deadline = clock->Now() + ms;
    const auto slice = static_cast<std::int64_t>(std::max(1.0, 20.0 * clock->Speed()));
    for (;;) {
        const std::int64_t remaining = deadline - clock->Now();
        if (remaining <= 0) break;
        clock->Sleep(static_cast<std::uint32_t>(std::min(remaining, slice)));
        Present();
    }
}

void Machine::Present() { display->Present(framebuffer, cursor); }

void Machine::NoteKey(KeySource source, std::uint16_t code) {
    if (keyObserver) keyObserver(source, code);
}

Machine& TheMachine() {
    assert(installed != nullptr && "no machine installed");
    return *installed;
}

ScopedMachine::ScopedMachine(Machine& machine) : previous_(installed) { installed = &machine; }

ScopedMachine::~ScopedMachine() { installed = previous_; }

}  // namespace platform
