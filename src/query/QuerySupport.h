// Small pieces the query's dialogues share.
#pragma once

#include <functional>

#include "store/TableContext.h"

namespace query_support {

// The first field in table order whose title begins with text (compared
// over the length of text, never beyond the title's end): its index, or -1
// (also for no text).
int FieldByTitle(const TableContext* context, const char* text);

// Clears the hint panel (224 blanks).
void ClearHint();

// The hint panel as the main screen shows it with no hint: the raised panel
// and its caption, for a window that covered it and repaints no background.
void DrawEmptyHintPanel();

// The results menu of a query or a statistics at (0, 120): the entries in a
// list (the last one leaves), "请输入您的选择" under it, keys read with help
// topic helpTopic, until Esc or the last entry. choose(k) does entry k;
// entry 0, the browse, runs with the menu closed (the viewer takes the
// screen) and the list made anew after it. The caller repaints after.
void RunResultsMenu(const char* const* entries, int count, int helpTopic,
                    const std::function<void(int)>& choose);

}  // namespace query_support
