// The market entry and modify actions when the engine refuses a save: the
// refusal is shown, the typed record stays on the form to be saved again,
// and the table holds nothing half-written. And the working object that
// cannot be allocated.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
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

// Writes fail with `code` once armed, `failures` times, then succeed again:
// a disk that is full until the user has made room, a drive that errs once.
class FailingDisk : public platform::paradox::FileIo {
  public:
    int code = 0;
    int failures = 0;
    bool armed = false;
    int Write(int fd, const void* buffer, std::size_t size) override {
        if (armed && failures > 0) {
            --failures;
            return -code;
        }
        return FileIo::Write(fd, buffer, size);
    }
    int WriteAt(int fd, std::uint64_t offset, const void* buffer, std::size_t size) override {
        if (armed && failures > 0) {
            --failures;
            return -code;
        }
        return FileIo::WriteAt(fd, offset, buffer, size);
    }
};

class MarketEntryTest : public ::testing::Test {
  protected:
    void SetUp() override {
        tm.InstallDot();
        ASSERT_EQ(EngineInit(), 0);
        tm.onKey = [this](platform::KeySource, std::uint16_t) {
            if (static_cast<int>(screens.size()) == armAt) disk.armed = true;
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
    // The text of a form line's value, in whatever colour it is drawn.
    static std::string LineText(const platform::Framebuffer& fb, int line, int cells) {
        const int y = 72 + 18 * line;
        return testing_support::TextAt(fb, 232, y, cells, testing_support::ForegroundAt(fb, 232, y));
    }

    TestMachine tm;
    FailingDisk disk;
    int armAt = -1;  // the key (from 0) on whose reading the disk starts failing
    std::vector<std::unique_ptr<platform::Framebuffer>> screens;
};

std::vector<KeyCode> Keys(std::initializer_list<KeyCode> keys) { return keys; }

// RECS keyed on CODE, holding A1 and A2, for the modify cases.
void KeyedRecs() {
    ASSERT_EQ(TableDelete("RECS"), 0);
    testing_support::MakeTable("RECS", form_tables::kRecsFields, 1);
    testing_support::AppendRecords("RECS", {{"A1", "first"}, {"A2", "second"}});
}

// A record the engine refuses at its save is never lost: after the error box
// the form shows every value as typed, and the corrected (or repeated) save
// stores it.
TEST_F(MarketEntryTest, ASaveTheEngineRefusesKeepsTheTypedRecordForTheNextSave) {
    const KeyCode zone1 = 0xF7CE, zone2 = 0xCFC4;  // 西南, a zone ZONES lacks
    struct Case {
        const char* what;
        bool modify;
        int code;         // the refusal expected on the screen
        int armAt;        // the key on whose reading writes start failing; -1 none
        std::vector<KeyCode> keys;
        int line;               // a form line that must still show
        const char* lineText;   // this text on the screen after the box
        std::vector<std::string> codes, names;  // RECS afterwards
    };
    const Case cases[] = {
        {"append on a full disk", false, 41, 5,
         Keys({'A', '1', kKeyDown, 'B', kKeyEsc, 'y', ' ', kKeyEsc, 'y', kKeyEsc, kKeyEsc}), 1,
         "B", {"A1"}, {"B"}},
        {"append on a drive that errs", false, 126, 5,
         Keys({'A', '1', kKeyDown, 'B', kKeyEsc, 'y', ' ', kKeyEsc, 'y', kKeyEsc, kKeyEsc}), 0,
         "A1", {"A1"}, {"B"}},
        {"write-back of a key another record holds", true, 97, -1,
         Keys({'A', '2', kKeyEnter, kKeyDel, kKeyDel, 'A', '1', kKeyEsc, 'y', ' ', kKeyDel, kKeyDel,
               'A', '3', kKeyEsc, 'y'}),
         0, "A1", {"A1", "A3"}, {"first", "second"}},
        {"write-back on a full disk", true, 41, 6,
         Keys({'A', '2', kKeyEnter, kKeyDown, 'X', kKeyEsc, 'y', ' ', kKeyEsc, 'y'}), 1,
         "Xsecond", {"A1", "A2"}, {"first", "Xsecond"}},
        // The new zone's addition to its code table fails while finishing:
        // the prompt's y goes back to the form, the next Esc tries again.
        {"a code-table value added on a full disk", false, 41, 8,
         Keys({'A', '1', kKeyDown, kKeyDown, kKeyDown, kKeyDown, zone1, zone2, kKeyEsc, 'y', ' ',
               'y', kKeyEsc, 'y', 'y', kKeyEsc, kKeyEsc}),
         4, "西南", {"A1"}, {""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        screens.clear();
        form_tables::MakeFormTables();
        if (c.modify) KeyedRecs();
        disk.code = c.code;
        disk.failures = c.armAt >= 0 ? 1 : 0;
        disk.armed = false;
        armAt = c.armAt;
        platform::paradox::ScopedFileIo scoped(disk);
        testing_support::LoadScriptKeys(c.keys);
        {
            const char modify[8] = {1, 1, 2, 0};
            MarketEntry entry(kRecs, c.modify ? modify : kMarketEntryAction);
            entry.Run();
            EXPECT_FALSE(entry.Failed());
        }
        EXPECT_EQ(screens.size(), c.keys.size()) << "every key read, and no more";
        const int box = ErrorScreen(c.code);
        ASSERT_GE(box, 0);
        ASSERT_LT(static_cast<std::size_t>(box + 1), screens.size());
        EXPECT_EQ(LineText(*screens[box + 1], c.line, 8).substr(0, std::strlen(c.lineText)),
                  c.lineText);
        EXPECT_EQ(testing_support::FirstFieldTexts("RECS"), c.codes);
        for (std::size_t r = 0; r < c.names.size(); ++r)
            EXPECT_EQ(FieldText("RECS", static_cast<std::int32_t>(r + 1), 2), c.names[r]);
        if (c.line == 4) {
            EXPECT_EQ(FieldText("RECS", 1, 7), "西南");
            EXPECT_EQ(testing_support::RecordCountOf("ZONES"), 3);
        }
        for (const char* table : {"RECS", "ZONES", "GOODS", "ENGCH", "CODETRAN"})
            ASSERT_EQ(TableDelete(table), 0) << table;
    }
}

// A fill that can never succeed (a formula with no such operation) is shown
// at every save; the form keeps its texts, and Esc in the prompt leaves
// with nothing appended.
TEST_F(MarketEntryTest, AFillThatAlwaysFailsKeepsTheFormUntilTheUserLeaves) {
    form_tables::MakeFormTables("CDE");  // no operation 5
    const std::vector<KeyCode> keys = {'A', '1', kKeyEsc, 'y', ' ', kKeyEsc, kKeyEsc};
    testing_support::LoadScriptKeys(keys);
    {
        MarketEntry entry(kRecs, kMarketEntryAction);
        entry.Run();
    }
    EXPECT_EQ(ErrorScreen(1), 4);
    ASSERT_EQ(screens.size(), keys.size());
    EXPECT_EQ(LineText(*screens[5], 0, 2), "A1");
    EXPECT_EQ(RecordCountOf("RECS"), 0);
}

// A February 29th of a year that has none becomes the 28th in the field and
// is stored; it never reaches the engine to be refused.
TEST_F(MarketEntryTest, AFebruary29thOfACenturyYearIsStoredAsThe28th) {
    form_tables::MakeFormTables();
    std::vector<KeyCode> keys = {'A', '1'};
    for (int k = 0; k < 8; ++k) keys.push_back(kKeyDown);  // to SOLD
    for (char c : std::string("19000229")) keys.push_back(static_cast<KeyCode>(c));
    keys.insert(keys.end(), {kKeyEsc, 'y', kKeyEsc, kKeyEsc});
    testing_support::LoadScriptKeys(keys);
    {
        MarketEntry entry(kRecs, kMarketEntryAction);
        entry.Run();
    }
    EXPECT_EQ(ErrorScreen(73), -1);
    EXPECT_EQ(screens.size(), keys.size());
    EXPECT_EQ(FieldText("RECS", 1, 12), "1900-02-28");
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
