#include "platform/paradox/TableEngine.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/paradox/Errors.h"
#include "platform/paradox/FileIo.h"
#include "platform/paradox/TableFile.h"

namespace platform::paradox {
namespace {

// Copies at most bufferSize - 1 bytes and ends them with a NUL: 8 bytes into a buffer of 5 leave
// the first 4. bufferSize must be at least 1, since 0 would turn into a huge unsigned limit; the
// callers check it.
void CopyCut(const char* text, std::size_t length, int bufferSize, char* buffer) {
    std::size_t n = std::min(length, static_cast<std::size_t>(bufferSize - 1));
    std::memcpy(buffer, text, n);
    buffer[n] = '\0';
}

// A table file marked read-only (no write permission bit, as a DOS
// read-only attribute), or one this process may not write: its table is
// not changed or written anew, even by a user whom the permissions would
// not stop. The engine writes tables by renaming new files over them, which
// the file's own permissions do not prevent.
bool ReadOnlyFile(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return false;
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return true;
    return ::access(path.c_str(), W_OK) != 0 && (errno == EACCES || errno == EROFS);
}

}  // namespace

// Not constinit: clang cannot constant-initialise its std::string member.
Engine theEngine;

Engine::~Engine() = default;

// Turns a buffer that reads a record in place into one that owns a copy. It must run before a
// single field is written, so that the other fields keep the values of the record read.
void Engine::Keep(Buffer* buffer) {
    if (buffer->view == nullptr) return;
    std::memcpy(buffer->bytes.data(), buffer->view, buffer->bytes.size());
    Forget(buffer);
}

// Drops the view without copying, for a buffer that is about to be overwritten or closed. The
// table's count of views must go down with it, as KeepViews skips a table whose count is zero.
void Engine::Forget(Buffer* buffer) {
    if (buffer->view == nullptr) return;
    --buffer->viewOf->views;
    buffer->view = nullptr;
    buffer->viewOf = nullptr;
}

// Must run before the table's records are moved, changed or freed, because views point straight
// into that memory. Afterwards the buffers hold the values they were showing, and the count is
// back to zero.
void Engine::KeepViews(OpenTable& table) {
    if (table.views == 0) return;
    for (auto& b : buffers_) {
        if (b && b->viewOf == &table) Keep(b.get());
    }
}

int Engine::Init() {
    if (initialized_) return kAlreadyInitialized;
    initialized_ = true;
    return kOk;
}

int Engine::Exit() {
    if (!initialized_) return kNotInitialized;
    int first = kOk;
    for (std::size_t i = 0; i < cursors_.size(); ++i) {
        if (cursors_[i]) {
            int e = CloseCursor(static_cast<std::int16_t>(i + 1));
            if (first == kOk) first = e;
        }
    }
    cursors_.clear();
    buffers_.clear();
    // Held tables still here get their files.
    for (auto& t : tables_) {
        if (t->parked && t->changed) {
            int e = Save(*t);
            if (first == kOk) first = e;
        }
    }
    tables_.clear();
    scratch_.clear();
    held_.clear();
    initialized_ = false;
    return first;
}

int Engine::PasswordAdd(const char* password) {
    if (!initialized_) return kNotInitialized;
    // Our tables are not encrypted; a password grants nothing more.
    return password == nullptr ? kBadArgument : kOk;
}

// Compares the identity LocateTable gives, not the caller's text. The pointer stays valid while
// tables_ grows, since the OpenTable is held by unique_ptr, and ends with ReleaseTable.
Engine::OpenTable* Engine::FindOpen(const std::string& identity) {
    for (auto& t : tables_) {
        if (t->location.identity == identity) return t.get();
    }
    return nullptr;
}

// Handles are 1-based slots, so 0 and negative values are refused, as is the empty slot of a
// closed cursor. The pointer is good until that cursor is closed, even when cursors_ grows.
int Engine::CursorFor(std::int16_t handle, Cursor** cursor) {
    if (!initialized_) return kNotInitialized;
    if (handle < 1 || handle > static_cast<int>(cursors_.size()) || !cursors_[handle - 1]) return kBadTableHandle;
    *cursor = cursors_[handle - 1].get();
    return kOk;
}

int Engine::BufferFor(std::int16_t handle, Buffer** buffer) {
    if (!initialized_) return kNotInitialized;
    if (handle < 1 || handle > static_cast<int>(buffers_.size()) || !buffers_[handle - 1]) return kBadRecordHandle;
    *buffer = buffers_[handle - 1].get();
    return kOk;
}

int Engine::FieldOf(Buffer* buffer, int field, const Field** out) {
    if (field < 1 || field > buffer->fieldCount) return kBadFieldHandle;
    *out = &buffer->fields[field - 1];
    return kOk;
}

// The common entry check of the field getters and setters. The "if (int e = ...)" form takes a
// non-zero code for an error, which relies on kOk being 0.
int Engine::BufferField(std::int16_t handle, int field, Buffer** buffer, const Field** out) {
    if (int e = BufferFor(handle, buffer)) return e;
    return FieldOf(*buffer, field, out);
}

bool Engine::IsScratch(const std::string& identity) const {
    return std::find(scratch_.begin(), scratch_.end(), identity) != scratch_.end();
}

void Engine::SetScratch(const std::string& identity, bool scratch) {
    auto at = std::find(scratch_.begin(), scratch_.end(), identity);
    if (scratch && at == scratch_.end()) scratch_.push_back(identity);
    if (!scratch && at != scratch_.end()) scratch_.erase(at);
    if (!scratch) held_.erase(std::remove(held_.begin(), held_.end(), identity), held_.end());
}

int Engine::Unpark(const std::string& identity, bool save) {
    OpenTable* table = FindOpen(identity);
    if (table == nullptr || !table->parked) return kOk;
    int result = kOk;
    if (save && table->changed) result = Save(*table);
    ReleaseTable(table);
    return result;
}

int Engine::Save(OpenTable& table) {
    const std::uint32_t old = table.data.stamp;
    table.data.stamp = StampAfter(old);
    int e = SaveTableFiles(table.location.directory, table.location.dbPath, table.location.pxPath, table.data,
                           table.location.stem, table.data.stamp, !table.scratch);
    if (e != kOk) {
        table.data.stamp = old;
        return e;
    }
    table.changed = false;
    table.log.Close();
    Io().Remove(table.location.logPath);
    return kOk;
}

int Engine::Replace(const TableLocation& location, const TableData& data, bool durable) {
    if (location.exists && ReadOnlyFile(location.dbPath)) return kWriteProtected;
    const std::uint32_t stamp = NextStamp(location.dbPath);
    // The table is written anew whatever its log holds. A log of the .DB
    // there now is spent by the new stamp once the new files are in place;
    // any other log would stay behind and fail every open, so it goes first.
    bool present = false;
    std::uint32_t logStamp = 0;
    if (int e = LogStamp(location.logPath, &present, &logStamp)) return e;
    if (present && StampAfter(logStamp) != stamp) Io().Remove(location.logPath);
    if (int e = SaveTableFiles(location.directory, location.dbPath, location.pxPath, data, location.stem, stamp,
                               durable)) {
        return e;
    }
    Io().Remove(location.logPath);
    return kOk;
}

int Engine::Change(OpenTable& table, LogOp op, std::size_t position, const std::uint8_t* record) {
    if (table.readOnly) return kWriteProtected;
    if (table.scratch) {
        table.changed = true;
        return kOk;
    }
    if (!table.log.open()) {
        if (int e = table.log.Create(table.location.logPath, table.data.stamp, table.data.schema)) return e;
    }
    return table.log.Append(op, static_cast<std::uint32_t>(position), record);
}

// Raising the threshold to the table's size keeps the cost of rewriting in proportion to the
// changes logged: 10,000 records of 200 bytes are rewritten only after more than 2,000,000 bytes
// of log, or checkpointBytes_ if that is larger. The caller's change is already logged and
// applied, so the result of Save is not passed on.
void Engine::MaybeCheckpoint(OpenTable& table) {
    std::uint64_t tableBytes = static_cast<std::uint64_t>(table.data.records.size()) *
                               static_cast<std::uint64_t>(table.data.schema.recordSize);
    if (table.log.size() > std::max(checkpointBytes_, tableBytes)) {
        Save(table);  // on failure the log keeps every change and simply grows
    }
}

// Logged changes are replayed into data alone; this leaves the files and the log as they are for
// the next TableOpen to settle.
int Engine::LoadClosed(const TableLocation& location, TableData* data) {
    // Read under a shared lock, so that no state in between of a table
    // another process has open is taken for the table.
    TableLock lock;
    if (int e = lock.Acquire(location, false)) return e;
    bool stale = false;
    if (int e = LoadTableFiles(location.dbPath, location.pxPath, data, &stale)) return e;
    bool live = false;
    std::uint64_t entries = 0;
    return ReplayLog(location.logPath, data, &live, &entries);
}

int Engine::Refused(const TableLocation& location, int error) {
    if (error == kTableCorrupt && problem_.empty()) problem_ = "the table file is damaged";
    if (error == kTableCorrupt) {
        problem_ = location.dbPath + ": " + problem_;
        std::fprintf(stderr, "table engine: %s\n", problem_.c_str());
    }
    return error;
}

int Engine::TableOpen(const char* name, std::int16_t* table, int index, int /*saveEveryChange*/) {
    // Every change is logged before it is acknowledged, so the caller's
    // save-every-change choice adds nothing.
    if (!initialized_) return kNotInitialized;
    if (table == nullptr) return kBadArgument;
    if (index != 0) return kSecondaryIndexNotFound;
    TableLocation location;
    if (int e = LocateTable(name, &location)) return e;
    if (!location.exists) return kTableNotFound;

    std::size_t slot = 0;
    while (slot < cursors_.size() && cursors_[slot]) ++slot;
    if (slot >= static_cast<std::size_t>(kMaxTableHandles)) return kNoTableHandles;

    OpenTable* open = FindOpen(location.identity);
    if (open == nullptr) {
        auto fresh = std::make_unique<OpenTable>();
        fresh->location = location;
        if (int e = fresh->lock.Acquire(location, true)) return e;
        // What a save cut off by the death of a process left behind.
        Io().Remove(TemporaryPath(location.dbPath));
        Io().Remove(TemporaryPath(location.pxPath));
        // The records come from the .DB alone; a stale .PX (missing,
        // damaged, out of date, as a writer killed between its renames
        // leaves it) is written afresh below, so that other programs read
        // the table through its index again (not for a read-only table,
        // which is never written anew).
        bool stale = false;
        problem_.clear();
        if (int e = LoadTableFiles(location.dbPath, location.pxPath, &fresh->data, &stale, &problem_)) {
            return Refused(location, e);
        }
        fresh->capacity = Capacity(fresh->data.schema);
        if (recordLimit_ != 0) fresh->capacity = std::min(fresh->capacity, recordLimit_);
        fresh->scratch = IsScratch(location.identity);
        fresh->held = fresh->scratch && std::find(held_.begin(), held_.end(), location.identity) != held_.end();
        fresh->readOnly = ReadOnlyFile(location.dbPath);
        bool live = false;
        std::uint64_t entries = 0;
        std::uint64_t end = 0;
        if (int e = ReplayLog(location.logPath, &fresh->data, &live, &entries, &problem_, &end)) {
            return Refused(location, e);
        }
        if (!live) Io().Remove(location.logPath);
        if (live || (stale && !fresh->readOnly)) {
            // Recovery after a process died: make the files whole again.
            // When that cannot be done now (a full disk, a write-protected
            // disk), the table opens all the same, from the replayed log,
            // which goes on taking the changes; a later save writes the
            // files.
            if (Save(*fresh) != kOk && live) {
                if (int e = fresh->log.Continue(location.logPath, fresh->data.stamp, fresh->data.schema, end)) {
                    return e;
                }
            }
        }
        tables_.push_back(std::move(fresh));
        open = tables_.back().get();
    }
    ++open->users;
    open->parked = false;
    auto cursor = std::make_unique<Cursor>();
    cursor->table = open;
    if (slot == cursors_.size()) cursors_.emplace_back();
    cursors_[slot] = std::move(cursor);
    *table = static_cast<std::int16_t>(slot + 1);
    return kOk;
}

void Engine::ReleaseTable(OpenTable* table) {
    tables_.erase(std::remove_if(tables_.begin(), tables_.end(),
                                 [table](const std::unique_ptr<OpenTable>& t) { return t.get() == table; }),
                  tables_.end());
}

int Engine::CloseCursor(std::int16_t handle) {
    Cursor* cursor = cursors_[handle - 1].get();
    for (auto& b : buffers_) {
        if (b && b->table == handle) {
            Forget(b.get());
            b.reset();
        }
    }
    OpenTable* table = cursor->table;
    cursors_[handle - 1].reset();
    int result = kOk;
    if (--table->users == 0) {
        KeepViews(*table);  // buffers of other tables that read its records
        if (table->held) {
            table->parked = true;
            return kOk;
        }
        // The log keeps every change if the save fails, so the next open
        // recovers them.
        if (table->log.open() || table->changed) result = Save(*table);
        ReleaseTable(table);
    }
    return result;
}

int Engine::TableClose(std::int16_t table) {
    Cursor* cursor;
    if (int e = CursorFor(table, &cursor)) return e;
    return CloseCursor(table);
}

// A name LocateTable refuses as bad is an error; its other failures count as "not there" and give
// 0 with kOk.
int Engine::TableExists(const char* name, int* exists) {
    if (!initialized_) return kNotInitialized;
    if (exists == nullptr) return kBadArgument;
    TableLocation location;
    int e = LocateTable(name, &location);
    if (e == kBadTableName) return e;
    *exists = e == kOk && location.exists ? 1 : 0;
    return kOk;
}

int Engine::TableCreate(const char* name, int fieldCount, const char* const* names, const char* const* types,
                        int keyFields, bool scratch, bool held) {
    if (!initialized_) return kNotInitialized;
    TableLocation location;
    if (int e = LocateTable(name, &location)) return e;
    if (fieldCount < 1 || fieldCount > kMaxFields || names == nullptr || types == nullptr) return kBadArgument;
    if (keyFields < 0 || keyFields > fieldCount) return kBadArgument;
    Schema schema;
    schema.keyFields = keyFields;
    for (int i = 0; i < fieldCount; ++i) {
        if (names[i] == nullptr || !FieldNameAcceptable(names[i])) return kBadFieldName;
        for (int j = 0; j < i; ++j) {
            if (strcasecmp(names[i], names[j]) == 0) return kBadFieldName;
        }
        Field field;
        field.name = names[i];
        if (!ParseTypeText(types[i], &field.type, &field.width)) return kBadArgument;
        schema.fields.push_back(field);
    }
    schema.Layout();
    if (schema.recordSize > kMaxRecordSize) return kBadArgument;
    if (schema.KeySize() > kMaxKeySize) return kRecordTooLong;
    Unpark(location.identity, false);
    if (FindOpen(location.identity)) return kTableIsOpen;
    return CreateEmpty(location, schema, scratch, held);
}

int Engine::CreateEmpty(const TableLocation& location, const Schema& schema, bool scratch, bool held) {
    TableLock lock;
    if (int e = lock.Acquire(location, true)) return e;
    if (int e = Replace(location, TableData(schema), !scratch)) return e;
    SetScratch(location.identity, scratch);
    if (scratch && held) held_.push_back(location.identity);
    return kOk;
}

int Engine::LocateFromTo(const char* source, const char* destination, TableLocation* from,
                         TableLocation* to) {
    if (!initialized_) return kNotInitialized;
    if (int e = LocateTable(source, from)) return e;
    if (int e = LocateTable(destination, to)) return e;
    if (!from->exists) return kTableNotFound;
    return kOk;
}

int Engine::TableCreateLike(const char* model, const char* name, bool scratch) {
    TableLocation from;
    TableLocation to;
    if (int e = LocateFromTo(model, name, &from, &to)) return e;
    if (from.identity == to.identity) return kBadArgument;
    Unpark(to.identity, false);
    if (FindOpen(to.identity)) return kTableIsOpen;
    Schema schema;
    if (OpenTable* open = FindOpen(from.identity)) {
        schema = open->data.schema;
    } else {
        TableData loaded;
        if (int e = LoadClosed(from, &loaded)) return e;
        schema = loaded.schema;
    }
    return CreateEmpty(to, schema, scratch, false);
}

int Engine::TableDelete(const char* name) {
    if (!initialized_) return kNotInitialized;
    TableLocation location;
    if (int e = LocateTable(name, &location)) return e;
    if (!location.exists) return kTableNotFound;
    Unpark(location.identity, false);
    if (FindOpen(location.identity)) return kTableIsOpen;
    if (ReadOnlyFile(location.dbPath)) return kWriteProtected;
    TableLock lock;
    if (int e = lock.Acquire(location, true)) return e;
    // The .DB goes first: once it is gone the table is gone, whatever is left.
    int r = Io().Remove(location.dbPath);
    if (r < 0) return -r;
    Io().Remove(location.pxPath);
    Io().Remove(location.logPath);
    Io().Remove(SidecarPath(location, "MB"));
    SetScratch(location.identity, false);
    return kOk;
}

int Engine::TableEmpty(const char* name) {
    if (!initialized_) return kNotInitialized;
    TableLocation location;
    if (int e = LocateTable(name, &location)) return e;
    if (!location.exists) return kTableNotFound;
    Unpark(location.identity, false);
    if (FindOpen(location.identity)) return kTableIsOpen;
    TableLock lock;
    if (int e = lock.Acquire(location, true)) return e;
    TableData data;
    bool stale = false;
    if (int e = LoadTableFiles(location.dbPath, location.pxPath, &data, &stale)) return e;
    data.records.Clear();
    return Replace(location, data, !IsScratch(location.identity));
}

int Engine::TableCopy(const char* source, const char* destination) {
    TableLocation from;
    TableLocation to;
    if (int e = LocateFromTo(source, destination, &from, &to)) return e;
    if (from.identity != to.identity) Unpark(to.identity, false);
    if (FindOpen(to.identity)) return kTableIsOpen;
    if (from.identity == to.identity) return kOk;
    TableData loaded;
    const TableData* data = nullptr;
    if (OpenTable* open = FindOpen(from.identity)) {
        data = &open->data;
    } else {
        if (int e = LoadClosed(from, &loaded)) return e;
        data = &loaded;
    }
    // Written from memory rather than copied byte for byte, so that the copy
    // holds the changes still in the source's log.
    TableLock lock;
    if (int e = lock.Acquire(to, true)) return e;
    return Replace(to, *data, !IsScratch(to.identity));
}

int Engine::TableRename(const char* source, const char* destination) {
    TableLocation from;
    TableLocation to;
    if (int e = LocateFromTo(source, destination, &from, &to)) return e;
    if (from.identity != to.identity) {
        if (int e = Unpark(from.identity, true)) return e;
        Unpark(to.identity, false);
    }
    if (FindOpen(from.identity) || FindOpen(to.identity)) return kTableIsOpen;
    if (from.identity == to.identity) return kOk;
    // Renaming takes the source away and replaces the destination.
    if (ReadOnlyFile(from.dbPath) || (to.exists && ReadOnlyFile(to.dbPath))) return kWriteProtected;
    bool logged = false;
    std::uint32_t logStamp = 0;
    if (int e = LogStamp(from.logPath, &logged, &logStamp)) return e;
    if (logged || from.directory != to.directory) {
        if (int e = TableCopy(source, destination)) return e;
        return TableDelete(source);
    }
    TableLock fromLock;
    TableLock toLock;
    if (int e = fromLock.Acquire(from, true)) return e;
    if (int e = toLock.Acquire(to, true)) return e;
    // The source must be a table this engine reads; its index goes with it.
    TableData data;
    bool stale = false;
    if (int e = LoadTableFiles(from.dbPath, from.pxPath, &data, &stale)) return e;
    const bool withIndex = data.schema.Keyed() && !stale;
    // SetTableName syncs the .DB; the .PX is synced too, so that what
    // replaces the destination is on the disk whole (a scratch table is
    // written without syncing).
    if (int e = SetTableName(from.dbPath, to.stem)) return e;
    if (withIndex) {
        int fd = Io().Open(from.pxPath, FileIo::Mode::ReadWrite);
        if (fd < 0) return -fd;
        FileHandle px(fd);
        if (int r = Io().Sync(fd); r < 0) return -r;
    }
    // The destination's log belongs to the table being replaced; left, it
    // would fail every open of the new one (see Replace).
    Io().Remove(to.logPath);
    // The .PX first, as a save renames them: a new index beside the old .DB
    // is one of another state, which is taken as stale.
    if (withIndex) {
        if (int r = Io().Rename(from.pxPath, to.pxPath); r < 0) return -r;
    }
    if (int r = Io().Rename(from.dbPath, to.dbPath); r < 0) return -r;
    if (!withIndex) Io().Remove(to.pxPath);
    Io().Remove(from.pxPath);
    Io().SyncDirectory(to.directory);
    // The table under its new name is an ordinary one.
    SetScratch(from.identity, false);
    SetScratch(to.identity, false);
    return kOk;
}

int Engine::TableNamesSame(const char* first, const char* second, int* same) {
    if (!initialized_) return kNotInitialized;
    if (same == nullptr) return kBadArgument;
    std::string a;
    std::string b;
    if (int e = TableIdentity(first, &a)) return e;
    if (int e = TableIdentity(second, &b)) return e;
    *same = a == b ? 1 : 0;
    return kOk;
}

// The handle gives the buffer its structure and its lifetime, but RecordGet and the others also
// accept the buffer with another table of the same structure. It starts zeroed, which is the
// stored form of blank fields.
int Engine::RecordBufferOpen(std::int16_t table, std::int16_t* record) {
    Cursor* cursor;
    if (int e = CursorFor(table, &cursor)) return e;
    if (record == nullptr) return kBadArgument;
    std::size_t slot = 0;
    while (slot < buffers_.size() && buffers_[slot]) ++slot;
    if (slot >= static_cast<std::size_t>(kMaxRecordHandles)) return kNoRecordHandles;
    auto buffer = std::make_unique<Buffer>();
    buffer->table = table;
    // These pointers lead into the open table's schema. They hold because the OpenTable does not
    // move in memory and CloseCursor closes the buffers before the table goes.
    buffer->schema = &cursor->table->data.schema;
    buffer->fields = buffer->schema->fields.data();
    buffer->fieldCount = static_cast<int>(buffer->schema->fields.size());
    buffer->bytes.assign(static_cast<std::size_t>(buffer->schema->recordSize), 0);
    if (slot == buffers_.size()) buffers_.emplace_back();
    buffers_[slot] = std::move(buffer);
    *record = static_cast<std::int16_t>(slot + 1);
    return kOk;
}

int Engine::RecordBufferClose(std::int16_t record) {
    Buffer* buffer;
    if (int e = BufferFor(record, &buffer)) return e;
    Forget(buffer);
    buffers_[record - 1].reset();
    return kOk;
}

int Engine::RecordBufferEmpty(std::int16_t record) {
    Buffer* buffer;
    if (int e = BufferFor(record, &buffer)) return e;
    Forget(buffer);
    std::fill(buffer->bytes.begin(), buffer->bytes.end(), 0);
    return kOk;
}

int Engine::RecordBufferCopy(std::int16_t source, std::int16_t destination) {
    Buffer* from;
    Buffer* to;
    if (int e = BufferFor(source, &from)) return e;
    if (int e = BufferFor(destination, &to)) return e;
    if (!from->schema->SameStructure(*to->schema)) return kStructuresDiffer;
    if (from == to) return kOk;
    Forget(to);
    if (from->view != nullptr) {
        // Both read the record where its table holds it.
        to->view = from->view;
        to->viewOf = from->viewOf;
        ++to->viewOf->views;
        return kOk;
    }
    std::memcpy(to->bytes.data(), from->Read(), to->bytes.size());
    return kOk;
}

// Copies no record bytes: the buffer is pointed at the record in the table's memory, and a copy is
// made only when a Put method or a change to the table calls for it.
int Engine::RecordGet(std::int16_t table, std::int16_t record) {
    Cursor* cursor;
    Buffer* buffer;
    if (int e = CursorFor(table, &cursor)) return e;
    if (int e = BufferFor(record, &buffer)) return e;
    OpenTable* open = cursor->table;
    const TableData& data = open->data;
    if (!buffer->schema->SameStructure(data.schema)) return kStructuresDiffer;
    if (data.records.empty()) return kTableEmpty;
    // The count is of buffers, not of reads: a buffer already viewing this table just moves its
    // pointer, while one viewing another table is taken off that table's count first.
    if (buffer->viewOf != open) {
        Forget(buffer);
        buffer->viewOf = open;
        ++open->views;
    }
    buffer->view = data.records.At(cursor->position);
    // A scan reads the records in order, and the processor does not follow
    // that stream from one page to the next by itself: the records two
    // pages on are asked for now (a prefetch never faults, wherever it points).
    __builtin_prefetch(buffer->view + 8192);
    return kOk;
}

int Engine::RecordFirst(std::int16_t table) {
    Cursor* cursor;
    if (int e = CursorFor(table, &cursor)) return e;
    if (cursor->table->data.records.empty()) return kTableEmpty;
    cursor->position = 0;
    return kOk;
}

int Engine::RecordNext(std::int16_t table) {
    Cursor* cursor;
    if (int e = CursorFor(table, &cursor)) return e;
    std::size_t count = cursor->table->data.records.size();
    if (count == 0) return kTableEmpty;
    // At the end the cursor stays on the last record: with 3 records, position 2 gives kEndOfTable
    // and remains 2.
    if (cursor->position + 1 >= count) return kEndOfTable;
    ++cursor->position;
    return kOk;
}

int Engine::RecordPrev(std::int16_t table) {
    Cursor* cursor;
    if (int e = CursorFor(table, &cursor)) return e;
    if (cursor->table->data.records.empty()) return kTableEmpty;
    if (cursor->position == 0) return kStartOfTable;
    --cursor->position;
    return kOk;
}

int Engine::RecordGoto(std::int16_t table, std::int32_t number) {
    Cursor* cursor;
    if (int e = CursorFor(table, &cursor)) return e;
    std::size_t count = cursor->table->data.records.size();
    // Numbers are 1-based and positions 0-based. An empty table has no valid number, so it gives
    // kOutOfRange here and not kTableEmpty.
    if (number < 1 || static_cast<std::size_t>(number) > count) return kOutOfRange;
    cursor->position = static_cast<std::size_t>(number - 1);
    return kOk;
}

// Keeps the other cursors on the records they stood on and puts the inserting one on the new
// record.
void Engine::AfterInsert(OpenTable* table, Cursor* by, std::size_t position, std::size_t countBefore) {
    for (auto& c : cursors_) {
        if (!c || c->table != table || c.get() == by) continue;
        // In an empty table the cursors stand at 0; without this case the test below would push
        // them to 1, past the single record.
        if (countBefore == 0) {
            c->position = 0;
        } else if (c->position >= position) {
            ++c->position;
        }
    }
    if (by) by->position = position;
}

// Runs after the record is gone, so count is the new size. Cursors above the gap follow their
// records down; those on the deleted record keep their number and so stand on its successor.
void Engine::AfterDelete(OpenTable* table, Cursor* by, std::size_t position) {
    std::size_t count = table->data.records.size();
    for (auto& c : cursors_) {
        if (!c || c->table != table) continue;
        if (c.get() != by && c->position > position) --c->position;
        if (c.get() == by) c->position = position;
        if (count == 0) {
            c->position = 0;
        } else if (c->position >= count) {
            // Deleting position 4 of five records leaves a count of 4, so a cursor there steps
            // back to 3, the new last record.
            c->position = count - 1;
        }
    }
}

// Cursors on the updated record, whoever placed them there, go with it to its new position.
void Engine::AfterMove(OpenTable* table, Cursor* by, std::size_t from, std::size_t to) {
    for (auto& c : cursors_) {
        if (!c || c->table != table) continue;
        if (c.get() == by || c->position == from) {
            c->position = to;
        } else {
            // The move is followed as a removal and then an insertion, in that order because to is
            // counted without the old record. Moving 1 to 3 takes a cursor at 3 to 2; moving 3 to
            // 1 takes one at 1 to 2.
            if (c->position > from) --c->position;
            if (c->position >= to) ++c->position;
        }
    }
}

int Engine::RecordAppend(std::int16_t table, std::int16_t record) {
    Cursor* cursor;
    Buffer* buffer;
    if (int e = CursorFor(table, &cursor)) return e;
    if (int e = BufferFor(record, &buffer)) return e;
    OpenTable& open = *cursor->table;
    if (!buffer->schema->SameStructure(open.data.schema)) return kStructuresDiffer;
    if (open.data.records.size() >= open.capacity) return kTableFull;
    KeepViews(open);
    std::size_t position;
    if (!open.data.InsertPosition(buffer->Read(), &position)) return kKeyViolation;
    if (int e = Change(open, LogOp::Append, position, buffer->Read())) return e;
    std::size_t before = open.data.records.size();
    // A scratch table takes a record that another table holds in its mapped
    // file as it lies there (a selection of whole records copies nothing).
    std::shared_ptr<const void> mapped;
    if (open.scratch && position == before && buffer->viewOf != nullptr && buffer->viewOf != &open)
        mapped = buffer->viewOf->data.records.MappedOwnerOf(buffer->view);
    if (mapped) {
        open.data.records.AppendShared(buffer->view, 1, mapped);
    } else {
        open.data.records.Insert(position, buffer->Read());
    }
    AfterInsert(&open, cursor, position, before);
    MaybeCheckpoint(open);
    return kOk;
}

int Engine::RecordUpdate(std::int16_t table, std::int16_t record) {
    Cursor* cursor;
    Buffer* buffer;
    if (int e = CursorFor(table, &cursor)) return e;
    if (int e = BufferFor(record, &buffer)) return e;
    OpenTable& open = *cursor->table;
    if (!buffer->schema->SameStructure(open.data.schema)) return kStructuresDiffer;
    if (open.data.records.empty()) return kTableEmpty;
    KeepViews(open);
    std::size_t from = cursor->position;
    std::size_t to;
    if (!open.data.UpdatePosition(from, buffer->Read(), &to)) return kKeyViolation;
    // The log gets the old position; the new one follows from the record's key, and ApplyUpdate
    // works it out again below.
    if (int e = Change(open, LogOp::Update, from, buffer->Read())) return e;
    open.data.ApplyUpdate(from, buffer->Read(), &to);
    AfterMove(&open, cursor, from, to);
    MaybeCheckpoint(open);
    return kOk;
}

int Engine::RecordDelete(std::int16_t table) {
    Cursor* cursor;
    if (int e = CursorFor(table, &cursor)) return e;
    OpenTable& open = *cursor->table;
    if (open.data.records.empty()) return kTableEmpty;
    // A buffer that shows the record about to be deleted keeps its values as a copy, so the record
    // can still be read or appended again.
    KeepViews(open);
    std::size_t position = cursor->position;
    if (int e = Change(open, LogOp::Delete, position, nullptr)) return e;
    open.data.ApplyDelete(position);
    AfterDelete(&open, cursor, position);
    MaybeCheckpoint(open);
    return kOk;
}

int Engine::RecordCount(std::int16_t table, std::int32_t* count) {
    Cursor* cursor;
    if (int e = CursorFor(table, &cursor)) return e;
    if (count == nullptr) return kBadArgument;
    *count = static_cast<std::int32_t>(cursor->table->data.records.size());
    return kOk;
}

int Engine::RecordNumber(std::int16_t table, std::int32_t* number) {
    Cursor* cursor;
    if (int e = CursorFor(table, &cursor)) return e;
    if (number == nullptr) return kBadArgument;
    // An empty table has no current record, so the number is set to 0 besides the error.
    if (cursor->table->data.records.empty()) {
        *number = 0;
        return kTableEmpty;
    }
    *number = static_cast<std::int32_t>(cursor->position + 1);
    return kOk;
}

int Engine::FieldCount(std::int16_t table, int* count) {
    Cursor* cursor;
    if (int e = CursorFor(table, &cursor)) return e;
    if (count == nullptr) return kBadArgument;
    *count = static_cast<int>(cursor->table->data.schema.fields.size());
    return kOk;
}

int Engine::TableKeyCount(std::int16_t table, int* count) {
    Cursor* cursor;
    if (int e = CursorFor(table, &cursor)) return e;
    if (count == nullptr) return kBadArgument;
    *count = cursor->table->data.schema.keyFields;
    return kOk;
}

int Engine::FieldName(std::int16_t table, int field, int bufferSize, char* buffer) {
    Cursor* cursor;
    if (int e = CursorFor(table, &cursor)) return e;
    const Schema& schema = cursor->table->data.schema;
    if (field < 1 || field > static_cast<int>(schema.fields.size())) return kBadFieldHandle;
    if (buffer == nullptr || bufferSize < 1) return kBadArgument;
    const std::string& name = schema.fields[static_cast<std::size_t>(field - 1)].name;
    CopyCut(name.data(), name.size(), bufferSize, buffer);
    return kOk;
}

// Shares its name with the enum. In FieldType::Alpha the methods below still reach the enum,
// because C++ name lookup before :: passes over functions.
int Engine::FieldType(std::int16_t table, int field, int bufferSize, char* buffer) {
    Cursor* cursor;
    if (int e = CursorFor(table, &cursor)) return e;
    const Schema& schema = cursor->table->data.schema;
    if (field < 1 || field > static_cast<int>(schema.fields.size())) return kBadFieldHandle;
    if (buffer == nullptr || bufferSize < 1) return kBadArgument;
    std::string text = TypeText(schema.fields[static_cast<std::size_t>(field - 1)]);
    CopyCut(text.data(), text.size(), bufferSize, buffer);
    return kOk;
}

int Engine::GetAlpha(std::int16_t record, int field, int bufferSize, char* buffer) {
    Buffer* b;
    const Field* f;
    if (int e = BufferField(record, field, &b, &f)) return e;
    if (f->type != FieldType::Alpha) return kTypeMismatch;
    if (buffer == nullptr || bufferSize < 1) return kBadArgument;
    // Up to the first NUL, cut to the buffer: one pass over a short field.
    const std::uint8_t* bytes = b->Read() + f->offset;
    // One byte is kept for the NUL. A value that fills the field has no NUL of its own, so the
    // width must bound the loop too: a 20-byte field read into a buffer of 11 gives at most 10
    // bytes.
    const std::size_t limit = std::min(static_cast<std::size_t>(f->width), static_cast<std::size_t>(bufferSize - 1));
    std::size_t n = 0;
    for (; n < limit && bytes[n] != 0; ++n) buffer[n] = static_cast<char>(bytes[n]);
    buffer[n] = '\0';
    return kOk;
}

int Engine::GetShort(std::int16_t record, int field, std::int16_t* value) {
    Buffer* b;
    const Field* f;
    if (int e = BufferField(record, field, &b, &f)) return e;
    if (f->type != FieldType::Short) return kTypeMismatch;
    if (value == nullptr) return kBadArgument;
    *value = GetShortBytes(b->Read() + f->offset);
    return kOk;
}

int Engine::GetDouble(std::int16_t record, int field, double* value) {
    Buffer* b;
    const Field* f;
    if (int e = BufferField(record, field, &b, &f)) return e;
    // Numbers and currency share one stored form, so one getter serves both types.
    if (f->type != FieldType::Number && f->type != FieldType::Money) return kTypeMismatch;
    if (value == nullptr) return kBadArgument;
    *value = GetDoubleBytes(b->Read() + f->offset);
    return kOk;
}

int Engine::GetDate(std::int16_t record, int field, std::int32_t* date) {
    Buffer* b;
    const Field* f;
    if (int e = BufferField(record, field, &b, &f)) return e;
    if (f->type != FieldType::Date) return kTypeMismatch;
    if (date == nullptr) return kBadArgument;
    *date = GetDateBytes(b->Read() + f->offset);
    return kOk;
}

// Needs no type check, as a blank is all zero bytes whatever the type.
int Engine::FieldIsBlank(std::int16_t record, int field, int* blank) {
    Buffer* b;
    const Field* f;
    if (int e = BufferField(record, field, &b, &f)) return e;
    if (blank == nullptr) return kBadArgument;
    *blank = IsBlank(b->Read() + f->offset, f->width) ? 1 : 0;
    return kOk;
}

int Engine::PutAlpha(std::int16_t record, int field, const char* value) {
    Buffer* b;
    const Field* f;
    if (int e = BufferField(record, field, &b, &f)) return e;
    if (f->type != FieldType::Alpha) return kTypeMismatch;
    if (value == nullptr) return kBadArgument;
    // After the checks, so a refused call leaves the view in place. Keep brings the whole record
    // into bytes, where only this field is then changed.
    Keep(b);
    // The value up to the width, then NULs: one pass over a short field.
    std::uint8_t* bytes = b->bytes.data() + f->offset;
    const auto width = static_cast<std::size_t>(f->width);
    std::size_t n = 0;
    for (; n < width && value[n] != '\0'; ++n) bytes[n] = static_cast<std::uint8_t>(value[n]);
    // The padding wipes what a longer value left: AB over HELLO in a 5-byte field gives AB and
    // three NULs, not ABLLO. Without it equal texts could differ under memcmp. A value that fills
    // the width needs no padding.
    std::memset(bytes + n, 0, width - n);
    return kOk;
}

int Engine::PutShort(std::int16_t record, int field, std::int16_t value) {
    Buffer* b;
    const Field* f;
    if (int e = BufferField(record, field, &b, &f)) return e;
    if (f->type != FieldType::Short) return kTypeMismatch;
    // -32768 is the format's blank short.
    Keep(b);
    // Flipping the sign bit makes the bytes sort as the numbers do: -32768 is stored as 00 00, -1
    // as 7F FF, 0 as 80 00 and 1 as 80 01.
    PutShortBytes(b->bytes.data() + f->offset, value);
    return kOk;
}

int Engine::PutDouble(std::int16_t record, int field, double value) {
    Buffer* b;
    const Field* f;
    if (int e = BufferField(record, field, &b, &f)) return e;
    if (f->type != FieldType::Number && f->type != FieldType::Money) return kTypeMismatch;
    // A NaN or an infinity has no place in the ordering searches rely on.
    if (!std::isfinite(value)) return kBadArgument;
    Keep(b);
    PutDoubleBytes(b->bytes.data() + f->offset, value);
    return kOk;
}

int Engine::PutDate(std::int16_t record, int field, std::int32_t date) {
    Buffer* b;
    const Field* f;
    if (int e = BufferField(record, field, &b, &f)) return e;
    if (f->type != FieldType::Date) return kTypeMismatch;
    // Refused before Keep, so the buffer stays as it was. 0 is out of range because day numbers
    // start at 1.
    if (date < 1 || date > kLastDay) return kBadDate;
    Keep(b);
    PutDateBytes(b->bytes.data() + f->offset, date);
    return kOk;
}

// Moves the cursor to the first record whose field equals the buffer's (mode 0), or to the one
// with the lowest value not below it (mode 2). The cursor stays where it was unless a record is
// found.
int Engine::SearchField(std::int16_t table, std::int16_t record, int field, int mode) {
    Cursor* cursor;
    Buffer* buffer;
    if (int e = CursorFor(table, &cursor)) return e;
    if (int e = BufferFor(record, &buffer)) return e;
    const TableData& data = cursor->table->data;
    if (field < 1 || field > static_cast<int>(data.schema.fields.size())) return kBadFieldHandle;
    if (!buffer->schema->SameStructure(data.schema)) return kStructuresDiffer;
    if (mode != 0 && mode != 2) return kBadArgument;
    const Field& f = data.schema.fields[static_cast<std::size_t>(field - 1)];
    // The table's offset also fits the buffer, because SameStructure has held.
    const std::uint8_t* value = buffer->Read() + f.offset;
    const auto width = static_cast<std::size_t>(f.width);
    const std::size_t count = data.records.size();
    if (count == 0) return kRecordNotFound;

    if (data.schema.Keyed() && field == 1) {
        // The table is in order of its first field.
        std::size_t at = data.FirstFieldLowerBound(value);
        // at equals count when the table's values are all below the one sought. Otherwise it is
        // the first of any equal values; mode 2 takes it as it is, while mode 0 also wants the
        // bytes to match.
        if (at >= count) return kRecordNotFound;
        if (mode == 0 && std::memcmp(data.records.At(at) + f.offset, value, width) != 0) return kRecordNotFound;
        cursor->position = at;
        return kOk;
    }
    const auto recordSize = static_cast<std::size_t>(data.schema.recordSize);
    std::size_t index = 0;
    // count stands for "nothing found", as valid positions end at count - 1.
    std::size_t found = count;
    const std::uint8_t* best = nullptr;
    data.records.ForEachRun([&](const std::uint8_t* run, std::size_t n) {
        // The return inside the loop ends just the current run; this test passes over the runs
        // that follow it.
        if (mode == 0 && found != count) return;
        for (std::size_t i = 0; i < n; ++i, ++index) {
            const std::uint8_t* candidate = run + i * recordSize + f.offset;
            int order = std::memcmp(candidate, value, width);
            if (mode == 0) {
                if (order == 0) {
                    found = index;
                    return;
                }
            } else if (order >= 0 && (best == nullptr || std::memcmp(candidate, best, width) < 0)) {
                // The scan goes on to the end, since unordered values may hold a nearer one later.
                // Seeking 15 in 30, 12, 20, 20 takes 30, then the 20 at position 2; the last 20 is
                // not lower, so the first of equals stays.
                best = candidate;
                found = index;
            }
        }
    });
    if (found == count) return kRecordNotFound;
    cursor->position = found;
    return kOk;
}

int Engine::DateEncode(int month, int day, int year, std::int32_t* date) {
    if (!initialized_) return kNotInitialized;
    if (date == nullptr) return kBadArgument;
    // DayNumber needs a valid date, so this test must come first. The arguments arrive month first
    // but are passed on year first; 1, 1, 1 gives day 1 and 12, 31, 9999 gives 3652059.
    if (!DateValid(year, month, day)) return kBadDate;
    *date = DayNumber(year, month, day);
    return kOk;
}

int Engine::DateDecode(std::int32_t date, int* month, int* day, int* year) {
    if (!initialized_) return kNotInitialized;
    if (month == nullptr || day == nullptr || year == nullptr) return kBadArgument;
    // Decoded into locals, so the caller's values stay untouched when the number is outside 1 to
    // kLastDay.
    int y, m, d;
    if (!CivilDate(date, &y, &m, &d)) return kBadDate;
    *month = m;
    *day = d;
    *year = y;
    return kOk;
}

}  // namespace platform::paradox
