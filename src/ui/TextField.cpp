#include "ui/TextField.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "screen/Screen.h"

namespace {

bool HighBit(char c) { return (static_cast<unsigned char>(c) & 0x80) != 0; }

}  // namespace

TextField::TextField(int x, int y, int capacity, int fg, int bg)
    : LineField(x, y, capacity, fg, bg) {}

TextField::~TextField() { Deactivate(); }

void TextField::ShowCursor() { PlaceCursor(wide ? 32 : 16); }

// The cursor has just moved left by one byte. A byte with bit 7 set there is
// the second half of a Chinese character, so the cursor goes on to its first.
void TextField::StepBack() {
    if (HighBit(buffer[cursor])) {
        if (cursor > 0) --cursor;
        wide = 1;
    } else {
        wide = 0;
    }
}

void TextField::RecomputeWide() { wide = HighBit(buffer[cursor]) ? 1 : 0; }

void TextField::Insert(KeyCode key) {
    char bytes[2] = {static_cast<char>(key & 0xFF), static_cast<char>(key >> 8)};
    int n;
    if ((key >> 8) != 0) {
        if (length > capacity - 2) return;
        n = 2;
    } else if ((key & 0x80) != 0) {
        return;  // an extended key that no one used
    } else {
        if (length > capacity - 1) return;
        n = 1;
    }
    InsertBytes(bytes, n);
}

// Deletes the character at the cursor. The freed cells at the end are
// erased by redrawing the shifted text followed by blanks.
void TextField::DeleteAtCursor() { DeleteBytes(wide + 1); }

int TextField::HandleKey(KeyCode key) {
    if (!active) return 1;
    CursorHide();
    switch (key) {
        case kKeyBackspace:
            if (cursor > 0) {
                --cursor;
                StepBack();
                DeleteAtCursor();
                RecomputeWide();
            }
            break;
        case kKeyEnter:
        case kKeyEsc:
        case kKeyUp:
        case kKeyDown:
            return 1;
        case kKeyLeft:
            if (cursor > 0) {
                --cursor;
                StepBack();
            }
            break;
        case kKeyRight:
            if (cursor != length) {
                cursor = static_cast<std::uint16_t>(std::min<int>(cursor + wide + 1, length));
                RecomputeWide();
            }
            break;
        case kKeyDel:
            if (cursor != length) {
                DeleteAtCursor();
                RecomputeWide();
            }
            break;
        default:
            if (key >= 0x20) Insert(key);
            break;
    }
    ShowCursor();
    return 0;
}

const char* TextField::Text() { return Terminated(); }

void TextField::Put(const char* text) {
    CursorHide();
    SetText(text);
    RecomputeWide();
    ShowCursor();
}

void TextField::Reset() {
    CursorHide();
    Clear();
    wide = 0;
    ShowCursor();
}

void TextField::Activate() {
    if (active) return;
    active = 1;
    ShowCursor();
}

void TextField::Deactivate() {
    if (!active) return;
    active = 0;
    CursorHide();
}
