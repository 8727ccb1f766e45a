/*
 * Lets the user pick one record in a lookup dialog and shows it as a scrolling list of titles and
 * values. The constructor opens the table and fills fields with names, types and, from a
 * dictionary table, titles. Run closes the table for the dialog, opens it again, formats the
 * chosen record into the same fields and then scrolls over them without reading the table again.
 * Errors pass through Fail, which sets a lasting flag, so after one error Run does nothing more
 * for this object.
 */
#include "query/SingleItemQuery.h"

#include <cstdlib>
#include <cstring>

#include "market/ValueText.h"
#include "screen/Keyboard.h"
#include "screen/Screen.h"
#include "screen/Window.h"
#include "store/Registry.h"
#include "ui/LookupDialog.h"
#include "ui/MainScreen.h"
#include "ui/Message.h"

namespace {

const char kHint[] = "请用↑、↓键上下移动，Esc 键结束。";

// The panel's rows: title at 152, ":" at 216, the value from 232 to the
// inner edge of the frame at 632.
constexpr int kRowX = 152, kColonX = 216, kValueX = 232, kFirstRowY = 72;
// (632 - 232) / 8 gives 50 cells.
constexpr int kValueCells = (632 - kValueX) / 8;

}  // namespace

// Returns true for an error, so calls can be chained with && or end in a return. The flag is not
// reset afterwards.
bool SingleItemQuery::Fail(ErrorCode code) {
    if (code == 0) return false;
    ShowError(code);
    failed = 1;
    return true;
}

SingleItemQuery::SingleItemQuery(int index, const char* list)
    : tableIndex(static_cast<std::int16_t>(index)) {
    int k = 0;
    // Copies at most six numbers, which leaves the seventh place for the closing 0 even when the
    // list given is longer.
    for (; k < 6 && list[k] != 0; ++k) keyFields[k] = list[k];
    keyFields[k] = 0;
    if (!OpenTable()) return;
    opened = 1;
    ReadFields();
    ReadTitles();
    if (failed) return;
    // With 30 fields 19 rows are drawn and the panel scrolls; with 8 there are 8 rows and nothing
    // to scroll.
    rows = static_cast<std::int16_t>(fieldCount < maxRows ? fieldCount : maxRows);
    FrameSunken(x + 4, y + 4, width - 8, height - 8, 3);
}

SingleItemQuery::~SingleItemQuery() {
    delete dialog;
    CloseTable();
    FrameRaised(144, 50, 496, 370, 7);
}

// Each flag is set right after its open succeeds, so CloseTable can clear up after a half-finished
// opening.
bool SingleItemQuery::OpenTable() {
    if (Fail(TableOpen(TableName(tableIndex), &tableHandle, 0, 0))) return false;
    tableOpen = true;
    if (Fail(RecordBufferOpen(tableHandle, &recordHandle))) return false;
    recordOpen = true;
    return true;
}

// May be called repeatedly: Run calls it before the dialog and the destructor at the end. Each
// flag is cleared before its close, so a close that fails is not tried again.
void SingleItemQuery::CloseTable() {
    if (recordOpen) {
        recordOpen = false;
        Fail(RecordBufferClose(recordHandle));
    }
    if (tableOpen) {
        tableOpen = false;
        Fail(TableClose(tableHandle));
    }
}

void SingleItemQuery::ReadFields() {
    int count = 0;
    // The leading :: is needed because the member FieldCount hides the engine function.
    if (Fail(::FieldCount(tableHandle, &count))) return;
    for (int j = 1; j <= count && fieldCount < kItemMaxFields; ++j) {
        ItemField& field = fields[fieldCount];
        char type[5] = {};
        if (Fail(FieldName(tableHandle, j, sizeof field.name, field.name))) return;
        // The slot is used again for the next field, while fieldNo keeps the engine's number: if
        // the third of four fields is skipped, slots 0, 1 and 2 hold fields 1, 2 and 4.
        if (std::strncmp(field.name, "Explain", 7) == 0) continue;
        if (Fail(FieldType(tableHandle, j, sizeof type, type))) return;
        field.type = type[0];
        field.width = static_cast<std::uint8_t>(FieldTypeWidth(type));
        field.fieldNo = static_cast<std::uint8_t>(j);
        field.value.clear();
        ++fieldCount;
    }
}

void SingleItemQuery::ReadTitles() {
    if (failed) return;
    if (Fail(TableOpen(TableName(kTableEngCh), &dictHandle, 0, 0))) return;
    bool ok = !Fail(RecordBufferOpen(dictHandle, &dictRecord));
    for (int i = 0; ok && i < fieldCount; ++i) {
        ItemField& field = fields[i];
        // Looks the field name up in dictionary field 1 and takes the title from field 5; the
        // first step that fails ends the loop.
        ok = !Fail(PutAlpha(dictRecord, 1, field.name)) &&
             !Fail(SearchField(dictHandle, dictRecord, 1, kSearchExact)) &&
             !Fail(RecordGet(dictHandle, dictRecord)) &&
             !Fail(GetAlpha(dictRecord, 5, sizeof field.title, field.title));
    }
    if (ok) {
        Fail(RecordBufferClose(dictRecord));
        Fail(TableClose(dictHandle));
    } else {
        // The first error has been shown already, so results of these closes are not reported.
        RecordBufferClose(dictRecord);
        TableClose(dictHandle);
    }
}

void SingleItemQuery::Run() {
    if (failed) return;
    // The dialog opens the table itself.
    CloseTable();
    if (failed) return;
    dialog = new LookupDialog(10, TableName(tableIndex), keyFields,
                              fieldCount > 0 ? fields[0].title : "");
    const int chosen = dialog->Run();
    if (chosen == 1) selected = dialog->SelectedRecord();
    delete dialog;
    // Reset because the destructor deletes the dialog too.
    dialog = nullptr;
    if (chosen != 1) return;

    if (!OpenTable()) return;
    // The dialog's record number counts from 0, the engine's from 1.
    if (Fail(RecordGoto(tableHandle, selected + 1))) return;
    if (Fail(RecordGet(tableHandle, recordHandle))) return;
    FormatRecord();
    if (failed) return;

    ShowHint(kHint);
    top = 0;
    DrawRows();
    for (;;) {
        const KeyCode key = ReadKey();
        if (key == kKeyEsc) break;
        if (key == kKeyUp) {
            if (top > 0) {
                --top;
                DrawRows();
            } else {
                Beep();
            }
        } else if (key == kKeyDown) {
            // With 30 fields and 19 rows top stops at 11, where fields 11 to 29 are in view. This
            // keeps top + k within fields in DrawRows.
            if (top + rows >= fieldCount) {
                Beep();
            } else {
                ++top;
                DrawRows();
            }
        }
    }
    ClearHint();
}

// A blank number or date is shown empty, as the lookup dialog shows it.
void SingleItemQuery::FormatRecord() {
    for (int i = 0; i < fieldCount && !failed; ++i) {
        ItemField& field = fields[i];
        field.value.clear();
        if (field.type == 'A') {
            char text[256] = {};
            // One more than the width for the closing zero; as width is a single byte, 256 is
            // enough.
            if (Fail(GetAlpha(recordHandle, field.fieldNo, field.width + 1, text))) return;
            field.value = text;
            continue;
        }
        int blank = 0;
        if (Fail(FieldIsBlank(recordHandle, field.fieldNo, &blank))) return;
        if (blank) continue;
        if (field.type == 'D') {
            std::int32_t date = 0;
            if (Fail(GetDate(recordHandle, field.fieldNo, &date))) return;
            field.value = DateValueText(date);
        } else if (field.type == 'S') {
            std::int16_t value = 0;
            if (Fail(GetShort(recordHandle, field.fieldNo, &value))) return;
            field.value = std::to_string(value);
        } else {
            double value = 0;
            if (Fail(GetDouble(recordHandle, field.fieldNo, &value))) return;
            field.value = NumberValueText(value);
        }
    }
}

void SingleItemQuery::DrawRows() {
    for (int k = 0; k < rows; ++k) {
        const ItemField& field = fields[top + k];
        const int rowY = kFirstRowY + 18 * k;
        // Clears the whole strip first, so a short value leaves nothing of a longer one behind.
        FillRectRop(kRowX, rowY, 480, 18, 3, kRopReplace);
        DrawTextField(kRowX, rowY, field.title, 0, 3, 8);
        DrawTextOpaque(kColonX, rowY, ":", 0, 3);
        // A value wider than the panel is cut at its inner edge, before a
        // Chinese character that would not fit.
        const int cells = field.width < kValueCells ? field.width : kValueCells;
        DrawTextField(kValueX, rowY, field.value.c_str(), 14, 3, cells);
    }
}
