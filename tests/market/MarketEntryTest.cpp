// The market entry and modify actions when writing fails: the failure is
// shown, the action ends, and the table holds nothing half-written. And the
// working object that cannot be allocated.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FormTables.h"
#include "ScreenReader.h"
#include "ScriptKeys.h"
#include "TableBuilder.h"
#include "TestMachine.h"
#include "market/MarketEntry.h"
#include "market/MarketModule.h"
#include "platform/paradox/FileIo.h"
#include "screen/Keyboard.h"

namespace {

using form_tables::kRecs;
using testing_support::FieldText;
using testing_support::RecordCountOf;
using testing_support::TestMachine;
using testing_support::TextIsAt;

// Every write fails with a full disk while `full` is set.
class FullDisk : public platform::paradox::FileIo {
  public:
    bool full = false;
    int Write(int fd, const void* buffer, std::size_t size) override {
        if (full) return -41;
        return FileIo::Write(fd, buffer, size);
    }
};

class MarketEntryTest : public ::testing::Test {
  protected:
    void SetUp() override {
        tm.InstallDot();
        ASSERT_EQ(EngineInit(), 0);
        tm.onKey = [this](platform::KeySource, std::uint16_t) {
            auto copy = std::make_unique<platform::Framebuffer>();
            std::copy(tm.screen().data(), tm.screen().data() + platform::kScreenPixels,
                      copy->data());
            screens.push_back(std::move(copy));
        };
    }
    void TearDown() override {
        EngineExit();
        TableRegistryReset();
    }
    // The index of the first screen showing error `code`, or -1.
    int ErrorScreen(int code) const {
        const std::string number = std::to_string(code);
        for (std::size_t i = 0; i < screens.size(); ++i)
            if (TextIsAt(*screens[i], 184, 350, "错误 ", 12) &&
                TextIsAt(*screens[i], 224, 350, number.c_str(), 12))
                return static_cast<int>(i);
        return -1;
    }

    TestMachine tm;
    std::vector<std::unique_ptr<platform::Framebuffer>> screens;
};

TEST_F(MarketEntryTest, AnAppendThatFailsIsShownEndsTheEntryAndLeavesNothingInTheTable) {
    form_tables::MakeFormTables();
    FullDisk disk;
    platform::paradox::ScopedFileIo scoped(disk);
    // A record saved, the error box's key, then keys that must never be read.
    testing_support::LoadScriptKeys({'A', '1', kKeyEsc, 'y', ' ', 'B', kKeyEsc, kKeyEsc});
    {
        MarketEntry entry(kRecs, kMarketEntryAction);
        disk.full = true;
        entry.Run();
        disk.full = false;
        EXPECT_TRUE(entry.Failed());
    }
    EXPECT_EQ(ErrorScreen(41), 4);
    EXPECT_EQ(screens.size(), 5u);
    EXPECT_EQ(RecordCountOf("RECS"), 0);
}

TEST_F(MarketEntryTest, AFillThatFailsEndsTheEntryWithoutAppending) {
    form_tables::MakeFormTables("CDE");  // no operation 5
    testing_support::LoadScriptKeys({'A', '1', kKeyEsc, 'y', ' ', 'B', kKeyEsc, kKeyEsc});
    {
        MarketEntry entry(kRecs, kMarketEntryAction);
        entry.Run();
    }
    EXPECT_EQ(ErrorScreen(1), 4);
    EXPECT_EQ(screens.size(), 5u);
    EXPECT_EQ(RecordCountOf("RECS"), 0);
}

TEST_F(MarketEntryTest, AWriteBackTheTableRefusesIsShownAndTheRecordsStayAsTheyWere) {
    form_tables::MakeFormTables();
    // RECS keyed on CODE: changing A2's code to A1 is a key violation.
    ASSERT_EQ(TableDelete("RECS"), 0);
    testing_support::MakeTable("RECS", form_tables::kRecsFields, 1);
    testing_support::AppendRecords("RECS", {{"A1", "first"}, {"A2", "second"}});
    const char modify[8] = {1, 1, 2, 0};
    testing_support::LoadScriptKeys(
        {'A', '2', kKeyEnter, kKeyDel, kKeyDel, 'A', '1', kKeyEsc, 'y', ' '});
    {
        MarketEntry entry(kRecs, modify);
        entry.Run();
        EXPECT_TRUE(entry.Failed());
    }
    EXPECT_EQ(ErrorScreen(97), 9);
    EXPECT_EQ(RecordCountOf("RECS"), 2);
    EXPECT_EQ(FieldText("RECS", 1, 1), "A1");
    EXPECT_EQ(FieldText("RECS", 1, 2), "first");
    EXPECT_EQ(FieldText("RECS", 2, 1), "A2");
    EXPECT_EQ(FieldText("RECS", 2, 2), "second");
}

struct Counted {
    static int built;
    explicit Counted(int) { ++built; }
    void Run() {}
};
int Counted::built = 0;

TEST_F(MarketEntryTest, AWorkingObjectThatCannotBeAllocatedShowsError140) {
    testing_support::LoadScriptKeys({' '});
    marketAllocationFails = true;
    RunWorkingObject<Counted>(1);
    marketAllocationFails = false;
    EXPECT_EQ(Counted::built, 0);
    EXPECT_EQ(ErrorScreen(140), 0);
    RunWorkingObject<Counted>(1);
    EXPECT_EQ(Counted::built, 1);
}

}  // namespace
