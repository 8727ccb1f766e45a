// A selection list whose items carry a check mark that Enter toggles. Each
// row is "[ ]" at x 0 with the mark (X or blank) at x 8 and the item text
// at x 24; the window is 8 * width + 40 wide.
#pragma once

#include "ui/ListBox.h"

class CheckList final : public SelectionList {
  public:
    CheckList(Window* parent, int dx, int dy, int width, int rows, int fg, int bg, int hiFg,
              int hiBg, int style);
    ~CheckList();

    // Whether item `index` (order of Put) carries the check mark.
    bool Marked(int index) const;
};
