// Small pieces the query's dialogues share.
#pragma once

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

}  // namespace query_support
