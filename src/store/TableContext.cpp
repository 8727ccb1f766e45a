/*
 * Opens a registry table and builds its field list in two stages: names and types come from the
 * table itself, their meaning for the user from ENGCH. Both public openers run the same Open and
 * differ only in the lookup function they hand it. TableContextInit must have set the table index
 * before. During the lookup the context's record slot holds the ENGCH buffer; that buffer is
 * closed again before a successful return, so the owner has to open its own. Failures are shown
 * where they occur and come back as 1.
 */
#include "store/TableContext.h"

#include <cstdlib>
#include <cstring>

#include "store/Registry.h"
#include "ui/Message.h"

namespace {

constexpr int kEngChName = 1, kEngChRole = 2, kEngChCodeTable = 3, kEngChFormula = 4,
              kEngChTitle = 5;
constexpr int kEndOfTable = 101;

// Steps shared by both kinds of opening: the table and its field names and types.
int OpenTableAndFields(TableContext* context) {
    if (ShowError(TableOpen(TableName(context->tableIndex), &context->table, 0, 0)) != 0) return 1;
    // Set before the remaining steps, so that TableContextClose can still release the table if one
    // of them fails.
    context->isOpen = 1;
    int count = 0;
    if (ShowError(FieldCount(context->table, &count)) != 0) return 1;
    if (ShowError(RecordCount(context->table, &context->recordCount)) != 0) return 1;
    // Fields beyond the array are left out: of 40 fields, the first 35 are loaded.
    if (count > kMaxContextFields) count = kMaxContextFields;
    if (count < 0) count = 0;
    context->fieldCount = static_cast<std::int16_t>(count);
    for (int n = 1; n <= count; ++n) {
        FieldInfo& field = context->fields[n - 1];
        // The prefix lookup never sets codeTable and formula, so they keep the zeros written here.
        std::memset(&field, 0, sizeof field);
        if (ShowError(FieldName(context->table, n, sizeof field.name, field.name)) != 0) return 1;
        if (ShowError(FieldType(context->table, n, sizeof field.type, field.type)) != 0) return 1;
    }
    return 0;
}

// ENGCH, open only while the titles are read.
struct Dictionary {
    TableHandle table = 0;
    bool tableOpen = false;
    bool recordOpen = false;
    // Points at the context's record slot, so opening the buffer stores its handle in the context.
    RecordHandle* record;

    explicit Dictionary(RecordHandle* recordSlot) : record(recordSlot) {}

    int Open() {
        if (ShowError(TableOpen(TableName(kTableEngCh), &table, 0, 0)) != 0) return 1;
        tableOpen = true;
        if (ShowError(RecordBufferOpen(table, record)) != 0) return 1;
        recordOpen = true;
        return 0;
    }
    // The buffer goes before its table. The flags are cleared even after a failure, so a second
    // call does nothing and returns 0.
    int Close() {
        int failed = 0;
        if (recordOpen && ShowError(RecordBufferClose(*record)) != 0) failed = 1;
        if (tableOpen && ShowError(TableClose(table)) != 0) failed = 1;
        recordOpen = tableOpen = false;
        return failed;
    }
    // Covers the early returns in Open; after an explicit Close it has no effect.
    ~Dictionary() { Close(); }
};

int LookUpExact(TableContext* context, Dictionary& dictionary) {
    RecordHandle record = *dictionary.record;
    for (int i = 0; i < context->fieldCount; ++i) {
        FieldInfo& field = context->fields[i];
        char role[2] = {0, 0};
        // The order matters: the name is put in as the search key, the search moves the table, and
        // RecordGet then replaces the buffer with the record found. A nonzero result for one field
        // ends the whole opening.
        if (ShowError(PutAlpha(record, kEngChName, field.name)) != 0 ||
            ShowError(SearchField(dictionary.table, record, kEngChName, kSearchExact)) != 0 ||
            ShowError(RecordGet(dictionary.table, record)) != 0 ||
            ShowError(GetAlpha(record, kEngChRole, sizeof role, role)) != 0 ||
            ShowError(GetShort(record, kEngChCodeTable, &field.codeTable)) != 0 ||
            ShowError(GetAlpha(record, kEngChFormula, sizeof field.formula, field.formula)) != 0 ||
            ShowError(GetAlpha(record, kEngChTitle, sizeof field.title, field.title)) != 0) {
            return 1;
        }
        field.role = role[0];
    }
    return 0;
}

int LookUpByPrefix(TableContext* context, Dictionary& dictionary) {
    RecordHandle record = *dictionary.record;
    for (int i = 0; i < context->fieldCount; ++i) {
        FieldInfo& field = context->fields[i];
        // A name of six characters is compared on its first five. A name of one character or none
        // gives length 0, which matches the first record.
        std::size_t prefixLength = std::strlen(field.name);
        if (prefixLength > 0) --prefixLength;
        if (ShowError(RecordFirst(dictionary.table)) != 0) return 1;
        for (;;) {
            char name[25];
            if (ShowError(RecordGet(dictionary.table, record)) != 0 ||
                ShowError(GetAlpha(record, kEngChName, sizeof name, name)) != 0) {
                return 1;
            }
            if (std::strncmp(name, field.name, prefixLength) == 0) break;
            // RecordNext moves the table without filling the buffer, so at the end the last record
            // can still be read from it.
            ErrorCode next = RecordNext(dictionary.table);
            if (next == kEndOfTable) break;  // the title of the last record stands
            if (ShowError(next) != 0) return 1;
        }
        // The report tables also need the role letter of that entry: a
        // computed field's values below 1 are shown as percentages.
        char role[2] = {0, 0};
        if (ShowError(GetAlpha(record, kEngChTitle, sizeof field.title, field.title)) != 0 ||
            ShowError(GetAlpha(record, kEngChRole, sizeof role, role)) != 0) {
            return 1;
        }
        field.role = role[0];
    }
    return 0;
}

int Open(TableContext* context, int (*lookUp)(TableContext*, Dictionary&)) {
    if (OpenTableAndFields(context) != 0) return 1;
    Dictionary dictionary(&context->record);
    if (dictionary.Open() != 0) return 1;
    if (lookUp(context, dictionary) != 0) return 1;
    // Closed explicitly so that a failure reaches the caller; the destructor would drop it.
    return dictionary.Close();
}

}  // namespace

TableContext* TableContextInit(TableContext* context, int tableIndex) {
    // The caller owns a context allocated here. One passed in keeps its old handles and field
    // entries; only the members set below change.
    if (context == nullptr) context = new TableContext{};
    context->tableIndex = static_cast<std::int16_t>(tableIndex);
    context->fieldCount = 0;
    context->recordCount = 0;
    context->isOpen = 0;
    return context;
}

int TableContextOpen(TableContext* context) { return Open(context, LookUpExact); }

int TableContextOpenByPrefix(TableContext* context) { return Open(context, LookUpByPrefix); }

int TableContextClose(TableContext* context) {
    // Closing a context that is not open counts as success, so a repeated call does no harm.
    if (!context->isOpen) return 0;
    // After a failed close isOpen stays set, and the close can be tried again.
    if (ShowError(TableClose(context->table)) != 0) return 1;
    context->isOpen = 0;
    return 0;
}

int FieldWidth(const char* type) {
    if (type == nullptr || type[0] == '\0') return 0;
    // For "N" the rest is an empty text, which atoi turns into 0.
    return std::atoi(type + 1);
}

FieldInfo* CopyFieldInfo(FieldInfo* destination, const TableContext* context, int index) {
    // The limit is the number of loaded fields, not the array size: with 12 loaded, index 12
    // already gives the empty entry.
    if (index < 0 || index >= context->fieldCount) {
        *destination = FieldInfo{};
        return destination;
    }
    *destination = context->fields[index];
    return destination;
}
