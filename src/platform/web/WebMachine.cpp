#include "platform/web/WebMachine.h"

#include <emscripten.h>

#include <algorithm>
#include <cctype>
#include <cmath>

#include "platform/LiveKeyboards.h"
#include "platform/Palette.h"

// The page's side of the machine: Module.market, defined by web/market.js.
EM_JS(void, market_draw, (const std::uint8_t* pixels), { Module.market.draw(pixels); });
EM_JS(void, market_driver, (int keyboard), { Module.market.driver(keyboard); });
EM_JS(void, market_tone, (int hertz), { Module.market.tone(hertz); });
EM_JS(void, market_print, (const std::uint8_t* bytes, int size),
      { Module.market.print(HEAPU8.slice(bytes, bytes + size)); });
EM_JS(void, market_paused, (int paused), { Module.market.paused(paused); });

namespace platform::web {

namespace {
// How long the program may work before the browser gets its turn again:
// short enough for the page to answer at once, long enough that yielding
// costs little of a fast run.
constexpr double kYieldIntervalMs = 16.0;
// A key buffer of the size of the BIOS's, as in the window.
constexpr std::size_t kKeyBufferSize = 15;
// How often the printer's pages are brought up to date on the page.
constexpr double kPrintIntervalMs = 300.0;
}  // namespace

double RealNowMs() { return emscripten_get_now(); }

GuestHost& CurrentGuestHost() {
    static GuestHost host;
    return host;
}

WebClock::WebClock(std::int64_t start, double speed)
    : base_(static_cast<double>(start)), realBase_(RealNowMs()), speed_(std::max(0.0, speed)) {}

double WebClock::RunNow() const {
    if (held_ || speed_ <= 0.0) return base_;
    return base_ + (RealNowMs() - realBase_) * speed_;
}

std::int64_t WebClock::Now() { return static_cast<std::int64_t>(std::floor(RunNow())); }

void WebClock::Sleep(std::uint32_t ms) {
    if (speed_ <= 0.0 || held_) {
        base_ += ms;
        return;
    }
    // Real time passes; the browser has its turn meanwhile.
    const double until = RunNow() + ms;
    while (speed_ > 0.0 && !held_) {
        const double left = until - RunNow();
        if (left <= 0.0) return;
        emscripten_sleep(static_cast<unsigned>(std::max(1.0, std::ceil(left / speed_))));
    }
    // The speed was set to 0 meanwhile: the rest of the wait takes no time.
    base_ = std::max(base_, until);
}

void WebClock::Hold() {
    if (held_) return;
    base_ = RunNow();
    held_ = true;
}

void WebClock::Release() {
    if (!held_) return;
    realBase_ = RealNowMs();
    held_ = false;
}

void WebClock::SetSpeed(double speed) {
    base_ = RunNow();
    realBase_ = RealNowMs();
    speed_ = std::max(0.0, speed);
}

void WebDisplay::Present(const Framebuffer& framebuffer, const CursorOverlay& cursor) {
    if (!paused_) {
        if (RealNowMs() - lastYieldMs_ < kYieldIntervalMs) return;
        Draw(framebuffer, cursor);
        emscripten_sleep(0);
        lastYieldMs_ = RealNowMs();
        // A pause the page asked for during the browser's turn holds here,
        // before the run can go on to its next key.
        if (!paused_) return;
    }
    Draw(framebuffer, cursor);
    clock_.Hold();
    while (paused_) emscripten_sleep(30);
    clock_.Release();
    lastYieldMs_ = RealNowMs();
}

void WebDisplay::Draw(const Framebuffer& framebuffer, const CursorOverlay& cursor) {
    composed_.resize(kScreenPixels);
    ComposeScreen(framebuffer, cursor, composed_.data());
    if (composed_ == shown_) return;
    shown_ = composed_;
    market_draw(shown_.data());
}

bool WebDisplay::Interactive() const {
    return driver_ == KeyDriver::Keyboard || clock_.Speed() > 0.0;
}

bool WebDisplay::TakeKey(std::uint16_t& key) {
    if (keys_.empty()) return false;
    key = keys_.front();
    keys_.pop_front();
    return true;
}

void WebDisplay::SetListening(bool listening) {
    listening_ = listening;
    if (!listening) keys_.clear();
}

void WebDisplay::DriverChanged(KeyDriver driver) {
    driver_ = driver;
    market_driver(driver == KeyDriver::Keyboard ? 1 : 0);
}

void WebDisplay::Queue(std::uint16_t key) {
    if (!listening_ || paused_) return;
    if (keys_.size() < kKeyBufferSize) keys_.push_back(key);
}

void WebDisplay::SetPaused(bool paused) {
    paused_ = paused;
    stepping_ = false;
    market_paused(paused ? 1 : 0);
}

void WebDisplay::Step() {
    paused_ = false;
    stepping_ = true;
}

void WebDisplay::NoteKeyRead() {
    if (!stepping_) return;
    stepping_ = false;
    paused_ = true;
    market_paused(1);
}

void WebDisplay::Idle() {
    emscripten_sleep(10);
    lastYieldMs_ = RealNowMs();
}

void WebSpeaker::ToneOn(int hertz) { market_tone(hertz); }
void WebSpeaker::ToneOff() { market_tone(0); }

std::uint8_t WebPrinter::PrintChar(std::uint8_t byte) {
    pending_.push_back(byte);
    if (RealNowMs() - lastFlushMs_ >= kPrintIntervalMs || byte == 0x0C) {
        Flush();
        lastFlushMs_ = RealNowMs();
    }
    return Status();
}

void WebPrinter::Flush() {
    if (pending_.empty()) return;
    market_print(pending_.data(), static_cast<int>(pending_.size()));
    pending_.clear();
}

std::uint16_t WebKeyboard::WaitKey() {
    if (!display_.Interactive()) {
        // As at a headless display: nobody reads the window; it stands a
        // moment of run time, then closes.
        machine_.NoteScreen();
        machine_.Sleep(kUnreadHelpMs);
        return kBiosEsc;
    }
    display_.SetListening(true);
    machine_.Present();
    machine_.NoteScreen();
    const bool scriptDrives = machine_.driver == KeyDriver::Script;
    const std::int64_t deadline = machine_.clock->Now() + kLiveIdleMs;
    std::uint16_t key = kBiosEsc;
    for (;;) {
        machine_.Present();
        if (display_.TakeKey(key)) break;
        if (scriptDrives && machine_.clock->Now() >= deadline) break;
        // Switched to "as fast as it goes" meanwhile: nobody answers now.
        if (!display_.Interactive()) break;
        display_.SetReading(true);
        display_.Idle();
    }
    display_.SetReading(false);
    return key;
}

bool InProcessRunner::Run(const std::string& program) {
    std::string name = program;
    const std::size_t slash = name.find_last_of("/\\");
    if (slash != std::string::npos) name = name.substr(slash + 1);
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const auto found = std::find_if(programs_.begin(), programs_.end(),
                                    [&name](const Program& p) { return name == p.name; });
    if (found == programs_.end()) return false;

    SharedBlock block{};
    block.magic = SharedBlock::kMagic;
    block.cursorSet.store(0);
    block.clockNow.store(machine_.clock->Now());
    block.pace.store(-1);
    const bool interactive = machine_.display->Interactive();
    // The program is the one live reader meanwhile.
    if (interactive) machine_.display->SetListening(true);
    const std::int64_t paceAtStart = machine_.PaceNow();

    GuestHost& host = CurrentGuestHost();
    const GuestHost outer = host;
    host = GuestHost{&machine_, &block, interactive};
    found->main();
    host = outer;

    // Its last screen, with its cursor, as a frame.
    const CursorOverlay own = machine_.cursor;
    if (block.cursorSet.load() != 0) machine_.cursor = UnpackCursor(block.cursorWord.load());
    machine_.NoteKey(KeySource::Accessory, 0);
    machine_.cursor = own;
    if (block.pace.load() >= 0) machine_.PaceFrom(paceAtStart + block.pace.load());
    return true;
}

}  // namespace platform::web
