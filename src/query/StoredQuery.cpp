/*
 * Keeps the condition and display flags of a query under a name, brings them back, and lets the
 * user choose or delete a stored name. DefinitionTable holds the table handle and record buffer of
 * one operation, and FindDefinition searches forward from the current record, so its callers go to
 * the first record beforehand. SaveAsNamed runs AskDefinitionName and then StoreDefinition, which
 * share queryName and the overwrite answer. ChooseStoredCondition hands back a name, not flags;
 * LoadDefinition turns a name into flags.
 */
#include "query/StoredQuery.h"

#include <cstdio>
#include <cstring>

#include "market/MarketModule.h"
#include "query/QueryContext.h"
#include "query/QuerySupport.h"
#include "screen/Keyboard.h"
#include "screen/Window.h"
#include "store/Engine.h"
#include "store/Registry.h"
#include "ui/Help.h"
#include "ui/ListBox.h"
#include "ui/MainScreen.h"
#include "ui/Message.h"

using query_support::ClearHint;
#include "ui/TextField.h"

namespace {

// kEndOfTable ends a scan normally, and kEmptyTable means to AskDefinitionName that any name is
// free. The other two are raised here, through ShowError, when a search or a listing finds
// nothing.
constexpr ErrorCode kEndOfTable = 101, kEmptyTable = 105, kNotStored = 150, kNothingStored = 158;
constexpr int kTableField = 1, kNameField = 2, kConditionField = 3, kDisplayField = 4;
constexpr int kReadBuffer = 128;  // what a stored text is read back with
constexpr int kHelpNaming = 8, kHelpChooser = 17;

constexpr const char* kNamingHint =
    "请您为本次查询操作命名，以便再次使用本查询时直接从条件查询中选择，若不想命名请按ESC 键";
constexpr const char* kChooserHint =
    "请输入您的选择，↑、↓键移动，PageUp、PageDn键上下翻页，Home键到头，End 键到尾，Enter "
    "键完成，Del "
    "键删除一个条件，Esc 退出";

// The precision limits the bytes read from source as well as those written, so a longer source is
// cut: size 37 keeps 36 bytes and the NUL. A null source gives an empty string. size must be at
// least 1, because size - 1 is unsigned.
void CopyText(char* destination, std::size_t size, const char* source) {
    std::snprintf(destination, size, "%.*s", static_cast<int>(size - 1),
                  source == nullptr ? "" : source);
}

// A definition table with one record buffer, closed again on every way out.
class DefinitionTable {
  public:
    // The early returns in the functions below rely on this. After an explicit Close both flags
    // are clear, so nothing is closed a second time.
    ~DefinitionTable() { Close(); }

    // Opens the registry table and a buffer on it; errors are shown.
    int Open(int registryIndex) {
        // Each flag is set only after its own open succeeded. When the buffer cannot be opened,
        // Close therefore releases the table alone.
        if (ShowError(TableOpen(TableName(registryIndex), &table, 0, 0)) != 0) return 1;
        tableOpen = true;
        if (ShowError(RecordBufferOpen(table, &record)) != 0) return 1;
        recordOpen = true;
        return 0;
    }
    // Returns 1 when either close reported an error, which StoreDefinition and LoadDefinition pass
    // on as their own failure.
    int Close() {
        int failed = 0;
        // The buffer was opened on the table and goes first; the table is closed even when closing
        // the buffer failed.
        if (recordOpen && ShowError(RecordBufferClose(record)) != 0) failed = 1;
        if (tableOpen && ShowError(TableClose(table)) != 0) failed = 1;
        recordOpen = tableOpen = false;
        return failed;
    }

    // Reads the current record's table index and name.
    ErrorCode ReadKey(std::int16_t* tableIndex, char* name, int size) {
        // The getters read from the buffer, so the current record has to be fetched into it first.
        // Errors are returned unshown; the caller shows them.
        if (ErrorCode e = RecordGet(table, record)) return e;
        if (ErrorCode e = GetShort(record, kTableField, tableIndex)) return e;
        return GetAlpha(record, kNameField, size, name);
    }

    // After a hit, record holds the matching definition, ready to be read or rewritten.
    ErrorCode Find(int tableIndex, const char* name, bool* found) {
        return FindDefinition(table, record, tableIndex, name, found);
    }

    TableHandle table = 0;
    RecordHandle record = 0;

  private:
    // Whether a handle is open is tracked here, not by comparing the handle with 0.
    bool tableOpen = false, recordOpen = false;
};

// A stored flag string as the query uses it: fieldCount characters, each
// '1' where the stored string holds a '1' and '0' everywhere else (also
// past its end), and the number of '1'.
int NormalizeFlags(const char* stored, int fieldCount, char* flags) {
    const std::size_t length = std::strlen(stored);
    int ones = 0;
    // The whole buffer is filled, so flags is longer than fieldCount. A stored "1x1" with
    // fieldCount 5 gives "10100", then zeros up to the NUL, and returns 2.
    std::memset(flags, '0', kFlagsSize - 1);
    flags[kFlagsSize - 1] = '\0';
    for (int f = 0; f < fieldCount && f < kFlagsSize - 1; ++f) {
        // The length test comes first, so a short stored string is not read past its NUL.
        if (static_cast<std::size_t>(f) < length && stored[f] == '1') {
            flags[f] = '1';
            ++ones;
        }
    }
    return ones;
}

// Deletes the definition (tableIndex, name) from one table.
int DeleteFrom(int registryIndex, int tableIndex, const char* name) {
    DefinitionTable definitions;
    if (definitions.Open(registryIndex) != 0) return 1;
    if (ShowError(RecordFirst(definitions.table)) != 0) return 1;
    bool found = false;
    if (ShowError(definitions.Find(tableIndex, name, &found)) != 0) return 1;
    // A missing definition returns 1 without a message; the engine errors above were shown.
    if (!found) {
        definitions.Close();
        return 1;
    }
    // RecordDelete takes no key: it acts on the table's current record, where Find stopped.
    ShowError(RecordDelete(definitions.table));
    definitions.Close();
    return 0;
}

}  // namespace

ErrorCode FindDefinition(TableHandle table, RecordHandle record, int tableIndex,
                         const char* name, bool* found) {
    *found = false;
    // The scan tests the current record before moving on and does not wrap, so records before the
    // starting position are not seen. Searching (5, "b") among (5, "a"), (7, "b"), (5, "b") stops
    // at the third.
    for (;;) {
        std::int16_t index = 0;
        char stored[kReadBuffer];
        if (ErrorCode e = RecordGet(table, record)) return e;
        if (ErrorCode e = GetShort(record, kTableField, &index)) return e;
        if (ErrorCode e = GetAlpha(record, kNameField, sizeof stored, stored)) return e;
        if (index == tableIndex && std::strcmp(stored, name) == 0) {
            *found = true;
            // Returning without another move leaves both the table position and the buffer on the
            // match; the update and the delete depend on that.
            return 0;
        }
        const ErrorCode next = RecordNext(table);
        // Reaching the end is the ordinary "not found" and no error. The buffer still holds the
        // last record read.
        if (next == kEndOfTable) return 0;
        if (next != 0) return next;
    }
}

// --- Naming and storing ------------------------------------------------------

int QueryContext::AskDefinitionName(int* overwrite, int definitionTable) {
    // The caller must pass *overwrite as 0, because the path for an empty table leaves it
    // untouched.
    queryName[0] = '\0';
    Window* dialog = WindowCreate(256, 138, 352, 72, 3, 0x81);
    WindowOpen(dialog);
    auto* field = new TextField(256 + 32, 138 + 36, kQueryNameSize - 1, 15, 1);
    field->Activate();
    ShowHint(kNamingHint);
    WindowTextOpaque(dialog, 16, 36, "请输入您的命名，Enter 键完成，Esc 键退出", 12, 3);
    bool named = false;
    for (;;) {
        const KeyCode key = ReadKeyWithHelp(kHelpNaming);
        if (key == kKeyEsc) break;
        if (field->HandleKey(key) != 1) continue;
        CopyText(queryName, sizeof queryName, field->Text());
        // An empty entry gives up the naming just as Esc does.
        if (queryName[0] == '\0') break;

        DefinitionTable definitions;
        if (definitions.Open(definitionTable) != 0) break;
        // The result is looked at before it is shown, since an empty table is no error here.
        const ErrorCode first = RecordFirst(definitions.table);
        if (first == kEmptyTable) {
            named = true;  // nothing stored yet: the name is new
            break;
        }
        bool found = false;
        if (ShowError(first) != 0 ||
            ShowError(definitions.Find(tableIndex, queryName, &found)) != 0)
            break;
        // Closed before the question, so the table is not held open while the user thinks.
        // Answering no goes back to the same entry field for another name.
        definitions.Close();
        if (!found) {
            *overwrite = 0;
            named = true;
            break;
        }
        if (ConfirmYesNo("您命名的这个名字以前已经存在，覆盖它吗", 1) != 0) {
            *overwrite = 1;
            named = true;
            break;
        }
        *overwrite = 0;
    }
    // Breaks after an engine error arrive here with the typed name still in queryName; it must not
    // pass for an accepted one.
    if (!named) queryName[0] = '\0';
    delete field;
    WindowDestroy(dialog);
    ClearHint();
    return named ? 0 : 1;
}

// Returns 0 only when the record was written and the table closed without error.
int QueryContext::StoreDefinition(int overwrite, int definitionTable) {
    DefinitionTable definitions;
    if (definitions.Open(definitionTable) != 0) return 1;
    bool found = false;
    // AskDefinitionName has closed its table, so the record is searched again; this also puts the
    // table on the record that RecordUpdate replaces.
    if (overwrite) {
        if (ShowError(RecordFirst(definitions.table)) != 0) return 1;
        if (ShowError(definitions.Find(tableIndex, queryName, &found)) != 0) return 1;
        // Should the record have gone meanwhile, the definition is appended
        // rather than written over whichever record the search ended on.
        if (!found) ShowError(RecordBufferEmpty(definitions.record));
    }
    // The flag strings are padded beyond the fields, so they are cut to the field count: with five
    // fields, "1010000..." is stored as "10100".
    const int count = fieldCount < kFlagsSize - 1 ? fieldCount : kFlagsSize - 1;
    char conditionText[kFlagsSize], displayText[kFlagsSize];
    std::snprintf(conditionText, sizeof conditionText, "%.*s", count, conditionFlags);
    std::snprintf(displayText, sizeof displayText, "%.*s", count, displayFlags);
    const RecordHandle record = definitions.record;
    // These calls fill the buffer only. An error in one of them leaves before the table is
    // changed.
    if (ShowError(PutShort(record, kTableField, tableIndex)) != 0 ||
        ShowError(PutAlpha(record, kNameField, queryName)) != 0 ||
        ShowError(PutAlpha(record, kConditionField, conditionText)) != 0 ||
        ShowError(PutAlpha(record, kDisplayField, displayText)) != 0) {
        return 1;
    }
    const ErrorCode written =
        found ? RecordUpdate(definitions.table, record) : RecordAppend(definitions.table, record);
    if (ShowError(written) != 0) return 1;
    return definitions.Close();
}

// Both steps must name the same definition table, because the overwrite answer holds for the table
// that was searched.
void QueryContext::SaveAsNamed() {
    int overwrite = 0;
    if (AskDefinitionName(&overwrite, kTableSeaCond) == 0)
        StoreDefinition(overwrite, kTableSeaCond);
}

// The members are filled as the fields are read, so after a return of 1 some of them may already
// hold new values.
int QueryContext::LoadDefinition(const char* name, int definitionTable) {
    DefinitionTable definitions;
    if (definitions.Open(definitionTable) != 0) return 1;
    if (ShowError(RecordFirst(definitions.table)) != 0) return 1;
    bool found = false;
    if (ShowError(definitions.Find(tableIndex, name, &found)) != 0) return 1;
    // The search reports a missing name as success with found clear, so the message has to be
    // raised here.
    if (!found) {
        ShowError(kNotStored);
        return 1;
    }
    CopyText(queryName, sizeof queryName, name);
    char stored[kReadBuffer];
    if (ShowError(GetAlpha(definitions.record, kConditionField, sizeof stored, stored)) != 0)
        return 1;
    // Normalizing fits the string to the fields the table has now, whatever length was stored, and
    // keeps the count in step with the flags.
    conditionCount = static_cast<std::uint8_t>(NormalizeFlags(stored, fieldCount, conditionFlags));
    if (ShowError(GetAlpha(definitions.record, kDisplayField, sizeof stored, stored)) != 0)
        return 1;
    displayCount = static_cast<std::uint8_t>(NormalizeFlags(stored, fieldCount, displayFlags));
    return definitions.Close();
}

// --- Choosing and deleting ---------------------------------------------------

StoredConditionDeleter::StoredConditionDeleter(int tableIndex, const char* name, int conditionTable)
    : conditionTable(static_cast<std::int16_t>(conditionTable)) {
    TableContextInit(this, tableIndex);
    CopyText(this->name, sizeof this->name, name);
}

StoredConditionDeleter::~StoredConditionDeleter() { TableContextClose(this); }

// Works from its arguments, not from the members; the parameter name hides the member of that
// name.
int StoredConditionDeleter::DeleteStoredDefinition(int kind, int tableIndex, const char* name) {
    if (kind == kTableSeaCond) return DeleteFrom(kTableSeaCond, tableIndex, name);
    if (kind == kTableStaCond) {
        // When the second deletion returns 1, the first record is already gone.
        if (DeleteFrom(kTableStaCond, tableIndex, name) != 0) return 1;
        return DeleteFrom(kTableSSeaCond, tableIndex, name);
    }
    return 1;
}

// Scans the table once to fill the list, closes it, and then runs the key loop.
char* ChooseStoredCondition(MarketModule* module, char* nameBuffer, int conditionTable) {
    CursorHide();
    Window* window = WindowCreate(160, 72, 336, 198, 12, 0x81);
    WindowOpen(window);
    auto* list = new ListBox(window, 8, 14, kStoredNameSize - 1, 8, 0, 7, 14, 2, 2);
    // Each exit calls this once. The list was built on the window and is deleted before it.
    auto destroy = [&] {
        delete list;
        WindowDestroy(window);
    };
    {
        // This block ends with the table closed, so it is not open while the user chooses or when
        // a deletion opens it again.
        DefinitionTable definitions;
        if (definitions.Open(conditionTable) != 0 ||
            ShowError(RecordFirst(definitions.table)) != 0) {
            definitions.Close();
            destroy();
            return nullptr;
        }
        // Holds the last name listed, not the last one read: "a", a record of another table, then
        // "a" again still lists "a" once.
        char last[kStoredNameSize] = "";
        bool added = false;
        for (;;) {
            std::int16_t index = 0;
            char name[kStoredNameSize];
            if (ShowError(definitions.ReadKey(&index, name, sizeof name)) != 0) {
                definitions.Close();
                destroy();
                return nullptr;
            }
            // Consecutive records of one name are listed once.
            if (index == module->tableIndex && std::strcmp(name, last) != 0) {
                list->Put(name);
                CopyText(last, sizeof last, name);
                added = true;
            }
            const ErrorCode next = RecordNext(definitions.table);
            if (next == kEndOfTable) break;
            if (ShowError(next) != 0) {
                definitions.Close();
                destroy();
                return nullptr;
            }
        }
        if (!added) {
            ShowError(kNothingStored);
            definitions.Close();
            destroy();
            return nullptr;
        }
        definitions.Close();
    }
    list->Activate();
    ShowHint(kChooserHint);
    char* result = nullptr;
    for (;;) {
        const KeyCode key = ReadKeyWithHelp(kHelpChooser);
        if (key == kKeyEsc) break;
        const int choice = list->HandleKeyOrDelete(key);
        if (choice == 1) {
            // nameBuffer is a pointer, so its size comes from the constant and not from sizeof.
            CopyText(nameBuffer, kStoredNameBufferSize, list->Text());
            result = nameBuffer;
            break;
        }
        // The name is copied before the question, so nameBuffer may hold text although null is
        // returned; only the return value tells whether a name was chosen.
        if (choice == 2) {
            CopyText(nameBuffer, kStoredNameBufferSize, list->Text());
            if (ConfirmYesNo("真的要删除本项条件吗", 0) == 1) {
                {
                    StoredConditionDeleter deleter(module->tableIndex, nameBuffer, conditionTable);
                    deleter.DeleteStoredDefinition(conditionTable, module->tableIndex, nameBuffer);
                }
                // The list still contains the deleted name, so the chooser ends here instead of
                // continuing with it.
                destroy();
                ClearHint();
                return nullptr;
            }
        }
    }
    destroy();
    ClearHint();
    return result;
}
