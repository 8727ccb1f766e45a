// The structure of a table and the byte form of its values.
//
// Values are stored as the Paradox format holds them in a record: alpha
// fields as raw bytes padded with NULs (no recoding: GB2312 stays GB2312);
// numbers, currency, dates and shorts big-endian with the sign bit flipped
// (negative doubles fully inverted), so that comparing the stored bytes with
// memcmp orders the values, blanks first. A field whose bytes are all zero
// is blank.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace platform::paradox {

// The engine itself works with Alpha, Date, Short, Money and Number; the
// other types are read for the table tools only (ReadOptions::everyType).
enum class FieldType : std::uint8_t {
    Alpha = 0x01,
    Date = 0x02,
    Short = 0x03,
    Long = 0x04,
    Money = 0x05,
    Number = 0x06,
    Logical = 0x09,
    Memo = 0x0C,
    Binary = 0x0D,
    FormattedMemo = 0x0E,
    Ole = 0x0F,
    Graphic = 0x10,
    Time = 0x14,
    Timestamp = 0x15,
    Autoincrement = 0x16,
    Bcd = 0x17,
    Bytes = 0x18,
};

// Alpha, Date, Short, Money, Number: the types the engine reads and writes.
bool EngineType(FieldType type);
// Memo, Binary, Formatted memo, OLE, Graphic: a leader in the record, then
// 10 bytes that place the value in the table's .MB file.
bool BlobType(FieldType type);

struct Field {
    std::string name;
    FieldType type = FieldType::Alpha;
    int width = 0;   // bytes in the record
    int offset = 0;  // from the start of the record
    int decimals = 0;  // BCD: digits after the point (the record holds 17 bytes)
};

struct Schema {
    std::vector<Field> fields;
    int recordSize = 0;
    int keyFields = 0;  // the first keyFields fields form the primary key; 0: unkeyed
    // The code page of the table's text (the header's DOS code page; 0 for
    // tables of versions that name none). Written as it is; 0 writes 936.
    std::uint16_t codePage = 936;

    bool Keyed() const { return keyFields > 0; }
    int KeySize() const;
    // Same field types and widths (names may differ).
    // A buffer of the table itself, on every read and append, is the first
    // case: answered here without a call.
    bool SameStructure(const Schema& other) const { return this == &other || SameFields(other); }
    bool SameFields(const Schema& other) const;
    // Fills in offsets and recordSize from the fields.
    void Layout();
};

// The largest record a 4 KB block holds, and the largest key of which an
// index block holds at least three entries.
constexpr int kBlockSize = 4096;
constexpr int kBlockHeaderSize = 6;
constexpr int kMaxRecordSize = kBlockSize - kBlockHeaderSize;
constexpr int kMaxKeySize = 1350;
constexpr int kMaxFields = 255;
constexpr int kMaxFieldNameLength = 25;

// "A20", "N", "$", "D", "S"; for the other types "I", "L", "T", "@", "+",
// "#2" (BCD, its decimals), "Y8" (bytes), "M10", "F10", "B10", "O10", "G10"
// (blobs, their leader in the record).
std::string TypeText(const Field& field);
// Parses a type text as TableCreate takes it; false when it is not one.
bool ParseTypeText(const char* text, FieldType* type, int* width);
// Field name rules: 1-25 bytes, no leading blank, no control characters,
// none of [ ] { } ( ), no "->", not "#" alone.
bool FieldNameAcceptable(const std::string& name);

// Value codec over a field's bytes. The readers are here, inline: a scan
// calls them for every record it tests.
inline std::uint16_t LoadBig16(const std::uint8_t* bytes) {
    std::uint16_t u;
    std::memcpy(&u, bytes, sizeof u);
    if constexpr (std::endian::native == std::endian::little) u = __builtin_bswap16(u);
    return u;
}
inline std::uint32_t LoadBig32(const std::uint8_t* bytes) {
    std::uint32_t u;
    std::memcpy(&u, bytes, sizeof u);
    if constexpr (std::endian::native == std::endian::little) u = __builtin_bswap32(u);
    return u;
}
inline std::uint64_t LoadBig64(const std::uint8_t* bytes) {
    std::uint64_t u;
    std::memcpy(&u, bytes, sizeof u);
    if constexpr (std::endian::native == std::endian::little) u = __builtin_bswap64(u);
    return u;
}

inline bool IsBlank(const std::uint8_t* bytes, int width) {
    switch (width) {
        case 2:
            return LoadBig16(bytes) == 0;
        case 4:
            return LoadBig32(bytes) == 0;
        case 8:
            return LoadBig64(bytes) == 0;
        default:
            for (int i = 0; i < width; ++i) {
                if (bytes[i] != 0) return false;
            }
            return true;
    }
}
void PutShortBytes(std::uint8_t* bytes, std::int16_t value);
inline std::int16_t GetShortBytes(const std::uint8_t* bytes) {
    const std::uint16_t u = LoadBig16(bytes);
    if (u == 0) return 0;  // blank
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(u ^ 0x8000u));
}
void PutDateBytes(std::uint8_t* bytes, std::int32_t value);
inline std::int32_t GetDateBytes(const std::uint8_t* bytes) {
    const std::uint32_t u = LoadBig32(bytes);
    if (u == 0) return 0;  // blank
    return static_cast<std::int32_t>(u ^ 0x80000000u);
}
// Long, Autoincrement and Time fields: 4 bytes like a date.
inline std::int32_t GetLongBytes(const std::uint8_t* bytes) { return GetDateBytes(bytes); }
void PutDoubleBytes(std::uint8_t* bytes, double value);
inline double GetDoubleBytes(const std::uint8_t* bytes) {
    constexpr std::uint64_t kSign = 0x8000000000000000ull;
    std::uint64_t bits = LoadBig64(bytes);
    if (bits == 0) return 0.0;  // blank
    bits = (bits & kSign) ? (bits & ~kSign) : ~bits;
    return std::bit_cast<double>(bits);
}
// Raw little-endian helpers for headers.
inline std::uint16_t Le16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
inline std::uint32_t Le32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
inline void PutLe16(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}
inline void PutLe32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Day numbers of Paradox date fields: 0001-01-01 is 1 (proleptic Gregorian).
constexpr std::int32_t kLastDay = 3652059;  // 9999-12-31
bool DateValid(int year, int month, int day);
std::int32_t DayNumber(int year, int month, int day);  // precondition: DateValid
// False when day is outside 1..kLastDay.
bool CivilDate(std::int32_t dayNumber, int* year, int* month, int* day);

}  // namespace platform::paradox
