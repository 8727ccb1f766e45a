// The table engine operations the system uses, over real Paradox 4.x tables.
//
// Tables are named by a path without extension (case-insensitive; '\' and
// '/' both separate directories; "A:" ... names a directory of that letter
// in the working directory). Handles are 16-bit; record numbers are 32-bit
// and start at 1; field numbers start at 1. Every operation returns 0 or an
// engine error number (see ui/Message.h for the texts).
//
// Keyed tables: TableCreate makes unkeyed tables; TableCreateKeyed makes a
// table whose first keyFields fields are its primary key (kept in a .PX
// beside the .DB). A keyed table is always in key order, RecordAppend puts
// a record at its key's place and refuses a key that is there already (97).
//
// Limits: 255 open table handles (72 beyond), 1024 record buffers (103
// beyond). Every operation that returned 0 survives the death of the
// process (see platform/paradox/WriteAheadLog.h), except on scratch tables.
#pragma once

#include <cstdint>

#include "store/ErrorCode.h"

using TableHandle = std::int16_t;
using RecordHandle = std::int16_t;

enum SearchMode : int { kSearchExact = 0, kSearchClosest = 2 };

ErrorCode EngineInit();
ErrorCode EngineExit();
ErrorCode PasswordAdd(const char* password);

ErrorCode TableOpen(const char* name, TableHandle* table, int index, int saveEveryChange);
ErrorCode TableClose(TableHandle table);
ErrorCode TableExists(const char* name, int* exists);
// types: "A1".."A255", "N", "$", "D", "S".
ErrorCode TableCreate(const char* name, int fieldCount, const char* const* fieldNames,
                      const char* const* fieldTypes);
// As TableCreate; the first keyFields (1..fieldCount) fields form the key.
ErrorCode TableCreateKeyed(const char* name, int fieldCount, const char* const* fieldNames,
                           const char* const* fieldTypes, int keyFields);
// As TableCreate, for a result the system makes and deletes itself
// (TMPTABLE, RLTTABLE): its changes skip the durability of every other
// table, so a process that dies may leave it in any state; whoever makes it
// next replaces it.
ErrorCode TableCreateScratch(const char* name, int fieldCount, const char* const* fieldNames,
                             const char* const* fieldTypes);
// As TableCreateScratch, for a result used only within one operation (the
// statistics' selection): closed, it stays in memory for the next open,
// without its file written, until it is deleted or made anew. Meanwhile
// other programs see it empty and busy.
ErrorCode TableCreateHeld(const char* name, int fieldCount, const char* const* fieldNames,
                          const char* const* fieldTypes);
// An empty scratch table of the structure of the table model.
ErrorCode TableCreateScratchLike(const char* model, const char* name);
ErrorCode TableDelete(const char* name);
ErrorCode TableEmpty(const char* name);
ErrorCode TableCopy(const char* source, const char* destination);
// Gives the table source the name destination, replacing a table of that
// name whole (it stays as it was when this fails); source is gone after it.
// Neither may be open. In one directory the files are renamed, so that no
// second copy of the records is written; a source whose log holds changes,
// or a destination in another directory, is copied and then deleted.
ErrorCode TableRename(const char* source, const char* destination);
// *same = 1 when the two names denote the same table file, whether or not
// the table, its directory or its drive exists yet (case, '\' or '/', "."
// and ".." and the drive letter's case make no difference); 99 when either
// name is not a table name.
ErrorCode TableNamesSame(const char* first, const char* second, int* same);

ErrorCode RecordBufferOpen(TableHandle table, RecordHandle* record);
ErrorCode RecordBufferClose(RecordHandle record);
ErrorCode RecordBufferEmpty(RecordHandle record);
ErrorCode RecordBufferCopy(RecordHandle source, RecordHandle destination);

ErrorCode RecordGet(TableHandle table, RecordHandle record);
ErrorCode RecordFirst(TableHandle table);
ErrorCode RecordNext(TableHandle table);
ErrorCode RecordPrev(TableHandle table);
ErrorCode RecordGoto(TableHandle table, std::int32_t recordNumber);
ErrorCode RecordAppend(TableHandle table, RecordHandle record);
ErrorCode RecordUpdate(TableHandle table, RecordHandle record);
ErrorCode RecordDelete(TableHandle table);
ErrorCode RecordCount(TableHandle table, std::int32_t* count);
ErrorCode RecordNumber(TableHandle table, std::int32_t* recordNumber);

ErrorCode FieldCount(TableHandle table, int* count);
ErrorCode FieldName(TableHandle table, int field, int bufferSize, char* buffer);
ErrorCode FieldType(TableHandle table, int field, int bufferSize, char* buffer);
// *count = the number of key fields (0 for an unkeyed table).
ErrorCode TableKeyCount(TableHandle table, int* count);

ErrorCode GetAlpha(RecordHandle record, int field, int bufferSize, char* buffer);
ErrorCode GetShort(RecordHandle record, int field, std::int16_t* value);
ErrorCode GetDouble(RecordHandle record, int field, double* value);
ErrorCode GetDate(RecordHandle record, int field, std::int32_t* date);
ErrorCode FieldIsBlank(RecordHandle record, int field, int* blank);
ErrorCode PutAlpha(RecordHandle record, int field, const char* value);
ErrorCode PutShort(RecordHandle record, int field, std::int16_t value);
ErrorCode PutDouble(RecordHandle record, int field, double value);
ErrorCode PutDate(RecordHandle record, int field, std::int32_t date);

ErrorCode SearchField(TableHandle table, RecordHandle record, int field, int mode);

// Told (with the table's name as the system gave it) when creating or
// opening a table, or changing, emptying, copying into, deleting or closing
// one, fails because the table or its files are in trouble: missing,
// damaged, read-only, busy, full, on a drive that is not there. Ordinary
// answers (a key that is there, the end of a table, deleting a table that
// is not there) are not told. Null: nobody is told.
using TableTroubleNote = void (*)(const char* table, ErrorCode code);
void SetTableTroubleNote(TableTroubleNote note);

// Day numbers as Paradox date fields hold them: 0001-01-01 is 1.
ErrorCode DateEncode(int month, int day, int year, std::int32_t* date);
ErrorCode DateDecode(std::int32_t date, int* month, int* day, int* year);
