/*
 * Converts Paradox field bytes to CSV text and back. On the way out, CellText and BlobText produce
 * the text and Quote wraps it for a CSV line; on the way in, CsvReader splits a file into records
 * of cells and ParseCell encodes one cell into a field's bytes. Text passes through a TextCodec,
 * which uses lookup tables for GB2312 and iconv for other code pages. Both rest on one shared set
 * of iconv descriptors, which hold conversion state and have no lock, so conversions belong on a
 * single thread. Fewer field types can be written than read.
 */
#include "TableCsv.h"

#include "platform/paradox/FieldValues.h"

#include <iconv.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace table_csv {
using platform::paradox::Field;
using platform::paradox::FieldType;

namespace {

bool Ascii(const std::string& text) {
    for (unsigned char c : text) {
        if (c >= 0x80) return false;
    }
    return true;
}

// One converter for each direction, opened once and closed at exit.
class Converters {
public:
    ~Converters() {
        for (const Open& o : opened_) iconv_close(o.cd);
    }
    iconv_t Get(const char* to, const char* from) {
        for (const Open& o : opened_) {
            if (o.to == to && o.from == from) return o.cd;
        }
        iconv_t cd = iconv_open(to, from);
        // Only descriptors that opened are kept, so the destructor has no invalid one to close and
        // a failed pair is tried again on the next request. The names are copied into strings,
        // which lets callers pass the c_str() of a temporary.
        if (cd != reinterpret_cast<iconv_t>(-1)) opened_.push_back({to, from, cd});
        return cd;
    }

private:
    struct Open {
        std::string to, from;
        iconv_t cd;
    };
    std::vector<Open> opened_;
};

iconv_t Converter(const char* to, const char* from) {
    static Converters converters;
    return converters.Get(to, from);
}

// Converts the whole of in and returns false if the pair of encodings cannot be opened or, without
// replace, at the first bad sequence; out may then hold the part converted so far. The replacement
// is written as UTF-8 bytes, so replace may only be set when the target is UTF-8.
bool Convert(const char* to, const char* from, const std::string& in, std::string* out, bool replace) {
    // ASCII is the same in every encoding here.
    if (Ascii(in)) {
        *out = in;
        return true;
    }
    iconv_t cd = Converter(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    // The descriptor is shared and may still hold state from an earlier conversion that stopped
    // halfway, so it is put back to its initial state first.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    out->clear();
    std::vector<char> buffer(in.size() * 4 + 16);
    char* input = const_cast<char*>(in.data());
    std::size_t left = in.size();
    bool ok = true;
    while (left > 0) {
        char* output = buffer.data();
        std::size_t room = buffer.size();
        std::size_t r = iconv(cd, &input, &left, &output, &room);
        // Output is saved before the error is looked at, because iconv may have converted a good
        // stretch before it stopped.
        out->append(buffer.data(), static_cast<std::size_t>(output - buffer.data()));
        if (r == static_cast<std::size_t>(-1)) {
            // A full buffer is no failure: input and left already point past what was converted,
            // and the next round starts with an emptied buffer.
            if (errno == E2BIG) continue;
            if (!replace) {
                ok = false;
                break;
            }
            out->append("\xEF\xBF\xBD");  // U+FFFD for a byte that is no character
            // Skips a single byte and resumes, so a bad lead byte does not swallow the bytes after
            // it; each one gets its own chance to start a character.
            ++input;
            --left;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    return ok;
}

// GB2312 (EUC-CN) both ways through tables built once from iconv's own
// conversion of each of its 8,836 double-byte codes, so that a million
// records convert without a million calls.
struct GbTables {
    // Indexed by code point up to U+FFFF; the value is the two GB bytes with the lead byte on top,
    // and 0 means no GB2312 form.
    std::vector<std::uint16_t> fromUnicode = std::vector<std::uint16_t>(0x10000, 0);
    // Indexed by (lead - 0xA1) * 94 + (trail - 0xA1), so B0 A1 is at 15 * 94 + 0 = 1410. The value
    // is the code point, or 0 for an unassigned pair.
    std::vector<std::uint32_t> toUnicode = std::vector<std::uint32_t>(94 * 94, 0);
};

const GbTables& Tables() {
    static const GbTables tables = [] {
        GbTables t;
        for (int high = 0xA1; high <= 0xFE; ++high) {
            for (int low = 0xA1; low <= 0xFE; ++low) {
                const std::string gb{static_cast<char>(high), static_cast<char>(low)};
                std::string utf8;
                // Strict conversion, so unassigned pairs fail here and keep their 0 in both tables
                // instead of being filled with U+FFFD.
                if (!Convert("UTF-8", "GB2312", gb, &utf8, false) || utf8.empty()) continue;
                const auto* u = reinterpret_cast<const unsigned char*>(utf8.data());
                std::uint32_t code = 0;
                if (utf8.size() == 2) code = ((u[0] & 0x1Fu) << 6) | (u[1] & 0x3Fu);
                // Unpacks the UTF-8 form by hand: E5 95 8A gives 5 << 12 | 0x15 << 6 | 0x0A =
                // U+554A. Results of any length but two or three bytes leave code at 0 and are
                // skipped, which also keeps code inside fromUnicode.
                if (utf8.size() == 3) code = ((u[0] & 0x0Fu) << 12) | ((u[1] & 0x3Fu) << 6) | (u[2] & 0x3Fu);
                if (code == 0) continue;
                t.toUnicode[static_cast<std::size_t>((high - 0xA1) * 94 + (low - 0xA1))] = code;
                t.fromUnicode[code] = static_cast<std::uint16_t>((high << 8) | low);
            }
        }
        return t;
    }();
    return tables;
}

// Returns false at the first character that has no GB2312 form or is malformed; out then holds
// only the text before it.
bool FastUtf8ToGb(const std::string& in, std::string* out) {
    const GbTables& t = Tables();
    out->clear();
    out->reserve(in.size());
    for (std::size_t i = 0; i < in.size();) {
        const auto c = static_cast<unsigned char>(in[i]);
        if (c < 0x80) {
            out->push_back(static_cast<char>(c));
            ++i;
            continue;
        }
        std::uint32_t code = 0;
        std::size_t length = 0;
        if ((c >> 5) == 6) {
            code = c & 0x1Fu;
            length = 2;
        } else if ((c >> 4) == 14) {
            code = c & 0x0Fu;
            length = 3;
        } else {
            // Stray continuation bytes and four-byte characters end here. With at most three
            // bytes, code stays at or below 0xFFFF, the last index of fromUnicode.
            return false;
        }
        if (i + length > in.size()) return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(in[i + k]);
            if ((next >> 6) != 2) return false;
            code = (code << 6) | (next & 0x3Fu);
        }
        const std::uint16_t gb = t.fromUnicode[code];
        if (gb == 0) return false;
        out->push_back(static_cast<char>(gb >> 8));
        out->push_back(static_cast<char>(gb & 0xFF));
        i += length;
    }
    return true;
}

// Handles 0x80 to 0xFFFF only, the two and three byte forms; ASCII must be dealt with by the
// caller. U+554A comes out as E5 95 8A.
void PutUtf8(std::uint32_t code, std::string* out) {
    if (code < 0x800) {
        out->push_back(static_cast<char>(0xC0 | (code >> 6)));
    } else {
        out->push_back(static_cast<char>(0xE0 | (code >> 12)));
        out->push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    }
    out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
}

// Returns false at a lead byte with no partner or at a pair outside the table. The caller then has
// to convert the whole text again, since out is left incomplete.
bool FastGbToUtf8(const char* in, std::size_t size, std::string* out) {
    const GbTables& t = Tables();
    out->clear();
    // A two-byte code grows to three bytes at most, hence the factor of 3/2.
    out->reserve(size * 3 / 2 + 1);
    for (std::size_t i = 0; i < size;) {
        const auto c = static_cast<unsigned char>(in[i]);
        if (c < 0x80) {
            out->push_back(static_cast<char>(c));
            ++i;
            continue;
        }
        if (i + 1 >= size) return false;
        const auto low = static_cast<unsigned char>(in[i + 1]);
        // Besides rejecting bytes outside GB2312, this bounds the index below: both parts lie in
        // 0..93, so it cannot pass 94 * 94 - 1.
        if (c < 0xA1 || c > 0xFE || low < 0xA1 || low > 0xFE) return false;
        const std::uint32_t code = t.toUnicode[static_cast<std::size_t>((c - 0xA1) * 94 + (low - 0xA1))];
        if (code == 0) return false;
        PutUtf8(code, out);
        i += 2;
    }
    return true;
}

// Why UTF-8 text does not convert: its first character without a GB2312
// form, or bytes that are not UTF-8.
std::string UnconvertibleCharacter(const std::string& text, const std::string& encoding) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        // The lead byte tells the length: 110xxxxx is 2, 1110xxxx is 3, 11110xxx is 4. A 0 marks a
        // byte that cannot start a character.
        std::size_t length = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (length == 0 || i + length > text.size()) return "bytes that are not UTF-8";
        std::string one = text.substr(i, length);
        std::string gb;
        if (!Convert(encoding.c_str(), "UTF-8", one, &gb, false)) {
            // The mask keeps the payload bits of the lead byte: 0x7F >> 2 is 0x1F, >> 3 is 0x0F
            // and >> 4 is 0x07.
            std::uint32_t code = length == 1 ? c : c & (0x7F >> length);
            for (std::size_t k = 1; k < length; ++k) code = (code << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
            char name[16];
            std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(code));
            return std::string("the character ") + name + " (" + one + "), which has no " + encoding + " form";
        }
        i += length;
    }
    // Reached when each character converts by itself, so no single one can be named.
    return "text that " + encoding + " cannot hold";
}

}  // namespace

std::string Base64(const std::uint8_t* data, std::size_t size) {
    static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Rounds up to whole groups of three: 17 bytes take (17 + 2) / 3 * 4 = 24 characters.
    out.reserve((size + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= size; i += 3) {
        const std::uint32_t v = (static_cast<std::uint32_t>(data[i]) << 16) | (data[i + 1] << 8) | data[i + 2];
        out += kDigits[v >> 18];
        out += kDigits[(v >> 12) & 63];
        out += kDigits[(v >> 6) & 63];
        out += kDigits[v & 63];
    }
    // One byte left gives two digits and "==", two bytes give three digits and "=". The lone byte
    // 0x01 becomes "AQ==".
    if (i < size) {
        const std::uint32_t v = (static_cast<std::uint32_t>(data[i]) << 16) | (i + 1 < size ? data[i + 1] << 8 : 0);
        out += kDigits[v >> 18];
        out += kDigits[(v >> 12) & 63];
        out += i + 1 < size ? kDigits[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

// Accepts 0 to 86399999, the milliseconds of one day, and leaves out untouched otherwise. The
// fraction appears only when it is not zero: 3723004 gives 01:02:03.004 and 3723000 gives
// 01:02:03.
bool TimeText(std::int64_t milliseconds, std::string* out) {
    if (milliseconds < 0 || milliseconds >= 86400000) return false;
    const auto ms = static_cast<int>(milliseconds % 1000);
    const auto seconds = static_cast<int>(milliseconds / 1000);
    char buffer[24];
    if (ms != 0) {
        std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d.%03d", seconds / 3600, seconds / 60 % 60, seconds % 60, ms);
    } else {
        std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d", seconds / 3600, seconds / 60 % 60, seconds % 60);
    }
    *out = buffer;
    return true;
}

std::string CellText(const Field& field, const std::uint8_t* bytes) { return CellText(field, bytes, TextCodec()); }

// Expects field.width readable bytes. Blank fields give an empty string; a date, time, timestamp
// or BCD value that cannot be decoded gives "#" followed by its raw value, so it can be told from
// a proper one.
std::string CellText(const Field& field, const std::uint8_t* bytes, const TextCodec& codec) {
    using platform::paradox::GetLongBytes;
    if (platform::paradox::IsBlank(bytes, field.width)) return "";
    switch (field.type) {
        case FieldType::Alpha: {
            // Text shorter than the field ends at its first NUL, while text that fills the field
            // has no terminator, so the width is the limit.
            const void* nul = std::memchr(bytes, 0, static_cast<std::size_t>(field.width));
            std::size_t n = nul ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(nul) - bytes)
                                : static_cast<std::size_t>(field.width);
            return codec.ToUtf8(reinterpret_cast<const char*>(bytes), n);
        }
        case FieldType::Short: return std::to_string(platform::paradox::GetShortBytes(bytes));
        case FieldType::Long:
        case FieldType::Autoincrement: return std::to_string(GetLongBytes(bytes));
        case FieldType::Number:
        case FieldType::Money: {
            char buffer[64];
            // Without a precision, to_chars writes the shortest digits that read back to the same
            // double, whatever the locale; ParseCell's from_chars is its counterpart.
            auto result = std::to_chars(buffer, buffer + sizeof buffer, platform::paradox::GetDoubleBytes(bytes));
            return std::string(buffer, result.ptr);
        }
        case FieldType::Date: {
            int y, m, d;
            if (!platform::paradox::CivilDate(platform::paradox::GetDateBytes(bytes), &y, &m, &d)) {
                return "#" + std::to_string(platform::paradox::GetDateBytes(bytes));
            }
            char buffer[16];
            std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", y, m, d);
            return buffer;
        }
        case FieldType::Logical:
            // 0x80 false, 0x81 true (other values as pxlib reads them: the low 7 bits).
            return (bytes[0] & 0x7F) != 0 ? "true" : "false";
        case FieldType::Time: {
            std::string text;
            if (!TimeText(GetLongBytes(bytes), &text)) return "#" + std::to_string(GetLongBytes(bytes));
            return text;
        }
        case FieldType::Timestamp: {
            const double value = platform::paradox::GetDoubleBytes(bytes);
            std::int32_t day = 0, ms = 0;
            int y, m, d;
            std::string time;
            // The order matters: SplitTimestamp fills day and ms, which the two checks after it
            // use.
            if (!platform::paradox::SplitTimestamp(value, &day, &ms) ||
                !platform::paradox::CivilDate(day, &y, &m, &d) || !TimeText(ms, &time)) {
                char buffer[64];
                auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
                return "#" + std::string(buffer, result.ptr);
            }
            char buffer[16];
            std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d ", y, m, d);
            return buffer + time;
        }
        case FieldType::Bcd: {
            std::string text;
            if (bytes[0] == 0) return "";
            if (!platform::paradox::BcdDecimal(bytes, &text)) return "#" + Base64(bytes, 17);
            return text;
        }
        case FieldType::Bytes:
            if (bytes[0] == 0) return "";
            return Base64(bytes, static_cast<std::size_t>(field.width));
        case FieldType::Memo:
        case FieldType::FormattedMemo:
        case FieldType::Binary:
        case FieldType::Ole:
        // The contents of these types are turned into text by BlobText, so the cell itself is
        // empty here.
        case FieldType::Graphic: break;
    }
    return "";
}

std::string BlobText(const Field& field, const std::uint8_t* data, std::size_t size, const TextCodec& codec) {
    if (field.type == FieldType::Memo || field.type == FieldType::FormattedMemo) {
        return codec.ToUtf8(reinterpret_cast<const char*>(data), size);
    }
    return Base64(data, size);
}

// Leaves the current code page as it was when it returns false. 0 and 936 are accepted without
// trying a converter.
bool TextCodec::Select(int codePage) {
    if (codePage == 0 || codePage == 936) {
        codePage_ = codePage;
        return true;
    }
    if (codePage < 0 || codePage > 65535) return false;
    const std::string name = "CP" + std::to_string(codePage);
    // Opening the converter shows whether iconv knows the code page, and keeps it open for the
    // later ToUtf8 calls, which ask for the same pair.
    if (Converter("UTF-8", name.c_str()) == reinterpret_cast<iconv_t>(-1)) return false;
    codePage_ = codePage;
    return true;
}

std::string TextCodec::Name() const { return gb() ? "GB2312" : "CP" + std::to_string(codePage_); }

// Has no way to report failure: undecodable bytes turn into U+FFFD instead.
std::string TextCodec::ToUtf8(const char* bytes, std::size_t size) const {
    std::string text;
    if (gb()) {
        if (FastGbToUtf8(bytes, size, &text)) return text;
        // Decoded as GB18030, the superset, so that any byte reads as something.
        Convert("UTF-8", "GB18030", std::string(bytes, size), &text, true);
        return text;
    }
    Convert("UTF-8", Name().c_str(), std::string(bytes, size), &text, true);
    return text;
}

// Strict where ToUtf8 is lenient: it fails rather than replace a character. Text that ToUtf8 could
// read only as GB18030 may therefore be refused on the way back.
bool TextCodec::FromUtf8(const std::string& in, std::string* out) const {
    if (gb()) return FastUtf8ToGb(in, out);
    return Convert(Name().c_str(), "UTF-8", in, out, false);
}

bool ParseCell(const Field& field, const std::string& text, std::uint8_t* bytes, std::string* reason) {
    return ParseCell(field, text, bytes, reason, TextCodec());
}

bool ParseCell(const Field& field, const std::string& text, std::uint8_t* bytes, std::string* reason,
               const TextCodec& codec) {
    // Clearing first makes an empty cell a field of zeros and pads short Alpha text. Each failure
    // below returns before anything is written, so a rejected cell also leaves zeros.
    std::memset(bytes, 0, static_cast<std::size_t>(field.width));
    if (text.empty()) return true;
    switch (field.type) {
        case FieldType::Alpha: {
            std::string gb;
            if (!codec.FromUtf8(text, &gb)) {
                *reason = UnconvertibleCharacter(text, codec.Name());
                return false;
            }
            // The width counts encoded bytes, not characters: five Chinese characters take 10
            // bytes in GB2312 and do not fit a field of 9.
            if (gb.size() > static_cast<std::size_t>(field.width)) {
                *reason = std::to_string(gb.size()) + " bytes in " + codec.Name() + ", wider than the field's " +
                          std::to_string(field.width);
                return false;
            }
            // CellText stops at the first NUL, so anything after one would be lost when read back.
            if (gb.find('\0') != std::string::npos) {
                *reason = "a NUL character";
                return false;
            }
            std::memcpy(bytes, gb.data(), gb.size());
            return true;
        }
        case FieldType::Short: {
            int value = 0;
            auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
            // The whole text must be used up, so "12x" is refused although from_chars reads 12
            // from it. Leading spaces and a plus sign fail too.
            if (error != std::errc() || end != text.data() + text.size() || value < -32767 || value > 32767) {
                *reason = "not a short integer (-32767..32767)";
                return false;
            }
            platform::paradox::PutShortBytes(bytes, static_cast<std::int16_t>(value));
            return true;
        }
        case FieldType::Number:
        case FieldType::Money: {
            double value = 0;
            auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
            // from_chars also accepts "inf" and "nan", which the isfinite test turns away.
            if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) {
                *reason = "not a number";
                return false;
            }
            platform::paradox::PutDoubleBytes(bytes, value);
            return true;
        }
        case FieldType::Date: {
            int y = 0, m = 0, d = 0;
            char tail = 0;
            // The tail character catches leftovers after the day: "2024-01-1x" has the right
            // length and dashes but makes sscanf return 4, not 3.
            if (text.size() != 10 || text[4] != '-' || text[7] != '-' ||
                std::sscanf(text.c_str(), "%4d-%2d-%2d%c", &y, &m, &d, &tail) != 3) {
                *reason = "not a date YYYY-MM-DD";
                return false;
            }
            if (!platform::paradox::DateValid(y, m, d)) {
                *reason = "a date that does not exist";
                return false;
            }
            platform::paradox::PutDateBytes(bytes, platform::paradox::DayNumber(y, m, d));
            return true;
        }
        // Types that CellText can show but that have no case above, such as Long or Time. An empty
        // cell never gets here and is accepted for them too.
        default:
            *reason = "a field of a type tables are not written with";
            return false;
    }
}

// Cells with a comma, quote, CR or LF are wrapped and their quotes doubled, as CsvReader::Next
// expects: a"b becomes "a""b".
std::string Quote(const std::string& cell) {
    if (cell.find_first_of(",\"\r\n") == std::string::npos) return cell;
    std::string out = "\"";
    for (char c : cell) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

CsvReader::CsvReader(std::FILE* file) : file_(file), buffer_(1 << 20) {}

// Reads another piece behind the unread bytes, which it first moves to the front. Since at_ and
// end_ change, positions taken before the call are no longer valid.
bool CsvReader::Fill() {
    if (eof_) return false;
    if (at_ > 0) {
        std::memmove(buffer_.data(), buffer_.data() + at_, end_ - at_);
        end_ -= at_;
        at_ = 0;
    }
    // There must be room left, or fread would be asked for 0 bytes and its 0 would be taken for
    // the end of the file.
    if (end_ == buffer_.size()) buffer_.resize(buffer_.size() * 2);
    const std::size_t n = std::fread(buffer_.data() + end_, 1, buffer_.size() - end_, file_);
    // A read error ends up here as well; Next tells the two apart with ferror.
    if (n == 0) {
        eof_ = true;
        return false;
    }
    end_ += n;
    // A byte order mark counts only at the very start of the file, so just the first piece is
    // checked. Its bytes still go into consumed_.
    if (!started_) {
        started_ = true;
        if (end_ >= 3 && std::memcmp(buffer_.data(), "\xEF\xBB\xBF", 3) == 0) {
            at_ = 3;
            consumed_ += 3;
        }
    }
    return true;
}

bool CsvReader::Next(std::vector<std::string>* cells, int* line, std::string* reason) {
    reason->clear();
    cells->clear();
    // A piece that was all byte order mark leaves nothing to read yet.
    while (at_ == end_) {
        if (!Fill()) {
            if (std::ferror(file_)) *reason = std::string("cannot read: ") + std::strerror(errno);
            return false;
        }
    }
    *line = line_;
    std::string cell;
    bool quoted = false;
    bool cellStarted = false;
    for (;;) {
        if (at_ == end_ && !Fill()) {
            if (std::ferror(file_)) {
                *reason = std::string("cannot read: ") + std::strerror(errno);
                return false;
            }
            if (quoted) {
                *reason = "a quoted cell is not closed";
                return false;
            }
            // The last record may lack its newline. The following call finds eof_ set and returns
            // false.
            cells->push_back(std::move(cell));
            return true;
        }
        const char c = buffer_[at_];
        if (quoted) {
            if (c == '"') {
                // The quote itself is still unread at this point, so Fill keeps it and moves it to
                // the front. If nothing follows, it is a closing quote.
                if (at_ + 1 == end_) Fill();  // a doubled quote may span two pieces
                if (at_ + 1 < end_ && buffer_[at_ + 1] == '"') {
                    cell += '"';
                    at_ += 2;
                    consumed_ += 2;
                    continue;
                }
                quoted = false;
            } else {
                // A newline inside quotes belongs to the cell but still counts as a line of the
                // file.
                if (c == '\n') ++line_;
                cell += c;
            }
            ++at_;
            ++consumed_;
            continue;
        }
        // Stepping past the character first lets the CR test below look at the one after it. A CR
        // with no LF behind it is kept as cell text.
        ++at_;
        ++consumed_;
        // A quote opens a quoted cell only at its start; in ab"c it is an ordinary character. Text
        // after a closing quote is appended, so "ab"c reads as abc.
        if (c == '"' && cell.empty() && !cellStarted) {
            quoted = true;
            cellStarted = true;
        } else if (c == ',') {
            cells->push_back(std::move(cell));
            // A string that has been moved from has unspecified contents, so it is emptied before
            // the next cell.
            cell.clear();
            cellStarted = false;
        } else if (c == '\r' && (at_ < end_ || Fill()) && at_ < end_ && buffer_[at_] == '\n') {
            // CRLF ends the record with the LF
        } else if (c == '\n') {
            ++line_;
            cells->push_back(std::move(cell));
            return true;
        } else {
            cell += c;
            cellStarted = true;
        }
    }
}

}  // namespace table_csv
