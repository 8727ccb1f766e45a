/*
 * Finds the place of records in a table by binary search over their stored key bytes, and applies
 * appends, updates and deletes there. InsertPosition and UpdatePosition decide whether a change is
 * possible and where the record ends up without touching the store; ApplyAppend and ApplyUpdate
 * call them and then alter it. The searches are only right while a keyed table's records stay in
 * strictly ascending key order, which KeysOrdered checks.
 */
#include "platform/paradox/TableData.h"

#include <cstring>
#include <vector>

namespace platform::paradox {

int TableData::CompareKeys(const std::uint8_t* a, const std::uint8_t* b) const {
    // Relies on the key fields lying at the start of the record, so that its first KeySize() bytes
    // are the whole key.
    return std::memcmp(a, b, static_cast<std::size_t>(schema.KeySize()));
}

std::size_t TableData::KeyLowerBound(const std::uint8_t* record) const {
    std::size_t low = 0;
    std::size_t high = records.size();
    while (low < high) {
        std::size_t mid = low + (high - low) / 2;
        if (CompareKeys(records.At(mid), record) < 0) {
            low = mid + 1;
        } else {
            high = mid;
        }
    }
    return low;
}

std::size_t TableData::FirstFieldLowerBound(const std::uint8_t* value) const {
    const Field& field = schema.fields[0];
    auto width = static_cast<std::size_t>(field.width);
    std::size_t low = 0;
    std::size_t high = records.size();
    while (low < high) {
        std::size_t mid = low + (high - low) / 2;
        if (std::memcmp(records.At(mid) + field.offset, value, width) < 0) {
            low = mid + 1;
        } else {
            high = mid;
        }
    }
    return low;
}

bool TableData::InsertPosition(const std::uint8_t* record, std::size_t* position) const {
    if (!schema.Keyed()) {
        *position = records.size();
        return true;
    }
    std::size_t at = KeyLowerBound(record);
    if (at < records.size() && CompareKeys(records.At(at), record) == 0) return false;
    *position = at;
    return true;
}

bool TableData::UpdatePosition(std::size_t position, const std::uint8_t* record,
                               std::size_t* newPosition) const {
    // An unkeyed record, or one whose key is unchanged, stays where it is and needs no search.
    if (!schema.Keyed() || CompareKeys(records.At(position), record) == 0) {
        *newPosition = position;
        return true;
    }
    std::size_t at = KeyLowerBound(record);
    // With keys 10, 20, 30, changing 20 to 35 gives at = 3, and the result is 2 once the old
    // record is gone; changing 20 to 30 meets another record's key and fails.
    if (at < records.size() && at != position && CompareKeys(records.At(at), record) == 0) return false;
    // After removing the old record, positions above it shift down by one.
    *newPosition = at > position ? at - 1 : at;
    return true;
}

bool TableData::ApplyAppend(const std::uint8_t* record, std::size_t* position) {
    std::size_t at;
    if (!InsertPosition(record, &at)) return false;
    records.Insert(at, record);
    if (position) *position = at;
    return true;
}

bool TableData::ApplyUpdate(std::size_t position, const std::uint8_t* record, std::size_t* newPosition) {
    if (position >= records.size()) return false;
    std::size_t at;
    if (!UpdatePosition(position, record, &at)) return false;
    if (at == position) {
        std::memcpy(records.MutableAt(position), record, static_cast<std::size_t>(schema.recordSize));
    } else {
        // Copied before Erase, since record may point into the store itself.
        std::vector<std::uint8_t> copy(record, record + schema.recordSize);
        records.Erase(position);
        records.Insert(at, copy.data());
    }
    if (newPosition) *newPosition = at;
    return true;
}

bool TableData::ApplyDelete(std::size_t position) {
    if (position >= records.size()) return false;
    records.Erase(position);
    return true;
}

bool TableData::KeysOrdered(std::size_t* first) const {
    if (!schema.Keyed()) return true;
    const std::uint8_t* previous = nullptr;
    std::size_t index = 0;
    bool ordered = true;
    const auto recordSize = static_cast<std::size_t>(schema.recordSize);
    records.ForEachRun([&](const std::uint8_t* run, std::size_t count) {
        for (std::size_t i = 0; i < count && ordered; ++i, ++index) {
            const std::uint8_t* record = run + i * recordSize;
            if (previous && CompareKeys(previous, record) >= 0) {
                ordered = false;
                // index is the 0-based place of the later record, which equals the 1-based number
                // of the one before it: a break in order between the third and fourth records
                // gives 3.
                if (first) *first = index;
            }
            previous = record;
        }
    });
    return ordered;
}

}  // namespace platform::paradox
