/*
 * Draws a menu bar with pull-down menus and runs the key loop that moves through them and starts
 * actions. The open menus lie on a MenuStack with the bar at the bottom, and currentMenu is the
 * one that receives keys. To open a menu, MenuRun sets currentMenu and then calls MenuStackPush;
 * MenuStackPop closes it and makes the one beneath current. Before an action is started the stack
 * is emptied down to the bar, and the loop ends on Esc in the bar or when the action returns
 * nonzero.
 */
#include "ui/Menu.h"

#include <cstring>

#include "screen/Screen.h"
#include "ui/Help.h"

namespace {

constexpr int kMenuHelpTopic = 15;
constexpr int kLabelFg = 0, kLabelBg = 7;
constexpr int kHighlightFg = 14, kHighlightBg = 2;

// IsAcceptKey walks these sets up to the zero byte, so they must stay terminated. They hold low
// bytes of key codes.
const char kBarAcceptKeys[] = {'\x0D', '\xD0', '\0'};
const char kPullDownAcceptKeys[] = {'\x0D', '\0'};

// Copies at most size - 1 bytes and terminates; never leaves half a Chinese
// character at the end.
void CopyCut(char* destination, const char* source, std::size_t size) {
    std::size_t n = 0;
    while (source[n] != '\0' && n + 1 < size) {
        bool wide = (static_cast<unsigned char>(source[n]) & 0x80) &&
                    (static_cast<unsigned char>(source[n + 1]) & 0x80);
        if (wide) {
            // Stops before a two-byte character that would leave no room for the terminator: with
            // size 5, one ASCII byte and two such characters, 3 bytes are copied.
            if (n + 2 >= size) break;
            n += 2;
        } else {
            n += 1;
        }
    }
    std::memcpy(destination, source, n);
    destination[n] = '\0';
}

bool IsAcceptKey(const Menu* menu, std::uint8_t c) {
    for (const char* k = menu->acceptKeys; *k != '\0'; ++k) {
        // The cast keeps '\xD0' from comparing as a negative number where char is signed.
        if (static_cast<std::uint8_t>(*k) == c) return true;
    }
    return false;
}

// The label without its number and dot ("1.市场登录" → "市场登录").
const char* LabelText(const MenuItem* item) {
    // Exactly two bytes are skipped, so the number in a label has to be a single digit. Shorter
    // labels give an empty text.
    return std::strlen(item->label) >= 2 ? item->label + 2 : "";
}

}  // namespace

// The label and description are copied, and cut if too long, while submenu and action are kept as
// pointers and must outlive the item.
MenuItem* MenuItemCreate(const char* label, char hotKey, int x, int y, const char* description,
                         Menu* submenu, MenuAction action, int disabled) {
    auto* item = new MenuItem{};
    CopyCut(item->label, label, sizeof item->label);
    item->hotKey = hotKey;
    item->x = static_cast<std::int16_t>(x);
    item->y = static_cast<std::int16_t>(y);
    CopyCut(item->description, description, 61);
    item->submenu = submenu;
    item->action = action;
    item->disabled = static_cast<std::int16_t>(disabled);
    return item;
}

// Keeps the items array itself rather than a copy. Left and Right move along the bar, but in a
// pull-down they are the closing keys that MenuRun uses to switch to the neighbouring menu.
Menu* MenuCreate(MenuItem** items, int count, Window* window, int kind) {
    auto* menu = new Menu{};
    menu->kind = static_cast<std::uint8_t>(kind);
    menu->items = items;
    menu->count = static_cast<std::int16_t>(count);
    menu->current = 0;
    menu->window = window;
    if (kind == kMenuBar) {
        menu->acceptKeys = kBarAcceptKeys;
        menu->prevKey = kKeyLeft;
        menu->nextKey = kKeyRight;
    } else {
        menu->acceptKeys = kPullDownAcceptKeys;
        menu->prevKey = kKeyUp;
        menu->nextKey = kKeyDown;
        menu->closeLeft = kKeyLeft;
        menu->closeRight = kKeyRight;
    }
    return menu;
}

void MenuDelete(Menu* menu) {
    if (menu == nullptr) return;
    // Frees only the array of pointers, which must therefore come from new[]. The items and the
    // window are left alone.
    delete[] menu->items;
    delete menu;
}

void MenuOpen(Menu* menu) {
    // MenuActivate opens a submenu and MenuStackPush then calls this again for the same menu; the
    // test makes the second call do nothing.
    if (menu->window->isOpen) return;
    WindowOpen(menu->window);
    if (menu->kind == kMenuBar) DrawHLine(8, 25, 624, 9);
    for (int i = 0; i < menu->count; ++i) {
        const MenuItem* item = menu->items[i];
        WindowTextOpaque(menu->window, item->x, item->y, item->label, kLabelFg, kLabelBg);
    }
    // current survives MenuClose, so a reopened menu starts on the entry last used.
    MenuHighlight(menu, menu->current);
}

void MenuClose(Menu* menu) { WindowClose(menu->window); }

void MenuHighlight(Menu* menu, int index) {
    const MenuItem* item = menu->items[index];
    WindowTextOpaque(menu->window, item->x, item->y, item->label, kHighlightFg, kHighlightBg);
    ShowStatusLine(item->description);
}

void MenuUnhighlight(Menu* menu, int index) {
    const MenuItem* item = menu->items[index];
    WindowTextOpaque(menu->window, item->x, item->y, item->label, kLabelFg, kLabelBg);
    char blanks[52];
    std::memset(blanks, ' ', 51);
    blanks[51] = '\0';
    ShowStatusLine(blanks);
}

void MenuSelect(Menu* menu, int index) {
    // Only the upper bound is tested, so index must not be negative.
    if (index >= menu->count) return;
    MenuUnhighlight(menu, menu->current);
    menu->current = static_cast<std::int16_t>(index);
    MenuHighlight(menu, menu->current);
}

void MenuPrev(Menu* menu) {
    MenuUnhighlight(menu, menu->current);
    // Adding count - 1 instead of subtracting 1 keeps the remainder from going negative: with 4
    // entries, 0 leads to 3. The menu must have at least one entry.
    menu->current = static_cast<std::int16_t>((menu->current + menu->count - 1) % menu->count);
    MenuHighlight(menu, menu->current);
}

void MenuNext(Menu* menu) {
    MenuUnhighlight(menu, menu->current);
    menu->current = static_cast<std::int16_t>((menu->current + 1) % menu->count);
    MenuHighlight(menu, menu->current);
}

// Returns 0 for a disabled entry, 1 when a submenu was opened, 3 when the action returned nonzero
// and 2 otherwise. A submenu takes precedence over an action.
int MenuActivate(MenuItem* item) {
    if (item->disabled) return 0;
    if (item->submenu != nullptr) {
        MenuOpen(item->submenu);
        return 1;
    }
    if (item->action != nullptr) return item->action() == 0 ? 2 : 3;
    return 2;
}

MenuStack* MenuStackCreate(Menu* root) {
    auto* stack = new MenuStack{};
    // -1 marks an empty stack, so the first push lands in slot 0.
    stack->top = -1;
    stack->root = root;
    return stack;
}

// Pushes currentMenu, which the caller must set beforehand. Returns 1 and opens nothing when the
// stack is full.
int MenuStackPush(MenuStack* stack) {
    if (stack->top >= kMenuStackDepth - 1) return 1;
    stack->top = static_cast<std::int16_t>(stack->top + 1);
    stack->stack[stack->top] = stack->currentMenu;
    MenuOpen(stack->currentMenu);
    return 0;
}

// Refuses with 1 if the stack is empty, if its top is not currentMenu or if that is the root, so
// the bar is never closed here.
int MenuStackPop(MenuStack* stack) {
    if (stack->top < 0 || stack->stack[stack->top] != stack->currentMenu ||
        stack->currentMenu == stack->root) {
        return 1;
    }
    MenuClose(stack->currentMenu);
    stack->top = static_cast<std::int16_t>(stack->top - 1);
    stack->currentMenu = stack->top >= 0 ? stack->stack[stack->top] : nullptr;
    return 0;
}

void MenuStackPopAll(MenuStack* stack) {
    while (stack->top >= 0 && stack->stack[stack->top] != stack->root) {
        // A refused pop changes nothing, so without the break the loop would not end.
        if (MenuStackPop(stack) != 0) break;
    }
}

void MenuRun(MenuStack* stack) {
    stack->currentMenu = stack->root;
    MenuStackPush(stack);
    for (;;) {
        KeyCode key = ReadKeyWithHelp(kMenuHelpTopic);
        Menu* m = stack->currentMenu;
        // Accept and movement keys are compared by their low byte, hot keys and Esc by the whole
        // code.
        auto c = static_cast<std::uint8_t>(key & 0xFF);

        if (m->kind == kMenuPullDown && (c == m->closeLeft || c == m->closeRight)) {
            bool left = c == m->closeLeft;
            // Closes the pull-down first, which makes the menu beneath it current; the steps below
            // then move that menu's highlight.
            MenuStackPop(stack);
            Menu* bar = stack->currentMenu;
            // Skips disabled entries: activating one gives 0. A full turn of
            // disabled entries ends the search rather than looping for ever.
            int result = 0;
            for (int tries = 0; tries < bar->count && result == 0; ++tries) {
                if (left) MenuPrev(bar); else MenuNext(bar);
                result = MenuActivate(bar->items[bar->current]);
            }
            if (result == 1) {
                // MenuActivate has only opened the submenu; it starts receiving keys once it is
                // current and on the stack.
                stack->currentMenu = bar->items[bar->current]->submenu;
                MenuStackPush(stack);
            }
            continue;
        }

        bool activate = IsAcceptKey(m, c);
        if (!activate) {
            if (c == m->prevKey) {
                MenuPrev(m);
                continue;
            }
            if (c == m->nextKey) {
                MenuNext(m);
                continue;
            }
            int found = -1;
            for (int i = 0; i < m->count; ++i) {
                if (key == static_cast<KeyCode>(static_cast<unsigned char>(m->items[i]->hotKey))) {
                    found = i;
                    break;
                }
            }
            if (found >= 0) {
                // A hot key both moves the highlight and activates the entry, without waiting for
                // Enter.
                MenuSelect(m, found);
                activate = true;
            } else if (key == kKeyEsc) {
                if (m == stack->root) return;
                MenuStackPop(stack);
                Menu* now = stack->currentMenu;
                // Closing the pull-down does not restore the description of the entry beneath it,
                // so it is shown again here.
                ShowStatusLine(now->items[now->current]->description);
                continue;
            } else {
                continue;
            }
        }

        MenuItem* e = m->items[m->current];
        int r;
        if (e->action != nullptr) {
            // Must be set before the stack is emptied, because ShowActionMarks takes the entry's
            // label from activeMenu after the pull-down has closed.
            stack->activeMenu = m;
            MenuStackPopAll(stack);
            ShowActionMarks(stack);
            r = MenuActivate(e);
            stack->activeMenu = nullptr;
            ClearActionMarks();
        } else {
            r = MenuActivate(e);
            if (r == 1) {
                stack->currentMenu = e->submenu;
                MenuStackPush(stack);
            }
        }
        if (r == 3) return;
    }
}

void ShowStatusLine(const char* text) {
    static const char kPrefix[] = " F1帮助 F2计算器 ‖";
    char line[sizeof kPrefix + 80];
    std::memcpy(line, kPrefix, sizeof kPrefix - 1);
    // Overwrites the place of the prefix's terminator; the space left holds 80 bytes of text and a
    // new terminator.
    CopyCut(line + sizeof kPrefix - 1, text, sizeof line - (sizeof kPrefix - 1));
    DrawTextField(8, 426, line, 1, 7, 70);
}

namespace {

void DrawActionMarks(const char* barLabel, const char* entryLabel) {
    DrawTextField(8, 80, "★", 12, 7, 2);
    DrawTextField(24, 80, barLabel, 9, 7, 14);
    DrawTextField(24, 96, "●", 12, 7, 2);
    DrawTextField(40, 96, entryLabel, 9, 7, 12);
}

}  // namespace

void ShowActionMarks(MenuStack* stack) {
    const Menu* root = stack->root;
    // The bar's current entry still names the pull-down that was open, since popping does not
    // change current.
    const char* barLabel = LabelText(root->items[root->current]);
    const char* entryLabel = "";
    if (stack->activeMenu != nullptr) {
        const Menu* active = stack->activeMenu;
        entryLabel = LabelText(active->items[active->current]);
    }
    DrawActionMarks(barLabel, entryLabel);
}

void ClearActionMarks() {
    static const char kBlanks[] = "                ";
    // The blanks are longer than both label fields, so the labels disappear while the two symbols
    // are drawn again.
    DrawActionMarks(kBlanks, kBlanks);
}
