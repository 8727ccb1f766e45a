// The engine operations: each forwards to the one engine in platform/paradox.
#include "store/Engine.h"

#include "platform/paradox/Errors.h"
#include "platform/paradox/TableEngine.h"

using platform::paradox::TheEngine;

ErrorCode EngineInit() { return TheEngine().Init(); }
ErrorCode EngineExit() { return TheEngine().Exit(); }
ErrorCode PasswordAdd(const char* password) { return TheEngine().PasswordAdd(password); }

ErrorCode TableOpen(const char* name, TableHandle* table, int index, int saveEveryChange) {
    return TheEngine().TableOpen(name, table, index, saveEveryChange);
}
ErrorCode TableClose(TableHandle table) { return TheEngine().TableClose(table); }
ErrorCode TableExists(const char* name, int* exists) { return TheEngine().TableExists(name, exists); }
ErrorCode TableCreate(const char* name, int fieldCount, const char* const* fieldNames,
                      const char* const* fieldTypes) {
    return TheEngine().TableCreate(name, fieldCount, fieldNames, fieldTypes, 0);
}
ErrorCode TableCreateKeyed(const char* name, int fieldCount, const char* const* fieldNames,
                           const char* const* fieldTypes, int keyFields) {
    if (keyFields < 1) return platform::paradox::kBadArgument;
    return TheEngine().TableCreate(name, fieldCount, fieldNames, fieldTypes, keyFields);
}
ErrorCode TableCreateScratch(const char* name, int fieldCount, const char* const* fieldNames,
                             const char* const* fieldTypes) {
    return TheEngine().TableCreate(name, fieldCount, fieldNames, fieldTypes, 0, true);
}
ErrorCode TableCreateScratchLike(const char* model, const char* name) {
    return TheEngine().TableCreateLike(model, name, true);
}
ErrorCode TableDelete(const char* name) { return TheEngine().TableDelete(name); }
ErrorCode TableEmpty(const char* name) { return TheEngine().TableEmpty(name); }
ErrorCode TableCopy(const char* source, const char* destination) {
    return TheEngine().TableCopy(source, destination);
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

ErrorCode RecordGet(TableHandle table, RecordHandle record) { return TheEngine().RecordGet(table, record); }
ErrorCode RecordFirst(TableHandle table) { return TheEngine().RecordFirst(table); }
ErrorCode RecordNext(TableHandle table) { return TheEngine().RecordNext(table); }
ErrorCode RecordPrev(TableHandle table) { return TheEngine().RecordPrev(table); }
ErrorCode RecordGoto(TableHandle table, std::int32_t recordNumber) {
    return TheEngine().RecordGoto(table, recordNumber);
}
ErrorCode RecordAppend(TableHandle table, RecordHandle record) { return TheEngine().RecordAppend(table, record); }
ErrorCode RecordUpdate(TableHandle table, RecordHandle record) { return TheEngine().RecordUpdate(table, record); }
ErrorCode RecordDelete(TableHandle table) { return TheEngine().RecordDelete(table); }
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
    return TheEngine().SearchField(table, record, field, mode);
}

ErrorCode DateEncode(int month, int day, int year, std::int32_t* date) {
    return TheEngine().DateEncode(month, day, year, date);
}
ErrorCode DateDecode(std::int32_t date, int* month, int* day, int* year) {
    return TheEngine().DateDecode(date, month, day, year);
}
