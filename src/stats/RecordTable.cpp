/*
 * Opens a table, then its record buffer, and closes them in reverse; a flag for each lets Close
 * undo a half-finished Open.
 */
#include "stats/RecordTable.h"

int RecordTable::Open(const char* name) {
    if (ShowError(TableOpen(name, &table, 0, 0)) != 0) return 1;
    tableOpen_ = true;
    if (ShowError(RecordBufferOpen(table, &record)) != 0) return 1;
    recordOpen_ = true;
    return 0;
}

int RecordTable::Close() {
    int failed = 0;
    if (recordOpen_ && ShowError(RecordBufferClose(record)) != 0) failed = 1;
    if (tableOpen_ && ShowError(TableClose(table)) != 0) failed = 1;
    // Cleared after a failure too, so the destructor does not try again.
    recordOpen_ = tableOpen_ = false;
    return failed;
}
