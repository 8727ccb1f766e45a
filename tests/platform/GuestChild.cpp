// A stand-in accessory program for the runner tests. It reports what it was
// given by drawing on the shared screen:
//   (0, 0)  1 when attached to the system's screen
//   (1, 0)  1 when it was told nobody is at the window, 2 otherwise
//   (2, 0)  1 when a key wait answers Esc at once
//   (3, 0)  the pixel the system had left at (10, 10), copied
//   row 100 colour 12 from x 0 to 639
//   row 200  with a person at the window: the ASCII bytes of the keys it
//            was given, up to Esc, then the Esc scan code; meanwhile its
//            text cursor stands at row 3, column 4
// then spends 1500 ms of the run's time and ends.
#include "platform/Guest.h"

int main() {
    platform::Guest guest;
    platform::ScopedMachine scope(guest.machine());
    platform::Machine& machine = platform::TheMachine();
    platform::Framebuffer& screen = machine.framebuffer;
    screen.Set(0, 0, guest.Attached() ? 1 : 0);
    screen.Set(1, 0, guest.Interactive() ? 2 : 1);
    screen.Set(2, 0, !guest.Interactive() && machine.liveKeyboard->WaitKey() == 0x011B ? 1 : 0);
    screen.Set(3, 0, screen.Get(10, 10));
    for (int x = 0; x < platform::kScreenWidth; ++x) screen.Set(x, 100, 12);
    if (guest.Interactive()) {
        machine.cursor.row = 3;
        machine.cursor.column = 4;
        machine.cursor.startLine = 16;
        std::uint8_t* row = screen.data() + 200 * platform::kScreenWidth;
        for (int i = 0; i < 16; ++i) {
            const std::uint16_t key = machine.liveKeyboard->WaitKey();
            row[i] = static_cast<std::uint8_t>(key == 0x011B ? key >> 8 : key);
            if (key == 0x011B) break;
        }
    }
    machine.Sleep(1000);
    machine.Sleep(500);
    return 0;
}
