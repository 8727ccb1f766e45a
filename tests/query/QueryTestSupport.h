// What the query tests share: keys as the script plays them, the error box
// read off the screen, and a test machine holding a copy of the installed
// tables with the engine started and the registry read from CONFIG.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "ScreenReader.h"
#include "ScriptKeys.h"
#include "TableBuilder.h"
#include "TestMachine.h"
#include "screen/Keyboard.h"
#include "store/Engine.h"
#include "store/Registry.h"

namespace query_test {

// Builds a key list: named keys, and typed text (one key per ASCII byte,
// one per Chinese character, first byte low).
class Keys {
  public:
    Keys& Key(KeyCode key, int times = 1) {
        for (int i = 0; i < times; ++i) keys_.push_back(key);
        return *this;
    }
    Keys& Text(const char* gb2312) {
        for (const unsigned char* p = reinterpret_cast<const unsigned char*>(gb2312); *p != 0;
             ++p) {
            if ((p[0] & 0x80) && (p[1] & 0x80)) {
                keys_.push_back(static_cast<KeyCode>(p[0] | (p[1] << 8)));
                ++p;
            } else {
                keys_.push_back(*p);
            }
        }
        return *this;
    }
    Keys& Then(const Keys& more) {
        keys_.insert(keys_.end(), more.keys_.begin(), more.keys_.end());
        return *this;
    }
    void Load() const { testing_support::LoadScriptKeys(keys_); }
    const std::vector<KeyCode>& keys() const { return keys_; }

  private:
    std::vector<KeyCode> keys_;
};

// The code of the error box on the screen (the box at (160, 324) shows
// "错误 " and the code at y 350), or 0 when there is none.
inline int ErrorOnScreen(const platform::Framebuffer& fb) {
    if (!testing_support::TextIsAt(fb, 184, 350, "错误 ", 12)) return 0;
    const std::string digits = testing_support::TextAt(fb, 224, 350, 3, 12);
    return std::atoi(digits.c_str());
}

// Records, for every key the system reads, the error code shown at that
// moment (0 for none), so a test can see which errors came up in order.
class ErrorLog {
  public:
    explicit ErrorLog(testing_support::TestMachine& tm) : tm_(tm) {
        tm_.onKey = [this](platform::KeySource, std::uint16_t) {
            const int code = ErrorOnScreen(tm_.screen());
            if (code != 0) codes.push_back(code);
        };
    }
    ~ErrorLog() { tm_.onKey = nullptr; }
    std::vector<int> codes;

  private:
    testing_support::TestMachine& tm_;
};

// Alarms sounded so far: each starts with a 1318 Hz tone and has four.
inline int Beeps(const testing_support::TestMachine& tm) {
    int high = 0;
    for (const testing_support::Tone& tone : tm.tones)
        if (tone.hertz == 1318) ++high;
    return high / 4;
}

// A copy of the installed tables (CONFIG, ORGANIZE, DICT, CODE, DATA) and
// the glyph file in the test machine's directory, the engine started and
// the registry rewritten from CONFIG, as start-up does.
class InstalledTablesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        namespace fs = std::filesystem;
        const fs::path run(MARKET_INSTALLED_RUN_DIR);
        for (const fs::directory_entry& entry : fs::directory_iterator(run)) {
            const std::string name = entry.path().filename().string();
            if (entry.is_directory() || name.rfind("CONFIG", 0) == 0 ||
                name.rfind("ORGANIZE", 0) == 0) {
                fs::copy(entry.path(), tm.directory() / name, fs::copy_options::recursive);
            }
        }
        tm.InstallDot();
        ASSERT_EQ(EngineInit(), 0);
        ASSERT_EQ(ReadDirectoryConfig(), 0);
    }
    void TearDown() override {
        EngineExit();
        TableRegistryReset();
    }

    testing_support::TestMachine tm;
};

// Makes an unkeyed table.
inline void MakeTable(const char* name, std::vector<const char*> names,
                      std::vector<const char*> types) {
    testing_support::TableFields fields;
    for (std::size_t i = 0; i < names.size() && i < types.size(); ++i)
        fields.emplace_back(names[i], types[i]);
    testing_support::MakeTable(name, fields);
}

// Appends one record, each value written by the field's type: text for A,
// a decimal number for N, $ and S, YYYY-MM-DD for D; an empty value leaves
// the field blank.
inline void AppendRecord(const char* name, const std::vector<std::string>& values) {
    testing_support::AppendRecords(name, {values});
}

// Every record of a table, each field as text: A as it stands, S and D as
// numbers (D the engine's day number), N and $ with %g.
inline std::vector<std::vector<std::string>> ReadRows(const char* name) {
    std::vector<std::vector<std::string>> rows;
    TableHandle table = 0;
    RecordHandle record = 0;
    if (TableOpen(name, &table, 0, 0) != 0) {
        ADD_FAILURE() << "cannot open " << name;
        return rows;
    }
    int fields = 0;
    FieldCount(table, &fields);
    RecordBufferOpen(table, &record);
    for (ErrorCode e = RecordFirst(table); e == 0; e = RecordNext(table)) {
        RecordGet(table, record);
        std::vector<std::string> row;
        for (int f = 1; f <= fields; ++f) {
            char type[5] = {};
            FieldType(table, f, sizeof type, type);
            char text[256] = {};
            if (type[0] == 'A') {
                GetAlpha(record, f, sizeof text, text);
            } else if (type[0] == 'S') {
                std::int16_t value = 0;
                GetShort(record, f, &value);
                std::snprintf(text, sizeof text, "%d", value);
            } else if (type[0] == 'D') {
                std::int32_t value = 0;
                GetDate(record, f, &value);
                std::snprintf(text, sizeof text, "%d", value);
            } else {
                double value = 0;
                GetDouble(record, f, &value);
                std::snprintf(text, sizeof text, "%g", value);
            }
            row.push_back(text);
        }
        rows.push_back(row);
    }
    RecordBufferClose(record);
    TableClose(table);
    return rows;
}

inline bool TableThere(const char* name) {
    int exists = 0;
    EXPECT_EQ(TableExists(name, &exists), 0);
    return exists != 0;
}

// A table of the test's own in place of the market table, with its field
// dictionary: each field given as name, type, role letter and title. The
// registry's market and dictionary entries name them in the working
// directory.
struct TestField {
    const char* name;
    const char* type;
    const char* role;
    const char* title;
};

class SmallTableTest : public ::testing::Test {
  protected:
    void SetUp() override {
        tm.InstallDot();
        ASSERT_EQ(EngineInit(), 0);
        std::snprintf(TableRegistry[kTableEngCh].name, kTableEntrySize, "ENGCH");
        std::snprintf(TableRegistry[kTableMarket].name, kTableEntrySize, "SMALL");
        MakeTable("ENGCH", {"FLDNAME", "FLDROLE", "CODETAB", "FORMULA", "CHNAME"},
                  {"A24", "A1", "S", "A6", "A8"});
    }
    void TearDown() override {
        EngineExit();
        TableRegistryReset();
    }
    void MakeSmall(const std::vector<TestField>& fields) {
        std::vector<const char*> names, types;
        for (const TestField& field : fields) {
            names.push_back(field.name);
            types.push_back(field.type);
            AppendRecord("ENGCH", {field.name, field.role, "0", "", field.title});
        }
        MakeTable("SMALL", names, types);
    }

    testing_support::TestMachine tm;
};

}  // namespace query_test
