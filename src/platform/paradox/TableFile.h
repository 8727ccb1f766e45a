// Reading and writing Paradox 4.x table files: the .DB data file and, for
// keyed tables, the .PX primary index.
//
// The reader trusts nothing in a file: sizes, counts, block numbers and the
// block chain are checked against the file before they are used, and every
// allocation is bounded by what the file really holds. It takes the files
// other Paradox writers leave: any of the block sizes the format allows, a
// last block that is not padded to its full size (when its header and its
// records are inside the file), the header fields other versions fill in
// otherwise. A file that is not a sound table gives kTableCorrupt (6), with
// a short English description of what is wrong for messages. For a keyed
// table the .DB is the truth: a .PX that is missing, damaged, out of date or
// of another table does not stop the table from opening; it is reported as
// stale, and the next save writes it afresh.
//
// The writer always lays a table out afresh: header, then the records packed
// into blocks 1..n chained in order (no free blocks); the .PX is built from
// the first key of each block, its top level first. Data blocks are 4 KB
// unless a record does not fit one (tables written elsewhere may have
// records of up to 32,762 bytes), or the table is too large for 4 KB
// blocks: the 65,535 blocks a table may have (fewer for a keyed one, whose
// index must describe them), or then the smallest of 8, 16 and 32 KB
// that serves. 32 KB is the largest block the format has: an unkeyed
// table holds at most 65,535 of them (8,781,690 records of 244 bytes). The index stores block numbers and record counts as
// Paradox short integers, which other readers take as signed: the layout
// keeps every one of them at most 32,767 (so a keyed table has at most
// 32,767 data blocks, and an index of at most two levels whose upper
// entries cover at most 32,767 records each), and chooses index blocks of
// 4 KB or, for long keys of large tables, larger.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/paradox/FileIo.h"
#include "platform/paradox/TableData.h"

namespace platform::paradox {

// Random-access bytes: a file or memory.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual std::uint64_t Size() const = 0;
    // 0 or an engine error number; reading past the end is kTableCorrupt.
    virtual int Read(std::uint64_t offset, void* buffer, std::size_t size) = 0;
    // The whole of the bytes in memory, when the source has them so.
    virtual const std::uint8_t* Data() const { return nullptr; }
    // What keeps Data() alive, when records may stay there after the read
    // (otherwise they are copied).
    virtual std::shared_ptr<const void> Owner() const { return nullptr; }
};

class MemorySource : public ByteSource {
public:
    MemorySource(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    std::uint64_t Size() const override { return size_; }
    int Read(std::uint64_t offset, void* buffer, std::size_t size) override;
    const std::uint8_t* Data() const override { return data_; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
};

// A mapped file: records are read in place until they change.
class MappedSource : public MemorySource {
public:
    MappedSource(Mapping mapping, std::size_t size) : MemorySource(mapping.get(), size), mapping_(std::move(mapping)) {}
    std::shared_ptr<const void> Owner() const override { return mapping_; }

private:
    Mapping mapping_;
};

class FileSource : public ByteSource {
public:
    // Precondition: fd is open for reading; size is its length.
    FileSource(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
    std::uint64_t Size() const override { return size_; }
    int Read(std::uint64_t offset, void* buffer, std::size_t size) override;

private:
    int fd_;
    std::uint64_t size_;
};

// The data blocks of a .DB in chain order, as the index must describe them.
struct DataLayout {
    struct Block {
        std::uint16_t number;
        std::uint32_t count;
    };
    std::vector<Block> blocks;
};

// What a reader takes beyond the tables the engine works with.
struct ReadOptions {
    // Fields of every type of the versions that have them (the table tools);
    // otherwise a field of a type other than the engine's is refused.
    bool everyType = false;
    // Password-protected tables, unscrambled with the table's own key
    // (their records are then copied out of the file); otherwise refused.
    bool decrypt = false;
};

// Reads a whole .DB. On success out holds its structure, records and stamp.
// On kTableCorrupt, *problem (when given) says what is wrong.
int ReadDataFile(ByteSource& source, TableData* out, DataLayout* layout, std::string* problem = nullptr);
int ReadDataFile(ByteSource& source, TableData* out, DataLayout* layout, std::string* problem,
                 const ReadOptions& options);
// The key of a password-protected table from its first 0x78 bytes (0 when
// the table is not protected or the bytes are too few).
std::uint32_t TableEncryption(const std::uint8_t* header, std::size_t size);
// Checks that a .PX is a sound primary index of the table read with layout:
// 0, or kIndexCorrupt when it is not (damaged, out of date, of another
// table). *stamp receives the stamp of the .DB the index was written for.
int CheckIndexFile(ByteSource& source, const TableData& table, const DataLayout& layout,
                   std::uint32_t* stamp);

// The block sizes a table of this structure and record count is written
// with; both 0 when no layout holds that many records. indexBlockSize is 0
// for an unkeyed table.
struct FileLayout {
    int dataBlockSize = 0;
    int indexBlockSize = 0;
};
FileLayout PlanLayout(const Schema& schema, std::uint64_t records);
// The smallest data block that holds a record of this size, 0 when none.
int DataBlockSize(int recordSize);
// The most records a table of this structure can hold: 65,535 data blocks
// of 32 KB for an unkeyed table, what PlanLayout can lay out for a keyed
// one.
std::uint64_t Capacity(const Schema& schema);

// Serialises a table: the .DB bytes (and, for a keyed table, the .PX bytes)
// through the sinks, which return 0 or an engine error number.
class ByteSink {
public:
    virtual ~ByteSink() = default;
    virtual int Write(const std::uint8_t* data, std::size_t size) = 0;
};
int WriteDataFile(ByteSink& sink, const TableData& table, const std::string& tableName,
                  std::vector<std::uint8_t>* firstKeys, std::vector<std::uint32_t>* blockCounts);
// The index of the blocks WriteDataFile wrote (their first keys and record
// counts); of table only the structure and the stamp are used.
int WriteIndexFile(ByteSink& sink, const TableData& table, const std::vector<std::uint8_t>& firstKeys,
                   const std::vector<std::uint32_t>& blockCounts);

// Reads the .DB at dbPath (mapped: its records are read in place) and,
// when the table is keyed, checks the .PX at pxPath: 0, 6, kTableNotFound
// or an I/O error. *indexStale is set when the .PX does not describe the
// .DB (missing, damaged, out of date): the next save must write it anew.
// The mapping outlives a rename over the file or its removal (saves never
// write a table in place); only a file another program cuts short in place
// while it is open, or a read error of the disk under it, would end the
// process, and the write-ahead log keeps every acknowledged change then.
int LoadTableFiles(const std::string& dbPath, const std::string& pxPath, TableData* out,
                   bool* indexStale, std::string* problem = nullptr);
int LoadTableFiles(const std::string& dbPath, const std::string& pxPath, TableData* out,
                   bool* indexStale, std::string* problem, const ReadOptions& options);

// The stamp of the save that follows a .DB of this stamp. The two always
// differ in at least two bits (adding 3 never flips a single bit), so that
// one damaged bit of a stamp never passes for the next save or the one
// before: the write-ahead log relies on this to tell a spent log.
constexpr std::uint32_t StampAfter(std::uint32_t stamp) { return stamp + 3; }

// The stamp a table written anew over dbPath gets: StampAfter the stamp of
// the .DB there, or a random one when there is none.
std::uint32_t NextStamp(const std::string& dbPath);

// The one way a table is written: records go, in table order, into
// temporary files beside the targets (NAME.DB.tmp, NAME.PX.tmp); Commit
// syncs them, renames them over the targets (.PX first, then .DB) and
// syncs the directory. Whatever moment the process dies, the .DB is the
// old or the new one whole; a new .PX beside the old .DB is an index of
// another state, which the reader takes as stale. The temporary files are
// removed when the writer goes without a successful Commit, and by the
// next open of the table when the process died.
class TableWriter {
public:
    TableWriter(std::string directory, std::string dbPath, std::string pxPath, std::string tableName);
    // Without durability (scratch tables), Commit renames without syncing
    // the files or the directory: a crash may leave the table cut short.
    void SetDurable(bool durable) { durable_ = durable; }
    ~TableWriter();
    TableWriter(const TableWriter&) = delete;
    TableWriter& operator=(const TableWriter&) = delete;

    // records: how many records the table will get (its layout depends on
    // it); for an unkeyed table at least as many as will come (its blocks
    // are written as they fill, and Add gives kTableFull past what the
    // blocks chosen for this count hold).
    int Begin(const Schema& schema, std::uint32_t stamp, std::uint64_t records);
    // Precondition: Begin succeeded; for a keyed table the records come in
    // key order. kTableFull beyond the table's capacity.
    int Add(const std::uint8_t* record);
    int Commit();
    std::uint64_t added() const { return added_; }

private:
    int FlushBlock(bool last);
    void Abandon();

    std::string directory_, dbPath_, pxPath_, tableName_;
    Schema schema_;
    std::uint32_t stamp_ = 0;
    FileLayout layout_;
    std::size_t perBlock_ = 0;
    std::size_t maxBlocks_ = 0;
    std::size_t headerSize_ = 0;
    FileHandle db_;
    std::unique_ptr<ByteSink> sink_;
    std::vector<std::uint8_t> block_;  // the block being filled
    std::size_t inBlock_ = 0;
    std::uint32_t blocks_ = 0;  // blocks already written
    bool pending_ = false;      // block_ is full and waits for its successor
    std::uint64_t added_ = 0;
    std::vector<std::uint8_t> firstKeys_;
    std::vector<std::uint32_t> blockCounts_;
    bool begun_ = false;
    bool committed_ = false;
    bool durable_ = true;
};

// Writes a whole table through a TableWriter (see there). On failure
// nothing has been renamed over the .DB and the temporary files are gone.
int SaveTableFiles(const std::string& directory, const std::string& dbPath, const std::string& pxPath,
                   const TableData& table, const std::string& tableName);
// The same with the stamp given rather than the table's own (and, for a
// scratch table, without syncing: see TableWriter::SetDurable).
int SaveTableFiles(const std::string& directory, const std::string& dbPath, const std::string& pxPath,
                   const TableData& table, const std::string& tableName, std::uint32_t stamp,
                   bool durable = true);

// Writes name as the table name in the header of the .DB at dbPath (a
// table of version 4.x or later, as this engine writes them) and syncs it.
// 0, kTableCorrupt for a header of another layout, or an I/O error.
int SetTableName(const std::string& dbPath, const std::string& name);

// The temporary files of a save of this table (left when a process died).
std::string TemporaryPath(const std::string& path);

}  // namespace platform::paradox
