// A fixed-format date field YYYY.MM.DD in overwrite mode. Digits replace the
// character at the cursor, which skips the two full stops. Validation
// (Enter, Text, Put) clamps month and day to a date that exists in the
// Gregorian calendar (1900.02.29 becomes 1900.02.28, 2000.02.29 stays) and
// never rejects one; the year is never changed (0000 is a valid year here,
// and a leap year, though the engine holds no date before 0001).
#pragma once

#include <cstdint>

#include "ui/Control.h"

class DateField final : public Control {
  public:
    // Starts as 0000.00.00, inactive; draws its 10 cells at once.
    DateField(int x, int y, int fg, int bg);
    ~DateField();

    // Inactive: returns 0. Enter validates and returns 1.
    int HandleKey(KeyCode key) override;
    // Validates and returns the 10-character text.
    const char* Text() override;
    // 0000.00.00 overwritten with at most 10 characters of text, validated.
    void Put(const char* text) override;
    // Only when active: cursor 0 and redraw; the value stays.
    void Reset() override;
    void Activate() override;
    void Deactivate() override;

    int Cursor() const { return cursor; }
    bool IsActive() const { return active != 0; }

  private:
    void ShowCursor();
    void Validate();
    void StepRight();
    void StepLeft();
    void Redraw();

    std::int16_t y;
    std::int16_t cursor = 0;
    std::int16_t x;
    std::int16_t fg, bg;
    char text[11];
    std::uint8_t active = 0;
    std::int16_t year = 0;  // of the last validation, for the leap-year test
    std::uint8_t month = 0;
    std::uint8_t day = 0;
};
