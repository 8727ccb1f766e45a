// The side of an accessory program (calendar.com, calculat.com): it draws on
// the screen of the system that started it, takes the keys typed at the
// window, and keeps the run's clock (see GuestProtocol.h).
//
// Typical use:
//
//   platform::Guest guest;                    // attaches from the environment
//   platform::ScopedMachine scope(guest.machine());
//   ... draw with the screen functions, TheMachine().Sleep(ms) ...
//   while (guest.PollKey() != 0x011B) TheMachine().Sleep(20);
//
// Started by hand (no system around it) the guest gets a private blank screen,
// a real-time clock and no keys, so the program still runs and ends.
#pragma once

#include <cstdint>

#include "platform/GuestProtocol.h"
#include "platform/Machine.h"

namespace platform {

class Guest {
  public:
    Guest();
    ~Guest();
    Guest(const Guest&) = delete;
    Guest& operator=(const Guest&) = delete;

    // True when the program was started by the system and sees its screen.
    bool Attached() const { return block_ != nullptr; }
    // True when a person is at the window, so keys will come; otherwise no
    // key ever comes and the program should end by itself (e.g. after
    // showing itself for a while of run time).
    bool Interactive() const { return keysFd_ >= 0; }

    // A machine whose framebuffer is the system's screen (as it was when the
    // program started), whose clock is the run's clock, whose live keyboard
    // gives the keys typed at the window (Esc when nobody is there or the
    // system has gone), and whose display hands the text cursor to the system.
    Machine& machine() { return machine_; }

    // The next key typed at the window as a BIOS word (ASCII low, scan code
    // high), or 0 when none is waiting. Never blocks. A key returned is noted
    // (machine().NoteKey), so that the system can take a frame of the screen
    // it was read on. A program that presses its own keys (nobody at the
    // window) notes them itself.
    std::uint16_t PollKey();
    // Waits for a key; Esc when none can come.
    std::uint16_t WaitKey() { return WaitKeyFor(0); }
    // The same for at most ms of the run's clock (0: no limit); 0 when the
    // time ran out.
    std::uint16_t WaitKeyFor(std::uint32_t ms);

  private:
    Machine machine_;
    SharedBlock* block_ = nullptr;
    std::uint8_t* mapping_ = nullptr;
    int keysFd_ = -1;
    bool ended_ = false;  // the key stream has ended
    int captureFd_ = -1;  // where captures are reported, -1: nobody asks
    void SendNote(std::uint8_t kind, std::uint16_t key);
};

// The live keyboard of a guest's machine: the keys typed at the window.
class GuestKeyboard final : public LiveKeyboard {
  public:
    explicit GuestKeyboard(Guest& guest) : guest_(guest) {}
    std::uint16_t WaitKey() override { return guest_.WaitKey(); }

  private:
    Guest& guest_;
};

}  // namespace platform
