// Stored query definitions: which fields of a table carry conditions and
// which are shown, kept by name in a definition table so that the condition
// query can offer them again. The condition inputs are never stored.
//
// SEACOND (35) and SSEACOND (36) records: field 1 short, the registry index
// of the queried table; field 2 alpha, the name (at most 36 bytes); fields 3
// and 4 alpha, the condition and the display flags, one '0'/'1' a field of
// the queried table. STACOND (37) is keyed by the same two first fields. A
// definition is the first record in table order with its (index, name)
// pair; names compare byte for byte, whole.
#pragma once

#include <cstdint>

#include "store/Engine.h"
#include "store/TableContext.h"

struct MarketModule;

constexpr int kStoredNameBufferSize = 42;  // what the chooser's caller hands it
constexpr int kStoredNameSize = 37;        // 36 bytes and the NUL

// From the current record of a definition table on, moves to the first
// record of the pair (tableIndex, name) and leaves it in the buffer: 0 with
// *found set, or cleared at the end of the table; or the engine error.
ErrorCode FindDefinition(TableHandle table, RecordHandle record, int tableIndex,
                         const char* name, bool* found);

// Lets the user pick one of the definitions stored for the module's table in
// conditionTable (35 queries, 37 statistics), or delete one with Del.
// Returns nameBuffer holding the chosen name, or null after Esc, after a
// deletion, after an engine error (shown) and, with 158 shown, when the
// table holds no definition for the module's table.
// Precondition: nameBuffer holds kStoredNameBufferSize bytes.
char* ChooseStoredCondition(MarketModule* module, char* nameBuffer, int conditionTable);

// The deletion of one stored definition, made by the chooser for the
// module's table and destroyed right after (closing the table if open).
struct StoredConditionDeleter : TableContext {
    StoredConditionDeleter(int tableIndex, const char* name, int conditionTable);
    ~StoredConditionDeleter();
    StoredConditionDeleter(const StoredConditionDeleter&) = delete;
    StoredConditionDeleter& operator=(const StoredConditionDeleter&) = delete;

    // kind 35: the SEACOND record; kind 37: the STACOND record, then (only
    // when that went well) the SSEACOND record. 0 when deleted; 1 when no
    // record matched, after an engine error (shown), or for any other kind.
    int DeleteStoredDefinition(int kind, int tableIndex, const char* name);

    char name[kStoredNameSize];
    std::int16_t conditionTable;
};
