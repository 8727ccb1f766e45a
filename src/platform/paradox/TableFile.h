// Reading and writing Paradox 4.x table files: the .DB data file and, for
// keyed tables, the .PX primary index.
//
// The reader trusts nothing in a file: sizes, counts, block numbers and the
// block chain are checked against the file before they are used, and every
// allocation is bounded by what the file really holds. A file that is not a
// sound table gives kTableCorrupt (6); a .PX that is not a sound index of its
// .DB gives kIndexCorrupt (7).
//
// The writer always lays a table out afresh: header, then the records packed
// into blocks 1..n chained in order (no free blocks); the .PX is built from
// the first key of each block, as a tree whose top level comes first. Data
// blocks are 4 KB unless a record does not fit one (tables written
// elsewhere may have records of up to 32,762 bytes): then the smallest of
// 8, 16 and 32 KB that holds a record. Index blocks are always 4 KB (keys
// are at most 1350 bytes).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/paradox/TableData.h"

namespace platform::paradox {

// Random-access bytes: a file or memory.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual std::uint64_t Size() const = 0;
    // 0 or an engine error number; reading past the end is kTableCorrupt.
    virtual int Read(std::uint64_t offset, void* buffer, std::size_t size) = 0;
};

class MemorySource : public ByteSource {
public:
    MemorySource(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    std::uint64_t Size() const override { return size_; }
    int Read(std::uint64_t offset, void* buffer, std::size_t size) override;

private:
    const std::uint8_t* data_;
    std::size_t size_;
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

// Reads a whole .DB. On success out holds its structure, records and stamp.
int ReadDataFile(ByteSource& source, TableData* out, DataLayout* layout);
// Checks that a .PX is a sound primary index of the table read with layout.
// *stamp receives the stamp of the .DB the index was written for (saves
// write the .PX first, so an index one stamp ahead of its .DB shows a save
// that was cut off between the two renames).
int CheckIndexFile(ByteSource& source, const TableData& table, const DataLayout& layout,
                   std::uint32_t* stamp);

// Serialises a table: the .DB bytes (and, for a keyed table, the .PX bytes)
// through the sinks, which return 0 or an engine error number.
class ByteSink {
public:
    virtual ~ByteSink() = default;
    virtual int Write(const std::uint8_t* data, std::size_t size) = 0;
};
int WriteDataFile(ByteSink& sink, const TableData& table, const std::string& tableName,
                  std::vector<std::uint8_t>* firstKeys, std::vector<std::uint32_t>* blockCounts);
int WriteIndexFile(ByteSink& sink, const TableData& table, const std::vector<std::uint8_t>& firstKeys,
                   const std::vector<std::uint32_t>& blockCounts);

// The size of the data blocks the writer uses for records of this size, 0
// when no block holds one.
int DataBlockSize(int recordSize);
// The most records a table can hold (65535 data blocks of that size).
std::uint64_t Capacity(const Schema& schema);

// Reads the .DB at dbPath and, when the table is keyed, checks the .PX at
// pxPath: 0, 6, 7, kTableNotFound or an I/O error. *rebuildIndex is set when
// the .PX belongs to a save that was cut off (the .DB is the older, complete
// state and the index must be written anew from it).
int LoadTableFiles(const std::string& dbPath, const std::string& pxPath, TableData* out,
                   bool* rebuildIndex);
// Writes the table to temporary files beside the targets, syncs them and
// renames them over the targets (.PX first, then .DB). On failure nothing
// has been renamed over the .DB and the temporary files are removed.
int SaveTableFiles(const std::string& directory, const std::string& dbPath, const std::string& pxPath,
                   const TableData& table, const std::string& tableName);

}  // namespace platform::paradox
