// Whole-system runs on the test machine.
//
// A Scenario lays a copy of the built run directory (MARKET_RUN_DIR: DOT,
// SWHELP.DOC, MAKETDOC.TUR, CONFIG and the tables) into the test machine's
// working directory, lets the test replace the keystroke script, runs
// MarketMain() in-process and keeps what a test looks at afterwards:
//   - one Frame for every key the system read (script or live), holding the
//     screen that key was pressed on and the cursor as it stood then;
//   - one Hold for every long wait (a caption's 5 s), holding the screen
//     that stood during the wait;
//   - the exit status; the tables stay in the working directory.
// A run that does not end by itself gets only Esc keys after keyLimit keys,
// so that it ends through its own teardown, and is reported as a test
// failure; one that ignores Esc too is cut off 100 keys later.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "TestMachine.h"
#include "platform/Machine.h"
#include "screen/Keyboard.h"

namespace scenario {

// Builds the bytes of a keystroke script.
class ScriptBytes {
  public:
    ScriptBytes& Key(KeyCode key, int times = 1);
    // One key per ASCII byte, one per Chinese character (its two bytes).
    ScriptBytes& Text(const char* gb2312);
    // 0x9E, an ignored byte, the text and 0x9F 0x00: the reader shows the
    // caption and then hands out the key 0x009F.
    ScriptBytes& Caption(const char* gb2312);
    const std::vector<std::uint8_t>& bytes() const { return bytes_; }

  private:
    std::vector<std::uint8_t> bytes_;
};

struct Frame {
    platform::KeySource source;
    std::uint16_t key;
    std::int64_t at;  // run time in ms when the key was read
    std::unique_ptr<platform::Framebuffer> screen;
    platform::CursorOverlay cursor;
};

struct Hold {
    std::int64_t at;  // run time in ms when the wait began
    std::uint32_t ms;
    std::unique_ptr<platform::Framebuffer> screen;
};

// True when `directory` holds the table `name` (its .DB, in any case).
bool HasTableFile(const std::filesystem::path& directory, const std::string& name);

// The pristine run directory the build wrote.
std::filesystem::path BuiltRunDirectory();

// The lines `tabledump TABLE` prints (UTF-8 CSV, header first) when run in
// `directory`; empty when the tool fails.
std::vector<std::string> DumpTable(const std::filesystem::path& directory,
                                   const std::string& table);
// DumpTable of a table as the build installed it. Reading a table takes its
// lock file beside it, so the built run directory, which other tests copy
// while this one runs, is never read in place: the dump comes from a copy
// of it made once per test program.
std::vector<std::string> DumpInstalledTable(const std::string& table);
// A table as tabledump prints it (UTF-8 CSV): the header cells NAME:TYPE and
// the rows' cells.
struct Csv {
    std::vector<std::string> header;
    std::vector<std::vector<std::string>> rows;
    // The index of the column NAME; a missing one fails the test and gives 0.
    std::size_t Column(const std::string& name) const;
};
// RFC 4180: cells split at commas; quoted cells may hold commas, doubled
// quotes and line feeds.
Csv ParseCsv(const std::string& text);
// DumpTable and DumpInstalledTable, read as CSV.
Csv DumpCsv(const std::filesystem::path& directory, const std::string& table);
Csv DumpInstalledCsv(const std::string& table);
// UTF-8 text of a u8 literal, to compare with what tabledump prints.
inline std::string Utf8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

// The error box of ShowError: "错误 " at (184, 350) and the code at (224, 350)
// in light red.
::testing::AssertionResult ShowsError(const platform::Framebuffer& fb, int code);

// Copies of the screen, for before/after comparisons.
std::unique_ptr<platform::Framebuffer> CopyOf(const platform::Framebuffer& screen);
// True when the two screens agree on every pixel of the rectangle.
bool SameArea(const platform::Framebuffer& a, const platform::Framebuffer& b, int x, int y,
              int width, int height);

class Scenario {
  public:
    // Lays out the run directory. keyLimit: keys after which a run counts as
    // one that never ends.
    explicit Scenario(std::size_t keyLimit = 500);
    ~Scenario();
    Scenario(const Scenario&) = delete;
    Scenario& operator=(const Scenario&) = delete;

    // Replaces MAKETDOC.TUR.
    void SetScript(const ScriptBytes& script);
    void SetScript(const std::vector<std::uint8_t>& bytes);
    // Removes a table (NAME.* in any case: the .DB and its sidecar files).
    void RemoveTable(const std::string& name);

    // Runs the system from start-up to its end and returns the exit status;
    // -1 when it had to be stopped (the test has then failed already).
    int Run();

    testing_support::TestMachine tm;
    // Called with the index of each frame once it is recorded, before the
    // system acts on its key.
    std::function<void(std::size_t)> onFrame;
    std::vector<Frame> frames;
    std::vector<Hold> holds;
    bool stopped = false;

    // Index of the first frame at or after `from` whose key is `key`, or -1.
    int FindKey(std::uint16_t key, std::size_t from = 0) const;
    const platform::Framebuffer& ScreenAt(std::size_t frame) const {
        return *frames.at(frame).screen;
    }

  private:
    std::size_t keyLimit_;
};

}  // namespace scenario
