// What the three maintenance jobs share: the completion window, the guard
// that keeps a typed name off the tables the system itself uses, and the
// comparison of two tables' structures.
#pragma once

#include "store/Engine.h"

// The window (150, 196, 300, 100), colour 4, shadow and ridge, with `text`
// and "请按任一键返回!" in yellow; any key closes it.
void ShowCompletion(const char* text);

// Clears the hint panel (224 blanks).
void ClearHint();

// *system = 1 when `name` denotes, in any spelling, a table of the registry
// or CONFIG, whether or not that table exists. 0, or the engine's error for
// a name it cannot compare (not shown).
ErrorCode NamesSystemTable(const char* name, int* system);

// *agree = 1 when the two open tables have the same fields: as many, in the
// same order, with the same names (without regard to case) and types. The
// engine's own check at RecordBufferCopy compares types only, so a table
// whose fields were renamed or reordered within one type would pass it.
// 0, or the engine's error (not shown).
ErrorCode StructuresAgree(TableHandle first, TableHandle second, int* agree);

// Closes what is open of a table and its record buffer, in that order of
// need (buffer first), and clears the handles; a zero handle is not open.
// Returns the first nonzero result (not shown).
ErrorCode CloseTable(TableHandle* table, RecordHandle* record);
