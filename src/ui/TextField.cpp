#include "ui/TextField.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "screen/Screen.h"

namespace {

bool HighBit(char c) { return (static_cast<unsigned char>(c) & 0x80) != 0; }

}  // namespace

TextField::TextField(int x, int y, int capacity, int fg, int bg)
    : y(static_cast<std::int16_t>(y / 18 * 18)),
      x(static_cast<std::int16_t>(x / 8 * 8)),
      capacity(static_cast<std::uint16_t>(std::max(capacity, 0))),
      fg(static_cast<std::int16_t>(fg)),
      bg(static_cast<std::int16_t>(bg)),
      buffer(static_cast<std::size_t>(this->capacity) + 2, '\0') {
    DrawTextField(this->x, this->y, "", this->fg, this->bg, this->capacity);
}

TextField::~TextField() { Deactivate(); }

void TextField::ShowCursor() {
    if (active) CursorSet(y / 18, x / 8 + cursor, wide ? 32 : 16);
}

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

void TextField::DrawBytes(int from, int to) {
    if (to <= from) return;
    std::string part(buffer.data() + from, buffer.data() + to);
    DrawTextOpaque(x + from * 8, y, part.c_str(), fg, bg);
}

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
    if (length > 0) {
        std::memmove(&buffer[cursor + n], &buffer[cursor], length - cursor);
        buffer[length + n] = '\0';
        DrawBytes(cursor + n, length + n);
    } else {
        buffer[n] = '\0';
    }
    std::memcpy(&buffer[cursor], bytes, n);
    DrawBytes(cursor, cursor + n);
    cursor += n;
    length += n;
}

// Deletes the character at the cursor. The freed cells at the end are
// erased by redrawing the shifted text followed by blanks.
void TextField::DeleteAtCursor() {
    if (length == 0) return;
    int n = std::min<int>(wide + 1, length - cursor);
    if (n <= 0) return;
    int oldLength = length;
    std::memmove(&buffer[cursor], &buffer[cursor + n], oldLength - cursor - n);
    std::memset(&buffer[oldLength - n], ' ', n);
    DrawBytes(cursor, oldLength);
    std::memset(&buffer[oldLength - n], '\0', n);
    length = static_cast<std::uint16_t>(oldLength - n);
}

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

const char* TextField::Text() {
    buffer[length] = '\0';
    return buffer.data();
}

void TextField::Put(const char* text) {
    CursorHide();
    std::fill(buffer.begin(), buffer.end(), '\0');
    std::size_t size = text ? std::strlen(text) : 0;
    length = static_cast<std::uint16_t>(std::min<std::size_t>(size, capacity));
    if (length > 0) std::memcpy(buffer.data(), text, length);
    buffer[capacity] = '\0';
    DrawTextField(x, y, buffer.data(), fg, bg, capacity);
    cursor = 0;
    RecomputeWide();
    ShowCursor();
}

void TextField::Reset() {
    CursorHide();
    std::fill(buffer.begin(), buffer.end(), '\0');
    length = 0;
    cursor = 0;
    wide = 0;
    DrawTextField(x, y, "", fg, bg, capacity);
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
