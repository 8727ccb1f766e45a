/*
 * Runs the whole system in-process on a test machine, and lets tests script it, watch it and read
 * its tables. A test builds keys with ScriptBytes, hands them to a Scenario and calls Run;
 * meanwhile the key handler and the wrapped clock, both installed by the constructor, fill
 * `frames` and `holds`. Reaching the key limit swaps the script for Esc keys and, if that does not
 * end the run, an exception leaves MarketMain and is caught in Run. Tables are read by running the
 * dump tool in a directory and parsing its output as CSV.
 */
#include "Scenario.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>

#include "ScreenReader.h"
#include "market/Startup.h"
#include "screen/SaveHeap.h"
#include "screen/Screen.h"
#include "store/Engine.h"
#include "store/Registry.h"

namespace scenario {

namespace {

// Thrown by the key handler through the running system and caught in Scenario::Run; a bare signal
// without data.
struct RunawayRun {};

// Waits of at least this long are held screens (captions); the 300 ms
// pause before every key is not.
constexpr std::uint32_t kHoldMs = 1000;
// Esc keys a stopped run gets to end itself.
constexpr std::size_t kEscapesAfterLimit = 100;

// Lets the test machine's clock run as before and reports every wait first.
class ObservedClock final : public platform::Clock {
  public:
    ObservedClock(std::unique_ptr<platform::Clock> inner,
                  std::function<void(std::uint32_t)> beforeSleep)
        : inner_(std::move(inner)), beforeSleep_(std::move(beforeSleep)) {}
    std::int64_t Now() override { return inner_->Now(); }
    void Sleep(std::uint32_t ms) override {
        // Reporting comes first so that the callback sees the run time and the screen from the
        // start of the wait.
        beforeSleep_(ms);
        inner_->Sleep(ms);
    }
    double Speed() const override { return inner_->Speed(); }

  private:
    std::unique_ptr<platform::Clock> inner_;
    std::function<void(std::uint32_t)> beforeSleep_;
};

}  // namespace

// File names are upper-cased before the comparison but `name` is not, so it has to be passed in
// upper case: MARKET finds market.db. A directory that cannot be opened gives false, since the
// error_code overload then yields an end iterator.
bool HasTableFile(const std::filesystem::path& directory, const std::string& name) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(directory, error)) {
        std::string file = entry.path().filename().string();
        for (char& c : file) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (file == name + ".DB") return true;
    }
    return false;
}

// Stores the low byte first: key 0x1234 becomes 34 12. A count of zero or less adds nothing.
ScriptBytes& ScriptBytes::Key(KeyCode key, int times) {
    for (int i = 0; i < times; ++i) {
        bytes_.push_back(static_cast<std::uint8_t>(key & 0xFF));
        bytes_.push_back(static_cast<std::uint8_t>(key >> 8));
    }
    return *this;
}

ScriptBytes& ScriptBytes::Text(const char* gb2312) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(gb2312);
    while (*p != 0) {
        if (p[0] >= 0x80 && p[1] >= 0x80) {
            // The first byte goes into the low half, so Key writes the pair in its original order:
            // B4 ED becomes 0xEDB4 and then B4 ED again. A lone high byte at the end fails the
            // test above, because p[1] is then the terminator, and goes out as a single key.
            Key(static_cast<KeyCode>(p[0] | (p[1] << 8)));
            p += 2;
        } else {
            Key(*p++);
        }
    }
    return *this;
}

ScriptBytes& ScriptBytes::Caption(const char* gb2312) {
    bytes_.push_back(0x9E);
    bytes_.push_back(0x20);
    // Caption text goes in byte by byte, without the zero high byte that Text adds to ASCII: AB
    // gives 9E 20 41 42 9F 00.
    for (const char* p = gb2312; *p != 0; ++p) bytes_.push_back(static_cast<std::uint8_t>(*p));
    bytes_.push_back(0x9F);
    bytes_.push_back(0x00);
    return *this;
}

std::filesystem::path BuiltRunDirectory() { return MARKET_RUN_DIR; }

namespace {

// A copy of the built run directory for the life of the test program.
class PrivateRunCopy {
  public:
    PrivateRunCopy() {
        char pattern[] = "/tmp/market-installed-XXXXXX";
        // mkdtemp rewrites the X's in `pattern` in place, so the path is taken from it afterwards.
        // On failure path_ stays empty, which the destructor and DumpInstalledTable both test for.
        if (mkdtemp(pattern) == nullptr) return;
        path_ = pattern;
        std::filesystem::copy(BuiltRunDirectory(), path_, std::filesystem::copy_options::recursive);
    }
    ~PrivateRunCopy() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

}  // namespace

std::vector<std::string> DumpInstalledTable(const std::string& table) {
    static const PrivateRunCopy copy;
    if (copy.path().empty()) return {};
    return DumpTable(copy.path(), table);
}

std::size_t Csv::Column(const std::string& name) const {
    for (std::size_t i = 0; i < header.size(); ++i)
        if (header[i].substr(0, header[i].find(':')) == name) return i;
    ADD_FAILURE() << "no column " << name;
    return 0;
}

// Walks the text once, with `quoted` deciding whether commas and line feeds split cells or belong
// to them. The line a,"b,""c""" gives the cells a and b,"c".
Csv ParseCsv(const std::string& text) {
    std::vector<std::vector<std::string>> lines(1);
    std::string cell;
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                cell += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                cell += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            lines.back().push_back(cell);
            cell.clear();
        } else if (c == '\n') {
            lines.back().push_back(cell);
            cell.clear();
            // The next row is opened at once, so `lines.back()` is valid throughout; the empty row
            // this leaves after a final line feed is dropped below.
            lines.emplace_back();
        } else {
            cell += c;
        }
    }
    if (!cell.empty()) lines.back().push_back(cell);
    if (lines.back().empty()) lines.pop_back();
    Csv csv;
    if (lines.empty()) return csv;
    csv.header = lines.front();
    csv.rows.assign(lines.begin() + 1, lines.end());
    return csv;
}

namespace {
Csv LinesAsCsv(const std::vector<std::string>& lines) {
    std::string text;
    // DumpTable splits at every line feed, even inside a quoted cell, so putting them back lets
    // ParseCsv join such a cell again.
    for (const std::string& line : lines) text += line + "\n";
    return ParseCsv(text);
}
}  // namespace

Csv DumpCsv(const std::filesystem::path& directory, const std::string& table) {
    return LinesAsCsv(DumpTable(directory, table));
}
Csv DumpInstalledCsv(const std::string& table) { return LinesAsCsv(DumpInstalledTable(table)); }

std::vector<std::string> DumpTable(const std::filesystem::path& directory,
                                   const std::string& table) {
    // The cd happens in the child shell, so the test program's own working directory stays as it
    // is; if cd fails, && makes the whole command fail.
    const std::string command =
        "cd '" + directory.string() + "' && '" TABLEDUMP_PATH "' '" + table + "' 2>/dev/null";
    std::vector<std::string> lines;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return lines;
    std::string line;
    for (int c; (c = std::fgetc(pipe)) != EOF;) {
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
        } else if (c != '\r') {
            line.push_back(static_cast<char>(c));
        }
    }
    if (!line.empty()) lines.push_back(line);
    if (pclose(pipe) != 0) lines.clear();
    return lines;
}

::testing::AssertionResult ShowsError(const platform::Framebuffer& fb, int code) {
    const std::string number = std::to_string(code);
    if (!testing_support::TextIsAt(fb, 184, 350, "错误 ", 12))
        return testing_support::ShowsText(fb, 184, 350, "错误 ", 12);
    return testing_support::ShowsText(fb, 224, 350, number.c_str(), 12);
}

std::unique_ptr<platform::Framebuffer> CopyOf(const platform::Framebuffer& screen) {
    auto copy = std::make_unique<platform::Framebuffer>();
    // memcpy counts bytes, so this relies on the framebuffer using one byte per pixel.
    std::memcpy(copy->data(), screen.data(), platform::kScreenPixels);
    return copy;
}

bool SameArea(const platform::Framebuffer& a, const platform::Framebuffer& b, int x, int y,
              int width, int height) {
    for (int row = y; row < y + height; ++row)
        for (int column = x; column < x + width; ++column)
            if (a.Get(column, row) != b.Get(column, row)) return false;
    return true;
}

Scenario::Scenario(std::size_t keyLimit) : keyLimit_(keyLimit) {
    std::filesystem::copy(BuiltRunDirectory(), tm.directory(),
                          std::filesystem::copy_options::recursive |
                              std::filesystem::copy_options::overwrite_existing);
    // The frame is stored before onFrame is called, so a callback can already read it by index.
    // The handler captures `this` and so depends on the Scenario staying at its address.
    tm.onKey = [this](platform::KeySource source, std::uint16_t key) {
        frames.push_back(
            Frame{source, key, tm.elapsed(), CopyOf(tm.screen()), tm.machine().cursor});
        if (onFrame) onFrame(frames.size() - 1);
        // Equality makes the reload happen once. With the default limit of 500, key 500 triggers
        // it, keys up to 600 are let through and key 601 throws.
        if (frames.size() == keyLimit_) {
            // Over the limit: from here on the script holds nothing but Esc,
            // which leaves every dialog and menu, so the run can end by its
            // own teardown. Only a run that ignores Esc too is cut off.
            stopped = true;
            std::vector<std::uint8_t> bytes;
            for (int i = 0; i < kKeyScriptLoadLimit / 2; ++i) {
                bytes.push_back(kKeyEsc);
                bytes.push_back(0);
            }
            KeyScriptLoadBytes(bytes.data(), static_cast<int>(bytes.size()));
        }
        if (frames.size() > keyLimit_ + kEscapesAfterLimit) throw RunawayRun{};
    };
    platform::Machine& machine = tm.machine();
    machine.clock =
        std::make_unique<ObservedClock>(std::move(machine.clock), [this](std::uint32_t ms) {
            if (ms >= kHoldMs) holds.push_back(Hold{tm.elapsed(), ms, CopyOf(tm.screen())});
        });
}

Scenario::~Scenario() = default;

void Scenario::SetScript(const ScriptBytes& script) { SetScript(script.bytes()); }

void Scenario::SetScript(const std::vector<std::uint8_t>& bytes) {
    tm.WriteFile("MAKETDOC.TUR", bytes);
}

void Scenario::RemoveTable(const std::string& name) {
    // Paths are collected first because it is unspecified whether a directory iterator notices
    // files removed during the walk.
    std::vector<std::filesystem::path> doomed;
    for (const auto& entry : std::filesystem::directory_iterator(tm.directory())) {
        std::string file = entry.path().filename().string();
        for (char& c : file) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        // The dot in the prefix keeps MARKET from matching MARKET2.DB; `name` must be upper case,
        // like the file names it is compared with.
        if (file.rfind(name + ".", 0) == 0) doomed.push_back(entry.path());
    }
    for (const auto& path : doomed) std::filesystem::remove(path);
}

int Scenario::Run() {
    // What a fresh process would find: an empty save-under store, the
    // registry as installed, a blank glyph buffer.
    SaveHeapReset();
    TableRegistryReset();
    GlyphBufferReset();
    // The key limit counts frames, so clearing them also gives a repeated Run its full allowance.
    frames.clear();
    holds.clear();
    stopped = false;
    int status = -1;
    try {
        status = MarketMain();
    } catch (RunawayRun&) {
        // Cut off inside the system: shut the engine so that the next run in
        // this process starts clean (what the run had allocated is lost).
        EngineExit();
    }
    if (!stopped) return status;
    ADD_FAILURE() << "the run did not end within " << keyLimit_ << " keys";
    return -1;
}

int Scenario::FindKey(std::uint16_t key, std::size_t from) const {
    for (std::size_t i = from; i < frames.size(); ++i)
        if (frames[i].key == key) return static_cast<int>(i);
    return -1;
}

}  // namespace scenario
