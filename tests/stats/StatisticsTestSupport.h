// What the statistics tests share: the query tests' machine with the
// installed tables (or a small table of the test's own), the screens as each
// key was read, and tables read back.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "QueryTestSupport.h"
#include "stats/Statistics.h"

namespace stats_test {

using query_test::AppendRecord;
using query_test::ErrorOnScreen;
using query_test::Keys;
using query_test::MakeTable;
using query_test::ReadRows;
using query_test::TableThere;

// A copy of the screen at every key the system reads, and the error code
// shown at that moment.
class ScreenLog {
  public:
    explicit ScreenLog(testing_support::TestMachine& tm) : tm_(tm) {
        tm_.onKey = [this](platform::KeySource, std::uint16_t key) {
            auto copy = std::make_unique<platform::Framebuffer>();
            std::memcpy(copy->data(), tm_.screen().data(), platform::kScreenPixels);
            screens.push_back(std::move(copy));
            keys.push_back(key);
            const int code = ErrorOnScreen(tm_.screen());
            if (code != 0 && (errors.empty() || !lastHadError_ || errors.back() != code))
                errors.push_back(code);
            lastHadError_ = code != 0;
        };
    }
    ~ScreenLog() { tm_.onKey = nullptr; }
    const platform::Framebuffer& At(std::size_t k) const { return *screens.at(k); }

    std::vector<std::unique_ptr<platform::Framebuffer>> screens;
    std::vector<std::uint16_t> keys;
    std::vector<int> errors;

  private:
    testing_support::TestMachine& tm_;
    bool lastHadError_ = false;
};

// Loads the keys followed by Esc keys, so that a step that wants more keys
// than a test gives still ends (the script reads as key 0 once it is spent,
// which no list or field takes).
inline void Play(const Keys& keys) {
    Keys padded = keys;
    padded.Key(kKeyEsc, 40);
    padded.Load();
}

// The day number of "YYYY.MM.DD".
inline std::int32_t Day(const char* text) {
    int year = 0, month = 0, day = 0;
    std::sscanf(text, "%d.%d.%d", &year, &month, &day);
    std::int32_t date = 0;
    EXPECT_EQ(DateEncode(month, day, year, &date), 0) << text;
    return date;
}

// A statistics on the market table (registry 12) with its table open, as
// RunFree has it when the dialogue starts.
inline std::unique_ptr<Statistics> OpenStatistics() {
    auto statistics = std::make_unique<Statistics>(12);
    EXPECT_EQ(TableContextOpen(statistics.get()), 0);
    return statistics;
}

// The installed tables, the shared statistics state as at program start.
class InstalledStatisticsTest : public query_test::InstalledTablesTest {
  protected:
    void SetUp() override {
        query_test::InstalledTablesTest::SetUp();
        StatisticsSharedReset();
    }
};

// A table of the test's own in place of the market table.
class SmallStatisticsTest : public query_test::SmallTableTest {
  protected:
    void SetUp() override {
        query_test::SmallTableTest::SetUp();
        StatisticsSharedReset();
    }
};

}  // namespace stats_test
