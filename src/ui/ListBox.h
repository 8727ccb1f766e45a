// Scrolling selection lists in a window of their own: ListBox (one choice)
// and CheckList (the same with a check mark per item that Enter toggles).
//
// The owner adds items with Put, gives the list the focus with Activate,
// handles Esc and its own keys, and passes the rest to HandleKey; when
// HandleKey returns 1 the owner reads Text or CurrentIndex. Items keep the
// order of Put; the list never sorts.
//
// Invariants: top + row < count whenever count > 0, and current is the node
// whose index is top + row after every key. Nodes are found by walking the
// links from the current node, there is no index array.
#pragma once

#include <cstdint>

#include "screen/Window.h"
#include "ui/Control.h"

struct ListNode {
    char* text;           // owned, width + 2 bytes, cut at width bytes
    std::uint16_t index;  // position in the order of Put, from 0
    std::uint8_t mark;    // CheckList: 1 when checked
    ListNode* next;
    ListNode* prev;
};

// Test hook: when set, it is asked before each allocation Put makes (first
// the node, then its text buffer); returning true makes that allocation fail.
using ListAllocationFault = bool (*)();
void SetListAllocationFault(ListAllocationFault fault);

// What ListBox and CheckList share; they differ only in how a row is drawn
// and in the width of their window.
class SelectionList : public Control {
  public:
    int HandleKey(KeyCode key) override;
    // The current item's text, or nullptr when the list is empty.
    const char* Text() override;
    // Appends an item, cut at width bytes. When memory runs out it writes
    // "Malloc error!" to standard output and adds nothing.
    void Put(const char* text) override;
    // Only when active: empties the list and shows the empty highlighted row.
    void Reset() override;
    void Activate() override;
    void Deactivate() override;
    // -1 when the list is empty.
    int CurrentIndex() override;

    int Count() const { return count; }
    int Top() const { return top; }
    int Row() const { return row; }
    bool IsActive() const { return active != 0; }
    Window* ListWindow() const { return window; }

  protected:
    // Creates and opens the list's window at (parent x + dx, parent y + dy).
    SelectionList(bool checkMarks, Window* parent, int dx, int dy, int width, int rows, int fg,
                  int bg, int hiFg, int hiBg, int style);
    // Closes and destroys the window (restoring what it covered) and frees
    // every item.
    ~SelectionList();

    void DrawCurrent(bool highlighted);
    // The node of item `index`, or nullptr when there is none.
    ListNode* NodeAt(int index) const;

  private:
    void DrawRow(int r, const ListNode* node, bool highlighted);
    void DrawBlankRow(int r);
    void RedrawPage();
    void FreeNodes();

    bool checkMarks;

    Window* parent;
    Window* window;
    std::int16_t width;
    std::int16_t rows;
    std::int16_t fg, bg;
    std::int16_t hiFg, hiBg;
    std::uint8_t active = 0;
    ListNode* head = nullptr;
    ListNode* tail = nullptr;
    ListNode* current = nullptr;
    std::uint16_t count = 0;
    std::int16_t top = 0;
    std::int16_t row = 0;
};

// Each row: a blank cell at x 0 (part of the highlight bar) and the item
// text as a field of width cells at x 8. The window is 8 * width + 32 wide.
class ListBox final : public SelectionList {
  public:
    ListBox(Window* parent, int dx, int dy, int width, int rows, int fg, int bg, int hiFg, int hiBg,
            int style);
    ~ListBox();

    // As HandleKey; Del re-highlights the current row and returns 2.
    int HandleKeyOrDelete(KeyCode key);
};
