// One table's structure and records, and the changes the engine makes to
// them. The same code applies a change when it is made and when the
// write-ahead log is replayed, so both reach the same state.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/paradox/RecordStore.h"
#include "platform/paradox/Schema.h"

namespace platform::paradox {

struct TableData {
    Schema schema;
    RecordStore records;
    // Changes with every rewrite of the .DB file; the write-ahead log names
    // the stamp of the file it continues.
    std::uint32_t stamp = 0;

    TableData() = default;
    explicit TableData(Schema s) : schema(std::move(s)), records(schema.recordSize) {}

    // Compares the key fields of two records (memcmp order = value order).
    int CompareKeys(const std::uint8_t* a, const std::uint8_t* b) const;
    // First position whose key is not below record's key.
    std::size_t KeyLowerBound(const std::uint8_t* record) const;
    // First position whose field (0-based) bytes are not below value
    // (keyed tables, field 0 only: the table is ordered by it).
    std::size_t FirstFieldLowerBound(const std::uint8_t* value) const;

    // Where a new record goes: the end of an unkeyed table, its key's place
    // in a keyed one. False (key violation) when the key is there already.
    bool InsertPosition(const std::uint8_t* record, std::size_t* position) const;
    // Position the record has after replacing the one at position, or false
    // when its key belongs to another record.
    bool UpdatePosition(std::size_t position, const std::uint8_t* record, std::size_t* newPosition) const;

    // Apply changes; positions are 0-based. Return false when the change
    // cannot apply (a log that does not fit the table).
    bool ApplyAppend(const std::uint8_t* record, std::size_t* position);
    bool ApplyUpdate(std::size_t position, const std::uint8_t* record, std::size_t* newPosition);
    bool ApplyDelete(std::size_t position);

    // True when the keys are strictly ascending (a sound keyed table); else
    // *first (when given) is the 1-based number of the first record whose
    // successor's key is not above its own.
    bool KeysOrdered(std::size_t* first = nullptr) const;
};

}  // namespace platform::paradox
