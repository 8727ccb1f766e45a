#include "ui/NumberField.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "screen/Screen.h"

namespace {

// What a number or a condition on a number can be written with.
bool Accepted(KeyCode key) {
    if (key >= 256) return false;
    if (key >= '0' && key <= '9') return true;
    return key == ' ' || std::strchr(".=<>!&#|%+-", key) != nullptr;
}

}  // namespace

NumberField::NumberField(int x, int y, int capacity, int fg, int bg)
    : y(static_cast<std::int16_t>(y / 18 * 18)),
      x(static_cast<std::int16_t>(x / 8 * 8)),
      capacity(static_cast<std::uint16_t>(std::max(capacity, 0))),
      fg(static_cast<std::int16_t>(fg)),
      bg(static_cast<std::int16_t>(bg)),
      buffer(static_cast<std::size_t>(this->capacity) + 2, '\0') {
    DrawTextField(this->x, this->y, "", this->fg, this->bg, this->capacity);
}

NumberField::~NumberField() { Deactivate(); }

void NumberField::ShowCursor() {
    if (active) CursorSet(y / 18, x / 8 + cursor, 16);
}

void NumberField::DrawBytes(int from, int to) {
    if (to <= from) return;
    std::string part(buffer.data() + from, buffer.data() + to);
    DrawTextOpaque(x + from * 8, y, part.c_str(), fg, bg);
}

void NumberField::DeleteAtCursor() {
    if (cursor >= length) return;
    int oldLength = length;
    std::memmove(&buffer[cursor], &buffer[cursor + 1], oldLength - cursor - 1);
    buffer[oldLength - 1] = ' ';
    DrawBytes(cursor, oldLength);
    buffer[oldLength - 1] = '\0';
    length = static_cast<std::uint16_t>(oldLength - 1);
}

int NumberField::HandleKey(KeyCode key) {
    if (!active) return 0;
    CursorHide();
    switch (key) {
        case kKeyBackspace:
            if (cursor > 0) {
                --cursor;
                DeleteAtCursor();
            }
            break;
        case kKeyLeft:
            if (cursor > 0) --cursor;
            break;
        case kKeyRight:
            if (cursor != length) ++cursor;
            break;
        case kKeyDel:
            if (cursor != length) DeleteAtCursor();
            break;
        case kKeyEnter:
            return 1;
        default:
            if (length < capacity && Accepted(key)) {
                std::memmove(&buffer[cursor + 1], &buffer[cursor], length - cursor);
                buffer[length + 1] = '\0';
                DrawBytes(cursor + 1, length + 1);
                buffer[cursor] = static_cast<char>(key);
                DrawBytes(cursor, cursor + 1);
                ++cursor;
                ++length;
            }
            break;
    }
    ShowCursor();
    return 0;
}

const char* NumberField::Text() {
    buffer[length] = '\0';
    return buffer.data();
}

void NumberField::Put(const char* text) {
    CursorHide();
    std::fill(buffer.begin(), buffer.end(), '\0');
    std::size_t size = text ? std::strlen(text) : 0;
    length = static_cast<std::uint16_t>(std::min<std::size_t>(size, capacity));
    if (length > 0) std::memcpy(buffer.data(), text, length);
    buffer[capacity] = '\0';
    DrawTextField(x, y, buffer.data(), fg, bg, capacity);
    cursor = 0;
    ShowCursor();
}

void NumberField::Reset() {
    CursorHide();
    std::fill(buffer.begin(), buffer.end(), '\0');
    length = 0;
    cursor = 0;
    DrawTextField(x, y, "", fg, bg, capacity);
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
