#include "market/MarketEntry.h"

#include <cstdio>
#include <cstring>

#include "screen/Keyboard.h"
#include "screen/Window.h"
#include "store/Registry.h"
#include "ui/LookupDialog.h"
#include "ui/Message.h"

namespace {

constexpr ErrorCode kNotFound = 89;

// The action's field list: bytes 1 … up to the first 0.
void CopyFieldList(char* list, const char* action) {
    int k = 0;
    // Takes at most 7 bytes, so list needs room for 8 with the closing 0. Bytes 1, 2, 3, 0 give
    // the list 2, 3.
    for (; k < 7 && action[k + 1] != 0; ++k) list[k] = action[k + 1];
    list[k] = 0;
}

}  // namespace

MarketEntry::MarketEntry(int index, const char* action)
    : recordIndex(static_cast<unsigned char>(action[0])) {
    x = 144;
    y = 64;
    width = 496;
    height = 356;
    rowsLimit = 19;
    CopyFieldList(fieldList, action);
    Open(index, 0);
}

MarketEntry::~MarketEntry() { FrameRaised(144, 50, 496, 370, 7); }

void MarketEntry::Run() {
    if (failed) return;
    if (recordIndex == 0) {
        EnterRecords();
    } else {
        ModifyRecord();
    }
}

void MarketEntry::EnterRecords() {
    while (!failed) {
        ClearValues(1);
        for (;;) {
            const int answer = RunForm();
            if (failed || answer == 2) return;
            if (answer == 0) break;  // discarded: a fresh form
            if (Fail(PutAlpha(record, 1, fields[0].text.c_str()))) return;
            if (SearchField(table, record, 1, kSearchExact) == 0) {
                DuplicateMessage();
                continue;  // the same texts again
            }
            FillRecordBuffer();
            if (!failed) Fail(RecordAppend(table, record));
            // Refused (a full disk, a value the table cannot hold): shown,
            // and the same texts again, to correct or to leave with Esc.
            if (!KeepAfterRefusal()) {
                if (closeAfterSave) EndRunAtClose();
                break;
            }
        }
    }
}

void MarketEntry::ModifyRecord() {
    // The dialog opens the table itself.
    CloseTable();
    if (failed) return;
    lookup = new LookupDialog(10, TableName(tableIndex), fieldList, fields[0].title);
    const int chosen = lookup->Run();
    if (chosen == 1) recordIndex = lookup->SelectedRecord();
    delete lookup;
    lookup = nullptr;
    if (chosen != 1 || !OpenTable()) return;
    GotoRecord(recordIndex);
    LoadRecord();
    if (failed) return;
    // A write-back the engine refuses (a key another record holds, a full
    // disk) is shown and the form comes back with the texts as typed.
    do {
        if (RunForm() != 1) return;
        FillRecordBuffer();
        GotoRecord(recordIndex);
        if (!failed) Fail(RecordUpdate(table, record));
    } while (KeepAfterRefusal());
    if (closeAfterSave) EndRunAtClose();
}

void MarketEntry::DuplicateMessage() {
    Window* window = WindowCreate(150, 200, 300, 100, 4, 0x83);
    WindowOpen(window);
    WindowText(window, 34, 20, "这个        已经存在", 15);
    // Fills the gap left in the line above: 66 is 34 plus 32 for its first two characters.
    WindowText(window, 66, 20, fields[0].title, 14);
    WindowText(window, 80, 48, "请另输入一个值!", 14);
    ReadKey();
    WindowDestroy(window);
}

MarketDelete::MarketDelete(int index, const char* action)
    : tableIndex(static_cast<std::int16_t>(index)) {
    std::snprintf(tableName, sizeof tableName, "%s", TableName(index));
    CopyFieldList(fields, action);
}

MarketDelete::~MarketDelete() { delete lookup; }

void MarketDelete::Run() {
    lookup = new LookupDialog(10, tableName, fields, "A");
    const int chosen = lookup->Run();
    if (chosen == 1) {
        record = lookup->SelectedRecord();
        if (record != -1) lookup->DeleteSelected();
    }
    // Read before the dialog is deleted. The pointer is then cleared, so the destructor does not
    // delete it twice.
    failed = lookup->Failed() ? 1 : 0;
    delete lookup;
    lookup = nullptr;
    // Chosen without a record (-1): shown only now that the dialog is gone, and not on top of a
    // failure.
    if (chosen == 1 && record == -1 && !failed) ShowError(kNotFound);
}
