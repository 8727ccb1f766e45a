// The machine the system runs on: the one object that stands for the PC.
//
// Everything the system needs from outside its own logic (the screen, time,
// the live keyboard, the speaker, the printer port, starting other programs)
// is reached through TheMachine(). main() installs the real machine; a test
// installs a test machine for its own duration with ScopedMachine. Nothing
// outside src/platform includes SDL, libpng or POSIX headers.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace platform {

constexpr int kScreenWidth = 640;
constexpr int kScreenHeight = 480;
constexpr int kScreenPixels = kScreenWidth * kScreenHeight;

// 640 x 480 pixels, one byte a pixel holding a palette index 0..15.
// The storage may be owned or lent (a shared mapping that an accessory
// program draws into); either way it lives as long as the framebuffer.
class Framebuffer {
  public:
    Framebuffer();
    explicit Framebuffer(std::uint8_t* lentStorage);
    Framebuffer(const Framebuffer&) = delete;
    Framebuffer& operator=(const Framebuffer&) = delete;

    std::uint8_t* data() { return pixels_; }
    const std::uint8_t* data() const { return pixels_; }
    // Precondition: 0 <= x < 640, 0 <= y < 480.
    std::uint8_t Get(int x, int y) const { return pixels_[y * kScreenWidth + x]; }
    void Set(int x, int y, std::uint8_t colour) { pixels_[y * kScreenWidth + x] = colour & 0x0F; }
    void Clear(std::uint8_t colour = 0);
    // Moves the pixels into other storage (used to switch to a shared mapping).
    void Relocate(std::uint8_t* lentStorage);
    // Uses lent storage as it stands, pixels and all (an accessory program
    // adopting the screen the system lent it).
    void Adopt(std::uint8_t* lentStorage);
    // Moves the pixels back into storage of its own (before lent storage goes away).
    void Reclaim();

  private:
    std::vector<std::uint8_t> owned_;
    std::uint8_t* pixels_;
};

// The text cursor of the resident Chinese system, as the video BIOS cursor
// functions leave it. The display draws it as an overlay; it is never drawn
// into the framebuffer. A shape word of 0 hides it.
struct CursorOverlay {
    std::uint8_t row = 0;
    std::uint8_t column = 0;
    std::uint8_t startLine = 0;  // CH of the shape word
    std::uint8_t endLine = 0;    // CL of the shape word
    bool Visible() const { return startLine != 0 || endLine != 0; }
};

// Time of the run. Now() is civil time (no time zone) in milliseconds since
// 1970-01-01 00:00, so that --today fixes the date the system shows.
class Clock {
  public:
    virtual ~Clock() = default;
    virtual std::int64_t Now() = 0;
    // Lets ms milliseconds of run time pass (at once for a virtual clock).
    virtual void Sleep(std::uint32_t ms) = 0;
    // Milliseconds of run time per real millisecond; 0 for a virtual clock,
    // whose time passes only by Sleep.
    virtual double Speed() const { return 0.0; }
    // Holds the clock still (the run is paused) until Release; real time
    // that passes meanwhile is not run time. Nested calls are not supported.
    virtual void Hold() {}
    virtual void Release() {}
};

// Who gives the keys the system reads: the keystroke script, or the person
// at the live keyboard (--keyboard, or --keyboard=after once the script has
// been played).
enum class KeyDriver { Script, Keyboard };

// Where the pixels are shown: a window, or nothing (headless).
class Display {
  public:
    virtual ~Display() = default;
    virtual void Present(const Framebuffer& framebuffer, const CursorOverlay& cursor) = 0;
    // True when a person is at a window (live keys come from it).
    virtual bool Interactive() const { return false; }
    // Takes a key typed at the window since the last call, as a BIOS word
    // (keys are gathered while presenting). False when none is waiting.
    virtual bool TakeKey(std::uint16_t& /*key*/) { return false; }
    // Whether anything reads the live keyboard now. Keys typed while nothing
    // does are dropped, so that they do not turn up later in whatever reads
    // next; turning listening off also drops the keys that are waiting.
    virtual void SetListening(bool /*listening*/) {}
    // True while the person has paused the run; Machine::Present then waits
    // (presenting) with the clock held until it is resumed.
    virtual bool Paused() const { return false; }
    // Told who gives the keys now (the window shows it in its title).
    virtual void DriverChanged(KeyDriver /*driver*/) {}
};

// The PC speaker: a tone sounds from ToneOn until ToneOff.
class Speaker {
  public:
    virtual ~Speaker() = default;
    virtual void ToneOn(int hertz) = 0;
    virtual void ToneOff() = 0;
};

// The speaker of a machine without a sound device: no tone sounds, and the
// first ToneOn tells `silent` (once a run), so that a run whose alarm never
// sounds says nothing about it.
class SilentSpeaker final : public Speaker {
  public:
    explicit SilentSpeaker(std::function<void()> silent) : silent_(std::move(silent)) {}
    void ToneOn(int /*hertz*/) override {
        if (!silent_) return;
        const std::function<void()> told = std::move(silent_);
        silent_ = nullptr;
        told();
    }
    void ToneOff() override {}

  private:
    std::function<void()> silent_;
};

// The BIOS keyboard, read only by the help window. A key is the BIOS word:
// scan code in the high byte, ASCII in the low byte (Esc is 0x011B).
class LiveKeyboard {
  public:
    virtual ~LiveKeyboard() = default;
    // Blocks until a key is there.
    virtual std::uint16_t WaitKey() = 0;
};

// The first parallel port, as the BIOS printer service sees it.
class PrinterPort {
  public:
    virtual ~PrinterPort() = default;
    // Prints one byte; returns the status byte after it.
    virtual std::uint8_t PrintChar(std::uint8_t byte) = 0;
    virtual std::uint8_t Status() = 0;
};

// DOS program execution: look the program up in the current directory,
// then along PATH; start it with no arguments; wait for its end.
class ProgramRunner {
  public:
    virtual ~ProgramRunner() = default;
    // Returns false when the program could not be started.
    virtual bool Run(const std::string& program) = 0;
};

// Where a key that was read came from: the script (a KeyCode), the live
// keyboard read by the system's key reader under --keyboard (a KeyCode), the
// live keyboard read by the help window (a BIOS word), or an accessory
// program (a BIOS word; 0 for the frame taken when it ends).
enum class KeySource { Script, Live, Keyboard, Accessory };

class Machine {
  public:
    Machine();
    ~Machine();

    Framebuffer framebuffer;
    CursorOverlay cursor;
    std::unique_ptr<Clock> clock;
    std::unique_ptr<Display> display;
    std::unique_ptr<Speaker> speaker;
    std::unique_ptr<LiveKeyboard> liveKeyboard;
    std::unique_ptr<PrinterPort> printer;
    std::unique_ptr<ProgramRunner> runner;
    // Told of every key the system reads (after it has been read, before it
    // is acted on); the front-end writes frames and counts keys here.
    std::function<void(KeySource, std::uint16_t)> keyObserver;
    // Told when run time is about to pass with the screen as it stands (at
    // the start of every Sleep); paceTime is PaceNow() then. The video takes
    // its pictures here.
    std::function<void(std::int64_t paceTime)> screenObserver;

    // Who gives the keys; the key reader reads the script or the live
    // keyboard accordingly. keyboardAfterScript: the keyboard takes over once
    // the script has been played (--keyboard=after).
    KeyDriver driver = KeyDriver::Script;
    bool keyboardAfterScript = false;
    // Set by the key reader once nothing but idle keys (code 0) is left in
    // the script; stays set.
    bool scriptSpent = false;

    // Run time passes; the display keeps showing the screen meanwhile.
    void Sleep(std::uint32_t ms);
    // The run's time at the demonstration's pace, in ms since the machine
    // first told it: waits (Sleep) count at the run time they take, the
    // working between them at real time, so that it is the same whatever the
    // clock's speed (with a virtual clock, where working takes no time, it is
    // the time waited). The video is timed by it.
    std::int64_t PaceNow();
    // Goes on from this pace time (after an accessory, which reports its own).
    void PaceFrom(std::int64_t paceTime);
    // Time is about to pass on the screen as it stands other than by Sleep
    // (a wait for a live key): tells screenObserver.
    void NoteScreen();
    void Present();
    void NoteKey(KeySource source, std::uint16_t code);
    void SetDriver(KeyDriver newDriver);
    // The key reader found the script spent. True when the keyboard takes
    // over now (--keyboard=after), so the idle key just read is not used.
    bool NoteScriptSpent();

    // Ending the run from outside the system: a signal, the window closed,
    // a key limit. The request is honoured by CheckStop, which the machine
    // calls wherever the system waits (a sleep, a key read, presenting),
    // places where no table operation is under way. stopHandler does the
    // ending (the front-end closes the tables, finishes frames and video and
    // exits with the status); without one the process exits with it.
    // reason, when not empty, is a line for the terminal.
    std::function<void(int status, const std::string& reason)> stopHandler;
    void RequestStop(int status, const std::string& reason = {});
    // The person closes the window. While the system holds input that has
    // not been saved (unsavedInput > 0, counted by the key reader's holders)
    // and the keyboard drives, the request is only noted: closePending until
    // the key reader has handed it to the holder, closeAsked while the
    // holder's question or message stands. Otherwise, and for a request
    // while one is pending or asked about, the run ends with status 0.
    void RequestClose();
    int unsavedInput = 0;
    bool closePending = false;
    bool closeAsked = false;
    // Ends the run now if a stop was requested or a stop signal arrived
    // (status 128 + its number). Does not return then.
    void CheckStop();

  private:
    void SleepFor(std::uint32_t ms);
    double pace_ = 0.0;           // PaceNow() as of paceClock_
    std::int64_t paceClock_ = 0;  // the clock when pace_ was last brought up to date
    bool paceStarted_ = false;
    bool stopRequested_ = false;
    bool stopping_ = false;
    int stopStatus_ = 0;
    std::string stopReason_;
};

// The installed machine. Precondition: one is installed.
Machine& TheMachine();

// Installs a machine for the lifetime of this object and puts back the one
// installed before.
class ScopedMachine {
  public:
    explicit ScopedMachine(Machine& machine);
    ~ScopedMachine();
    ScopedMachine(const ScopedMachine&) = delete;
    ScopedMachine& operator=(const ScopedMachine&) = delete;

  private:
    Machine* previous_;
};

}  // namespace platform
