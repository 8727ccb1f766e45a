/*
 * Keeps items in a doubly linked list and shows a window of rows onto it. The selection is held
 * twice, as top + row and as the current node, and HandleKey brings the two together after each
 * key. Drawing follows one pattern: remove the highlight from the old row, change the position,
 * repaint the page if top moved, then highlight the new row. Put follows it too, but leaves the
 * selection where it was. The derived classes choose the row layout through checkMarks and
 * deactivate the list before the base destructor closes the window.
 */
#include "ui/ListBox.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "screen/Screen.h"

namespace {

ListAllocationFault allocationFault = nullptr;

bool AllocationFails() { return allocationFault != nullptr && allocationFault(); }

int RowY(int r) { return 4 + 18 * r; }

}  // namespace

void SetListAllocationFault(ListAllocationFault fault) { allocationFault = fault; }

SelectionList::SelectionList(bool checkMarks, Window* parent, int dx, int dy, int width, int rows,
                             int fg, int bg, int hiFg, int hiBg, int style)
    : checkMarks(checkMarks),
      parent(parent),
      window(nullptr),
      width(static_cast<std::int16_t>(width)),
      rows(static_cast<std::int16_t>(rows)),
      fg(static_cast<std::int16_t>(fg)),
      bg(static_cast<std::int16_t>(bg)),
      hiFg(static_cast<std::int16_t>(hiFg)),
      hiBg(static_cast<std::int16_t>(hiBg)) {
    // Without a parent, dx and dy count from the origin.
    int px = parent ? parent->x : 0;
    int py = parent ? parent->y : 0;
    int w = 8 * width + (checkMarks ? 40 : 32);
    window = WindowCreate(px + dx, py + dy, w, 18 * rows + 24, bg, style);
    // A failed window creation is tolerated: the drawing methods return early when window is null,
    // while items and keys keep working.
    if (window) WindowOpen(window);
}

SelectionList::~SelectionList() {
    if (window) {
        WindowClose(window);
        WindowDestroy(window);
    }
    FreeNodes();
}

// Reads next before deleting the node that holds it. The counters count, top and row are not reset
// here; Reset does that itself.
void SelectionList::FreeNodes() {
    for (ListNode* node = head; node != nullptr;) {
        ListNode* next = node->next;
        delete[] node->text;
        delete node;
        node = next;
    }
    head = tail = current = nullptr;
}

// Walks from the current node, so nearby rows cost few steps: from index 5 to 7 takes two steps
// forward, and the backward loop then does nothing. An index past the end runs off the list and
// yields nullptr.
ListNode* SelectionList::NodeAt(int index) const {
    ListNode* node = current ? current : head;
    while (node != nullptr && node->index < index) node = node->next;
    while (node != nullptr && node->index > index) node = node->prev;
    return node != nullptr && node->index == index ? node : nullptr;
}

void SelectionList::DrawRow(int r, const ListNode* node, bool highlighted) {
    if (window == nullptr) return;
    // A null node stands for the empty list, whose row is still drawn and can carry the highlight.
    const char* text = node ? node->text : "";
    int y = RowY(r);
    int textFg = highlighted ? hiFg : fg;
    int textBg = highlighted ? hiBg : bg;
    if (checkMarks) {
        // Highlighted, only the text gets the bar; brackets and mark keep
        // the list's background.
        WindowTextOpaque(window, 0, y, "[ ]", textFg, bg);
        WindowTextOpaque(window, 8, y, node && node->mark ? "X" : " ", textFg, bg);
        WindowTextField(window, 24, y, text, textFg, textBg, width);
    } else {
        WindowTextField(window, 8, y, text, textFg, textBg, width);
    }
}

// The current row: for ListBox the blank cell before the text goes with it,
// so the highlight bar is width + 1 cells wide.
void SelectionList::DrawCurrent(bool highlighted) {
    if (window == nullptr) return;
    if (!checkMarks) {
        WindowTextOpaque(window, 0, RowY(row), " ", highlighted ? hiFg : fg,
                         highlighted ? hiBg : bg);
    }
    DrawRow(row, current, highlighted);
}

void SelectionList::DrawBlankRow(int r) {
    if (window == nullptr) return;
    // Covers the cells before the text as well: three for "[ ]" in a check list, one blank cell
    // otherwise.
    WindowTextField(window, 0, RowY(r), "", fg, bg, width + (checkMarks ? 3 : 1));
}

void SelectionList::RedrawPage() {
    // On an empty list NodeAt gives nullptr, so every row is blanked.
    const ListNode* node = NodeAt(top);
    for (int r = 0; r < rows; ++r) {
        if (node != nullptr) {
            DrawRow(r, node, false);
            node = node->next;
        } else {
            DrawBlankRow(r);
        }
    }
}

void SelectionList::Put(const char* text) {
    DrawCurrent(false);
    ListNode* node = AllocationFails() ? nullptr : new (std::nothrow) ListNode{};
    char* buffer = nullptr;
    if (node != nullptr) {
        std::size_t size = static_cast<std::size_t>(width > 0 ? width : 0) + 2;
        buffer = AllocationFails() ? nullptr : new (std::nothrow) char[size]();
    }
    if (node == nullptr || buffer == nullptr) {
        // In either failure buffer is null, so only the node can need freeing. The list links are
        // still untouched at this point.
        delete node;
        std::fputs("Malloc error!\n", stdout);
        std::fflush(stdout);
        // The row was un-highlighted above; give it back its highlight.
        if (active) DrawCurrent(true);
        return;
    }
    // strncpy writes no terminator when the text has width bytes or more, so the next statement
    // sets it. A null text gives an empty item, since the buffer was allocated zeroed.
    if (text != nullptr && width > 0) std::strncpy(buffer, text, width);
    buffer[width > 0 ? width : 0] = '\0';
    node->text = buffer;
    // The index is the count before the increment, so it matches the item's place in the links.
    node->index = count;
    node->mark = 0;
    node->prev = tail;
    node->next = nullptr;
    if (tail != nullptr) tail->next = node;
    tail = node;
    // Only the first item becomes current; later ones join at the tail without moving the
    // selection.
    if (head == nullptr) {
        head = node;
        current = node;
    }
    ++count;
    // Draws the new item only if it falls on the visible page: with top 3 and 5 rows, item 7 goes
    // to row 4 and item 8 is not drawn.
    if (node->index - top < rows) DrawRow(node->index - top, node, false);
    if (active) DrawCurrent(true);
}

int SelectionList::HandleKey(KeyCode key) {
    if (!active) return 0;
    // This must happen before top, row or current change, because DrawCurrent finds the old row
    // through them.
    DrawCurrent(false);
    int result = 0;
    // For an empty list the tests top + row < last compare 0 with -1 and fail, so End, Down and
    // PgDn do nothing.
    const int last = count - 1;  // -1 when empty
    switch (key) {
        case kKeyEnter:
            // Enter returns 1 even for an empty list, so the owner has to expect nullptr from Text
            // or -1 from CurrentIndex.
            if (checkMarks && current != nullptr) current->mark = 1 - current->mark;
            result = 1;
            break;
        case kKeyHome:
            if (top != 0 || row != 0) {
                if (top != 0) {
                    top = 0;
                    RedrawPage();
                }
                row = 0;
            }
            break;
        case kKeyUp:
            if (top != 0 || row != 0) {
                // The highlight moves within the page first; only at the top row does the page
                // itself scroll by one.
                if (row > 0) {
                    --row;
                } else {
                    --top;
                    RedrawPage();
                }
            }
            break;
        case kKeyPgUp:
            if (top != 0 || row != 0) {
                if (top != 0) {
                    // The row is kept while the page moves back, and a short step stops at 0: top
                    // 7 with 10 rows becomes 0.
                    top = static_cast<std::int16_t>(top - rows > 0 ? top - rows : 0);
                    if (top + row > last) row = static_cast<std::int16_t>(last - top);
                    RedrawPage();
                } else {
                    row = 0;
                }
            }
            break;
        case kKeyEnd:
            if (top + row < last) {
                // Places the last item on the bottom row when more items follow the page: 25 items
                // in 10 rows give top 15 and row 9. Otherwise the last item is already visible and
                // only the row changes.
                if (top + rows < count) {
                    top = static_cast<std::int16_t>(count - rows);
                    row = static_cast<std::int16_t>(rows - 1);
                    RedrawPage();
                } else {
                    row = static_cast<std::int16_t>(last - top);
                }
            }
            break;
        case kKeyDown:
            if (top + row < last) {
                if (row < rows - 1) {
                    ++row;
                } else {
                    ++top;
                    RedrawPage();
                }
            }
            break;
        case kKeyPgDn:
            if (top + row < last) {
                if (top + rows < count) {
                    // Moves a full page and then pulls the row back if it passed the end. With 25
                    // items, 10 rows, top 10 and row 7, top becomes 20 and row 4, which is item
                    // 24.
                    top = static_cast<std::int16_t>(top + rows);
                    if (top + row > last) row = static_cast<std::int16_t>(last - top);
                    RedrawPage();
                } else {
                    row = static_cast<std::int16_t>(last - top);
                }
            }
            break;
        default:
            break;
    }
    // Brings current back in line with top + row, and has to precede DrawCurrent, which takes the
    // text from current. On an empty list current stays null.
    if (count > 0) current = NodeAt(top + row);
    DrawCurrent(true);
    return result;
}

// The pointer refers to the node's own buffer, so it ends with the item when Reset or the
// destructor frees the list.
const char* SelectionList::Text() { return current != nullptr ? current->text : nullptr; }

void SelectionList::Reset() {
    if (!active) return;
    if (window != nullptr) {
        WindowFillRop(window, 0, 0, 8 * width + 16, 18 * rows + 8, bg, kRopReplace);
    }
    // Freeing also nulls current, so the DrawCurrent below shows an empty row instead of reading a
    // deleted node.
    FreeNodes();
    count = 0;
    top = 0;
    row = 0;
    DrawCurrent(true);
}

void SelectionList::Activate() {
    if (active) return;
    // Put checks this flag, so items added before activation appear without a highlight.
    active = 1;
    DrawCurrent(true);
}

void SelectionList::Deactivate() {
    if (!active) return;
    DrawCurrent(false);
    active = 0;
}

int SelectionList::CurrentIndex() { return current != nullptr ? current->index : -1; }

ListBox::ListBox(Window* parent, int dx, int dy, int width, int rows, int fg, int bg, int hiFg,
                 int hiBg, int style)
    : SelectionList(false, parent, dx, dy, width, rows, fg, bg, hiFg, hiBg, style) {}

// The window still exists here, so the highlight can be removed; the base destructor closes it
// afterwards.
ListBox::~ListBox() { Deactivate(); }

int ListBox::HandleKeyOrDelete(KeyCode key) {
    if (!IsActive()) return 0;
    if (key == kKeyDel) {
        // Del removes no item and leaves the position alone; the result 2 lets the owner tell it
        // apart from Enter's 1.
        DrawCurrent(true);
        return 2;
    }
    return HandleKey(key);
}
