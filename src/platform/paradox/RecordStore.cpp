/*
 * Holds a table's records as an ordered list of chunks and turns a record index into a chunk and a
 * place inside it. Reads go through Locate, which fills in chunk starts as far as they are needed
 * and remembers the chunk it found. Changes also go through Locate, then through Own, which
 * replaces borrowed memory by a private copy, and finally cut back the starts that the change made
 * stale. Appends skip the lookup, since they leave existing starts as they are. Even const reads
 * update the remembered chunk and the starts.
 */
#include "platform/paradox/RecordStore.h"

#include <algorithm>
#include <cstring>

#include "platform/paradox/FileIo.h"

namespace platform::paradox {

// Raising a size below 1 to 1 keeps the division defined. Records of 100 bytes give 327 per chunk;
// records of 4090 bytes would give 8, so the minimum of 16 applies.
RecordStore::RecordStore(int recordSize)
    : recordSize_(recordSize < 1 ? 1 : recordSize),
      perChunk_(std::max<std::size_t>(16, 32768 / static_cast<std::size_t>(recordSize_))) {}

// The start of the changed chunk depends only on the chunks before it, so it stays valid. The
// count is only ever lowered here; Locate raises it again.
void RecordStore::Invalidate(std::size_t chunk) const {
    if (validStarts_ > chunk + 1) validStarts_ = chunk + 1;
}

// Needs index < size(): the loop that extends the starts has no other end.
std::size_t RecordStore::Locate(std::size_t index, std::size_t* within) const {
    // Fast path: the chunk of the previous lookup (sequential reads), or
    // the chunk after it, where a sequential read goes next.
    if (InLastChunk(index, within)) return lastChunk_;
    const std::size_t next = lastChunk_ + 1;
    if (next < validStarts_ && next < chunks_.size() && index >= starts_[next] &&
        index < starts_[next] + chunks_[next].count) {
        lastChunk_ = next;
        *within = index - starts_[next];
        return next;
    }
    if (starts_.size() < chunks_.size()) starts_.resize(chunks_.size());
    std::size_t c;
    if (validStarts_ > 0 &&
        index < starts_[validStarts_ - 1] + chunks_[validStarts_ - 1].count) {
        // upper_bound finds the first start beyond index, so the chunk before it holds the record.
        // With starts 0, 300, 600 and index 300 it points at 600, which gives chunk 1.
        auto it = std::upper_bound(starts_.begin(), starts_.begin() + static_cast<std::ptrdiff_t>(validStarts_), index);
        c = static_cast<std::size_t>(it - starts_.begin()) - 1;
    } else {
        // The index lies past the part with known starts, so they are extended one chunk at a
        // time, just until the chunk that holds it.
        c = validStarts_;
        for (;;) {
            starts_[c] = c == 0 ? 0 : starts_[c - 1] + chunks_[c - 1].count;
            validStarts_ = c + 1;
            if (index < starts_[c] + chunks_[c].count) break;
            ++c;
        }
    }
    lastChunk_ = c;
    *within = index - starts_[c];
    return c;
}

const std::uint8_t* RecordStore::LocatedAt(std::size_t index) const {
    std::size_t within;
    std::size_t c = Locate(index, &within);
    return chunks_[c].data() + within * static_cast<std::size_t>(recordSize_);
}

std::uint8_t* RecordStore::MutableAt(std::size_t index) {
    std::size_t within;
    std::size_t c = Locate(index, &within);
    // Own has to come before the pointer is taken, because a shared chunk has nothing in bytes
    // yet. The whole chunk is copied even if the caller changes one record.
    Own(c);
    return chunks_[c].bytes.data() + within * static_cast<std::size_t>(recordSize_);
}

void RecordStore::Own(std::size_t c) {
    Chunk& chunk = chunks_[c];
    if (chunk.shared == nullptr) return;
    const auto size = static_cast<std::size_t>(recordSize_);
    // A chunk joined from many shared runs can hold more than perChunk_ records, hence the larger
    // of the two. Otherwise the spare room lets later inserts avoid a reallocation.
    chunk.bytes.reserve(std::max(perChunk_, chunk.count) * size);
    chunk.bytes.assign(chunk.shared, chunk.shared + chunk.count * size);
    chunk.shared = nullptr;
}

void RecordStore::AppendShared(const std::uint8_t* records, std::size_t count,
                               const std::shared_ptr<const void>& owner) {
    if (count == 0) return;
    const auto size = static_cast<std::size_t>(recordSize_);
    // Joins only when the new records begin at the byte where the last chunk ends and the owner is
    // the same, so one pointer and a count still describe them all.
    if (!chunks_.empty() && chunks_.back().shared != nullptr && owners_.back() == owner &&
        chunks_.back().shared + chunks_.back().count * size == records) {
        chunks_.back().count += count;
        count_ += count;
        return;
    }
    // Owners are kept until Clear, even when their chunks have since been copied or erased. Runs
    // from the same owner in a row store it once.
    if (owners_.empty() || owners_.back() != owner) owners_.push_back(owner);
    if (mapped_ == nullptr) {
        if (FileMappedBytes(owner, &mapped_, &mappedSize_)) {
            mappedOwner_ = owner;
        } else {
            // mapped_ was passed as an output, so null is restored here; the next owner is then
            // tried in its turn.
            mapped_ = nullptr;
        }
    }
    Chunk chunk;
    chunk.shared = records;
    chunk.count = count;
    chunks_.push_back(std::move(chunk));
    count_ += count;
}

void RecordStore::Append(const std::uint8_t* record) {
    auto size = static_cast<std::size_t>(recordSize_);
    // A shared chunk at the end is left alone and a new one begun, so appending does not copy
    // borrowed records.
    if (chunks_.empty() || chunks_.back().count >= perChunk_ || chunks_.back().shared != nullptr) {
        chunks_.emplace_back();
        chunks_.back().bytes.reserve(perChunk_ * size);
    }
    Chunk& chunk = chunks_.back();
    chunk.bytes.insert(chunk.bytes.end(), record, record + size);
    ++chunk.count;
    ++count_;
}

void RecordStore::Insert(std::size_t index, const std::uint8_t* record) {
    if (index >= count_) {
        Append(record);
        return;
    }
    auto size = static_cast<std::size_t>(recordSize_);
    std::size_t within;
    std::size_t c = Locate(index, &within);
    Own(c);
    if (chunks_[c].count >= perChunk_) {
        // Split the full chunk in halves.
        Chunk tail;
        std::size_t keep = chunks_[c].count / 2;
        tail.count = chunks_[c].count - keep;
        tail.bytes.reserve(perChunk_ * size);
        tail.bytes.assign(chunks_[c].bytes.begin() + static_cast<std::ptrdiff_t>(keep * size), chunks_[c].bytes.end());
        chunks_[c].bytes.resize(keep * size);
        chunks_[c].count = keep;
        chunks_.insert(chunks_.begin() + static_cast<std::ptrdiff_t>(c) + 1, std::move(tail));
        starts_.resize(chunks_.size());
        Invalidate(c);
        // A position equal to keep stays at the end of the first half. With 327 records keep is
        // 163: position 163 goes there, while 200 becomes 37 in the second half.
        if (within > keep) {
            within -= keep;
            ++c;
        }
    }
    Chunk& chunk = chunks_[c];
    chunk.bytes.insert(chunk.bytes.begin() + static_cast<std::ptrdiff_t>(within * size), record, record + size);
    ++chunk.count;
    ++count_;
    Invalidate(c);
}

void RecordStore::Erase(std::size_t index) {
    auto size = static_cast<std::size_t>(recordSize_);
    std::size_t within;
    std::size_t c = Locate(index, &within);
    Own(c);
    Chunk& chunk = chunks_[c];
    auto first = chunk.bytes.begin() + static_cast<std::ptrdiff_t>(within * size);
    chunk.bytes.erase(first, first + static_cast<std::ptrdiff_t>(size));
    --chunk.count;
    --count_;
    if (chunk.count == 0) {
        chunks_.erase(chunks_.begin() + static_cast<std::ptrdiff_t>(c));
        starts_.resize(chunks_.size());
        // An emptied chunk is removed, so no two chunks share a start. Keeping c starts rather
        // than c + 1 also holds the count within the list when the last chunk goes: erasing chunk
        // 2 of 3 leaves 2 chunks and at most 2 valid starts.
        if (validStarts_ > c) validStarts_ = c;
    } else {
        Invalidate(c);
    }
}

// Knows one mapped file, the first that AppendShared recognised. Records that Own has copied lie
// outside its range and give null.
std::shared_ptr<const void> RecordStore::MappedOwnerOf(const std::uint8_t* bytes) const {
    if (mapped_ == nullptr || bytes < mapped_ || bytes >= mapped_ + mappedSize_) return nullptr;
    return mappedOwner_;
}

// Drops the owners, so pointers handed out earlier must no longer be used. The record size stays,
// and the store can be filled again.
void RecordStore::Clear() {
    mapped_ = nullptr;
    mappedOwner_.reset();
    mappedSize_ = 0;
    chunks_.clear();
    owners_.clear();
    starts_.clear();
    validStarts_ = 0;
    lastChunk_ = 0;
    count_ = 0;
}

// Makes room in the chunk list only, not for record bytes: 1000 records at 327 per chunk reserve 4
// entries.
void RecordStore::Reserve(std::size_t records) { chunks_.reserve(records / perChunk_ + 1); }

}  // namespace platform::paradox
