// The market record actions of "1.市场登录": entering new records one after
// the other and modifying one chosen record (MarketEntry, a RecordForm), and
// deleting one chosen record (MarketDelete).
#pragma once

#include <cstdint>

#include "market/RecordForm.h"

class LookupDialog;

// Action bytes: byte 0 the mode (0 enter, 1 modify), then the field
// numbers the lookup dialog shows, the key field first, ending with 0.
constexpr char kMarketEntryAction[8] = {0, 1, 2, 3, 4, 5, 11, 0};
constexpr char kMarketModifyAction[8] = {1, 1, 2, 3, 4, 5, 11, 0};
constexpr char kMarketDeleteAction[8] = {0, 1, 2, 3, 4, 5, 11, 0};

class MarketEntry : public RecordForm {
  public:
    // Opens the form on the table in the work area (panel drawn).
    MarketEntry(int tableIndex, const char* action);
    // Repaints the empty work area, then closes what the form opened.
    ~MarketEntry();

    // Mode 0: records are entered until Esc in the save prompt; each one
    // saved is appended to the table. Mode 1: one record chosen in the
    // lookup dialog is edited and, when saved, written back in its place.
    // A save the engine refuses is shown and the form comes back with every
    // text as typed, to be corrected and saved again or left with Esc.
    void Run();

  private:
    void EnterRecords();
    void ModifyRecord();
    void DuplicateMessage();

    // 0 while entering; in modify the chosen 0-based record index (-1 when
    // the typed key matched nothing). Named apart from the form's record
    // buffer.
    std::int32_t recordIndex;
    char fieldList[8] = {};  // the action's bytes 1…, 0-terminated
};

class MarketDelete {
  public:
    MarketDelete(int tableIndex, const char* action);
    ~MarketDelete();
    MarketDelete(const MarketDelete&) = delete;
    MarketDelete& operator=(const MarketDelete&) = delete;

    // A record chosen in the lookup dialog is deleted after "是否决定删除";
    // a typed key that matches nothing is reported as 89.
    void Run();

  private:
    std::int32_t record = -1;
    std::int16_t tableIndex;
    char tableName[33] = {};
    char fields[8] = {};
    std::uint8_t failed = 0;
    LookupDialog* lookup = nullptr;
};
