// calendar.com: the perpetual calendar. It draws the month of the run's
// clock inside the window the system framed for it (120, 118, 400, 196),
// with today marked. At the window, PgUp/PgDn (or Left/Right) turn the
// month, Home comes back to today and Esc ends it (so does half a minute
// without a key); in a self-running
// demonstration nobody types, so it shows this month and the next and ends
// by itself.
#include <cstdio>

#include "platform/CivilDate.h"
#include "platform/Guest.h"
#include "screen/Screen.h"

namespace {

constexpr int kOriginX = 128, kOriginY = 126;  // the window's content origin
constexpr int kBody = 3;                       // the window's colour
constexpr int kColumn = 48;
constexpr int kLeft = kOriginX + 24;

// At the window the calendar also ends by itself when nobody has typed for
// this long, so that a demonstration in a window goes on unattended.
constexpr std::uint32_t kIdleMs = 30000;
constexpr std::uint16_t kEsc = 0x011B, kPgUp = 0x4900, kPgDn = 0x5100, kLeftKey = 0x4B00,
                        kRightKey = 0x4D00, kHome = 0x4700;

void DrawMonth(int year, int month, const platform::CivilDate& today, bool interactive) {
    FillRect(kOriginX, kOriginY, 384, 180, kBody);
    char title[40];
    std::snprintf(title, sizeof title, "万 年 历    %04d年%02d月", year, month);
    DrawText(kOriginX + 96, kOriginY + 2, title, 14);
    static const char* const kNames[7] = {"日", "一", "二", "三", "四", "五", "六"};
    for (int w = 0; w < 7; ++w) {
        int colour = (w == 0 || w == 6) ? 12 : 15;
        DrawTextOpaque(kLeft + kColumn * w + 8, kOriginY + 24, kNames[w], colour, 1);
    }
    DrawHLine(kLeft, kOriginY + 42, kColumn * 7, 15);

    long first = platform::DaysFromCivil(year, month, 1);
    int column = platform::WeekdayOfDays(first);
    int line = 0;
    for (int day = 1, count = platform::DaysInMonth(year, month); day <= count; ++day) {
        char text[12];
        std::snprintf(text, sizeof text, "%2d", day);
        int x = kLeft + kColumn * column + 8;
        int y = kOriginY + 48 + 18 * line;
        bool isToday = year == today.year && month == today.month && day == today.day;
        if (isToday) {
            DrawTextOpaque(x - 4, y, " ", 14, 4);
            DrawTextOpaque(x + 4, y, text, 14, 4);
            DrawTextOpaque(x + 20, y, " ", 14, 4);
        } else {
            DrawText(x + 4, y, text, (column == 0 || column == 6) ? 4 : 0);
        }
        if (++column == 7) {
            column = 0;
            ++line;
        }
    }
    const char* help =
        interactive ? "PgUp/PgDn 翻月  Home 今天  Esc 退出" : "                                  ";
    DrawText(kOriginX + 56, kOriginY + 160, help, 1);
}

}  // namespace

int main() {
    platform::Guest guest;
    platform::ScopedMachine scope(guest.machine());
    platform::Machine& machine = platform::TheMachine();

    const platform::CivilDate today =
        platform::CivilFromDays(platform::DaysOfClock(machine.clock->Now()));
    int year = today.year, month = today.month;
    DrawMonth(year, month, today, guest.Interactive());
    machine.Present();

    if (!guest.Interactive()) {
        // It turns to next month and back as PgDn and Home would, and notes
        // those keys so that a run that keeps frames shows each page.
        machine.Sleep(2500);
        machine.NoteKey(platform::KeySource::Live, kPgDn);
        DrawMonth(month == 12 ? year + 1 : year, month == 12 ? 1 : month + 1, today, false);
        machine.Sleep(1500);
        machine.NoteKey(platform::KeySource::Live, kHome);
        DrawMonth(year, month, today, false);
        machine.Sleep(1000);
        return 0;
    }
    for (;;) {
        std::uint16_t key = guest.WaitKeyFor(kIdleMs);
        if (key == kEsc || key == 0) return 0;
        if (key == kPgUp || key == kLeftKey) {
            if (--month == 0) {
                month = 12;
                --year;
            }
        } else if (key == kPgDn || key == kRightKey) {
            if (++month == 13) {
                month = 1;
                ++year;
            }
        } else if (key == kHome) {
            year = today.year;
            month = today.month;
        } else {
            continue;
        }
        DrawMonth(year, month, today, true);
        machine.Present();
    }
}
