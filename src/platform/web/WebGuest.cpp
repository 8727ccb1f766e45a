// The side of an accessory program in the web build, where it runs
// in-process (InProcessRunner): the same contract as a started program, with
// the host machine in place of the shared memory file, the key socket and the
// capture socket.
#include <memory>

#include "platform/Clocks.h"
#include "platform/Guest.h"
#include "platform/web/WebMachine.h"

namespace platform {

namespace {

// The run's clock is the host's own: the program's waits are the run's time.
class HostClock final : public Clock {
  public:
    HostClock(Clock& host, SharedBlock* block) : host_(host), block_(block) {}
    std::int64_t Now() override { return host_.Now(); }
    void Sleep(std::uint32_t ms) override {
        host_.Sleep(ms);
        block_->clockNow.store(host_.Now());
    }
    double Speed() const override { return host_.Speed(); }
    void Hold() override { host_.Hold(); }
    void Release() override { host_.Release(); }

  private:
    Clock& host_;
    SharedBlock* block_;
};

// Presenting shows the shared screen with the program's cursor on the page.
class HostDisplay final : public Display {
  public:
    HostDisplay(Machine& host, SharedBlock* block) : host_(host), block_(block) {}
    void Present(const Framebuffer&, const CursorOverlay& cursor) override {
        block_->cursorWord.store(PackCursor(cursor));
        block_->cursorSet.store(1);
        host_.display->Present(host_.framebuffer, cursor);
    }
    bool Interactive() const override { return host_.display->Interactive(); }

  private:
    Machine& host_;
    SharedBlock* block_;
};

web::WebDisplay* PageDisplay(Machine& host) {
    return dynamic_cast<web::WebDisplay*>(host.display.get());
}

}  // namespace

Guest::Guest() {
    const web::GuestHost& host = web::CurrentGuestHost();
    if (host.machine == nullptr) {
        // Nobody started us: a private screen, a real-time clock, no keys.
        machine_.clock = MakeClock(CivilNowMs(), 1.0);
        return;
    }
    Machine& system = *host.machine;
    block_ = host.block;
    mapping_ = system.framebuffer.data();
    machine_.framebuffer.Adopt(mapping_);
    if (host.interactive) keysFd_ = 0;  // keys come from the page
    // What the program reads is read by the system as keys of source
    // Accessory, on the program's screen with the program's cursor.
    machine_.keyObserver = [this, &system](KeySource, std::uint16_t key) {
        const CursorOverlay own = system.cursor;
        system.cursor = machine_.cursor;
        system.NoteKey(KeySource::Accessory, key);
        system.cursor = own;
    };
    machine_.clock = std::make_unique<HostClock>(*system.clock, block_);
    machine_.display = std::make_unique<HostDisplay>(system, block_);
    machine_.liveKeyboard = std::make_unique<GuestKeyboard>(*this);
}

Guest::~Guest() {
    if (block_ != nullptr) {
        block_->pace.store(machine_.PaceNow());
        // The pixels stay the system's: only the view goes.
        machine_.framebuffer.Reclaim();
    }
}

void Guest::SendNote(std::uint8_t, std::uint16_t) {}

std::uint16_t Guest::PollKey() {
    if (keysFd_ < 0 || ended_) return 0;
    Machine& system = *web::CurrentGuestHost().machine;
    std::uint16_t key;
    if (!system.display->TakeKey(key)) return 0;
    machine_.NoteKey(KeySource::Live, key);
    return key;
}

std::uint16_t Guest::WaitKeyFor(std::uint32_t ms) {
    constexpr std::uint16_t kEsc = 0x011B;
    if (keysFd_ < 0) return kEsc;
    Machine& system = *web::CurrentGuestHost().machine;
    const std::int64_t deadline = machine_.clock->Now() + ms;
    web::WebDisplay* page = PageDisplay(system);
    std::uint16_t key = 0;
    for (;;) {
        key = PollKey();
        if (key != 0) break;
        if (ms != 0 && machine_.clock->Now() >= deadline) break;
        // Switched to "as fast as it goes": nobody answers any more.
        if (!system.display->Interactive()) {
            key = ms != 0 ? 0 : kEsc;
            break;
        }
        machine_.Present();
        if (page != nullptr) {
            page->SetReading(true);
            page->Idle();
        }
    }
    if (page != nullptr) page->SetReading(false);
    return key;
}

}  // namespace platform
