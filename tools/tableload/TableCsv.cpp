#include "TableCsv.h"

#include <iconv.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace table_csv {
namespace fs = std::filesystem;
using platform::paradox::Field;
using platform::paradox::FieldType;

namespace {

bool EndsWithDb(const std::string& s) {
    return s.size() > 3 && s[s.size() - 3] == '.' && (s[s.size() - 2] == 'D' || s[s.size() - 2] == 'd') &&
           (s[s.size() - 1] == 'B' || s[s.size() - 1] == 'b');
}

std::string Find(const std::string& directory, const std::string& name) {
    std::error_code ec;
    if (fs::exists(fs::path(directory) / name, ec)) return (fs::path(directory) / name).string();
    for (fs::directory_iterator it(directory, ec), end; !ec && it != end; it.increment(ec)) {
        std::string entry = it->path().filename().string();
        if (entry.size() == name.size() && strcasecmp(entry.c_str(), name.c_str()) == 0) return it->path().string();
    }
    return (fs::path(directory) / name).string();
}

bool Convert(const char* to, const char* from, const std::string& in, std::string* out, bool replace) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    out->clear();
    std::vector<char> buffer(in.size() * 4 + 16);
    char* input = const_cast<char*>(in.data());
    std::size_t left = in.size();
    bool ok = true;
    while (left > 0) {
        char* output = buffer.data();
        std::size_t room = buffer.size();
        std::size_t r = iconv(cd, &input, &left, &output, &room);
        out->append(buffer.data(), static_cast<std::size_t>(output - buffer.data()));
        if (r == static_cast<std::size_t>(-1)) {
            if (errno == E2BIG) continue;
            if (!replace) {
                ok = false;
                break;
            }
            out->append("\xEF\xBF\xBD");  // U+FFFD for a byte that is no character
            ++input;
            --left;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    iconv_close(cd);
    return ok;
}

}  // namespace

TablePaths PathsOf(const std::string& table) {
    fs::path path(table);
    std::string name = path.filename().string();
    if (EndsWithDb(name)) name = name.substr(0, name.size() - 3);
    TablePaths p;
    p.directory = path.parent_path().empty() ? "." : path.parent_path().string();
    p.stem = name;
    p.db = Find(p.directory, name + ".DB");
    p.px = Find(p.directory, name + ".PX");
    p.log = Find(p.directory, name + ".WAL");
    return p;
}

std::string CellText(const Field& field, const std::uint8_t* bytes) {
    if (platform::paradox::IsBlank(bytes, field.width)) return "";
    switch (field.type) {
        case FieldType::Alpha: {
            const void* nul = std::memchr(bytes, 0, static_cast<std::size_t>(field.width));
            std::size_t n = nul ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(nul) - bytes)
                                : static_cast<std::size_t>(field.width);
            std::string text;
            // Decoded as GB18030, the superset, so that any byte reads as something.
            Convert("UTF-8", "GB18030", std::string(reinterpret_cast<const char*>(bytes), n), &text, true);
            return text;
        }
        case FieldType::Short: return std::to_string(platform::paradox::GetShortBytes(bytes));
        case FieldType::Number:
        case FieldType::Money: {
            char buffer[64];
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
    }
    return "";
}

bool ParseCell(const Field& field, const std::string& text, std::uint8_t* bytes, std::string* reason) {
    std::memset(bytes, 0, static_cast<std::size_t>(field.width));
    if (text.empty()) return true;
    switch (field.type) {
        case FieldType::Alpha: {
            std::string gb;
            if (!Utf8ToGb2312(text, &gb)) {
                *reason = "text that GB2312 cannot hold";
                return false;
            }
            if (gb.size() > static_cast<std::size_t>(field.width)) {
                *reason = "longer than " + std::to_string(field.width) + " bytes in GB2312";
                return false;
            }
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
            if (text.size() != 10 || std::sscanf(text.c_str(), "%4d-%2d-%2d%c", &y, &m, &d, &tail) != 3 ||
                !platform::paradox::DateValid(y, m, d)) {
                *reason = "not a date YYYY-MM-DD";
                return false;
            }
            platform::paradox::PutDateBytes(bytes, platform::paradox::DayNumber(y, m, d));
            return true;
        }
    }
    return false;
}

std::string Quote(const std::string& cell) {
    if (cell.find_first_of(",\"\r\n") == std::string::npos) return cell;
    std::string out = "\"";
    for (char c : cell) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

bool SplitCsv(const std::string& text, std::vector<std::vector<std::string>>* records, std::vector<int>* lines,
              std::string* reason, int* badLine) {
    std::vector<std::string> record;
    std::string cell;
    int line = 1;
    int recordLine = 1;
    bool quoted = false;
    bool cellStarted = false;
    std::size_t i = 0;
    auto endRecord = [&]() {
        record.push_back(cell);
        records->push_back(std::move(record));
        lines->push_back(recordLine);
        record.clear();
        cell.clear();
        cellStarted = false;
    };
    while (i < text.size()) {
        char c = text[i];
        if (quoted) {
            if (c == '"') {
                if (i + 1 < text.size() && text[i + 1] == '"') {
                    cell += '"';
                    i += 2;
                    continue;
                }
                quoted = false;
            } else {
                if (c == '\n') ++line;
                cell += c;
            }
            ++i;
            continue;
        }
        if (c == '"' && cell.empty() && !cellStarted) {
            quoted = true;
            cellStarted = true;
        } else if (c == ',') {
            record.push_back(cell);
            cell.clear();
            cellStarted = false;
        } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            // CRLF ends the record below
        } else if (c == '\n') {
            endRecord();
            ++line;
            recordLine = line;
        } else {
            cell += c;
            cellStarted = true;
        }
        ++i;
    }
    if (quoted) {
        *reason = "a quoted cell is not closed";
        *badLine = recordLine;
        return false;
    }
    if (!cell.empty() || !record.empty() || cellStarted) endRecord();
    return true;
}

bool Gb2312ToUtf8(const std::string& in, std::string* out) { return Convert("UTF-8", "GB2312", in, out, false); }
bool Utf8ToGb2312(const std::string& in, std::string* out) { return Convert("GB2312", "UTF-8", in, out, false); }

}  // namespace table_csv
