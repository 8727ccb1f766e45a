#include "platform/paradox/TableName.h"

#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/paradox/Errors.h"

namespace platform::paradox {
namespace fs = std::filesystem;
namespace {

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

std::string UpperText(const std::string& text) {
    std::string out = text;
    for (char& c : out) c = Upper(c);
    return out;
}

bool SameIgnoringCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (Upper(a[i]) != Upper(b[i])) return false;
    }
    return true;
}

bool DosCharacter(unsigned char c) {
    if (c >= 0x80) return true;  // national characters
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
    return std::strchr("!#$%&'()-@^_`{}~", c) != nullptr && c != 0;
}

// One 8.3 component; the table's own name may not have an extension.
bool DosComponent(const std::string& part, bool allowExtension) {
    std::size_t dot = part.find('.');
    std::string base = part.substr(0, dot);
    std::string extension = dot == std::string::npos ? "" : part.substr(dot + 1);
    if (base.empty() || base.size() > 8) return false;
    if (dot != std::string::npos && (!allowExtension || extension.empty() || extension.size() > 3)) return false;
    for (unsigned char c : base) {
        if (!DosCharacter(c)) return false;
    }
    for (unsigned char c : extension) {
        if (!DosCharacter(c)) return false;
    }
    return true;
}

// The entry of directory named like name: the exact spelling first, else
// the first (in sorted order) that matches without regard to case.
std::string FindEntry(const std::string& directory, const std::string& name, bool wantDirectory) {
    std::error_code ec;
    fs::path exact = fs::path(directory) / name;
    if (wantDirectory ? fs::is_directory(exact, ec) : fs::is_regular_file(exact, ec)) return name;
    std::string best;
    for (fs::directory_iterator it(directory, ec), end; !ec && it != end; it.increment(ec)) {
        std::string entry = it->path().filename().string();
        if (!SameIgnoringCase(entry, name)) continue;
        std::error_code typeError;
        bool isDirectory = it->is_directory(typeError);
        bool isFile = it->is_regular_file(typeError);
        if ((wantDirectory && isDirectory) || (!wantDirectory && isFile)) {
            if (best.empty() || entry < best) best = entry;
        }
    }
    return best;
}

// A name taken apart: the root directory ("." or the drive's letter), the
// directories below it with "." and ".." resolved as DOS resolves them, and
// the table's own name.
struct ParsedName {
    bool drive = false;
    std::string root = ".";
    std::vector<std::string> directories;
    std::string table;
};

int ParseName(const char* name, ParsedName* out) {
    if (name == nullptr) return kBadTableName;
    std::string text(name);
    if (text.empty() || text.size() > 260) return kBadTableName;
    for (char& c : text) {
        if (c == '/') c = '\\';
    }
    ParsedName parsed;
    if (text.size() >= 2 && text[1] == ':') {
        char letter = Upper(text[0]);
        if (letter < 'A' || letter > 'Z') return kBadTableName;
        parsed.drive = true;
        parsed.root = std::string(1, letter);
        text = text.substr(2);
    }
    if (!text.empty() && text[0] == '\\') text = text.substr(1);
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        std::size_t end = text.find('\\', start);
        parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    // The last part is the table; the others directories.
    parsed.table = parts.back();
    parts.pop_back();
    if (!DosComponent(parsed.table, false)) return kBadTableName;
    for (const std::string& part : parts) {
        if (part == ".") continue;
        if (part == "..") {
            if (parsed.directories.empty()) return kBadTableName;
            parsed.directories.pop_back();
            continue;
        }
        if (!DosComponent(part, true)) return kBadTableName;
        parsed.directories.push_back(part);
    }
    *out = std::move(parsed);
    return kOk;
}

std::string IdentityIn(const std::string& existing, const std::vector<std::string>& missing, const std::string& table) {
    std::error_code ec;
    fs::path identity = fs::canonical(existing, ec);
    if (ec) identity = fs::absolute(existing, ec);
    for (const std::string& part : missing) identity /= UpperText(part);
    identity /= UpperText(table);
    return identity.string();
}

// What makes two names one table: the real path of the deepest directory of
// the name that exists (found as the engine finds it, without regard to
// case), followed by the rest of the name in upper case. So two spellings
// of a table agree before the table, its directory or even its drive
// exists, and agree with what they will be once created.
std::string Identity(const ParsedName& parsed) {
    std::vector<std::string> path;
    path.push_back(parsed.root);
    path.insert(path.end(), parsed.directories.begin(), parsed.directories.end());
    std::string existing = ".";
    std::size_t found = 0;
    while (found < path.size()) {
        std::string entry = FindEntry(existing, path[found], true);
        if (entry.empty()) break;
        existing = (fs::path(existing) / entry).string();
        ++found;
    }
    return IdentityIn(existing, std::vector<std::string>(path.begin() + static_cast<std::ptrdiff_t>(found), path.end()),
                      parsed.table);
}

}  // namespace

int LocateTable(const char* name, TableLocation* out) { return LocateTableIn(".", name, out); }

int LocateTableIn(const std::string& base, const char* name, TableLocation* out) {
    ParsedName parsed;
    if (int e = ParseName(name, &parsed)) return e;
    std::string directory = base;
    if (parsed.drive) {
        std::string found = FindEntry(base, parsed.root, true);
        if (found.empty()) return kDriveNotReady;
        directory = base == "." ? found : (fs::path(base) / found).string();
    }
    for (const std::string& part : parsed.directories) {
        std::string found = FindEntry(directory, part, true);
        if (found.empty()) return kDirectoryNotFound;
        directory = directory == "." ? found : (fs::path(directory) / found).string();
    }

    TableLocation location;
    location.directory = directory;
    std::string db = FindEntry(directory, parsed.table + ".DB", false);
    location.exists = !db.empty();
    location.stem = location.exists ? db.substr(0, db.size() - 3) : UpperText(parsed.table);
    location.dbPath = (fs::path(directory) / (location.exists ? db : location.stem + ".DB")).string();
    location.pxPath = SidecarPath(location, "PX");
    location.logPath = SidecarPath(location, "WAL");
    location.identity = IdentityIn(directory, {}, parsed.table);
    *out = std::move(location);
    return kOk;
}

int TableIdentity(const char* name, std::string* identity) {
    ParsedName parsed;
    if (int e = ParseName(name, &parsed)) return e;
    *identity = Identity(parsed);
    return kOk;
}

std::string SidecarPath(const TableLocation& location, const char* extension) {
    std::string name = location.stem + "." + extension;
    std::string found = FindEntry(location.directory, name, false);
    return (fs::path(location.directory) / (found.empty() ? name : found)).string();
}

}  // namespace platform::paradox
