// The three entries of "4.数据维护" through the menu of the whole system:
// where their dialogs and windows stand, what they leave on the screen, and
// the demonstration's passage, which leaves MARKET as it found it.
#include <gtest/gtest.h>

#include <algorithm>

#include "JobFixture.h"
#include "Scenario.h"
#include "ScreenReader.h"
#include "ScriptKeys.h"
#include "TestMachine.h"
#include "maint/MaintenanceActions.h"
#include "store/Engine.h"
#include "store/Registry.h"

namespace maint_test {
namespace {

using platform::Framebuffer;
using scenario::Scenario;
using scenario::ScriptBytes;
using testing_support::BackgroundAt;
using testing_support::ShowsText;
using testing_support::TextAt;

// The work area is repainted and the hint panel is empty again.
void ExpectWorkAreaBack(const Framebuffer& fb) {
    // The sample points lie on rows where the dialogs and windows stood, so one left standing
    // would show as a background other than 7.
    for (int y : {144, 162, 198, 234, 252})
        for (int x : {200, 296, 384}) EXPECT_EQ(BackgroundAt(fb, x, y), 7) << x << "," << y;
    for (int line = 0; line < 4; ++line)
        EXPECT_EQ(TextAt(fb, 8, 146 + 18 * line, 16, 9), std::string(16, ' '))
            << "hint line " << line;
}

TEST(MaintenanceMenu, BackupDialogAndWindowsStandWhereTheyBelongAndTheWorkAreaComesBack) {
    Scenario s;
    s.SetScript(ScriptBytes()
                    .Text("41A:\\BK")
                    .Key(kKeyEnter)
                    .Text("19940101")
                    .Key(kKeyEnter)
                    .Text("19941231")
                    .Key(kKeyEsc)
                    .Text("y")
                    .Key(kKeyEnter)
                    .Key(kKeyEsc));
    ASSERT_EQ(s.Run(), 0);
    // Frame n is the screen as key n, counted from 0, was read. 4 and 1 pick the menu entry, the
    // name takes 2 to 6 and Enter 7, the first date 8 to 15 and Enter 16, the second date 17 to
    // 24; then come Esc 25, y 26, Enter 27 and Esc 28. A key added to the script shifts the frame
    // numbers after it.
    ASSERT_EQ(s.frames.size(), 29u);

    const Framebuffer& empty = s.ScreenAt(2);  // 'A', the first key the dialog reads
    EXPECT_TRUE(ShowsText(empty, 200, 144, "请输入备份文件的名称", 14));
    EXPECT_TRUE(ShowsText(empty, 200, 180, "请输入起始的", 14));
    EXPECT_TRUE(ShowsText(empty, 304, 180, "填报日期", 14));
    EXPECT_TRUE(ShowsText(empty, 200, 216, "请输入终止的", 14));
    EXPECT_TRUE(ShowsText(empty, 304, 216, "填报日期", 14));
    EXPECT_EQ(BackgroundAt(empty, 200, 162), 1);
    // The field begins at x 200 with cells of 8 pixels: its 24th cell starts at 384, and the first
    // one outside at 392.
    EXPECT_EQ(BackgroundAt(empty, 200 + 8 * 23, 162), 1) << "24 cells";
    EXPECT_EQ(BackgroundAt(empty, 200 + 8 * 24, 162), 7);
    EXPECT_TRUE(ShowsText(empty, 200, 198, "0000.00.00", 12));
    EXPECT_TRUE(ShowsText(empty, 200, 234, "0000.00.00", 12));
    EXPECT_EQ(BackgroundAt(empty, 200, 198), 1);
    EXPECT_EQ(BackgroundAt(empty, 272, 234), 1);
    EXPECT_TRUE(ShowsText(empty, 8, 146, "请输入备份数据的", 9));
    EXPECT_TRUE(ShowsText(empty, 8, 146 + 18 * 5, "键结束。", 9));
    // The cursor counts in text cells of 8 by 18 pixels: y 162 is row 9, x 200 is column 25.
    EXPECT_EQ(s.frames[2].cursor.row, 162 / 18);
    EXPECT_EQ(s.frames[2].cursor.column, 200 / 8);

    const Framebuffer& filled = s.ScreenAt(25);  // Esc
    EXPECT_TRUE(ShowsText(filled, 200, 162, "A:\\BK", 12));
    EXPECT_TRUE(ShowsText(filled, 200, 198, "1994.01.01", 12));
    EXPECT_TRUE(ShowsText(filled, 200, 234, "1994.12.31", 12));

    const Framebuffer& question = s.ScreenAt(26);  // y
    EXPECT_TRUE(ShowsText(question, 188, 238, "是否确认编辑完成[y/n] ? ", 15));
    EXPECT_TRUE(ShowsText(question, 218, 262, "ESC - 退出", 15));

    const Framebuffer& done = s.ScreenAt(27);  // the key that closes the window
    EXPECT_TRUE(ShowsText(done, 188, 234, "备份数据库已完成", 14));
    EXPECT_TRUE(ShowsText(done, 248, 264, "请按任一键返回!", 14));
    EXPECT_EQ(BackgroundAt(done, 300, 220), 4);
    // Comparing two neighbouring pixels finds the edge without naming the colour of the frame.
    EXPECT_NE(done.Get(150, 250), done.Get(149, 250)) << "the window's left edge is x 150";
    EXPECT_NE(done.Get(200, 196), done.Get(200, 195)) << "its top edge is y 196";
    EXPECT_EQ(done.Get(200, 195), question.Get(200, 195)) << "and the question's window is gone";

    ExpectWorkAreaBack(s.ScreenAt(28));
    // ReadTable needs a running engine, so the test starts one for itself once the run is over.
    ASSERT_EQ(EngineInit(), 0);
    EXPECT_FALSE(ReadTable("A:\\BK").rows.empty());
    EngineExit();
}

TEST(MaintenanceMenu, RestoreAndCleanAskInTheirWindowsAndGiveTheScreenBack) {
    Scenario s;
    s.SetScript(ScriptBytes()
                    .Text("42DATA\\GOODS")
                    .Key(kKeyEnter)  // 81: another structure
                    .Key(kKeyEnter)
                    .Text("43y")
                    .Key(kKeyEnter)
                    .Key(kKeyEsc));
    ASSERT_EQ(s.Run(), 0);
    // Keys 0 and 1 choose the restore, 2 to 11 are the ten characters of DATA\GOODS, Enter 12
    // submits them and Enter 13 closes the error box. 14 and 15 choose the cleaning, y 16 confirms
    // it, Enter 17 closes its window, and Esc 18 is the last.
    ASSERT_EQ(s.frames.size(), 19u);

    const Framebuffer& dialog = s.ScreenAt(12);  // Enter after the name
    EXPECT_TRUE(ShowsText(dialog, 206, 234, "请输入恢复的库文件", 14));
    EXPECT_TRUE(ShowsText(dialog, 200, 252, "DATA\\GOODS", 12));
    EXPECT_EQ(BackgroundAt(dialog, 200 + 8 * 23, 252), 1);
    EXPECT_EQ(BackgroundAt(dialog, 300, 220), 3);
    EXPECT_TRUE(ShowsText(dialog, 8, 146, "请输入将要读入到", 9));

    const Framebuffer& refused = s.ScreenAt(13);
    EXPECT_TRUE(ShowsText(refused, 184, 350, "错误 ", 12));
    EXPECT_TRUE(ShowsText(refused, 224, 350, "81", 12));
    EXPECT_TRUE(ShowsText(refused, 280, 350, "两个数据表的结构不同", 12));
    EXPECT_TRUE(ShowsText(refused, 8, 146, std::string(16, ' ').c_str(), 9));

    const Framebuffer& question = s.ScreenAt(16);  // y
    EXPECT_TRUE(ShowsText(question, 188, 248, "是否决定清理[y/n] ? ", 15));
    const Framebuffer& done = s.ScreenAt(17);
    EXPECT_TRUE(ShowsText(done, 188, 234, "清理数据库已完成", 14));
    // Frame 0 stands before the first key is taken, so equality here means that nothing of the
    // dialog, the error box or the cleaning windows is left.
    EXPECT_TRUE(scenario::SameArea(s.ScreenAt(18), s.ScreenAt(0), 144, 50, 496, 370))
        << "the work area as before the restore";

    ASSERT_EQ(EngineInit(), 0);
    EXPECT_TRUE(ReadTable("DATA\\MARKET").rows.empty());
    EngineExit();
}

// Calls the three entries directly, without the menu, each on a machine of its own.
TEST(MaintenanceMenu, AJobThatCannotBeAllocatedShows140AndNothingElse) {
    for (void (*run)(MarketModule&) : {RunBackup, RunRestore, RunClean}) {
        testing_support::TestMachine tm;
        tm.InstallDot();
        std::vector<int> errors;
        tm.onKey = [&](platform::KeySource, std::uint16_t) {
            if (testing_support::TextIsAt(tm.screen(), 184, 350, "错误 ", 12))
                errors.push_back(std::atoi(TextAt(tm.screen(), 224, 350, 3, 12).c_str()));
        };
        // The first Esc closes the error box. The second is spare: a job that went on to open its
        // dialog would read it, and the count of keys read would no longer be 1.
        testing_support::LoadScriptKeys({kKeyEsc, kKeyEsc});
        MarketModule module{kTableMarket};
        // The switch is global, so it is put back right after the run, before the checks and the
        // next entry.
        marketAllocationFails = true;
        run(module);
        marketAllocationFails = false;
        EXPECT_EQ(Describe(errors), "{ 140 }");
        EXPECT_EQ(tm.keysRead.size(), 1u);
    }
}

TEST(MaintenanceDemo, TheInstalledScriptLeavesMarketAsItFoundItAndItsBackupOnTheFloppy) {
    // No script is set here, so the run takes the installed one. MARKET is read beforehand, and
    // the engine is stopped again before the run.
    Scenario s(2000);
    ASSERT_EQ(EngineInit(), 0);
    const Rows before = ReadTable("DATA\\MARKET");
    EngineExit();

    ASSERT_EQ(s.Run(), 0);
    ASSERT_EQ(EngineInit(), 0);
    EXPECT_EQ(ReadTable("DATA\\MARKET").rows, before.rows);
    EXPECT_EQ(ReadTable("A:\\BK").rows, before.rows) << "the backup holds every record";
    EngineExit();
    // The market table came back through the restore, not by being left alone.
    const bool cleaned =
        std::any_of(s.frames.begin(), s.frames.end(), [](const scenario::Frame& f) {
            return testing_support::TextIsAt(*f.screen, 188, 234, "清理数据库已完成", 14);
        });
    // Equal rows alone would also pass if the script never emptied MARKET, so the frames are
    // searched for both windows, cleaning and restoring, at the place where the fixture's Look
    // finds completions.
    EXPECT_TRUE(cleaned);
    const bool restored =
        std::any_of(s.frames.begin(), s.frames.end(), [](const scenario::Frame& f) {
            return testing_support::TextIsAt(*f.screen, 188, 234, "恢复数据库已完成", 14);
        });
    EXPECT_TRUE(restored);
}

}  // namespace
}  // namespace maint_test
