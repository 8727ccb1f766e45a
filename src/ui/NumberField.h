// A single-line field for numbers and query conditions: decimal digits, the
// blank and the condition characters . = < > ! & # | % + -. Every character
// is one byte and one cell. Same placement and cursor rules as TextField,
// with a one-cell cursor always.
#pragma once

#include <cstdint>
#include <vector>

#include "ui/Control.h"

class NumberField final : public Control {
  public:
    NumberField(int x, int y, int capacity, int fg, int bg);
    ~NumberField();

    // Inactive: returns 0. Enter returns 1; everything else 0.
    int HandleKey(KeyCode key) override;
    const char* Text() override;
    void Put(const char* text) override;
    void Reset() override;
    void Activate() override;
    void Deactivate() override;

    int Length() const { return length; }
    int Cursor() const { return cursor; }
    bool IsActive() const { return active != 0; }

  private:
    void ShowCursor();
    void DeleteAtCursor();
    void DrawBytes(int from, int to);

    std::int16_t y;
    std::int16_t x;
    std::uint16_t length = 0;
    std::uint16_t cursor = 0;
    std::uint16_t capacity;
    std::int16_t fg, bg;
    std::vector<char> buffer;  // capacity + 2 bytes
    std::uint8_t active = 0;
};
