// What the query tests share: keys as the script plays them, the error box
// read off the screen, and a test machine holding a copy of the installed
// tables with the engine started and the registry read from CONFIG.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "ScreenReader.h"
#include "ScriptKeys.h"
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
        for (const unsigned char* p = reinterpret_cast<const unsigned char*>(gb2312); *p != 0; ++p) {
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
            if (entry.is_directory() || name.rfind("CONFIG", 0) == 0 || name.rfind("ORGANIZE", 0) == 0) {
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

}  // namespace query_test
