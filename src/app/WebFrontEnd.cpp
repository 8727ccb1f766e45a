// The front-end of the web build: the same system on the machine of the
// page (platform/web). The page passes the options the native program takes
// for pacing and keys (--speed, --today, --keyboard); the run directory is
// the page's file system, laid by the page before the program starts.
//
// Every key the system reads is counted as the native program numbers its
// frames (--frames), so that the page can hand frame N to a test; when the
// run ends the page is told the exit status with the last screen.
#include <emscripten.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/Options.h"
#include "app/System.h"
#include "platform/Clocks.h"
#include "platform/Machine.h"
#include "platform/Palette.h"
#include "platform/paradox/Errors.h"
#include "platform/paradox/FileIo.h"
#include "platform/web/WebMachine.h"

int CalculatorProgramMain();
int CalendarProgramMain();

EM_JS(int, market_wants_frame, (int frame), { return Module.market.wantsFrame(frame) ? 1 : 0; });
EM_JS(void, market_frame, (int frame, const std::uint8_t* pixels),
      { Module.market.frame(frame, pixels); });
EM_JS(void, market_ended, (int status, const std::uint8_t* pixels),
      { Module.market.ended(status, pixels); });

namespace {

// The page's file system keeps files in memory: a shared mapping would be a
// copy that reaches the file only when unmapped, so tables are written
// through write() alone.
class PageFileIo final : public platform::paradox::FileIo {
  public:
    int MapShared(int, std::uint64_t, std::uint8_t**, std::size_t*) override {
        return -platform::paradox::kOutOfMemory;
    }
};

struct Session {
    platform::Machine machine;
    platform::web::WebClock* clock = nullptr;
    platform::web::WebDisplay* display = nullptr;
    platform::web::WebPrinter* printer = nullptr;
    std::vector<std::uint8_t> screen = std::vector<std::uint8_t>(platform::kScreenPixels);
    std::int64_t frames = 0;
    bool ended = false;

    const std::uint8_t* Compose() {
        platform::ComposeScreen(machine.framebuffer, machine.cursor, screen.data());
        return screen.data();
    }
    // Numbered as the native program numbers its frames: every key read but
    // the idle keys after the script is spent.
    void OnKey(platform::KeySource source, std::uint16_t) {
        display->NoteKeyRead();
        if (source == platform::KeySource::Script && machine.scriptSpent) return;
        ++frames;
        if (market_wants_frame(static_cast<int>(frames)))
            market_frame(static_cast<int>(frames), Compose());
    }
    void End(int status) {
        if (ended) return;
        ended = true;
        printer->Flush();
        market_ended(status, Compose());
    }
};

Session* session = nullptr;

}  // namespace

int main(int argc, char** argv) {
    app::Options options;
    std::string error;
    if (!app::ParseOptions(std::vector<std::string>(argv + 1, argv + argc), options, error)) {
        std::fprintf(stderr, "market: %s\n", error.c_str());
        return 2;
    }
    static PageFileIo io;
    platform::paradox::ScopedFileIo scopedIo(io);

    session = new Session;  // lives as long as the page
    platform::Machine& machine = session->machine;
    const std::int64_t start =
        options.today
            ? platform::CivilMs(options.today->year, options.today->month, options.today->day, 9, 0)
            : platform::CivilNowMs();
    auto clock = std::make_unique<platform::web::WebClock>(start, options.speed);
    auto display = std::make_unique<platform::web::WebDisplay>(*clock);
    auto printer = std::make_unique<platform::web::WebPrinter>();
    session->clock = clock.get();
    session->display = display.get();
    session->printer = printer.get();
    machine.clock = std::move(clock);
    machine.display = std::move(display);
    machine.speaker = std::make_unique<platform::web::WebSpeaker>();
    machine.liveKeyboard = std::make_unique<platform::web::WebKeyboard>(machine, *session->display);
    machine.printer = std::move(printer);
    machine.runner = std::make_unique<platform::web::InProcessRunner>(
        machine, std::vector<platform::web::InProcessRunner::Program>{
                     {"calculat.com", CalculatorProgramMain},
                     {"calendar.com", CalendarProgramMain},
                 });
    machine.keyboardAfterScript = options.keyboard == app::KeyboardMode::AfterScript;
    machine.SetDriver(options.keyboard == app::KeyboardMode::Live ? platform::KeyDriver::Keyboard
                                                                  : platform::KeyDriver::Script);
    machine.keyObserver = [](platform::KeySource source, std::uint16_t code) {
        session->OnKey(source, code);
    };
    machine.stopHandler = [](int status, const std::string& reason) {
        SystemCloseTables();
        if (!reason.empty()) std::fprintf(stderr, "%s\n", reason.c_str());
        session->End(status);
        std::exit(status);
    };

    int status;
    {
        platform::ScopedMachine scope(machine);
        machine.Present();
        status = SystemMain();
        machine.Present();
    }
    session->End(status);
    return status;
}

// What the page calls.
extern "C" {

EMSCRIPTEN_KEEPALIVE void web_key(int key) {
    if (session != nullptr) session->display->Queue(static_cast<std::uint16_t>(key));
}
EMSCRIPTEN_KEEPALIVE void web_set_speed(double speed) {
    if (session != nullptr) session->clock->SetSpeed(speed);
}
EMSCRIPTEN_KEEPALIVE void web_set_paused(int paused) {
    if (session != nullptr) session->display->SetPaused(paused != 0);
}
EMSCRIPTEN_KEEPALIVE void web_step() {
    if (session != nullptr) session->display->Step();
}
// 1 while the system waits for a key from the page and none is waiting.
EMSCRIPTEN_KEEPALIVE int web_reading() {
    return session != nullptr && session->display->Reading() ? 1 : 0;
}
// The screen as shown (cursor drawn in): 640 * 480 palette indexes.
EMSCRIPTEN_KEEPALIVE const std::uint8_t* web_screen() {
    return session != nullptr ? session->Compose() : nullptr;
}
// 0xRRGGBB of the 16 palette indexes.
EMSCRIPTEN_KEEPALIVE const std::uint32_t* web_palette() { return platform::kEgaPalette; }
}
