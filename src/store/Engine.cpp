// The engine operations: each forwards to the one engine in platform/paradox.
#include "store/Engine.h"

#include <map>
#include <string>

#include "platform/paradox/Errors.h"
#include "platform/paradox/TableEngine.h"

using platform::paradox::TheEngine;

namespace {

// Passes each table, record, field and date operation to the single engine object and returns its
// code to the caller. On the way, failures of operations that create, open, change or close tables
// go through Noted, which tells one registered listener if the code means trouble with the files.
// Operations on a handle have no table name at hand, so TableOpen stores it in openNames,
// TableClose drops it and EngineExit clears the rest. Both the listener and the names are shared
// by the whole program.
TableTroubleNote troubleNote = nullptr;
// The names the open table handles were opened by, for the note.
std::map<TableHandle, std::string> openNames;

// Failures that say the table or its files are in trouble, not answers of
// ordinary use (a key that is there, the end of a table, a record not found).
bool IsTrouble(ErrorCode code) {
    namespace px = platform::paradox;
    // Codes not listed are left to the caller alone, such as 97 for a key that is there already. A
    // new engine code stays untold until it is added here.
    switch (code) {
        case px::kDriveNotReady:
        case px::kDirectoryNotFound:
        case px::kTableCorrupt:
        case px::kIndexCorrupt:
        case px::kDiskFull:
        case px::kNoFileHandles:
        case px::kTableBusy:
        case px::kTableNotFound:
        case px::kWriteProtected:
        case px::kHardwareError:
        case px::kTableFull:
            return true;
        default:
            return false;
    }
}

// Hands the code back unchanged, so an engine call can be wrapped in a return statement. The
// listener runs before the caller sees the code.
ErrorCode Noted(const char* name, ErrorCode code) {
    if (code != 0 && troubleNote != nullptr && name != nullptr && IsTrouble(code))
        troubleNote(name, code);
    return code;
}

// Finds the name given at opening. A handle that is not in openNames yields a null name, and the
// failure is returned without being told. The name handed to the listener belongs to the map
// entry, so a listener that needs it after the table is closed must keep a copy.
ErrorCode Noted(TableHandle table, ErrorCode code) {
    const auto open = openNames.find(table);
    return Noted(open == openNames.end() ? nullptr : open->second.c_str(), code);
}

}  // namespace

// There is one slot: a second call replaces the earlier listener.
void SetTableTroubleNote(TableTroubleNote note) { troubleNote = note; }

ErrorCode EngineInit() { return TheEngine().Init(); }
ErrorCode EngineExit() {
    const ErrorCode code = TheEngine().Exit();
    // The names are kept when the exit fails, so that failures on handles still open can be told
    // by name.
    if (code == 0) openNames.clear();
    return code;
}
ErrorCode PasswordAdd(const char* password) { return TheEngine().PasswordAdd(password); }

ErrorCode TableOpen(const char* name, TableHandle* table, int index, int saveEveryChange) {
    const ErrorCode code = TheEngine().TableOpen(name, table, index, saveEveryChange);
    // The handle is meaningful only after success. Assigning through [] also replaces a name left
    // under the same handle number.
    if (code == 0 && table != nullptr && name != nullptr) openNames[*table] = name;
    // Uses the name passed in, since a failed opening has no handle to look up.
    return Noted(name, code);
}
ErrorCode TableClose(TableHandle table) {
    // The name is looked up here, before the erase below; the other way round a failed close could
    // not be told. A table that did not close keeps its entry.
    const ErrorCode code = Noted(table, TheEngine().TableClose(table));
    if (code == 0) openNames.erase(table);
    return code;
}
ErrorCode TableExists(const char* name, int* exists) { return TheEngine().TableExists(name, exists); }
ErrorCode TableCreate(const char* name, int fieldCount, const char* const* fieldNames,
                      const char* const* fieldTypes) {
    // The final 0 is the number of key fields, which makes the table unkeyed.
    return Noted(name, TheEngine().TableCreate(name, fieldCount, fieldNames, fieldTypes, 0));
}
ErrorCode TableCreateKeyed(const char* name, int fieldCount, const char* const* fieldNames,
                           const char* const* fieldTypes, int keyFields) {
    // Refused before the engine is asked, because 0 key fields would be taken as a request for an
    // unkeyed table, as in TableCreate. The upper bound is not checked at this point.
    if (keyFields < 1) return platform::paradox::kBadArgument;
    return Noted(name, TheEngine().TableCreate(name, fieldCount, fieldNames, fieldTypes, keyFields));
}
ErrorCode TableCreateScratch(const char* name, int fieldCount, const char* const* fieldNames,
                             const char* const* fieldTypes) {
    // The trailing true marks the table as scratch; TableCreateHeld passes a second true to have
    // it held in memory as well.
    return Noted(name, TheEngine().TableCreate(name, fieldCount, fieldNames, fieldTypes, 0, true));
}
ErrorCode TableCreateHeld(const char* name, int fieldCount, const char* const* fieldNames,
                          const char* const* fieldTypes) {
    return TheEngine().TableCreate(name, fieldCount, fieldNames, fieldTypes, 0, true, true);
}
ErrorCode TableCreateScratchLike(const char* model, const char* name) {
    return Noted(name, TheEngine().TableCreateLike(model, name, true));
}
ErrorCode TableDelete(const char* name) {
    // A table that is not there is no trouble for its deletion.
    const ErrorCode code = TheEngine().TableDelete(name);
    // kTableNotFound counts as trouble in IsTrouble, so it has to bypass Noted here. The caller
    // still receives it and can tell a missing table from a deleted one.
    return code == platform::paradox::kTableNotFound ? code : Noted(name, code);
}
ErrorCode TableEmpty(const char* name) { return Noted(name, TheEngine().TableEmpty(name)); }
ErrorCode TableCopy(const char* source, const char* destination) {
    // Told under the destination's name, whichever of the two tables the failure came from.
    return Noted(destination, TheEngine().TableCopy(source, destination));
}
ErrorCode TableRename(const char* source, const char* destination) {
    // A failure reaches only the caller, through the code; the listener is not called for
    // renaming.
    return TheEngine().TableRename(source, destination);
}
ErrorCode TableNamesSame(const char* first, const char* second, int* same) {
    return TheEngine().TableNamesSame(first, second, same);
}

ErrorCode RecordBufferOpen(TableHandle table, RecordHandle* record) {
    return TheEngine().RecordBufferOpen(table, record);
}
ErrorCode RecordBufferClose(RecordHandle record) { return TheEngine().RecordBufferClose(record); }
ErrorCode RecordBufferEmpty(RecordHandle record) { return TheEngine().RecordBufferEmpty(record); }
ErrorCode RecordBufferCopy(RecordHandle source, RecordHandle destination) {
    return TheEngine().RecordBufferCopy(source, destination);
}

// Takes no record number: the table handle carries the position, so RecordGoto or another move
// comes first. Reading and moving bypass Noted, as reaching the end of a table is an ordinary
// answer; a damaged table met here shows only in the code.
ErrorCode RecordGet(TableHandle table, RecordHandle record) { return TheEngine().RecordGet(table, record); }
ErrorCode RecordFirst(TableHandle table) { return TheEngine().RecordFirst(table); }
ErrorCode RecordNext(TableHandle table) { return TheEngine().RecordNext(table); }
ErrorCode RecordPrev(TableHandle table) { return TheEngine().RecordPrev(table); }
ErrorCode RecordGoto(TableHandle table, std::int32_t recordNumber) {
    return TheEngine().RecordGoto(table, recordNumber);
}
ErrorCode RecordAppend(TableHandle table, RecordHandle record) {
    // The engine call is evaluated first and its code then judged, so a refused key comes back as
    // a plain code while a full disk is also told.
    return Noted(table, TheEngine().RecordAppend(table, record));
}
ErrorCode RecordUpdate(TableHandle table, RecordHandle record) {
    return Noted(table, TheEngine().RecordUpdate(table, record));
}
// There is no record argument either; the deletion applies to the handle's current position.
ErrorCode RecordDelete(TableHandle table) { return Noted(table, TheEngine().RecordDelete(table)); }
ErrorCode RecordCount(TableHandle table, std::int32_t* count) { return TheEngine().RecordCount(table, count); }
ErrorCode RecordNumber(TableHandle table, std::int32_t* recordNumber) {
    return TheEngine().RecordNumber(table, recordNumber);
}

ErrorCode FieldCount(TableHandle table, int* count) { return TheEngine().FieldCount(table, count); }
ErrorCode FieldName(TableHandle table, int field, int bufferSize, char* buffer) {
    return TheEngine().FieldName(table, field, bufferSize, buffer);
}
ErrorCode FieldType(TableHandle table, int field, int bufferSize, char* buffer) {
    return TheEngine().FieldType(table, field, bufferSize, buffer);
}
ErrorCode TableKeyCount(TableHandle table, int* count) { return TheEngine().TableKeyCount(table, count); }

ErrorCode GetAlpha(RecordHandle record, int field, int bufferSize, char* buffer) {
    return TheEngine().GetAlpha(record, field, bufferSize, buffer);
}
ErrorCode GetShort(RecordHandle record, int field, std::int16_t* value) {
    return TheEngine().GetShort(record, field, value);
}
ErrorCode GetDouble(RecordHandle record, int field, double* value) {
    return TheEngine().GetDouble(record, field, value);
}
ErrorCode GetDate(RecordHandle record, int field, std::int32_t* date) {
    return TheEngine().GetDate(record, field, date);
}
ErrorCode FieldIsBlank(RecordHandle record, int field, int* blank) {
    return TheEngine().FieldIsBlank(record, field, blank);
}
// The Put operations fill a record buffer only. Nothing reaches the table until RecordAppend or
// RecordUpdate, which is where trouble with the files is told.
ErrorCode PutAlpha(RecordHandle record, int field, const char* value) {
    return TheEngine().PutAlpha(record, field, value);
}
ErrorCode PutShort(RecordHandle record, int field, std::int16_t value) {
    return TheEngine().PutShort(record, field, value);
}
ErrorCode PutDouble(RecordHandle record, int field, double value) {
    return TheEngine().PutDouble(record, field, value);
}
ErrorCode PutDate(RecordHandle record, int field, std::int32_t date) {
    return TheEngine().PutDate(record, field, date);
}

ErrorCode SearchField(TableHandle table, RecordHandle record, int field, int mode) {
    // mode is passed on unchecked; the values meant for it are those of SearchMode, 0 for an exact
    // match and 2 for the closest.
    return TheEngine().SearchField(table, record, field, mode);
}

// The order is month, day, year. DateEncode(1, 1, 1, &date) stands for 0001-01-01 and gives 1;
// DateDecode returns the parts in the same order.
ErrorCode DateEncode(int month, int day, int year, std::int32_t* date) {
    return TheEngine().DateEncode(month, day, year, date);
}
ErrorCode DateDecode(std::int32_t date, int* month, int* day, int* year) {
    return TheEngine().DateDecode(date, month, day, year);
}
