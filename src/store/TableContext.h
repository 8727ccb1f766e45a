// A registry table opened together with its field list and what each field
// means to the user (title, role letter, code table, formula), read from the
// field dictionary ENGCH. The query, statistics, report and backup objects
// start with one.
#pragma once

#include <cstdint>

#include "store/Engine.h"

constexpr int kMaxContextFields = 35;

struct FieldInfo {
    char name[25];
    char type[5];        // "A20", "N", "$", "D" or "S"
    char role;           // role letter from ENGCH field 2 (0 when none)
    std::int16_t codeTable;  // registry index of the code table (ENGCH field 3)
    char title[9];       // Chinese title, at most 4 characters (ENGCH field 5)
    char formula[7];     // formula letters of a computed field (ENGCH field 4)
};

struct TableContext {
    std::int16_t tableIndex;
    TableHandle table;
    RecordHandle record;  // ENGCH's buffer while the list loads, then the owner's
    FieldInfo fields[kMaxContextFields];
    std::int16_t fieldCount;
    std::int32_t recordCount;
    std::int16_t isOpen;
};

// Allocates a context when given null; sets the index and clears the counts.
TableContext* TableContextInit(TableContext* context, int tableIndex);
// Opens the table and loads its field list with the exact dictionary lookup.
// 0 on success, 1 on failure (already shown). The table stays open after a
// failure in the field list; the owner closes it through isOpen.
int TableContextOpen(TableContext* context);
// The same with the prefix lookup, which fills only the titles and role
// letters: from the first ENGCH record whose name begins with the field's
// name less its last character (the last record when none does).
int TableContextOpenByPrefix(TableContext* context);
int TableContextClose(TableContext* context);
// The number after the type letter ("A20" → 20; 0 for the other types).
int FieldWidth(const char* type);
// Copies field `index` (from 0); an index outside the loaded fields gives an
// empty FieldInfo.
FieldInfo* CopyFieldInfo(FieldInfo* destination, const TableContext* context, int index);
