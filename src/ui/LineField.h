// What the text field and the number field share: a one-line buffer of at
// most `capacity` bytes drawn one cell a byte on the 8 x 18 grid, a cursor
// offset into it, and the focus flag. Each field adds its own key handling.
#pragma once

#include <cstdint>
#include <vector>

class LineField {
public:
    int Length() const { return length; }
    int Cursor() const { return cursor; }
    bool IsActive() const { return active != 0; }

protected:
    // Rounds (x, y) down to the grid, allocates capacity + 2 zeroed bytes and
    // draws the empty field.
    LineField(int x, int y, int capacity, int fg, int bg);
    ~LineField() = default;
    LineField(const LineField&) = delete;
    LineField& operator=(const LineField&) = delete;

    // The text, terminated at length.
    const char* Terminated();
    // Sets the text, cut after capacity bytes, redraws the whole field and
    // puts the cursor at 0.
    void SetText(const char* text);
    // Empties the field, redraws it blank and puts the cursor at 0.
    void Clear();
    // Inserts n bytes at the cursor when they fit: the tail moves right and
    // is redrawn, then the new bytes; cursor and length grow by n.
    void InsertBytes(const char* bytes, int n);
    // Deletes n bytes at the cursor (fewer at the end of the text): the tail
    // moves left and is redrawn with blanks over the cells that fell free.
    void DeleteBytes(int n);
    // Draws bytes [from, to) of the buffer opaquely at their cells.
    void DrawBytes(int from, int to);
    // Puts the text cursor at the editing position when the field is active.
    void PlaceCursor(int startLine);

    std::int16_t y;
    std::int16_t x;
    std::uint16_t length = 0;
    std::uint16_t cursor = 0;
    std::uint16_t capacity;
    std::int16_t fg, bg;
    std::vector<char> buffer;  // capacity + 2 bytes
    std::uint8_t active = 0;
};
