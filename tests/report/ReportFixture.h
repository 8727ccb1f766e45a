// Report tests: a test machine with glyphs and an engine, the dictionary
// ENGCH, ORGANIZE and the result table TMPTABLE in the working directory,
// and a record of the error boxes shown.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ScreenReader.h"
#include "ScriptKeys.h"
#include "TestMachine.h"
#include "report/ReportTable.h"
#include "store/Engine.h"
#include "store/Registry.h"

namespace report_test {

// Beeps sounded so far (each is four high tones).
inline int Beeps(const testing_support::TestMachine& tm) {
    // Counts single tones of 1318 Hz; the division drops an unfinished group, so 7 such tones give
    // 1.
    int high = 0;
    for (const testing_support::Tone& tone : tm.tones)
        if (tone.hertz == 1318) ++high;
    return high / 4;
}

// Holds bare pointers, so the strings must outlive the Dictionary call that reads them.
struct Entry {
    const char* name;
    const char* role;
    const char* title;
};

// One record: a text per field, "" for a blank value. Numbers as C reads
// them, dates as "1995.3.7".
using Row = std::vector<std::string>;

// The helpers return void because gtest's ASSERT macros need it. A failed ASSERT leaves only the
// helper, and the calling test runs on.
class ReportTest : public ::testing::Test {
  protected:
    void SetUp() override {
        tm.InstallDot();
        ASSERT_EQ(EngineInit(), 0);
        std::snprintf(TableRegistry[kTableEngCh].name, kTableEntrySize, "ENGCH");
        std::snprintf(TableRegistry[kTableTmpTable].name, kTableEntrySize, "TMPTABLE");
        std::snprintf(TableRegistry[kTableOrganize].name, kTableEntrySize, "ORGANIZE");
        // A test that sets its own onKey replaces this one, and must call NoteErrorBox itself if
        // it still wants errors filled.
        tm.onKey = [this](platform::KeySource, std::uint16_t) { NoteErrorBox(); };
    }
    void TearDown() override {
        // A test's own handler may capture locals of the test body, which are gone by now, so it
        // is dropped before anything else runs.
        tm.onKey = nullptr;
        EngineExit();
        TableRegistryReset();
    }

    // Runs at a key event and reads the error number back from the screen. A box still showing at
    // a second key is recorded twice.
    void NoteErrorBox() {
        if (testing_support::TextIsAt(tm.screen(), 184, 350, "错误 ", 12)) {
            // atoi stops at the first character that is no digit, so a two-digit number such as 73
            // is read properly from the three characters.
            errors.push_back(
                std::atoi(testing_support::TextAt(tm.screen(), 224, 350, 3, 12).c_str()));
        }
    }

    // Creates ENGCH anew; a test that needs a second dictionary deletes the table first.
    void Dictionary(const std::vector<Entry>& entries) {
        const char* names[] = {"FLDNAME", "FLDROLE", "CODETAB", "FORMULA", "CHNAME"};
        const char* types[] = {"A24", "A1", "S", "A6", "A8"};
        ASSERT_EQ(TableCreate("ENGCH", 5, names, types), 0);
        TableHandle t;
        RecordHandle r;
        ASSERT_EQ(TableOpen("ENGCH", &t, 0, 0), 0);
        ASSERT_EQ(RecordBufferOpen(t, &r), 0);
        for (const Entry& e : entries) {
            // One buffer serves all records, so it is emptied each time. Field 4 is not set below
            // and would otherwise not be sure to be blank.
            ASSERT_EQ(RecordBufferEmpty(r), 0);
            ASSERT_EQ(PutAlpha(r, 1, e.name), 0);
            ASSERT_EQ(PutAlpha(r, 2, e.role), 0);
            ASSERT_EQ(PutShort(r, 3, 0), 0);
            ASSERT_EQ(PutAlpha(r, 5, e.title), 0);
            ASSERT_EQ(RecordAppend(t, r), 0);
        }
        RecordBufferClose(r);
        TableClose(t);
    }

    // ORGANIZE with one record (none when name is null).
    void Organisation(const char* name) {
        const char* names[] = {"ORGNAME"};
        const char* types[] = {"A60"};
        ASSERT_EQ(TableCreate("ORGANIZE", 1, names, types), 0);
        // The table exists by now but holds no record, and no handle is open yet.
        if (name == nullptr) return;
        TableHandle t;
        RecordHandle r;
        ASSERT_EQ(TableOpen("ORGANIZE", &t, 0, 0), 0);
        ASSERT_EQ(RecordBufferOpen(t, &r), 0);
        ASSERT_EQ(PutAlpha(r, 1, name), 0);
        ASSERT_EQ(RecordAppend(t, r), 0);
        RecordBufferClose(r);
        TableClose(t);
    }

    // Names and types run in parallel, and each row follows their order. A row shorter than the
    // names leaves its last fields blank; surplus texts are ignored.
    void Table(const std::vector<const char*>& names, const std::vector<const char*>& types,
               const std::vector<Row>& rows) {
        ASSERT_EQ(
            TableCreate("TMPTABLE", static_cast<int>(names.size()), names.data(), types.data()), 0);
        TableHandle t;
        RecordHandle r;
        ASSERT_EQ(TableOpen("TMPTABLE", &t, 0, 0), 0);
        ASSERT_EQ(RecordBufferOpen(t, &r), 0);
        for (const Row& row : rows) {
            ASSERT_EQ(RecordBufferEmpty(r), 0);
            for (std::size_t f = 0; f < names.size() && f < row.size(); ++f) {
                // The engine's fields count from 1, the vectors from 0.
                const int n = static_cast<int>(f) + 1;
                const std::string& v = row[f];
                if (v.empty()) continue;
                // The first letter alone decides: "A20" is stored as text, while "N" and "$" both
                // reach the default and are stored as doubles.
                switch (types[f][0]) {
                    case 'A':
                        ASSERT_EQ(PutAlpha(r, n, v.c_str()), 0);
                        break;
                    case 'S':
                        ASSERT_EQ(PutShort(r, n, static_cast<std::int16_t>(std::atoi(v.c_str()))),
                                  0);
                        break;
                    case 'D': {
                        int y = 0, m = 0, d = 0;
                        ASSERT_EQ(std::sscanf(v.c_str(), "%d.%d.%d", &y, &m, &d), 3);
                        std::int32_t date = 0;
                        // The text runs year, month, day but DateEncode takes month, day, year:
                        // "1995.3.7" is passed as 3, 7, 1995.
                        ASSERT_EQ(DateEncode(m, d, y, &date), 0);
                        ASSERT_EQ(PutDate(r, n, date), 0);
                        break;
                    }
                    default:
                        ASSERT_EQ(PutDouble(r, n, std::atof(v.c_str())), 0);
                        break;
                }
            }
            ASSERT_EQ(RecordAppend(t, r), 0);
        }
        RecordBufferClose(r);
        TableClose(t);
    }

    // A one-column table of numbered names (A8), `records` rows.
    void NumberedTable(int records) {
        Dictionary({{"NAME", "", "名称"}});
        std::vector<Row> rows;
        // Row i holds "n" and i, so a test can tell records apart; even "n10000" fits the eight
        // characters.
        for (int i = 1; i <= records; ++i) rows.push_back({"n" + std::to_string(i)});
        Table({"NAME"}, {"A8"}, rows);
    }

    // Binary mode keeps each byte as written. A file that cannot be opened gives an empty string.
    static std::string Contents(const std::string& name) {
        std::ifstream in(name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Text after the last newline counts as a line even when empty: "a\nb\n" gives "a", "b" and
    // "", and an empty text gives one empty line.
    static std::vector<std::string> Lines(const std::string& text) {
        std::vector<std::string> lines;
        std::size_t start = 0;
        for (;;) {
            const std::size_t end = text.find('\n', start);
            if (end == std::string::npos) {
                lines.push_back(text.substr(start));
                return lines;
            }
            lines.push_back(text.substr(start, end - start));
            start = end + 1;
        }
    }
    // Three heading lines "head 0" .. "head 2", kHeadingStride bytes apart.
    static std::string Heading() {
        // The zero bytes left after each text end it as a C string within its stride.
        std::string heading(3 * kHeadingStride, '\0');
        // Six bytes replace six, so the string keeps its length and the later lines stay at their
        // offsets.
        for (int k = 0; k < 3; ++k)
            heading.replace(static_cast<std::size_t>(k * kHeadingStride), 6,
                            "head " + std::to_string(k));
        return heading;
    }
    std::string Printed() const { return std::string(tm.printed.begin(), tm.printed.end()); }

    testing_support::TestMachine tm;
    // Numbers in the order the boxes were seen; a test with several runs clears it between them to
    // check each alone.
    std::vector<int> errors;
};

}  // namespace report_test
