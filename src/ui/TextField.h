// A single-line free-text field of mixed ASCII and GB2312 text.
//
// The field draws itself directly on the screen, one 8 x 16 cell per byte,
// at a place rounded down to the grid of 8-pixel columns and 18-pixel lines.
// While active it keeps the text cursor at its editing position; the cursor
// is two cells wide (start line 32) on a Chinese character. A Chinese
// character (two bytes with bit 7 set) is never split by the cursor,
// insertion or deletion.
#pragma once

#include <cstdint>

#include "ui/Control.h"
#include "ui/LineField.h"

class TextField final : public Control, public LineField {
  public:
    // capacity: the most bytes the field holds, also its width in cells.
    // Draws the empty field at once.
    TextField(int x, int y, int capacity, int fg, int bg);
    ~TextField();

    // Inactive: returns 1 and does nothing. Enter, Esc, Up and Down return 1
    // (the cursor is left hidden); editing keys return 0.
    int HandleKey(KeyCode key) override;
    // The text (length bytes, NUL-terminated), valid until the next change.
    const char* Text() override;
    // Sets the text, cut after capacity bytes; the cursor goes to 0.
    void Put(const char* text) override;
    void Reset() override;
    void Activate() override;
    void Deactivate() override;

  private:
    void ShowCursor();
    void StepBack();
    void RecomputeWide();
    void Insert(KeyCode key);
    void DeleteAtCursor();

    std::uint8_t wide = 0;
};
