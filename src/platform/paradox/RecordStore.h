// The records of one table in memory, in table order.
//
// Records live in chunks of about 32 KB, so that an insert or a delete moves
// at most one chunk's bytes, and a record is found by its position through
// the chunks' starting positions, which are kept valid lazily from the front
// (a change in chunk c only invalidates the starts after c; a scan that
// deletes as it goes re-validates one chunk at a time).
//
// A chunk may also stand for records that stay where they are in memory the
// store does not own (the blocks of a mapped table file): the store keeps
// that memory alive, reads the records in place, and copies a chunk into
// its own memory only when one of its records changes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace platform::paradox {

class RecordStore {
public:
    explicit RecordStore(int recordSize = 1);

    int recordSize() const { return recordSize_; }
    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }

    // Precondition: index < size(). The pointer is valid until the next change.
    const std::uint8_t* At(std::size_t index) const {
        // A scan reads in the chunk of the previous lookup: found here
        // without a call.
        std::size_t within;
        if (InLastChunk(index, &within)) {
            return chunks_[lastChunk_].data() + within * static_cast<std::size_t>(recordSize_);
        }
        return LocatedAt(index);
    }
    std::uint8_t* MutableAt(std::size_t index);

    void Append(const std::uint8_t* record);
    // Appends count records that lie one after the other at records, in
    // memory that owner keeps alive; they are read there until changed.
    // Records that follow the last ones in owner's memory join their chunk.
    void AppendShared(const std::uint8_t* records, std::size_t count, const std::shared_ptr<const void>& owner);
    // What keeps the mapped file (FileMappedBytes) that bytes lie in alive,
    // when they lie in this store's; null otherwise.
    std::shared_ptr<const void> MappedOwnerOf(const std::uint8_t* bytes) const;
    // Precondition: index <= size().
    void Insert(std::size_t index, const std::uint8_t* record);
    // Precondition: index < size().
    void Erase(std::size_t index);
    void Clear();
    void Reserve(std::size_t records);

    // Calls f(pointer, count) for each run of contiguous records in order.
    template <typename F>
    void ForEachRun(F&& f) const {
        for (const Chunk& chunk : chunks_) f(chunk.data(), chunk.count);
    }

private:
    struct Chunk {
        std::vector<std::uint8_t> bytes;
        const std::uint8_t* shared = nullptr;  // records in place, while not changed
        std::size_t count = 0;
        const std::uint8_t* data() const { return shared ? shared : bytes.data(); }
    };
    // Gives chunk c its own copy of its records before they change.
    void Own(std::size_t c);
    // Returns the chunk holding index and the index within it.
    std::size_t Locate(std::size_t index, std::size_t* within) const;
    // Whether index lies in the chunk of the previous lookup (and where).
    bool InLastChunk(std::size_t index, std::size_t* within) const {
        if (lastChunk_ >= validStarts_ || lastChunk_ >= chunks_.size()) return false;
        const std::size_t start = starts_[lastChunk_];
        if (index < start || index >= start + chunks_[lastChunk_].count) return false;
        *within = index - start;
        return true;
    }
    void Invalidate(std::size_t chunk) const;
    const std::uint8_t* LocatedAt(std::size_t index) const;

    int recordSize_;
    std::size_t perChunk_;
    std::size_t count_ = 0;
    std::vector<Chunk> chunks_;
    mutable std::vector<std::size_t> starts_;  // starts_[c] valid for c < validStarts_
    mutable std::size_t validStarts_ = 0;
    mutable std::size_t lastChunk_ = 0;
    std::vector<std::shared_ptr<const void>> owners_;  // of the shared chunks' memory
    const std::uint8_t* mapped_ = nullptr;  // the mapped file the first shared chunks lie in
    std::shared_ptr<const void> mappedOwner_;
    std::size_t mappedSize_ = 0;
};

}  // namespace platform::paradox
