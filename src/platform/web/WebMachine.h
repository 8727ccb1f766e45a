// The machine of the web build: the parts of the PC as a web page provides
// them. The page (web/market.js) draws the screen on a canvas, hands in the
// keys typed at the page, shows the printer's pages and sounds the speaker;
// the program waits by yielding to the browser (Asyncify), so the page never
// freezes. Only files in src/platform/web include emscripten headers.
//
// The page talks to the machine through the exported functions at the end
// of app/WebFrontEnd.cpp (web_key, web_set_speed, web_set_paused, web_step,
// web_screen, ...); the machine talks to the page through the functions of
// Module.market that the page defines (see web/market.js).
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "platform/GuestProtocol.h"
#include "platform/Machine.h"

namespace platform::web {

// Run time that starts at `start` and runs `speed` times as fast as real time;
// speed 0 is a virtual clock (waits take no real time). Unlike the clocks of
// the native program the speed can change while the run goes on (the page's
// speed buttons); run time stays continuous across a change.
class WebClock final : public Clock {
  public:
    WebClock(std::int64_t start, double speed);
    std::int64_t Now() override;
    void Sleep(std::uint32_t ms) override;
    double Speed() const override { return speed_; }
    void Hold() override;
    void Release() override;
    void SetSpeed(double speed);

  private:
    double RunNow() const;
    double base_;        // run time (ms) at realBase_
    double realBase_;    // real time (ms) of the last change
    double speed_;
    bool held_ = false;
};

// The canvas of the page. Presenting draws a screen that changed and, at most
// every kYieldIntervalMs of real time, yields to the browser so that it can
// show it and hand in events. While the page has paused the run, Present
// waits there (yielding) with the clock held.
class WebDisplay final : public Display {
  public:
    explicit WebDisplay(WebClock& clock) : clock_(clock) {}
    void Present(const Framebuffer& framebuffer, const CursorOverlay& cursor) override;
    // A person is at the page while time runs at a pace one can follow, or
    // whenever the keyboard drives. At "as fast as it goes" the script runs
    // as it does headless: nobody can answer the help window in time.
    bool Interactive() const override;
    bool TakeKey(std::uint16_t& key) override;
    void SetListening(bool listening) override;
    void DriverChanged(KeyDriver driver) override;

    // A key from the page (a BIOS word, kBiosRejected for a character the
    // system's character set lacks). Dropped unless something listens and
    // the run goes on.
    void Queue(std::uint16_t key);
    void SetPaused(bool paused);
    // Goes on until the next key is read (NoteKeyRead), then pauses again.
    void Step();
    // Told of every key the system reads.
    void NoteKeyRead();
    // Waits a little real time, giving the browser its turn.
    void Idle();
    // Set while a live reader waits for a key and none is waiting: the run
    // stands until the page hands one in.
    void SetReading(bool reading) { reading_ = reading; }
    bool Reading() const { return reading_ && keys_.empty(); }

  private:
    void Draw(const Framebuffer& framebuffer, const CursorOverlay& cursor);
    WebClock& clock_;
    KeyDriver driver_ = KeyDriver::Script;
    bool listening_ = false;
    bool paused_ = false;
    bool stepping_ = false;
    bool reading_ = false;
    std::deque<std::uint16_t> keys_;
    std::vector<std::uint8_t> composed_, shown_;
    double lastYieldMs_ = 0.0;
};

// The speaker of the page (a Web Audio oscillator, silent until the page has
// been touched, as browsers require).
class WebSpeaker final : public Speaker {
  public:
    void ToneOn(int hertz) override;
    void ToneOff() override;
};

// The printer port: the bytes are kept and the page shows them as pages
// (web/printout.js), brought up to date while the run goes on.
class WebPrinter final : public PrinterPort {
  public:
    std::uint8_t PrintChar(std::uint8_t byte) override;
    std::uint8_t Status() override { return 0x90; }
    // Hands what was printed since the last call to the page.
    void Flush();

  private:
    std::vector<std::uint8_t> pending_;
    double lastFlushMs_ = 0.0;  // real time of the last hand-over
};

// The live keyboard at the page: while a person is there it waits for a key
// (half a minute of run time without one answers Esc while the script
// drives); at "as fast as it goes" it answers as the headless display does,
// an Esc after a short stand.
class WebKeyboard final : public LiveKeyboard {
  public:
    WebKeyboard(Machine& machine, WebDisplay& display) : machine_(machine), display_(display) {}
    std::uint16_t WaitKey() override;

  private:
    Machine& machine_;
    WebDisplay& display_;
};

// A page cannot start programs: the accessory programs are linked in and run
// in-process, on the same shared-screen contract as started programs
// (GuestProtocol.h): the guest draws on the system's framebuffer, keeps the
// run's clock, takes the keys typed at the page, and what it reads becomes
// keys of source Accessory, with a key 0 for its last screen.
class InProcessRunner final : public ProgramRunner {
  public:
    using ProgramMain = int (*)();
    struct Program {
        const char* name;  // as the system names it, e.g. "calculat.com"
        ProgramMain main;
    };
    InProcessRunner(Machine& machine, std::vector<Program> programs)
        : machine_(machine), programs_(std::move(programs)) {}
    bool Run(const std::string& program) override;

  private:
    Machine& machine_;
    std::vector<Program> programs_;
};

// What a guest in-process attaches to while InProcessRunner runs it; null
// otherwise (a guest then gets a private blank screen, as when started by hand).
struct GuestHost {
    Machine* machine = nullptr;
    SharedBlock* block = nullptr;
    bool interactive = false;
};
GuestHost& CurrentGuestHost();

// Real time in ms (monotonic).
double RealNowMs();

}  // namespace platform::web
