// The table lookup dialog: pick one record of a table by its key, typed in
// the input line above or chosen from the two-column list of all keys below,
// with up to five further fields of the record under the cursor in a detail
// window. The dialog opens the table itself, so the caller closes its own
// handle on it before constructing the dialog and reopens it afterwards.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "screen/Keyboard.h"
#include "store/Engine.h"

struct Window;
class TextField;

constexpr int kLookupMaxColumns = 6;

struct LookupColumn {
    std::int16_t fieldNo;  // field number in the table, from 1
    char name[25];
    char title[9];  // at most 4 Chinese characters
    char type;      // A, N, $, D or S
    std::uint8_t width;  // cells: the alpha width, 10 for N, $ and D, 6 for S
    std::vector<std::string> values;  // the text of each slot of the page
};

class LookupDialog {
public:
    // fieldList: field-number bytes, NUL-terminated, the key field first; at
    // most 6 are used. A title whose first byte is 'A' takes the key
    // column's title from the field dictionary too.
    LookupDialog(int rows, const char* tableName, const char* fieldList, const char* title);
    ~LookupDialog();
    LookupDialog(const LookupDialog&) = delete;
    LookupDialog& operator=(const LookupDialog&) = delete;

    // 1 when the user chose (Enter); 0 for Esc or after an engine failure.
    int Run();
    // List focus: the 0-based index of the current record (-1 when the table
    // is empty). Input focus: an exact search for the typed text, moving the
    // table's position: the index found or -1.
    std::int32_t SelectedRecord();
    // List focus: the key text of the current slot; input focus: the typed text.
    std::string SelectedText();
    // Asks, then deletes the record of the current key; 1 when one was deleted.
    int DeleteSelected();

    bool Failed() const { return failed != 0; }
    int Focus() const { return focus; }
    std::int32_t Top() const { return top; }
    std::int32_t Cursor() const { return cursor; }
    std::int32_t Count() const { return count; }
    const std::string& SearchText() const { return search; }

private:
    bool Fail(ErrorCode code);  // shows a nonzero code and sets failed
    bool OpenTable(const char* tableName, const char* fieldList);
    bool ReadTitles(bool keyTitleToo);
    void Draw();
    void LoadPage();
    void DrawSlot(int slot, bool current);
    void DrawDetails(bool blank);
    void DrawSearch();
    void ShowCurrent();
    void ShowNormal();
    void ListKey(KeyCode key);
    void IncrementalSearch(KeyCode key);
    std::int32_t ExactSearch(const char* key);
    int Width0() const { return columns[0].width; }
    void ToList();
    void ToInput();
    void ClearHint();

    Window* listWindow = nullptr;
    Window* detailWindow = nullptr;
    std::int16_t detailWidth = 0;
    std::int16_t rows;
    std::int16_t fg = 8, bg = 3, hiFg = 15, hiBg = 2;
    std::int16_t slots;
    std::uint8_t focus = 0;
    std::int16_t pitch = 0;
    std::string search;  // at most W bytes and at most 39
    std::int16_t shownLength = 0;
    std::string tableName;
    std::int32_t count = 0;
    std::int32_t top = 0;
    std::int32_t cursor = 0;
    std::int32_t result = -1;
    std::int16_t maxWidth = 0;
    LookupColumn columns[kLookupMaxColumns];
    TableHandle table = 0;
    RecordHandle record = 0;
    bool tableOpen = false, recordOpen = false;
    TableHandle dictTable = 0;
    RecordHandle dictRecord = 0;
    std::int16_t columnCount = 0;
    TextField* input = nullptr;
    std::uint8_t failed = 0;
};
