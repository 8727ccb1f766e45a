/*
 * Starts the engine and the screen, paints the main screen with title and date, runs the menus
 * until they end, then takes everything down in reverse. Engine errors go through ShowError and
 * become exit status 1. The date comes from the machine's clock, not directly from the host, so a
 * run with a set start time shows that time's date.
 */
#include "market/Startup.h"

#include <cstdio>

#include "platform/CivilDate.h"
#include "platform/Machine.h"
#include "screen/Keyboard.h"
#include "screen/Screen.h"
#include "store/Engine.h"
#include "store/Registry.h"
#include "ui/MainScreen.h"
#include "ui/Menu.h"
#include "ui/Message.h"

namespace {

constexpr const char* kTitle = "瀚舟商务管理系统【市场信息管理子系统】";
constexpr int kGraphicsError = 160;

// Entering the 640 x 480 16-colour mode: the screen starts black. The
// framebuffer of the machine cannot fail to be there, so graphics always
// starts; the error path stays for the machine that cannot.
bool GraphicsEnter() {
    platform::TheMachine().framebuffer.Clear(0);
    return true;
}

void GraphicsLeave() { platform::TheMachine().Present(); }

}  // namespace

void DateTextFor(int year, int month, int day, char* buffer) {
    static const char* const kWeekdays[7] = {"星期日", "星期一", "星期二", "星期三",
                                             "星期四", "星期五", "星期六"};
    // The weekday number indexes the table from Sunday as 0: 1994-05-03 gives 2, the third entry.
    int weekday = platform::WeekdayOfDays(platform::DaysFromCivil(year, month, day));
    std::snprintf(buffer, kDateTextSize, "%d年%02d月%02d日  %s", year, month, day,
                  kWeekdays[weekday]);
}

void DateText(char* buffer) {
    platform::CivilDate today =
        platform::CivilFromDays(platform::DaysOfClock(platform::TheMachine().clock->Now()));
    DateTextFor(today.year, today.month, today.day, buffer);
}

int MarketMain() {
    if (ShowError(EngineInit()) != 0) return 1;
    if (!GraphicsEnter()) {
        ShowError(kGraphicsError);
        return 1;
    }

    MenuTree* tree = MenuTreeBuild();

    CursorHide();
    KeyScriptLoad();
    DrawMainScreen();
    DrawText(128, 5, kTitle, 0);
    char date[kDateTextSize];
    // The date is formatted once, before the menu loop, and this function does not refresh it if
    // midnight passes.
    DateText(date);
    DrawTextOpaque(432, 5, date, 12, 7);

    ReadDirectoryConfig();

    MenuStack* stack = MenuStackCreate(MenuTreeBar(tree));
    MenuRun(stack);

    // The stack was created from the tree's bar, so it goes before the tree.
    delete stack;
    MenuTreeDelete(tree);
    GraphicsLeave();
    // A failed shutdown gives status 1 even though the menus ended normally.
    if (ShowError(EngineExit()) != 0) return 1;
    return 0;
}
