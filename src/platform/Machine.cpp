#include "platform/Machine.h"

#include <time.h>

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/Signals.h"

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

std::int64_t Machine::PaceNow() {
    const std::int64_t now = clock->Now();
    if (!paceStarted_) {
        paceStarted_ = true;
        paceClock_ = now;
    }
    if (now > paceClock_) {
        // Working: run time that passed outside the waits, at real time.
        const double speed = clock->Speed();
        const auto worked = static_cast<double>(now - paceClock_);
        pace_ += speed > 0.0 ? worked / speed : worked;
        paceClock_ = now;
    }
    return static_cast<std::int64_t>(pace_ + 0.5);
}

void Machine::PaceFrom(std::int64_t paceTime) {
    PaceNow();
    pace_ = static_cast<double>(paceTime);
    paceClock_ = clock->Now();
}

void Machine::NoteScreen() {
    if (screenObserver) screenObserver(PaceNow());
}

void Machine::Sleep(std::uint32_t ms) {
    Present();
    const std::int64_t pace = PaceNow();
    if (screenObserver) screenObserver(pace);
    SleepFor(ms);
    // The wait counts at the run time it was asked for.
    PaceFrom(pace + ms);
}

void Machine::SleepFor(std::uint32_t ms) {
    if (clock->Speed() <= 0.0) {
        clock->Sleep(ms);
        CheckStop();
        return;
    }
    // A paced wait is cut into short slices, so that a window keeps answering
    // and a stop is honoured at once; the deadline keeps the slices from
    // adding up to more run time than asked.
    const bool interactive = display->Interactive();
    const std::int64_t deadline = clock->Now() + ms;
    const double realSliceMs = interactive ? 20.0 : 50.0;
    const auto slice = static_cast<std::int64_t>(std::max(1.0, realSliceMs * clock->Speed()));
    for (;;) {
        const std::int64_t remaining = deadline - clock->Now();
        if (remaining <= 0) break;
        clock->Sleep(static_cast<std::uint32_t>(std::min(remaining, slice)));
        if (interactive)
            Present();
        else
            CheckStop();
    }
}

void Machine::Present() {
    display->Present(framebuffer, cursor);
    if (display->Paused()) {
        clock->Hold();
        while (display->Paused() && !stopRequested_ && PendingStopSignal() == 0) {
            timespec pause{0, 20'000'000};
            nanosleep(&pause, nullptr);
            display->Present(framebuffer, cursor);
        }
        clock->Release();
    }
    CheckStop();
}

void Machine::NoteKey(KeySource source, std::uint16_t code) {
    CheckStop();
    // While the script drives, nothing reads the live keyboard between the
    // help window's keys: whatever is typed now is not for the next reader.
    if (source == KeySource::Script) display->SetListening(false);
    if (keyObserver) keyObserver(source, code);
}

void Machine::SetDriver(KeyDriver newDriver) {
    driver = newDriver;
    display->DriverChanged(newDriver);
    display->SetListening(newDriver == KeyDriver::Keyboard);
}

bool Machine::NoteScriptSpent() {
    scriptSpent = true;
    if (!keyboardAfterScript || driver == KeyDriver::Keyboard) return false;
    SetDriver(KeyDriver::Keyboard);
    return true;
}

void Machine::RequestStop(int status, const std::string& reason) {
    if (stopRequested_) return;
    stopRequested_ = true;
    stopStatus_ = status;
    stopReason_ = reason;
}

void Machine::RequestClose() {
    if (unsavedInput > 0 && driver == KeyDriver::Keyboard && !closePending && !closeAsked) {
        closePending = true;
        return;
    }
    RequestStop(0);
}

void Machine::CheckStop() {
    if (stopping_) return;
    int status = 0;
    std::string reason;
    if (stopRequested_) {
        status = stopStatus_;
        reason = stopReason_;
    } else if (const int signal = PendingStopSignal(); signal != 0) {
        status = 128 + signal;
        reason = std::string("market: ended by ") + StopSignalName(signal) +
                 " (tables closed, status " + std::to_string(status) + ")";
    } else {
        return;
    }
    stopping_ = true;
    if (stopHandler) {
        stopHandler(status, reason);
    } else if (!reason.empty()) {
        std::fprintf(stderr, "%s\n", reason.c_str());
    }
    std::exit(status);
}

Machine& TheMachine() {
    assert(installed != nullptr && "no machine installed");
    return *installed;
}

ScopedMachine::ScopedMachine(Machine& machine) : previous_(installed) { installed = &machine; }

ScopedMachine::~ScopedMachine() { installed = previous_; }

}  // namespace platform
