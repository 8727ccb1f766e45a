// A single-line field for numbers and query conditions: decimal digits, the
// blank and the condition characters . = < > ! & # | % + -. Every character
// is one byte and one cell. Same placement and cursor rules as TextField,
// with a one-cell cursor always.
#pragma once

#include "ui/Control.h"
#include "ui/LineField.h"

class NumberField final : public Control, public LineField {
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

  private:
    void ShowCursor();
};
