/*
 * Shows a page of a table in two columns and lets the user pick a record by typing its key or by
 * moving through the list. The constructor opens the table, reads the column titles, draws the
 * windows and loads the first page; Run then hands keys to the input line or to ListKey, depending
 * on focus. The current record is top + cursor, where top is the 0-based index of the first record
 * on the page and cursor a slot in it, while engine record numbers are one higher. An error passed
 * to Fail sets failed, which ends Run.
 */
#include "ui/LookupDialog.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "screen/Keyboard.h"
#include "screen/Window.h"
#include "store/Registry.h"
#include "ui/Help.h"
#include "ui/MainScreen.h"
#include "ui/Message.h"
#include "ui/TextField.h"

namespace {

constexpr int kHelpTopic = 19;
constexpr int kSearchLimit = 39;
constexpr int kNotFound = 89;

const char kHint[] =
    "请输入(上)或选择(下)，Tab 键或Enter 键切换，↑、↓移动，PageUp、PageDn上下翻页，Home到头，End "
    "到尾，Enter 完成，Esc 退出";

// Display width in cells for a field type string. "A20" gives 20; a missing or zero length gives
// 1, and "A300" is cut to 255 because LookupColumn stores the width in one byte.
int TypeWidth(const char* type) {
    switch (type[0]) {
        case 'A': {
            int width = std::atoi(type + 1);
            return width < 1 ? 1 : (width > 255 ? 255 : width);
        }
        case 'S': return 6;
        default: return 10;  // N, $ and D
    }
}

// The decimal text of a number with 10 significant digits, fixed notation
// where possible and exponent notation otherwise (as gcvt writes it).
std::string NumberText(double value) {
    char text[32];
    // 1234567.5 stays "1234567.5", while 12345678901 needs more than 10 digits and becomes
    // "1.23456789e+10". Even with sign and exponent the text is far shorter than the buffer.
    std::snprintf(text, sizeof text, "%.10g", value);
    return text;
}

}  // namespace

// Returns true for an error, so calls chained with || or && stop at the first one that fails.
// Nothing resets failed, so a dialog that has failed once stays unusable.
bool LookupDialog::Fail(ErrorCode code) {
    if (code == 0) return false;
    ShowError(code);
    failed = 1;
    return true;
}

// The initializer of slots reads rows, so rows must stay declared before slots in the class. An
// early return leaves failed set and a complete object, whose destructor releases whatever was
// opened so far.
LookupDialog::LookupDialog(int rowCount, const char* name, const char* fieldList, const char* title)
    : rows(static_cast<std::int16_t>(rowCount < 1 ? 1 : (rowCount > 10 ? 10 : rowCount))),
      slots(static_cast<std::int16_t>(2 * rows)),
      tableName(name) {
    if (!OpenTable(name, fieldList)) return;
    bool keyTitleFromDictionary = title != nullptr && title[0] == 'A';
    if (!keyTitleFromDictionary) std::snprintf(columns[0].title, sizeof columns[0].title, "%s", title ? title : "");
    if (!ReadTitles(keyTitleFromDictionary)) return;
    Draw();
    // Without both windows Draw has not created input, so the calls below must not be reached.
    if (failed) return;
    LoadPage();
    input->Activate();
}

// The two open flags are set right after each successful call, which tells the destructor exactly
// what to close when a later step fails.
bool LookupDialog::OpenTable(const char* name, const char* fieldList) {
    if (Fail(TableOpen(name, &table, 0, 0))) return false;
    tableOpen = true;
    if (Fail(RecordBufferOpen(table, &record))) return false;
    recordOpen = true;
    if (Fail(RecordCount(table, &count))) return false;
    for (const char* f = fieldList; *f != '\0' && columnCount < kLookupMaxColumns; ++f) {
        LookupColumn& column = columns[columnCount];
        column.fieldNo = static_cast<std::uint8_t>(*f);
        char type[5] = {};
        if (Fail(FieldName(table, column.fieldNo, sizeof column.name, column.name))) return false;
        if (Fail(FieldType(table, column.fieldNo, sizeof type, type))) return false;
        column.type = type[0];
        column.width = static_cast<std::uint8_t>(TypeWidth(type));
        if (column.width > maxWidth) maxWidth = column.width;
        // One text per slot is allocated up front, so LoadPage and DrawSlot can index values
        // without checking its size.
        column.values.assign(slots, std::string());
        ++columnCount;
    }
    detailWidth = static_cast<std::int16_t>(maxWidth + 10);
    // Column 0 supplies the key and the list width, so an empty field list is an error.
    if (columnCount == 0) {
        Fail(33);
        return false;
    }
    return true;
}

// Looks up each column's field name in field 1 of the dictionary table and takes the title from
// field 5. A name that is not found counts as a failure and stops the construction.
bool LookupDialog::ReadTitles(bool keyTitleToo) {
    if (Fail(TableOpen(TableName(kTableEngCh), &dictTable, 0, 0))) return false;
    bool ok = !Fail(RecordBufferOpen(dictTable, &dictRecord));
    if (ok) {
        // Column 0 is skipped when the caller supplied its title.
        for (int i = keyTitleToo ? 0 : 1; i < columnCount && ok; ++i) {
            LookupColumn& column = columns[i];
            ok = !Fail(PutAlpha(dictRecord, 1, column.name)) &&
                 !Fail(SearchField(dictTable, dictRecord, 1, kSearchExact)) &&
                 !Fail(RecordGet(dictTable, dictRecord)) &&
                 !Fail(GetAlpha(dictRecord, 5, sizeof column.title, column.title));
        }
        // The buffer and then the table are closed even after a failed lookup, and an error while
        // closing also makes the result false.
        if (Fail(RecordBufferClose(dictRecord))) ok = false;
    }
    if (Fail(TableClose(dictTable))) ok = false;
    return ok;
}

void LookupDialog::Draw() {
    const int w = Width0();
    // At least 8 cells are reserved, so a key of one to three cells still gets a list window 8 * 8
    // + 48 = 112 pixels wide.
    const int s = w < 4 ? 8 : 2 * w;
    // Distance between the left edges of the two columns: for a 10-cell key 90 pixels, which is
    // the 88-pixel box filled below plus a gap of 2.
    pitch = static_cast<std::int16_t>(8 * w + 10);
    listWindow = WindowCreate(136, 101, 8 * s + 48, 18 * rows + 52, 7, 0x83);
    // With no detail fields, 8 * (s + 2) + 32 equals 8 * s + 48, so the detail window is as wide
    // as the list window.
    const int d = columnCount == 1 ? s + 2 : detailWidth;
    detailWindow = WindowCreate(136, 18 * rows + 149, 8 * d + 32, 18 * columnCount, 7, 0x83);
    // If just one window was created, it stays in its member and the destructor destroys it.
    if (listWindow == nullptr || detailWindow == nullptr) {
        Fail(140);
        return;
    }
    WindowOpen(listWindow);
    WindowOpen(detailWindow);
    WindowFillRop(listWindow, 4, 36, 8 * w + 8, 18 * rows, 3, 0);
    WindowFillRop(listWindow, pitch + 4, 36, 8 * w + 8, 18 * rows, 3, 0);
    WindowText(listWindow, 8, 0, columns[0].title, 12);
    for (int i = 1; i < columnCount; ++i) {
        WindowText(detailWindow, 4, 18 * (i - 1), columns[i].title, 12);
        // A title has at most 8 bytes, 64 pixels from x = 4, so the colon at 68 follows the
        // longest one directly.
        WindowText(detailWindow, 68, 18 * (i - 1), ":", 12);
    }
    DrawSearch();
    input = new TextField(listWindow->x + 16, listWindow->y + 36, w, 14, 1);
}

void LookupDialog::DrawSearch() {
    WindowTextField(listWindow, 8 * Width0() + 16, 18, search.c_str(), 12, 2, Width0());
    // Run compares this length with that of search to decide on a redraw. Length alone is enough,
    // because a key either clears the text, extends it or leaves it as it was.
    shownLength = static_cast<std::int16_t>(search.size());
}

void LookupDialog::DrawSlot(int slot, bool current) {
    const int column = slot < rows ? 0 : 1;
    const int line = slot % rows;
    const int y = 36 + 18 * line;
    // Slots past the last record are blanked, except that in an empty table the current slot is
    // still drawn, as an empty highlighted field.
    if (top + slot >= count && !(current && count == 0)) {
        // Room for the widest key, 255 cells, plus the extra blank and the terminator.
        char blanks[257];
        std::memset(blanks, ' ', Width0() + 1);
        blanks[Width0() + 1] = '\0';
        WindowTextField(listWindow, column * pitch + 4, y, blanks, fg, bg, Width0() + 1);
        return;
    }
    const char* text = top + slot < count ? columns[0].values[slot].c_str() : "";
    WindowTextField(listWindow, column * pitch + 8, y, text, current ? hiFg : fg,
                    current ? hiBg : bg, Width0());
}

// Column 0 is left out because the list shows it. With blank set, or with no record under the
// cursor, the fields are overwritten with empty texts.
void LookupDialog::DrawDetails(bool blank) {
    for (int i = 1; i < columnCount; ++i) {
        const char* text = "";
        if (!blank && top + cursor < count) text = columns[i].values[cursor].c_str();
        WindowTextField(detailWindow, 88, 18 * (i - 1), text, 14, 2, columns[i].width);
    }
}

void LookupDialog::ShowCurrent() {
    DrawSlot(cursor, true);
    DrawDetails(false);
}

// Takes the highlight off. It has to run before cursor or top changes, since it redraws the slot
// that cursor points to at that moment.
void LookupDialog::ShowNormal() { DrawSlot(cursor, false); }

// Reads the records from top on into the slots and draws them in normal colours, so the caller
// must highlight the current slot afterwards. An engine error returns at once with only part of
// the page renewed, hence the checks of failed after a reload.
void LookupDialog::LoadPage() {
    for (int p = 0; p < slots; ++p) {
        if (top + p >= count) {
            for (int i = 0; i < columnCount; ++i) columns[i].values[p].clear();
            DrawSlot(p, false);
            continue;
        }
        // Slot p holds record number top + p + 1: with top 20 the first slot shows record 21.
        if (Fail(RecordGoto(table, top + p + 1)) || Fail(RecordGet(table, record))) return;
        for (int i = 0; i < columnCount; ++i) {
            LookupColumn& column = columns[i];
            std::string& value = column.values[p];
            int blank = 0;
            if (column.type != 'A' && Fail(FieldIsBlank(record, column.fieldNo, &blank))) return;
            // A blank value shows as an empty text rather than keeping the
            // text of the record that stood in the slot before.
            value.clear();
            if (column.type == 'A') {
                std::vector<char> text(column.width + 1u, '\0');
                if (Fail(GetAlpha(record, column.fieldNo, static_cast<int>(text.size()), text.data())))
                    return;
                value = text.data();
            } else if (blank) {
                // stays empty
            } else if (column.type == 'D') {
                std::int32_t date = 0;
                int month = 0, day = 0, year = 0;
                if (Fail(GetDate(record, column.fieldNo, &date)) ||
                    Fail(DateDecode(date, &month, &day, &year)))
                    return;
                // A two-digit year is taken as 19xx, so 95 becomes 1995.
                if (year < 100) year += 1900;
                char text[24];
                std::snprintf(text, sizeof text, "%d.%d.%d", year, month, day);
                value = text;
            } else if (column.type == 'S') {
                std::int16_t number = 0;
                if (Fail(GetShort(record, column.fieldNo, &number))) return;
                value = std::to_string(number);
            } else {
                double number = 0;
                if (Fail(GetDouble(record, column.fieldNo, &number))) return;
                value = NumberText(number);
            }
        }
        DrawSlot(p, false);
    }
}

void LookupDialog::ClearHint() {
    char blanks[225];
    // 224 blanks fill 14 lines of 16 bytes, and ShowHint adds one padded line after them.
    std::memset(blanks, ' ', 224);
    blanks[224] = '\0';
    ShowHint(blanks);
}

void LookupDialog::ToList() {
    focus = 1;
    input->Deactivate();
    ShowCurrent();
}

// Drops the search text, so the next visit to the list starts a new search. top and cursor are
// kept, and Tab returns to the same record.
void LookupDialog::ToInput() {
    search.clear();
    DrawSearch();
    focus = 0;
    ShowNormal();
    DrawDetails(true);
    input->Activate();
}

int LookupDialog::Run() {
    if (failed) return 0;
    // Esc deactivates the input line, so it has to be activated again when Run is called another
    // time.
    if (focus == 0) input->Activate();
    ShowHint(kHint);
    for (;;) {
        KeyCode key = ReadKeyWithHelp(kHelpTopic);
        if (key == kKeyTab) {
            if (focus == 1) ToInput(); else ToList();
        } else if (key == kKeyEsc) {
            input->Deactivate();
            ClearHint();
            return 0;
        } else if (focus == 0) {
            if (key == kKeyEnter) {
                if (input->Length() == 0) {
                    ToList();
                } else {
                    ExactSearch(input->Text());
                    // A key that is not found is no failure: Run still returns 1, and the caller
                    // learns of it from SelectedRecord, which searches again and gives -1.
                    if (!failed) {
                        ClearHint();
                        return 1;
                    }
                }
            } else {
                input->HandleKey(key);
            }
        } else {
            if (key == kKeyEnter) {
                ClearHint();
                return 1;
            }
            ListKey(key);
            if (!failed && static_cast<int>(search.size()) != shownLength) DrawSearch();
        }
        if (failed) {
            ClearHint();
            return 0;
        }
    }
}

// Movement keys follow one pattern: beep if there is nowhere to go, remove the highlight, change
// top and cursor, reload if top changed, and highlight the new slot at the end.
void LookupDialog::ListKey(KeyCode key) {
    const int last = count - 1;
    const bool atStart = top == 0 && cursor == 0;
    // In an empty table last is -1, so atStart and atEnd both hold and the movement keys just
    // beep.
    const bool atEnd = top + cursor >= last;
    const bool leftColumn = cursor < rows;
    auto reload = [this] { LoadPage(); };
    auto clampToLast = [this] {
        if (top + cursor > count - 1) cursor = count - top - 1;
    };

    switch (key) {
        case kKeyHome:
        case kKeyUp:
        case kKeyPgUp:
        case kKeyLeft:
        case kKeyRight:
        case kKeyEnd:
        case kKeyDown:
        case kKeyPgDn:
            // Moving ends an incremental search, even when the key only beeps.
            search.clear();
            break;
        default:
            break;
    }

    switch (key) {
        case kKeyHome:
            if (atStart) return Beep();
            ShowNormal();
            cursor = 0;
            if (top != 0) {
                top = 0;
                reload();
            }
            break;
        case kKeyUp:
            if (atStart) return Beep();
            ShowNormal();
            if (cursor > 0) {
                --cursor;
            } else {
                --top;
                reload();
            }
            break;
        case kKeyPgUp:
            if (atStart) return Beep();
            ShowNormal();
            if (top > 0) {
                // Near the start the page stops at record 0: with 20 slots, top 7 becomes 0 and
                // the cursor keeps its slot.
                top = top - slots < 0 ? 0 : top - slots;
                clampToLast();
                reload();
            } else {
                cursor = 0;
            }
            break;
        case kKeyLeft:
            if (top == 0 && leftColumn) return Beep();
            ShowNormal();
            if (!leftColumn) {
                cursor -= rows;
            } else {
                // From the left column the list scrolls back by one column, and the cursor stays
                // where it is unless the next key moves it.
                top = top - rows < 0 ? 0 : top - rows;
                reload();
            }
            break;
        case kKeyRight:
            // The right column must hold a record, and the cursor must be in the left column or
            // records must follow this page. With 10 rows, 25 records and top 0, slot 18 scrolls
            // to top 10, where clampToLast moves the cursor to slot 14, the last record.
            if (!((top + slots < count || leftColumn) && top + rows < count)) return Beep();
            ShowNormal();
            if (leftColumn) {
                cursor += rows;
            } else {
                top += rows;
                reload();
            }
            clampToLast();
            break;
        case kKeyEnd:
            if (atEnd) return Beep();
            ShowNormal();
            if (top + slots < count) {
                // Fills the page with the last records: 25 records and 20 slots give top 5 and
                // cursor 19.
                top = count - slots;
                cursor = slots - 1;
                reload();
            } else {
                cursor = count - top - 1;
            }
            break;
        case kKeyDown:
            if (atEnd) return Beep();
            ShowNormal();
            if (cursor < slots - 1) {
                ++cursor;
            } else {
                ++top;
                reload();
            }
            break;
        case kKeyPgDn:
            if (atEnd) return Beep();
            ShowNormal();
            if (top + slots < count) {
                // With 25 records, 20 slots and the cursor on slot 7, top becomes 20 and the
                // cursor is pulled back to slot 4.
                top += slots;
                clampToLast();
                reload();
            } else {
                cursor = count - top - 1;
            }
            break;
        case kKeyDel:
            if (count <= 0) return;
            ShowNormal();
            DeleteSelected();
            if (failed) return;
            // True only if the last record was deleted. top is lowered first, which keeps the page
            // full; cursor moves only when the page already starts at record 0. After a refusal
            // nothing shifts and the reload just repaints.
            if (top + cursor == count) {
                if (top > 0) --top;
                else if (cursor > 0) --cursor;
            }
            reload();
            break;
        default:
            if (key > 0x1F) IncrementalSearch(key);
            // IncrementalSearch does its own highlighting, so ShowCurrent below is skipped.
            return;
    }
    if (!failed) ShowCurrent();
}

// Appends the typed character, looks for the closest key and keeps the character only if that key
// begins with the whole search text. Engine errors in the lookup bypass Fail, so they merely drop
// the keystroke.
void LookupDialog::IncrementalSearch(KeyCode key) {
    const int w = Width0();
    const int limit = w < kSearchLimit ? w : kSearchLimit;
    if (count == 0 || static_cast<int>(search.size()) >= limit) return;
    const std::size_t before = search.size();
    if ((key >> 8) != 0) {
        // A two-byte character is taken whole or not at all: with a limit of 10 it is refused once
        // 9 bytes are present.
        if (static_cast<int>(search.size()) >= limit - 1) return;
        search.push_back(static_cast<char>(key & 0xFF));
        search.push_back(static_cast<char>(key >> 8));
    } else {
        search.push_back(static_cast<char>(key & 0xFF));
    }

    const int keyField = columns[0].fieldNo;
    bool keep = false;
    if (PutAlpha(record, keyField, search.c_str()) == 0) {
        ErrorCode found = SearchField(table, record, keyField, kSearchClosest);
        // A partial key seldom equals a complete one, so not found is accepted too and the prefix
        // comparison below decides.
        if (found == 0 || found == kNotFound) {
            std::vector<char> text(w + 1u, '\0');
            std::int32_t n = 0;
            if (RecordGet(table, record) == 0 &&
                GetAlpha(record, keyField, static_cast<int>(text.size()), text.data()) == 0 &&
                std::strncmp(text.data(), search.c_str(), search.size()) == 0 &&
                RecordNumber(table, &n) == 0) {
                keep = true;
                ShowNormal();
                // n counts from 1. With top 0 and 20 slots, records 1 to 19 only move the cursor;
                // any other becomes the first slot of a new page.
                if (n <= top || n >= top + slots) {
                    top = n - 1;
                    cursor = 0;
                    LoadPage();
                } else {
                    cursor = n - top - 1;
                }
                if (!failed) ShowCurrent();
            }
        }
    }
    if (!keep) search.resize(before);
}

// Returns the 0-based index, so record number 5 gives 4, and stores it in result. Keys of types
// other than A are converted to a 16-bit number first.
std::int32_t LookupDialog::ExactSearch(const char* key) {
    const int keyField = columns[0].fieldNo;
    ErrorCode put = columns[0].type == 'A'
                        ? PutAlpha(record, keyField, key)
                        : PutShort(record, keyField, static_cast<std::int16_t>(std::atoi(key)));
    if (Fail(put)) return result = -1;
    ErrorCode found = SearchField(table, record, keyField, kSearchExact);
    if (found == 0) {
        std::int32_t n = 0;
        if (Fail(RecordNumber(table, &n))) return result = -1;
        return result = n - 1;
    }
    // Not found yields -1 without a message; other codes are shown and set failed.
    if (found != kNotFound) Fail(found);
    return result = -1;
}

std::int32_t LookupDialog::SelectedRecord() {
    if (failed) return -1;
    if (focus == 1) return count == 0 ? -1 : top + cursor;
    return ExactSearch(input->Text());
}

// Takes the key from the loaded page, so values must still match top and cursor when this is
// called.
std::string LookupDialog::SelectedText() {
    if (failed) return std::string();
    if (focus == 1) return count == 0 ? std::string() : columns[0].values[cursor];
    return input->Text();
}

// Lowers count but leaves top, cursor and the loaded page alone; ListKey adjusts and reloads them
// afterwards.
int LookupDialog::DeleteSelected() {
    if (failed) return 0;
    Window* ask = WindowCreate(150, 200, 300, 100, 4, 0x83);
    if (ask != nullptr) {
        WindowOpen(ask);
        WindowText(ask, 30, 40, "是否决定删除[y/n] ? ", 15);
    }
    bool confirmed = false;
    for (;;) {
        KeyCode key = ReadKey();
        if (key == 'y' || key == 'Y') {
            confirmed = true;
            break;
        }
        if (key == 'n' || key == 'N' || key == kKeyEsc) break;
    }
    if (ask != nullptr) WindowDestroy(ask);
    if (!confirmed) return 0;

    const std::string key = SelectedText();
    const int keyField = columns[0].fieldNo;
    if (Fail(PutAlpha(record, keyField, key.c_str()))) return 0;
    // RecordDelete is given only the table, so this search has to put the table on the record
    // first.
    ErrorCode found = SearchField(table, record, keyField, kSearchExact);
    // Reported without Fail, so the dialog remains usable when the record no longer exists.
    if (found == kNotFound) {
        ShowError(found);
        return 0;
    }
    if (Fail(found) || Fail(RecordDelete(table))) return 0;
    --count;
    return 1;
}

// Releases the input line before the windows and the record buffer before its table. The null
// tests and flags cover a constructor that stopped early.
LookupDialog::~LookupDialog() {
    if (input != nullptr) delete input;
    if (detailWindow != nullptr) WindowDestroy(detailWindow);
    if (listWindow != nullptr) WindowDestroy(listWindow);
    if (recordOpen) ShowError(RecordBufferClose(record));
    if (tableOpen) ShowError(TableClose(table));
}
