// The single-item query: one record of a table, chosen by its key in the
// lookup dialog, shown field by field with the fields' titles in a panel of
// the work area that scrolls with Up and Down. Nothing is written.
#pragma once

#include <cstdint>
#include <string>

#include "store/Engine.h"

class LookupDialog;

// The fields the lookup dialog shows for the market table, the key first.
constexpr char kSingleItemFields[7] = {1, 2, 3, 4, 5, 11, 0};

constexpr int kItemMaxFields = 35;

struct ItemField {
    char name[25] = {};
    char title[9] = {};
    std::uint8_t fieldNo = 0;  // from 1
    char type = 0;             // A, N, $, D or S
    std::uint8_t width = 0;    // An → n, N $ D → 10, S → 6
    std::string value;         // the formatted value; empty for a blank one
};

class SingleItemQuery {
  public:
    // Opens the table, reads its fields (all but "Explain…") and their titles
    // and draws the panel frame. keyFields: field numbers for the lookup
    // dialog, 0-terminated, at most 6.
    SingleItemQuery(int tableIndex, const char* keyFields);
    // Closes what is open and repaints the empty work area.
    ~SingleItemQuery();
    SingleItemQuery(const SingleItemQuery&) = delete;
    SingleItemQuery& operator=(const SingleItemQuery&) = delete;

    // The lookup dialog, then the chosen record in the panel until Esc.
    void Run();

    bool Failed() const { return failed != 0; }
    int FieldCount() const { return fieldCount; }
    const ItemField& Field(int i) const { return fields[i]; }
    int Top() const { return top; }

  private:
    bool Fail(ErrorCode code);
    bool OpenTable();
    void CloseTable();
    void ReadFields();
    void ReadTitles();
    void FormatRecord();
    void DrawRows();

    std::uint8_t opened = 0;
    std::int16_t fieldCount = 0;
    char keyFields[7] = {};
    std::int16_t tableIndex;
    std::int32_t selected = -1;
    ItemField fields[kItemMaxFields];
    TableHandle tableHandle = 0;
    RecordHandle recordHandle = 0;
    bool tableOpen = false, recordOpen = false;
    TableHandle dictHandle = 0;
    RecordHandle dictRecord = 0;
    std::int16_t top = 0;
    std::int16_t rows = 0;
    LookupDialog* dialog = nullptr;
    std::uint8_t failed = 0;
    std::int16_t x = 144, y = 64, width = 496, height = 356;
    std::int16_t maxRows = 19;
};
