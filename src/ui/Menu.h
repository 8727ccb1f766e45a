// The menu bar, its pull-down menus, the navigation loop, the status line
// and the action marks of the system-status panel.
//
// Items, menus and the stack are made with new by start-up and deleted by its
// teardown; a menu's window is owned by start-up too. The loop reads keys
// with help topic 15.
#pragma once

#include <cstdint>

#include "screen/Keyboard.h"
#include "screen/Window.h"

struct Menu;

// 0 = stay in the menu loop, nonzero = leave it.
using MenuAction = std::int16_t (*)();

struct MenuItem {
    char label[20];        // "1.市场信息录入": the entry's number and a dot first
    char hotKey;           // '1' … '5'
    std::int16_t x, y;     // relative to the menu window's content origin
    char description[80];  // status-line text; at most 60 bytes are used
    Menu* submenu;
    MenuAction action;
    std::int16_t disabled;
};

enum MenuKind : std::uint8_t { kMenuBar = 0, kMenuPullDown = 1 };

struct Menu {
    std::uint8_t kind;
    MenuItem** items;
    std::int16_t count;
    std::int16_t current;
    const char* acceptKeys;  // low bytes of the keys that activate the entry
    std::uint8_t prevKey, nextKey;
    std::uint8_t closeLeft, closeRight;  // pull-downs only; 0 on the bar
    Window* window;
};

constexpr int kMenuStackDepth = 16;

struct MenuStack {
    Menu* stack[kMenuStackDepth];
    Menu* currentMenu;
    std::int16_t top;  // -1 when empty
    Menu* root;
    Menu* activeMenu;  // while an action runs: the menu whose entry runs
};

// The label and description are cut to their fields.
MenuItem* MenuItemCreate(const char* label, char hotKey, int x, int y, const char* description,
                         Menu* submenu, MenuAction action, int disabled);
// items: an array the menu keeps (it is deleted with the menu).
Menu* MenuCreate(MenuItem** items, int count, Window* window, int kind);
void MenuDelete(Menu* menu);
void MenuOpen(Menu* menu);
void MenuClose(Menu* menu);
void MenuHighlight(Menu* menu, int index);
void MenuUnhighlight(Menu* menu, int index);
void MenuSelect(Menu* menu, int index);
void MenuPrev(Menu* menu);
void MenuNext(Menu* menu);
// 0 disabled; 1 submenu opened; 2 action returned 0 (or nothing to do); 3 action
// returned nonzero.
int MenuActivate(MenuItem* item);

MenuStack* MenuStackCreate(Menu* root);
int MenuStackPush(MenuStack* stack);
int MenuStackPop(MenuStack* stack);
void MenuStackPopAll(MenuStack* stack);
void MenuRun(MenuStack* stack);

// " F1帮助 F2计算器 ‖" and the text, at (8, 426), 70 cells.
void ShowStatusLine(const char* text);
void ShowActionMarks(MenuStack* stack);
void ClearActionMarks();
