// The write-ahead log that makes every completed change of a table survive
// the death of the process.
//
// Durability design. An open table lives in memory. Each change (append,
// update, delete) is first encoded as one log entry and handed to the
// kernel with one FileIo::Write to NAME.WAL beside the table, which stores it
// into a shared mapping of the log's reserved space (AppendFile.h: a full
// disk fails the reservation, never a store); only when that write has
// succeeded is the change applied in memory and the operation reported
// done. The stored entry is in the file's page in the page cache, which the
// kernel keeps when a process is killed, so an acknowledged change is never
// lost to a kill; no system call and no fsync is needed per change. The .DB (and .PX) are written anew, to temporary files that are
// synced and renamed over the old ones, when the table is closed and when
// the log has grown past a checkpoint size; then the log is removed. The
// renamed .DB carries a new stamp (header offset 0x60), and the log header
// names the stamp of the .DB it continues, so a log left behind by a
// checkpoint that died after its rename is recognised as spent and ignored.
// Opening a table whose log is live replays it (stopping at a last entry
// that is cut off or fails its checksum: the change whose write was
// interrupted, which was never acknowledged) and writes the table anew. A
// log damaged anywhere else fails the open and stays on disk.
// After a power loss the log may lose its last entries (or, as the system
// writes pages back in any order, show a gap before later entries, which
// fails the open as damage and keeps the log), but a torn entry is never
// applied, so the table never opens in a state other than after some
// sequence of completed operations.
#pragma once

#include <cstdint>
#include <string>

#include "platform/paradox/Crc32.h"
#include "platform/paradox/FileIo.h"
#include "platform/paradox/TableData.h"

namespace platform::paradox {

enum class LogOp : std::uint8_t { Append = 'A', Update = 'U', Delete = 'D' };

class LogWriter {
public:
    bool open() const { return file_.valid(); }
    std::uint64_t size() const { return size_; }

    // Starts a fresh log continuing the .DB of this stamp.
    int Create(const std::string& path, std::uint32_t stamp, const Schema& schema);
    // Goes on with the log at path that ReplayLog has just replayed whole up
    // to end (its header names stamp and schema): what follows end (a cut-off
    // entry, reserved zeros) is cut away and new entries follow.
    int Continue(const std::string& path, std::uint32_t stamp, const Schema& schema, std::uint64_t end);
    // Writes one entry with one write() at the end of the log. On failure
    // the log is cut back to where it was, so that it never ends in half an
    // entry that a later entry would follow. When it cannot be cut back the
    // writer is broken: every later Append fails with that error (a replay
    // would stop at the half entry, so nothing after it may be acknowledged)
    // until the log is closed, which a save of the table does.
    int Append(LogOp op, std::uint32_t position, const std::uint8_t* record);
    void Close();

private:
    // Writes on at the end of file, whose first size bytes are sound.
    void Start(FileHandle file, std::uint64_t size, std::uint32_t stamp, const Schema& schema);

    FileHandle file_;
    std::uint64_t size_ = 0;
    std::uint32_t stamp_ = 0;
    int recordSize_ = 0;
    int broken_ = 0;  // error of the failed cut-back, 0 while sound
    std::vector<std::uint8_t> entry_;
};

// Replays the log at path onto table (whose stamp and structure it must
// name). *live is false when there is no log, it holds nothing or it
// belongs to another state of the table (it is then to be removed).
// Returns 0, an I/O error, or kTableCorrupt for a damaged log: a damaged
// header, an entry that does not apply, or bad bytes followed by whole
// entries. A cut-off or damaged last entry is the normal end of a log (the
// change being written when the process died); anything else holds
// acknowledged changes, and the log must then be kept for a later recovery
// (*problem, when given, says what is wrong). A log is spent only when
// the table's stamp is StampAfter of the log's; a sound log of any other
// stamp is kTableCorrupt too. *end, when given, receives the offset after
// the last entry replayed.
int ReplayLog(const std::string& path, TableData* table, bool* live, std::uint64_t* entries,
              std::string* problem = nullptr, std::uint64_t* end = nullptr);

// The stamp of the log at path: 0 with *present false when there is no
// log, or none with a sound header (one that holds nothing); an I/O error
// otherwise.
int LogStamp(const std::string& path, bool* present, std::uint32_t* stamp);

}  // namespace platform::paradox
