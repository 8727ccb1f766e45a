// Start-up against the directory configuration and the table engine: the
// registry names after a good CONFIG, the error box for a missing or short
// one (the menu runs all the same), and the exit status when the engine
// cannot start.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "Scenario.h"
#include "ScreenReader.h"
#include "market/Startup.h"
#include "store/Engine.h"
#include "store/Registry.h"

namespace {

using scenario::Scenario;
using scenario::ShowsError;
using scenario::ScriptBytes;
using testing_support::ShowsText;

// Field 2 of CONFIG record `number`, read through the engine.
std::string ConfigPath(int number) {
    char path[25] = {};
    TableHandle table = 0;
    RecordHandle record = 0;
    EXPECT_EQ(EngineInit(), 0);
    EXPECT_EQ(TableOpen("CONFIG", &table, 0, 0), 0);
    EXPECT_EQ(RecordBufferOpen(table, &record), 0);
    EXPECT_EQ(RecordGoto(table, number), 0);
    EXPECT_EQ(RecordGet(table, record), 0);
    EXPECT_EQ(GetAlpha(record, 2, sizeof path, path), 0);
    RecordBufferClose(record);
    TableClose(table);
    EXPECT_EQ(EngineExit(), 0);
    return path;
}

TEST(Configuration, InstalledConfigTurnsTheDirectoryDigitsIntoItsPaths) {
    ASSERT_TRUE(scenario::HasTableFile(scenario::BuiltRunDirectory(), "CONFIG"));
    Scenario s;
    s.SetScript(ScriptBytes().Key(kKeyEsc));
    ASSERT_EQ(s.Run(), 0);
    ASSERT_EQ(s.frames.size(), 1u);  // no error box took a key

    const std::string dictionary = ConfigPath(3), codes = ConfigPath(4), business = ConfigPath(5);
    ASSERT_FALSE(business.empty());
    EXPECT_EQ(TableName(kTableMarket), business + "MARKET");
    EXPECT_EQ(TableName(kTableNameCard), business + "NAMECARD");
    EXPECT_EQ(TableName(kTableEngCh), dictionary + "ENGCH");
    EXPECT_EQ(TableName(kTableNatiZone), codes + "NATIZONE");
    EXPECT_STREQ(TableName(kTableOrganize), "ORGANIZE");
    EXPECT_STREQ(TableName(kTableTmpTable), "TMPTABLE");

    // The rewritten names reach the installed tables.
    ASSERT_EQ(EngineInit(), 0);
    for (int index : {kTableMarket, kTableEngCh, kTableNatiZone, kTableOrganize}) {
        int exists = 0;
        EXPECT_EQ(TableExists(TableName(index), &exists), 0);
        EXPECT_NE(exists, 0) << TableName(index);
    }
    EXPECT_EQ(EngineExit(), 0);
}

// CONFIG with only its first two records.
void WriteShortConfig() {
    const char* const names[] = {"CFGITEM", "CFGVALUE"};
    const char* const types[] = {"A20", "A24"};
    ASSERT_EQ(EngineInit(), 0);
    ASSERT_EQ(TableCreate("CONFIG", 2, names, types), 0);
    TableHandle table = 0;
    RecordHandle record = 0;
    ASSERT_EQ(TableOpen("CONFIG", &table, 0, 0), 0);
    ASSERT_EQ(RecordBufferOpen(table, &record), 0);
    for (const char* value : {"NAME", "VERSION"}) {
        ASSERT_EQ(PutAlpha(record, 1, value), 0);
        ASSERT_EQ(PutAlpha(record, 2, "X\\"), 0);
        ASSERT_EQ(RecordAppend(table, record), 0);
    }
    ASSERT_EQ(RecordBufferClose(record), 0);
    ASSERT_EQ(TableClose(table), 0);
    ASSERT_EQ(EngineExit(), 0);
}

struct BadConfigCase {
    const char* name;
    std::function<void(Scenario&)> prepare;
    int error;
};

TEST(Configuration, UnreadableConfigShowsTheEngineErrorKeepsTheDigitsAndTheMenuRuns) {
    const BadConfigCase cases[] = {
        {"missing CONFIG", [](Scenario& s) { s.RemoveTable("CONFIG"); }, 120},
        {"CONFIG of two records",
         [](Scenario& s) {
             s.RemoveTable("CONFIG");
             WriteShortConfig();
         },
         31},
    };
    for (const BadConfigCase& c : cases) {
        SCOPED_TRACE(c.name);
        Scenario s;
        c.prepare(s);
        if (::testing::Test::HasFatalFailure()) return;
        // Enter closes the error box; then pull-down 1 opens and the run ends.
        s.SetScript(ScriptBytes().Key(kKeyEnter).Key('1').Key(kKeyEsc).Key(kKeyEsc));

        char date[kDateTextSize];
        DateText(date);  // the run starts on the machine's day and lasts seconds
        ASSERT_EQ(s.Run(), 0);
        ASSERT_EQ(s.frames.size(), 4u);
        EXPECT_TRUE(ShowsError(s.ScreenAt(0), c.error));
        // The configuration is read after the title and the date are drawn:
        // they are on the screen behind the error box.
        EXPECT_TRUE(ShowsText(s.ScreenAt(0), 128, 5, "瀚舟商务管理系统【市场信息管理子系统】", 0));
        EXPECT_TRUE(ShowsText(s.ScreenAt(0), 432, 5, date, 12));
        EXPECT_FALSE(ShowsText(s.ScreenAt(1), 184, 350, "错误 ", 12));
        EXPECT_TRUE(ShowsText(s.ScreenAt(2), 8, 54, "1.市场信息录入", 14));
        EXPECT_STREQ(TableName(kTableMarket), "3MARKET");
        EXPECT_STREQ(TableName(kTableEngCh), "1ENGCH");
        EXPECT_STREQ(TableName(kTableNatiZone), "2NATIZONE");
    }
}

TEST(StartUp, EngineThatCannotStartShowsItsErrorAndEndsWithStatus1) {
    Scenario s;
    s.SetScript(ScriptBytes().Key(kKeyEnter).Key(kKeyEsc));
    ASSERT_EQ(EngineInit(), 0);  // the run's own EngineInit then reports 82

    const int status = s.Run();
    EXPECT_EQ(EngineExit(), 0);
    EXPECT_EQ(status, 1);
    ASSERT_EQ(s.frames.size(), 1u);  // the key that closed the box; no menu ran
    EXPECT_TRUE(ShowsError(s.ScreenAt(0), 82));
}

}  // namespace

namespace {

TEST(StartUp, EngineThatCannotShutDownShowsItsErrorAndEndsWithStatus1) {
    Scenario s;
    s.SetScript(ScriptBytes().Key(kKeyEsc).Key(kKeyEnter));
    // Shut the engine under the system while Esc leaves the menu loop, so
    // that teardown's EngineExit reports 78.
    s.onFrame = [](std::size_t frame) {
        if (frame == 0) {
            EXPECT_EQ(EngineExit(), 0);
        }
    };

    EXPECT_EQ(s.Run(), 1);
    ASSERT_EQ(s.frames.size(), 2u);
    EXPECT_TRUE(ShowsError(s.ScreenAt(1), 78));
}

}  // namespace
