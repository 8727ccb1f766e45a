// "1.市场信息备份": copies the records of a table whose date lies in a range
// into a table whose name (with drive and path, typically on the floppy) the
// user types.
//
// The backup table gets the structure of the backed-up table; it is built
// under a scratch name beside it and only at the end renamed to the name
// typed, so a table of that name that already exists is replaced whole or,
// when anything fails, left as it was. Scratch tables (~MKTBK0 to ~MKTBK9
// beside the name typed) that an earlier backup left when it did not end
// are removed by the next one, except those a process holds open, which it
// passes over (86 when all ten are held). A name that denotes a table the
// system uses (the registry's, CONFIG) is refused with 99 before anything
// is touched.
#pragma once

#include <cstdint>

#include "store/Engine.h"

class BackupJob {
  public:
    // dateField: the number of the date field that selects the records.
    BackupJob(int tableIndex, int dateField);
    // Repaints the work area (FrameRaised (144, 50, 496, 370) in colour 7).
    ~BackupJob();
    BackupJob(const BackupJob&) = delete;
    BackupJob& operator=(const BackupJob&) = delete;

    // The dialog and, when confirmed, the copy. 0 when the backup table was
    // written, 1 when cancelled or failed (the failure already shown).
    int Run();

  private:
    enum Answer { kGo, kEdit, kCancel };
    // The dialog drawn into the work area; kGo with fileName, from and to
    // set, else kCancel.
    Answer Dialog();
    Answer Confirm();
    // The copy after a confirmed dialog; 0 or 1 as Run.
    int Copy();
    // Picks a scratch name beside fileName that names no existing table.
    int PickScratch();
    // Sets failed when code is nonzero, after showing it.
    int Fail(ErrorCode code);
    void CloseBoth();

    std::int16_t tableIndex;
    std::int16_t dateField;
    char fileName[30] = {};
    TableHandle source = 0;  // the backed-up table
    RecordHandle sourceRecord = 0;
    TableHandle target = 0;  // the scratch table being filled
    RecordHandle targetRecord = 0;
    std::int16_t failed = 0;
    std::int32_t from = 0, to = 0;  // day numbers, both ends included
    char scratch[48] = {};          // fileName's directory and a scratch table name
};
