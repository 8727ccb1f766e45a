// A table opened with one record buffer for one step of a statistics and
// closed again on every way out (the destructor closes what is open).
// Engine errors are shown where they happen.
#pragma once

#include "store/Engine.h"
#include "ui/Message.h"

class RecordTable {
  public:
    RecordTable() = default;
    ~RecordTable() { Close(); }
    RecordTable(const RecordTable&) = delete;
    RecordTable& operator=(const RecordTable&) = delete;

    // 0, or 1 after the error was shown (what was opened stays for Close).
    int Open(const char* name);
    // Closes the buffer and the table if open; 1 when either failed.
    int Close();

    // Calls read () for every record from the first, with the record in the
    // buffer: 0 at the end of the table, 1 after an error (shown) or when
    // read returns nonzero. An empty table is the engine's error 105.
    template <typename Read>
    int ForEach(Read read) {
        if (ShowError(RecordFirst(table)) != 0) return 1;
        for (;;) {
            if (ShowError(RecordGet(table, record)) != 0) return 1;
            if (read() != 0) return 1;
            const ErrorCode next = RecordNext(table);
            if (next == kEndOfTable) return 0;
            if (ShowError(next) != 0) return 1;
        }
    }

    TableHandle table = 0;
    RecordHandle record = 0;

  private:
    static constexpr ErrorCode kEndOfTable = 101;
    bool tableOpen_ = false, recordOpen_ = false;
};
