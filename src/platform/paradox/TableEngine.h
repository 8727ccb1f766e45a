// The table engine: open tables shared between handles, record buffers,
// navigation, changes and searches, over our own Paradox reader and writer.
//
// Limits: 255 table handles (kNoTableHandles beyond) and 1024 record
// buffers (kNoRecordHandles beyond) at a time; a table holds at most 65535
// data blocks (kTableFull beyond; blocks of 4 KB, or of 8, 16 or 32 KB when
// the table's records need them: see TableFile.h) and keys of at most 1350
// bytes.
//
// Several handles on one table share one in-memory table: what one handle
// changes the others see at once; each handle keeps its own current record,
// which follows the record it stood on when others insert or delete before
// it. Durability: see WriteAheadLog.h.
//
// Scratch tables (TableCreate with scratch set: results the system makes
// and deletes itself) are the exception: their changes are kept in memory
// without the log and written, without syncing, when the table is closed.
// A process that dies leaves such a table as it was last written (or cut
// short), and the system replaces it the next time it makes it. A held
// scratch table (held set as well: a result used only inside one operation
// of the system) is not even written when it is closed: its records stay
// in memory, and the next open here takes them up again, until it is
// deleted or made anew; only what would need its file (a rename, the end
// of the engine) writes it. Meanwhile its file is the empty table it was
// made as, and stays locked for this process.
//
// Two processes: an open table is locked for its process (TableLock.h); an
// open, a change or a read of a closed table that another process holds
// open gives kTableBusy (118).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>
#include <version>

#include "platform/paradox/TableData.h"
#include "platform/paradox/TableLock.h"
#include "platform/paradox/TableName.h"
#include "platform/paradox/WriteAheadLog.h"

namespace platform::paradox {

constexpr int kMaxTableHandles = 255;
constexpr int kMaxRecordHandles = 1024;

class Engine {
public:
#if __cpp_lib_constexpr_vector >= 201907L
    constexpr Engine() = default;
#else
    Engine() = default;  // a C++ library without constexpr std::vector (the web build's)
#endif
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    int Init();
    int Exit();
    int PasswordAdd(const char* password);

    int TableOpen(const char* name, std::int16_t* table, int index, int saveEveryChange);
    int TableClose(std::int16_t table);
    int TableExists(const char* name, int* exists);
    int TableCreate(const char* name, int fieldCount, const char* const* names, const char* const* types,
                    int keyFields, bool scratch = false, bool held = false);
    // An empty table with the structure of the table model (its records
    // stay where they are).
    int TableCreateLike(const char* model, const char* name, bool scratch);
    int TableDelete(const char* name);
    int TableEmpty(const char* name);
    int TableCopy(const char* source, const char* destination);
    int TableRename(const char* source, const char* destination);
    int TableNamesSame(const char* first, const char* second, int* same);

    int RecordBufferOpen(std::int16_t table, std::int16_t* record);
    int RecordBufferClose(std::int16_t record);
    int RecordBufferEmpty(std::int16_t record);
    int RecordBufferCopy(std::int16_t source, std::int16_t destination);

    int RecordGet(std::int16_t table, std::int16_t record);
    int RecordFirst(std::int16_t table);
    int RecordNext(std::int16_t table);
    int RecordPrev(std::int16_t table);
    int RecordGoto(std::int16_t table, std::int32_t number);
    int RecordAppend(std::int16_t table, std::int16_t record);
    int RecordUpdate(std::int16_t table, std::int16_t record);
    int RecordDelete(std::int16_t table);
    int RecordCount(std::int16_t table, std::int32_t* count);
    int RecordNumber(std::int16_t table, std::int32_t* number);

    int FieldCount(std::int16_t table, int* count);
    int FieldName(std::int16_t table, int field, int bufferSize, char* buffer);
    int FieldType(std::int16_t table, int field, int bufferSize, char* buffer);
    int TableKeyCount(std::int16_t table, int* count);

    int GetAlpha(std::int16_t record, int field, int bufferSize, char* buffer);
    int GetShort(std::int16_t record, int field, std::int16_t* value);
    int GetDouble(std::int16_t record, int field, double* value);
    int GetDate(std::int16_t record, int field, std::int32_t* date);
    int FieldIsBlank(std::int16_t record, int field, int* blank);
    int PutAlpha(std::int16_t record, int field, const char* value);
    int PutShort(std::int16_t record, int field, std::int16_t value);
    int PutDouble(std::int16_t record, int field, double value);
    int PutDate(std::int16_t record, int field, std::int32_t date);

    int SearchField(std::int16_t table, std::int16_t record, int field, int mode);

    int DateEncode(int month, int day, int year, std::int32_t* date);
    int DateDecode(std::int32_t date, int* month, int* day, int* year);

    // The log size past which a table is written anew while open (at least
    // the table's own size, so that rewriting stays proportional to the
    // changes). Tests lower it to make checkpoints frequent.
    void SetCheckpointBytes(std::uint64_t bytes) { checkpointBytes_ = bytes; }
    // The most records a table opened from now on may hold, when that is
    // fewer than its structure allows (Capacity in TableFile.h); 0 gives
    // every table its structure's own. Tests lower it to fill a table with a
    // few records: a real capacity is millions of them.
    void SetRecordLimit(std::uint64_t records) { recordLimit_ = records; }

    // Why the last TableOpen that failed with kTableCorrupt refused the
    // table (its files or its log), in English; it is also said on stderr,
    // as the system's error box has only the number.
    const std::string& Problem() const { return problem_; }

private:
    struct OpenTable {
        TableLocation location;
        TableLock lock;
        TableData data;
        LogWriter log;
        int users = 0;
        std::uint64_t capacity = 0;  // Capacity of the structure
        std::size_t views = 0;       // buffers that read one of its records in place
        bool scratch = false;        // changed without the log (see above)
        bool changed = false;        // a scratch table's changes wait for its close
        bool held = false;           // a held scratch table (see above)
        bool parked = false;         // held, closed by every handle, its file not written
        bool readOnly = false;       // its .DB is read-only: every change gives 124
    };
    struct Cursor {
        OpenTable* table = nullptr;
        std::size_t position = 0;  // 0-based; meaningful while the table has records
    };
    // A record buffer. RecordGet does not copy the record: the buffer reads
    // it where the table holds it (view) until the buffer is written or that
    // table changes, which first copies it into bytes (Keep).
    struct Buffer {
        std::int16_t table = 0;
        const Schema* schema = nullptr;
        const Field* fields = nullptr;  // schema's, which do not change while it is open
        int fieldCount = 0;
        std::vector<std::uint8_t> bytes;       // the record, while view is null
        const std::uint8_t* view = nullptr;    // the record in viewOf's memory
        OpenTable* viewOf = nullptr;
        const std::uint8_t* Read() const { return view != nullptr ? view : bytes.data(); }
    };

    int CursorFor(std::int16_t handle, Cursor** cursor);
    int BufferFor(std::int16_t handle, Buffer** buffer);
    int FieldOf(Buffer* buffer, int field, const Field** out);
    // Gives the buffer its own copy of the record it reads in place, or
    // drops that reading when its bytes are about to be written whole.
    static void Keep(Buffer* buffer);
    static void Forget(Buffer* buffer);
    // Before table changes: every buffer reading one of its records in
    // place takes its own copy.
    void KeepViews(OpenTable& table);
    // The record buffer of a handle and one of its fields (104, 75 when bad).
    int BufferField(std::int16_t handle, int field, Buffer** buffer, const Field** out);
    int Save(OpenTable& table);
    // Records why an open failed with error (see Problem) and returns it.
    int Refused(const TableLocation& location, int error);
    void MaybeCheckpoint(OpenTable& table);
    int Change(OpenTable& table, LogOp op, std::size_t position, const std::uint8_t* record);
    void AfterInsert(OpenTable* table, Cursor* by, std::size_t position, std::size_t countBefore);
    void AfterDelete(OpenTable* table, Cursor* by, std::size_t position);
    void AfterMove(OpenTable* table, Cursor* by, std::size_t from, std::size_t to);
    void ReleaseTable(OpenTable* table);
    int CloseCursor(std::int16_t handle);
    OpenTable* FindOpen(const std::string& identity);
    int LoadClosed(const TableLocation& location, TableData* data);
    // The two tables of a table-to-table change (create like, copy, rename):
    // 0 when the engine is up, both names are good and the source exists.
    int LocateFromTo(const char* source, const char* destination, TableLocation* from,
                     TableLocation* to);
    // Writes a table that is not open here anew (create, empty, copy) and
    // drops its spent log. Precondition: the caller holds its lock.
    int Replace(const TableLocation& location, const TableData& data, bool durable = true);
    // An empty table of this structure written over location under its
    // lock (create, create like), scratch and held as asked. Precondition:
    // it is not open here.
    int CreateEmpty(const TableLocation& location, const Schema& schema, bool scratch, bool held);
    bool IsScratch(const std::string& identity) const;
    void SetScratch(const std::string& identity, bool scratch);
    // A parked table of this name stops being kept: written first when
    // save is set, simply dropped otherwise (it is being replaced).
    int Unpark(const std::string& identity, bool save);

    bool initialized_ = false;
    std::string problem_;
    std::uint64_t checkpointBytes_ = 32u << 20;
    std::uint64_t recordLimit_ = 0;
    std::vector<std::string> scratch_;  // identities of the scratch tables made in this run
    std::vector<std::string> held_;     // those of them that are held
    std::vector<std::unique_ptr<OpenTable>> tables_;
    std::vector<std::unique_ptr<Cursor>> cursors_;  // index = handle - 1
    std::vector<std::unique_ptr<Buffer>> buffers_;  // index = handle - 1
};

// The engine behind the global operations of store/Engine.h (built before
// main; no static constructor uses it).
extern Engine theEngine;
inline Engine& TheEngine() { return theEngine; }

}  // namespace platform::paradox
