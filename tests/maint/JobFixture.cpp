/*
 * Runs maintenance jobs on a private copy of the installed tables and turns what they show and
 * store into values a test can compare. SetUp copies the tables before it starts the engine, then
 * hooks the machine's key event so that the screen is examined as keys are read. Those looks
 * collect in seen, which Play clears and from which Errors and Completions pick their entries.
 * Stored data can be checked in three ways: through the engine with ReadTable, through pxlib with
 * PxlibRecords, and as plain file bytes with snapshots.
 */
#include "JobFixture.h"

extern "C" {
#include <paradox.h>
}

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "ScreenReader.h"
#include "ScriptKeys.h"
#include "store/Engine.h"
#include "store/Registry.h"
#include "ui/MainScreen.h"

#if defined(__SANITIZE_ADDRESS__)
#define PXLIB_LEAKS_IGNORED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// The test is nested because a preprocessor without __has_feature could not parse this call inside
// the condition above.
#define PXLIB_LEAKS_IGNORED 1
#endif
#endif
#ifdef PXLIB_LEAKS_IGNORED
#include <sanitizer/lsan_interface.h>
#endif

namespace maint_test {
namespace fs = std::filesystem;

namespace {

// Esc keys after a test's own: they end every dialog, box and window of the
// jobs.
constexpr int kEscTail = 20;

// pxlib forgets some of its index memory; that is not ours to report.
class PxlibLeaksIgnored {
  public:
#ifdef PXLIB_LEAKS_IGNORED
    // Leak checking is off for allocations made while the object lives, so it must be created
    // before pxlib is first called.
    PxlibLeaksIgnored() { __lsan_disable(); }
    ~PxlibLeaksIgnored() { __lsan_enable(); }
#endif
};

// Keeps pxlib from printing; PxlibRecords judges success by return values instead.
void IgnorePxlibError(pxdoc_t*, int, const char*, void*) {}

std::vector<std::uint8_t> FileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Recognises windows by text at fixed pixel positions. If a window moves or its wording changes,
// these positions must follow, or errors and completions will go unnoticed.
Seen Look(const platform::Framebuffer& fb) {
    Seen seen;
    if (testing_support::TextIsAt(fb, 184, 350, "错误 ", 12)) {
        std::string code = testing_support::TextAt(fb, 224, 350, 3, 12);
        seen.error = std::atoi(code.c_str());
        if (seen.error == 0) seen.error = -1;  // a box without a readable code
    }
    // A completion window: its second line, and its first as it reads.
    if (testing_support::TextIsAt(fb, 248, 264, "请按任一键返回!", 14)) {
        seen.completion = testing_support::TextAt(fb, 188, 234, 34, 14);
        // Cuts the padding of the fixed-width read. For a line of spaces the search gives npos,
        // and npos + 1 is 0, so the text becomes empty and Completions() skips it.
        seen.completion.erase(seen.completion.find_last_not_of(' ') + 1);
    }
    return seen;
}

}  // namespace

Keys& Keys::Key(KeyCode key, int times) {
    for (int i = 0; i < times; ++i) keys_.push_back(key);
    return *this;
}

// A double-byte character becomes one key code with its first byte low: B1 B8 gives 0xB8B1. A high
// byte just before the terminator is sent alone, so the loop never steps over the end.
Keys& Keys::Text(const char* gb2312) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(gb2312);
    while (*p != 0) {
        if (p[0] >= 0x80 && p[1] >= 0x80) {
            keys_.push_back(static_cast<KeyCode>(p[0] | (p[1] << 8)));
            p += 2;
        } else {
            keys_.push_back(*p++);
        }
    }
    return *this;
}

void JobFixture::SetUp() {
    fs::copy(MARKET_RUN_DIR, machine.directory(),
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    ASSERT_EQ(EngineInit(), 0);
    ASSERT_EQ(ReadDirectoryConfig(), 0);
    DrawMainScreen();
    // One entry is added per key event, so a window that stays up for two keys is recorded twice.
    machine.onKey = [this](platform::KeySource, std::uint16_t) {
        seen.push_back(Look(machine.screen()));
    };
}

void JobFixture::TearDown() {
    EngineExit();
    TableRegistryReset();
}

void JobFixture::Play(const Keys& keys) {
    seen.clear();
    std::vector<KeyCode> all = keys.keys();
    // The spare Esc keys let a job that asks for more than the script holds still come to an end;
    // the test then sees the surplus in keysRead().
    all.insert(all.end(), kEscTail, kKeyEsc);
    testing_support::LoadScriptKeys(all);
}

std::vector<int> JobFixture::Errors() const {
    std::vector<int> codes;
    for (const Seen& s : seen)
        if (s.error != 0) codes.push_back(s.error);
    return codes;
}

std::vector<std::string> JobFixture::Completions() const {
    std::vector<std::string> texts;
    for (const Seen& s : seen)
        if (!s.completion.empty()) texts.push_back(s.completion);
    return texts;
}

Snapshot JobFixture::TakeSnapshot(const std::string& under) const {
    Snapshot snapshot;
    const fs::path root = machine.directory() / under;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file()) continue;
        // Paths are kept relative to the chosen directory, so PutBack needs the same directory
        // name to restore them in place.
        snapshot[fs::relative(entry.path(), root).string()] = FileBytes(entry.path());
    }
    return snapshot;
}

void JobFixture::PutBack(const Snapshot& snapshot, const std::string& under) const {
    const fs::path root = machine.directory() / under;
    // Clearing first also removes files created since the snapshot. Directories without files are
    // not in it and do not come back.
    fs::remove_all(root);
    fs::create_directories(root);
    for (const auto& [path, bytes] : snapshot) {
        fs::create_directories((root / path).parent_path());
        std::ofstream out(root / path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
    }
}

Rows JobFixture::Read(const char* name) const { return ReadTable(name); }

// Turns fields into text so that rows compare with ==. An empty table yields its fields and no
// rows, because RecordFirst fails.
Rows ReadTable(const char* name) {
    Rows out;
    TableHandle table = 0;
    RecordHandle record = 0;
    EXPECT_EQ(TableOpen(name, &table, 0, 0), 0) << name;
    if (table == 0) return out;
    EXPECT_EQ(RecordBufferOpen(table, &record), 0);
    int count = 0;
    FieldCount(table, &count);
    std::vector<std::string> types;
    for (int f = 1; f <= count; ++f) {
        char fieldName[25] = {}, type[5] = {};
        FieldName(table, f, sizeof fieldName, fieldName);
        FieldType(table, f, sizeof type, type);
        out.fields.push_back(std::string(fieldName) + ":" + type);
        types.push_back(type);
    }
    if (RecordFirst(table) == 0) {
        do {
            EXPECT_EQ(RecordGet(table, record), 0);
            Row row;
            for (int f = 1; f <= count; ++f) {
                int blank = 0;
                FieldIsBlank(record, f, &blank);
                char text[256] = {};
                const char kind = types[static_cast<std::size_t>(f - 1)][0];
                // A blank stays an empty string, which keeps it distinct from a stored 0.
                if (blank) {
                } else if (kind == 'A') {
                    GetAlpha(record, f, sizeof text, text);
                } else if (kind == 'D') {
                    std::int32_t date = 0;
                    GetDate(record, f, &date);
                    std::snprintf(text, sizeof text, "%d", date);
                } else if (kind == 'S') {
                    std::int16_t value = 0;
                    GetShort(record, f, &value);
                    std::snprintf(text, sizeof text, "%d", value);
                } else {
                    double value = 0;
                    GetDouble(record, f, &value);
                    // Seventeen significant digits tell any two different doubles apart, so equal
                    // text means equal values.
                    std::snprintf(text, sizeof text, "%.17g", value);
                }
                row.push_back(text);
            }
            out.rows.push_back(std::move(row));
        } while (RecordNext(table) == 0);
    }
    EXPECT_EQ(TableClose(table), 0);
    return out;
}

// Field 2 holds the date; a blank one gives 0.
std::int32_t JobFixture::DateOf(const Row& row) { return std::atoi(row.at(1).c_str()); }

std::int32_t JobFixture::Day(int year, int month, int day) {
    std::int32_t date = 0;
    EXPECT_EQ(DateEncode(month, day, year, &date), 0);
    return date;
}

void JobFixture::AppendKeyed(const char* name,
                             const std::vector<std::pair<std::string, std::int32_t>>& rows) {
    TableHandle table = 0;
    RecordHandle record = 0;
    ASSERT_EQ(TableOpen(name, &table, 0, 0), 0);
    ASSERT_EQ(RecordBufferOpen(table, &record), 0);
    for (const auto& [key, date] : rows) {
        // Without this, values put for the previous row could carry over into the next one.
        ASSERT_EQ(RecordBufferEmpty(record), 0);
        ASSERT_EQ(PutAlpha(record, 1, key.c_str()), 0);
        ASSERT_EQ(PutDate(record, 2, date), 0);
        ASSERT_EQ(RecordAppend(table, record), 0);
    }
    ASSERT_EQ(TableClose(table), 0);
}

std::vector<std::string> JobFixture::TablesIn(const std::string& directory) const {
    std::vector<std::string> stems;
    for (const auto& entry : fs::directory_iterator(machine.directory() / directory)) {
        std::string file = entry.path().filename().string();
        // Upper case makes the listing independent of how the file names are spelled on disk, and
        // the sort below is needed because directory order is unspecified.
        for (char& c : file) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (file.size() > 3 && file.compare(file.size() - 3, 3, ".DB") == 0)
            stems.push_back(file.substr(0, file.size() - 3));
    }
    std::sort(stems.begin(), stems.end());
    return stems;
}

// Returns false if the file cannot be opened or a record cannot be read; in the latter case
// records is not complete and should not be used.
bool PxlibRecords(const fs::path& db, std::vector<std::vector<std::uint8_t>>* records) {
    [[maybe_unused]] PxlibLeaksIgnored ignored;
    records->clear();
    pxdoc_t* doc = PX_new2(IgnorePxlibError, nullptr, nullptr, nullptr);
    if (PX_open_file(doc, db.c_str()) < 0) {
        PX_delete(doc);
        return false;
    }
    bool ok = true;
    const int count = PX_get_num_records(doc);
    std::vector<char> buffer(static_cast<std::size_t>(PX_get_recordsize(doc)));
    for (int i = 0; ok && i < count; ++i) {
        if (PX_get_record(doc, i, buffer.data()) == nullptr) ok = false;
        records->emplace_back(buffer.begin(), buffer.end());
    }
    PX_close(doc);
    PX_delete(doc);
    return ok;
}

// No codes give "{ }" and a single 41 gives "{ 41 }", so comparing the text also catches an error
// shown twice.
std::string Describe(const std::vector<int>& codes) {
    std::string text = "{";
    for (int code : codes) text += " " + std::to_string(code);
    return text + " }";
}

}  // namespace maint_test
