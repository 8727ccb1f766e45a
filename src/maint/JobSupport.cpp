/*
 * Helpers for the maintenance jobs: two for the screen, and three that work on tables and return
 * the engine's error without showing it. The callers decide whether to show it, mostly through
 * their Fail. The two comparisons give their answer through a pointer, so a return of 0 means only
 * that the question could be answered.
 */
#include "maint/JobSupport.h"

#include <strings.h>

#include <string>

#include "screen/Keyboard.h"
#include "screen/Window.h"
#include "store/Registry.h"
#include "ui/MainScreen.h"

namespace {

// The configuration the system reads at start-up; not in the registry, as
// it is opened by its bare name in the current directory.
const char kConfigTable[] = "CONFIG";

}  // namespace

void ShowCompletion(const char* text) {
    Window* window = WindowCreate(150, 196, 300, 100, 4, 0x83);
    WindowOpen(window);
    WindowText(window, 30, 30, text, 14);
    WindowText(window, 90, 60, "请按任一键返回!", 14);
    ReadKey();
    WindowDestroy(window);
}

void ClearHint() {
    static const std::string blanks(224, ' ');
    ShowHint(blanks.c_str());
}

ErrorCode NamesSystemTable(const char* name, int* system) {
    *system = 0;
    // Runs one past the registry: the extra index, kTableRegistrySize, stands for CONFIG.
    for (int index = 0; index <= kTableRegistrySize; ++index) {
        const char* table = index < kTableRegistrySize ? TableName(index) : kConfigTable;
        int same = 0;
        if (ErrorCode e = TableNamesSame(table, name, &same)) return e;
        if (same) {
            *system = 1;
            return 0;
        }
    }
    return 0;
}

ErrorCode StructuresAgree(TableHandle first, TableHandle second, int* agree) {
    *agree = 0;
    int count = 0, otherCount = 0;
    if (ErrorCode e = FieldCount(first, &count)) return e;
    if (ErrorCode e = FieldCount(second, &otherCount)) return e;
    if (count != otherCount) return 0;
    // Fields are numbered from 1. The first difference returns 0 with *agree still 0.
    for (int field = 1; field <= count; ++field) {
        char name[25], otherName[25], type[5], otherType[5];
        if (ErrorCode e = FieldName(first, field, sizeof name, name)) return e;
        if (ErrorCode e = FieldName(second, field, sizeof otherName, otherName)) return e;
        if (ErrorCode e = FieldType(first, field, sizeof type, type)) return e;
        if (ErrorCode e = FieldType(second, field, sizeof otherType, otherType)) return e;
        if (strcasecmp(name, otherName) != 0 || strcasecmp(type, otherType) != 0) return 0;
    }
    *agree = 1;
    return 0;
}

ErrorCode CloseTable(TableHandle* table, RecordHandle* record) {
    ErrorCode first = 0;
    if (*record != 0) {
        // A failed close does not keep the table from being closed, and the handles are zeroed
        // even then, so a second call does nothing.
        first = RecordBufferClose(*record);
        *record = 0;
    }
    if (*table != 0) {
        ErrorCode e = TableClose(*table);
        if (first == 0) first = e;
        *table = 0;
    }
    return first;
}
