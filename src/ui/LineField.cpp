/*
 * Edits a byte buffer and repaints only the cells that an edit touched. Insertion and deletion
 * shift the tail behind the cursor, draw through DrawBytes, and then update the length; SetText
 * and Clear replace everything and redraw the full width. Byte offsets double as cell offsets, so
 * one cursor value serves both buffer and screen.
 */
#include "ui/LineField.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "screen/Keyboard.h"
#include "screen/Screen.h"

// The buffer size reads this->capacity, which works because that member is declared before buffer;
// the maximum turns a negative capacity into 0.
LineField::LineField(int x, int y, int capacity, int fg, int bg)
    : y(static_cast<std::int16_t>(y / 18 * 18)),
      x(static_cast<std::int16_t>(x / 8 * 8)),
      capacity(static_cast<std::uint16_t>(std::max(capacity, 0))),
      fg(static_cast<std::int16_t>(fg)),
      bg(static_cast<std::int16_t>(bg)),
      buffer(static_cast<std::size_t>(this->capacity) + 2, '\0') {
    DrawTextField(this->x, this->y, "", this->fg, this->bg, this->capacity);
}

const char* LineField::Terminated() {
    buffer[length] = '\0';
    return buffer.data();
}

void LineField::SetText(const char* text) {
    std::fill(buffer.begin(), buffer.end(), '\0');
    std::size_t size = text ? std::strlen(text) : 0;
    length = static_cast<std::uint16_t>(std::min<std::size_t>(size, capacity));
    if (length > 0) std::memcpy(buffer.data(), text, length);
    buffer[capacity] = '\0';
    DrawTextField(x, y, buffer.data(), fg, bg, capacity);
    cursor = 0;
}

void LineField::Clear() {
    std::fill(buffer.begin(), buffer.end(), '\0');
    length = 0;
    cursor = 0;
    DrawTextField(x, y, "", fg, bg, capacity);
}

void LineField::InsertBytes(const char* bytes, int n) {
    // An insertion that does not fit is dropped whole, so a multi-byte sequence is never split
    // here.
    if (length + n > capacity) return;
    std::memmove(&buffer[cursor + n], &buffer[cursor], length - cursor);
    buffer[length + n] = '\0';
    DrawBytes(cursor + n, length + n);
    std::memcpy(&buffer[cursor], bytes, n);
    DrawBytes(cursor, cursor + n);
    cursor = static_cast<std::uint16_t>(cursor + n);
    length = static_cast<std::uint16_t>(length + n);
}

void LineField::DeleteBytes(int n) {
    n = std::min<int>(n, length - cursor);
    if (n <= 0) return;
    int oldLength = length;
    std::memmove(&buffer[cursor], &buffer[cursor + n], oldLength - cursor - n);
    // The freed cells are drawn as blanks first, because a NUL would end the drawn string early
    // and leave old characters on screen. Deleting 2 bytes at offset 1 of "abcde" draws "de" and
    // two blanks, then leaves "ade" with length 3.
    std::memset(&buffer[oldLength - n], ' ', n);
    DrawBytes(cursor, oldLength);
    std::memset(&buffer[oldLength - n], '\0', n);
    length = static_cast<std::uint16_t>(oldLength - n);
}

void LineField::DrawBytes(int from, int to) {
    if (to <= from) return;
    std::string part(buffer.data() + from, buffer.data() + to);
    DrawTextOpaque(x + from * 8, y, part.c_str(), fg, bg);
}

void LineField::PlaceCursor(int startLine) {
    if (active) CursorSet(y / 18, x / 8 + cursor, startLine);
}
