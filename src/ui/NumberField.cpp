/*
 * Edits one line of digits and condition characters, one byte per character. HandleKey hides the
 * cursor, lets the inherited line buffer make the change, then shows the cursor at its new place.
 * Keys have effect only between Activate and Deactivate.
 */
#include "ui/NumberField.h"

#include <cstring>

#include "screen/Screen.h"

namespace {

// What a number or a condition on a number can be written with.
bool Accepted(KeyCode key) {
    // Key 0 (an idle script) would match the terminator of the set below.
    if (key == 0 || key >= 256) return false;
    if (key >= '0' && key <= '9') return true;
    // strchr compares only the low byte, so without the range check above a two-byte key such as
    // 0x3D3D would pass as '='.
    return key == ' ' || std::strchr(".=<>!&#|%+-", key) != nullptr;
}

}  // namespace

NumberField::NumberField(int x, int y, int capacity, int fg, int bg)
    : LineField(x, y, capacity, fg, bg) {}

NumberField::~NumberField() { Deactivate(); }

void NumberField::ShowCursor() { PlaceCursor(16); }

int NumberField::HandleKey(KeyCode key) {
    if (!active) return 0;
    CursorHide();
    switch (key) {
        case kKeyBackspace:
            if (cursor > 0) {
                // The cursor steps back first because DeleteBytes removes at the cursor: with 123
                // and the cursor at 2, the 2 goes.
                --cursor;
                DeleteBytes(1);
            }
            break;
        case kKeyLeft:
            if (cursor > 0) --cursor;
            break;
        case kKeyRight:
            if (cursor != length) ++cursor;
            break;
        case kKeyDel:
            if (cursor != length) DeleteBytes(1);
            break;
        case kKeyEnter:
            // Leaves at once, so the cursor stays hidden after Enter.
            return 1;
        default:
            if (Accepted(key)) {
                const char byte = static_cast<char>(key);
                InsertBytes(&byte, 1);
            }
            break;
    }
    ShowCursor();
    return 0;
}

const char* NumberField::Text() { return Terminated(); }

void NumberField::Put(const char* text) {
    CursorHide();
    SetText(text);
    ShowCursor();
}

void NumberField::Reset() {
    CursorHide();
    Clear();
    ShowCursor();
}

void NumberField::Activate() {
    if (active) return;
    active = 1;
    ShowCursor();
}

void NumberField::Deactivate() {
    if (!active) return;
    active = 0;
    CursorHide();
}
