/*
 * Configures the shared list for check marks and reads them back; node lookup, key handling and
 * drawing stay in SelectionList.
 */
#include "ui/CheckList.h"

CheckList::CheckList(Window* parent, int dx, int dy, int width, int rows, int fg, int bg, int hiFg,
                     int hiBg, int style)
    : SelectionList(true, parent, dx, dy, width, rows, fg, bg, hiFg, hiBg, style) {}

CheckList::~CheckList() { Deactivate(); }

bool CheckList::Marked(int index) const {
    const ListNode* node = NodeAt(index);
    return node != nullptr && node->mark != 0;
}
