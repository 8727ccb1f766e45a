// "2.市场信息读入": appends every record of a table the user names (a backup,
// typically on the floppy) to the market table.
//
// Refused before any record is appended: a name of no existing table (120),
// the market table itself (99: it would append the records it is reading
// without end), a table whose fields differ from the market table's (81).
// A failure while appending (a full disk, a write error) is shown and ends
// the restore; the market table then holds the records appended before it,
// each whole, in the source's order, as every acknowledged append is kept,
// and the user is told how many that is ("已读入 N 条记录"). This holds for a
// save of the market table that fails at the close too (a full disk): the
// records are then in its log, and the table opens with them.
//
// A restore is not done twice by mistake: when the market table already
// holds a record of the number (field 1) of the source's first record, as
// after a restore that was reported failed, the user is asked whether to
// read it in again (n, Esc or Enter: nothing is appended).
#pragma once

#include <cstdint>

#include "store/Engine.h"

class RestoreJob {
  public:
    explicit RestoreJob(int tableIndex);
    ~RestoreJob();
    RestoreJob(const RestoreJob&) = delete;
    RestoreJob& operator=(const RestoreJob&) = delete;

    // The dialog and, after Enter, the copy. 0 when every record was
    // appended, 1 when cancelled or failed (the failure already shown).
    int Run();

  private:
    // The dialog window; 1 with fileName set after Enter, 0 after Esc.
    int Dialog();
    int Copy();
    // *held = 1 when the target holds a record with the number of the
    // source's first record (none when the source is empty).
    ErrorCode HoldsFirstRecord(int* held);
    int Fail(ErrorCode code);
    void CloseBoth();

    std::int16_t tableIndex;
    char fileName[30] = {};
    TableHandle target = 0;  // the market table
    RecordHandle targetRecord = 0;
    TableHandle source = 0;  // the named table
    RecordHandle sourceRecord = 0;
    std::int16_t failed = 0;
    std::int32_t appended = 0;  // records appended by this restore
};
