/*
 * Describes how a record is laid out and converts types, names, values and dates between their
 * program form and their table form. Layout places the fields, and the other Schema methods work
 * from the resulting list. The Put functions write bytes that the inline Get functions in the
 * header read back, so each pair must change together. DayNumber and CivilDate are likewise
 * inverses, built on the same day offset.
 */
#include "platform/paradox/Schema.h"

#include <bit>
#include <cstring>

#include "platform/CivilDate.h"

namespace platform::paradox {

// Stops at the end of the field list even when keyFields is larger, and gives 0 for an unkeyed
// table.
int Schema::KeySize() const {
    int size = 0;
    for (int i = 0; i < keyFields && i < static_cast<int>(fields.size()); ++i) size += fields[i].width;
    return size;
}

// Order matters, and decimals count too: two BCD fields of equal width but different scale are not
// the same. Key fields and code page are not compared.
bool Schema::SameFields(const Schema& other) const {
    if (fields.size() != other.fields.size()) return false;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (fields[i].type != other.fields[i].type || fields[i].width != other.fields[i].width ||
            fields[i].decimals != other.fields[i].decimals) {
            return false;
        }
    }
    return true;
}

// Fields are packed without gaps, so this must run again after a field is added or its width
// changes. Widths 20, 8 and 4 give offsets 0, 20 and 28 and a record size of 32.
void Schema::Layout() {
    int offset = 0;
    for (Field& field : fields) {
        field.offset = offset;
        offset += field.width;
    }
    recordSize = offset;
}

bool EngineType(FieldType type) {
    switch (type) {
        case FieldType::Alpha: case FieldType::Date: case FieldType::Short: case FieldType::Money:
        case FieldType::Number: return true;
        default: return false;
    }
}

bool BlobType(FieldType type) {
    switch (type) {
        case FieldType::Memo: case FieldType::Binary: case FieldType::FormattedMemo: case FieldType::Ole:
        case FieldType::Graphic: return true;
        default: return false;
    }
}

std::string TypeText(const Field& field) {
    // A blob's width includes the 10 bytes after its leader, so a memo 20 bytes wide reads "M10".
    // For other types the value goes unused.
    const std::string leader = std::to_string(field.width - 10);
    switch (field.type) {
        case FieldType::Alpha: return "A" + std::to_string(field.width);
        case FieldType::Date: return "D";
        case FieldType::Short: return "S";
        case FieldType::Money: return "$";
        case FieldType::Number: return "N";
        case FieldType::Long: return "I";
        case FieldType::Logical: return "L";
        case FieldType::Time: return "T";
        case FieldType::Timestamp: return "@";
        case FieldType::Autoincrement: return "+";
        case FieldType::Bcd: return "#" + std::to_string(field.decimals);
        case FieldType::Bytes: return "Y" + std::to_string(field.width);
        case FieldType::Memo: return "M" + leader;
        case FieldType::FormattedMemo: return "F" + leader;
        case FieldType::Binary: return "B" + leader;
        case FieldType::Ole: return "O" + leader;
        case FieldType::Graphic: return "G" + leader;
    }
    // Reached only by a value that is none of the enumerators, such as a type byte cast unchecked.
    return "?";
}

// Takes only the types that EngineType accepts, in either letter case, so "I" or "M10" from
// TypeText is refused. On false, *type and *width are left untouched.
bool ParseTypeText(const char* text, FieldType* type, int* width) {
    if (text == nullptr || text[0] == '\0') return false;
    char letter = text[0];
    if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
    if (letter == 'A') {
        int value = 0;
        int digits = 0;
        for (const char* p = text + 1; *p; ++p) {
            // A fourth digit is refused whatever its value, which keeps value at 999 or less:
            // "A020" gives 20, but "A0020" fails.
            if (*p < '0' || *p > '9' || digits == 3) return false;
            value = value * 10 + (*p - '0');
            ++digits;
        }
        // Turns away "A" without a number, "A0" and "A256".
        if (digits == 0 || value < 1 || value > 255) return false;
        *type = FieldType::Alpha;
        *width = value;
        return true;
    }
    // The remaining types have a fixed width and take no number, so "N8" is refused.
    if (text[1] != '\0') return false;
    switch (letter) {
        case 'N': *type = FieldType::Number; *width = 8; return true;
        case '$': *type = FieldType::Money; *width = 8; return true;
        case 'D': *type = FieldType::Date; *width = 4; return true;
        case 'S': *type = FieldType::Short; *width = 2; return true;
        default: return false;
    }
}

bool FieldNameAcceptable(const std::string& name) {
    if (name.empty() || name.size() > kMaxFieldNameLength) return false;
    if (name[0] == ' ' || name == "#") return false;
    // Read as unsigned, bytes from 0x80 up, as in GB2312 text, pass the control character test; as
    // signed chars they would be negative and fail it. The length limit likewise counts bytes, not
    // characters.
    for (unsigned char c : name) {
        if (c < 0x20 || c == 0x7F) return false;
        if (c == '[' || c == ']' || c == '{' || c == '}' || c == '(' || c == ')') return false;
    }
    return name.find("->") == std::string::npos;
}

// Flipping the sign bit puts negatives below positives in byte order: -1 is stored as 7F FF, 0 as
// 80 00 and 1 as 80 01. A stored 0 thus differs from a blank.
void PutShortBytes(std::uint8_t* bytes, std::int16_t value) {
    auto u = static_cast<std::uint16_t>(static_cast<std::uint16_t>(value) ^ 0x8000u);
    bytes[0] = static_cast<std::uint8_t>(u >> 8);
    bytes[1] = static_cast<std::uint8_t>(u);
}

void PutDateBytes(std::uint8_t* bytes, std::int32_t value) {
    std::uint32_t u = static_cast<std::uint32_t>(value) ^ 0x80000000u;
    // The shifts run 24, 16, 8, 0, highest byte first, so day 1 becomes 80 00 00 01.
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<std::uint8_t>(u >> (24 - 8 * i));
}

void PutDoubleBytes(std::uint8_t* bytes, double value) {
    constexpr std::uint64_t kSign = 0x8000000000000000ull;
    std::uint64_t bits = std::bit_cast<std::uint64_t>(value);
    // Zero is tested first because -0 has its sign bit set and would otherwise be inverted to a
    // different pattern from +0.
    if (value == 0.0) {
        bits = kSign;  // -0 and +0 store alike
    } else if (bits & kSign) {
        // Among negatives a larger magnitude must sort lower, so all bits are inverted, not just
        // the sign: -1.0 begins 40 0F and -2.0 begins 3F FF. The positive 1.0 begins BF F0, above
        // both.
        bits = ~bits;
    } else {
        bits |= kSign;
    }
    for (int i = 0; i < 8; ++i) bytes[i] = static_cast<std::uint8_t>(bits >> (56 - 8 * i));
}

namespace {

constexpr long kDayOneFrom1970 = -719162;  // 0001-01-01

}  // namespace

bool DateValid(int year, int month, int day) {
    if (year < 1 || year > 9999) return false;
    return day >= 1 && day <= platform::DaysInMonth(year, month);
}

// Counts from 1, not 0: 0001-01-01 gives -719162 + 719162 + 1 = 1, and 1970-01-01 gives 719163.
std::int32_t DayNumber(int year, int month, int day) {
    return static_cast<std::int32_t>(platform::DaysFromCivil(year, month, day) - kDayOneFrom1970 + 1);
}

bool CivilDate(std::int32_t dayNumber, int* year, int* month, int* day) {
    // Day 0, which GetDateBytes returns for a blank field, is refused here, and the outputs keep
    // their old values.
    if (dayNumber < 1 || dayNumber > kLastDay) return false;
    const platform::CivilDate civil = platform::CivilFromDays(dayNumber - 1 + kDayOneFrom1970);
    *year = civil.year;
    *month = civil.month;
    *day = civil.day;
    return true;
}

}  // namespace platform::paradox
