#include "market/Startup.h"

#include <cstdio>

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

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
long DaysFromCivil(int year, int month, int day) {
    year -= month <= 2;
    const long era = (year >= 0 ? year : year - 399) / 400;
    const long yearOfEra = year - era * 400;
    const long dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const long dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

void CivilFromDays(long days, int* year, int* month, int* day) {
    days += 719468;
    const long era = (days >= 0 ? days : days - 146096) / 146097;
    const long dayOfEra = days - era * 146097;
    const long yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const long mp = (5 * dayOfYear + 2) / 153;
    *day = static_cast<int>(dayOfYear - (153 * mp + 2) / 5 + 1);
    *month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    *year = static_cast<int>(yearOfEra + era * 400 + (*month <= 2));
}

}  // namespace

void DateTextFor(int year, int month, int day, char* buffer) {
    static const char* const kWeekdays[7] = {"星期日", "星期一", "星期二", "星期三",
                                             "星期四", "星期五", "星期六"};
    // 1970-01-01 was a Thursday.
    long days = DaysFromCivil(year, month, day);
    int weekday = static_cast<int>(((days % 7) + 7 + 4) % 7);
    std::snprintf(buffer, kDateTextSize, "%d年%02d月%02d日  %s", year, month, day,
                  kWeekdays[weekday]);
}

void DateText(char* buffer) {
    std::int64_t now = platform::TheMachine().clock->Now();
    long days = static_cast<long>(now >= 0 ? now / 86400000 : (now - 86399999) / 86400000);
    int year, month, day;
    CivilFromDays(days, &year, &month, &day);
    DateTextFor(year, month, day, buffer);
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
    DateText(date);
    DrawTextOpaque(432, 5, date, 12, 7);

    ReadDirectoryConfig();

    MenuStack* stack = MenuStackCreate(MenuTreeBar(tree));
    MenuRun(stack);

    delete stack;
    MenuTreeDelete(tree);
    GraphicsLeave();
    if (ShowError(EngineExit()) != 0) return 1;
    return 0;
}
