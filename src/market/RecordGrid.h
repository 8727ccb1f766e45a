// The record grid: the records of a table one a line, its fields in columns
// headed by their titles, scrolled line by line, page by page and column by
// column. Columns have the fixed width of their field (displayWidth cells)
// and a one-cell gap; as many as fit are shown, and the view is always
// filled towards the left. Every line shown is read from the table when it
// is drawn; nothing is cached.
#pragma once

#include <cstdint>

#include "market/RecordForm.h"
#include "screen/Keyboard.h"

class RecordGrid : public RecordForm {
  public:
    std::int32_t Top() const { return top; }
    std::int32_t Cursor() const { return cursor; }
    std::int32_t Count() const { return count; }
    int FirstColumn() const { return firstColumn; }
    int VisibleColumns() const { return visibleColumns; }
    int UsedWidth() const { return usedWidth; }
    int ColumnX(int i) const { return columnX[i]; }

  protected:
    RecordGrid() = default;
    ~RecordGrid() = default;

    // Draws the frame, lays out the columns from the first, reads the count
    // and draws every line.
    void Build();
    // Until Tab (1) or Esc (0); 0 also once the form has failed.
    int BrowseLoop();
    void Layout();
    void Widen();
    void DrawLines(int from);
    void DrawBar();
    void Key(KeyCode key);

    std::int32_t top = 0;  // record on the first grid line (hides the form's line index)
    std::int16_t firstColumn = 0;
    std::int32_t cursor = 0;
    std::int32_t count = 0;
    std::int16_t gridWidth = 0;
    std::int16_t usedWidth = 0;
    std::int16_t gridX = 0, gridY = 0;
    std::int16_t gridRows = 0;
    std::int16_t visibleColumns = 0;
    std::int16_t columnX[50] = {};
    std::uint8_t headerDirty = 0;
};

// The grid of one registry table, for browsing (mode 1): the accessories'
// name cards and manager's log.
class GridBrowser : public RecordGrid {
  public:
    GridBrowser(int tableIndex, int mode);
    // Repaints the empty work area, then closes what the form opened.
    ~GridBrowser();

    // The browse loop again after every Tab, until Esc or a failure.
    void Run();

  private:
    std::int16_t tableIndex;
    std::uint8_t mode;
};
