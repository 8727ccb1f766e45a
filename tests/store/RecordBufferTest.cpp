// A record buffer holds the record RecordGet gave it until the buffer itself
// is written: whatever is done to the table afterwards, through this handle
// or another, the buffer reads the same values (the engine reads a record
// in place and takes its own copy before the table changes).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "EngineTestSupport.h"

namespace engine_test {
namespace {

const FieldList kPair = {{"NAME", "A10"}, {"COUNT", "S"}};

class RecordBufferTest : public EngineTest {
  protected:
    // T holds A 1, B 2, C 3 (keyed or not), its records read from its file
    // (fromFile) or still where the appends put them; the table handle
    // stands on B.
    void MakeTable(bool keyed, bool fromFile) {
        ASSERT_EQ(Create("T", kPair, keyed ? 1 : 0), 0);
        Open("T", &table_, &record_);
        ASSERT_EQ(AppendPair(table_, record_, "A", 1), 0);
        ASSERT_EQ(AppendPair(table_, record_, "B", 2), 0);
        ASSERT_EQ(AppendPair(table_, record_, "C", 3), 0);
        if (fromFile) {
            ASSERT_EQ(TableClose(table_), 0);
            Open("T", &table_, &record_);
        }
        ASSERT_EQ(RecordGoto(table_, 2), 0);
    }
    // What a buffer holds: "NAME COUNT".
    static std::string Held(RecordHandle record) {
        char name[16] = "";
        std::int16_t count = 0;
        EXPECT_EQ(GetAlpha(record, 1, sizeof name, name), 0);
        EXPECT_EQ(GetShort(record, 2, &count), 0);
        return std::string(name) + " " + std::to_string(count);
    }
    // Every record of T, through a handle of its own.
    std::vector<std::string> Records() {
        TableHandle table;
        RecordHandle record;
        Open("T", &table, &record);
        std::vector<std::string> out;
        for (ErrorCode e = RecordFirst(table); e == 0; e = RecordNext(table)) {
            EXPECT_EQ(RecordGet(table, record), 0);
            out.push_back(Held(record));
        }
        EXPECT_EQ(TableClose(table), 0);
        return out;
    }
    TableHandle table_ = 0;
    RecordHandle record_ = 0;
};

TEST_F(RecordBufferTest, ARecordReadStaysAsItWasWhateverHappensToTheTable) {
    struct Case {
        const char* name;
        std::function<void(TableHandle table, RecordHandle other)> change;
    };
    const std::vector<Case> cases = {
        {"this handle deletes it",
         [](TableHandle t, RecordHandle) { ASSERT_EQ(RecordDelete(t), 0); }},
        {"this handle updates it",
         [](TableHandle t, RecordHandle other) {
             ASSERT_EQ(RecordGet(t, other), 0);
             ASSERT_EQ(PutAlpha(other, 1, "Z"), 0);
             ASSERT_EQ(PutShort(other, 2, 26), 0);
             ASSERT_EQ(RecordUpdate(t, other), 0);
         }},
        {"another handle deletes it",
         [](TableHandle, RecordHandle) {
             TableHandle second;
             ASSERT_EQ(TableOpen("T", &second, 0, 0), 0);
             ASSERT_EQ(RecordGoto(second, 2), 0);
             ASSERT_EQ(RecordDelete(second), 0);
             ASSERT_EQ(TableClose(second), 0);
         }},
        {"3000 records are appended (before it when keyed)",
         [](TableHandle t, RecordHandle other) {
             for (int i = 0; i < 3000; ++i) {
                 ASSERT_EQ(RecordBufferEmpty(other), 0);
                 ASSERT_EQ(PutAlpha(other, 1, ("A" + std::to_string(i)).c_str()), 0);
                 ASSERT_EQ(RecordAppend(t, other), 0);
             }
         }},
        {"every record is deleted",
         [](TableHandle t, RecordHandle) {
             ASSERT_EQ(RecordFirst(t), 0);
             while (RecordDelete(t) == 0) {
             }
         }},
    };
    for (bool keyed : {false, true}) {
        for (bool fromFile : {false, true}) {
            for (const Case& c : cases) {
                SCOPED_TRACE(std::string(c.name) + (keyed ? ", keyed" : ", unkeyed") +
                             (fromFile ? ", records from the file" : ", records appended"));
                MakeTable(keyed, fromFile);
                RecordHandle other;
                ASSERT_EQ(RecordBufferOpen(table_, &other), 0);
                ASSERT_EQ(RecordGet(table_, record_), 0);
                EXPECT_EQ(Held(record_), "B 2");
                c.change(table_, other);
                EXPECT_EQ(Held(record_), "B 2");
                int blank = 1;
                EXPECT_EQ(FieldIsBlank(record_, 1, &blank), 0);
                EXPECT_EQ(blank, 0);
                ASSERT_EQ(TableClose(table_), 0);
                ASSERT_EQ(TableDelete("T"), 0);
            }
        }
    }
}

TEST_F(RecordBufferTest, ARecordReadFromAnotherTableOutlivesItsClose) {
    MakeTable(false, true);
    ASSERT_EQ(Create("U", kPair), 0);
    TableHandle u;
    RecordHandle onU;
    Open("U", &u, &onU);
    ASSERT_EQ(AppendPair(u, onU, "OTHER", 7), 0);
    ASSERT_EQ(RecordGet(u, record_), 0) << "a buffer of T takes a record of U (the same structure)";
    ASSERT_EQ(TableClose(u), 0);
    EXPECT_EQ(Held(record_), "OTHER 7");
    ASSERT_EQ(RecordAppend(table_, record_), 0);
    EXPECT_EQ(Records(), (std::vector<std::string>{"A 1", "B 2", "C 3", "OTHER 7"}));
}

TEST_F(RecordBufferTest, WritingARecordReadChangesTheBufferAloneUntilItIsStored) {
    for (bool keyed : {false, true}) {
        SCOPED_TRACE(keyed ? "keyed" : "unkeyed");
        MakeTable(keyed, true);
        ASSERT_EQ(RecordGet(table_, record_), 0);
        ASSERT_EQ(PutShort(record_, 2, 99), 0);
        EXPECT_EQ(Held(record_), "B 99") << "the other field as it was read";
        EXPECT_EQ(Records(), (std::vector<std::string>{"A 1", "B 2", "C 3"}));
        ASSERT_EQ(RecordUpdate(table_, record_), 0);
        EXPECT_EQ(Records(), (std::vector<std::string>{"A 1", "B 99", "C 3"}));

        // Copies and blanks of a record read are the buffer's own too.
        RecordHandle copy;
        ASSERT_EQ(RecordBufferOpen(table_, &copy), 0);
        ASSERT_EQ(RecordGoto(table_, 3), 0);
        ASSERT_EQ(RecordGet(table_, record_), 0);
        ASSERT_EQ(RecordBufferCopy(record_, copy), 0);
        ASSERT_EQ(RecordBufferCopy(copy, copy), 0);
        ASSERT_EQ(RecordBufferEmpty(record_), 0);
        int blank = 0;
        EXPECT_EQ(FieldIsBlank(record_, 1, &blank), 0);
        EXPECT_EQ(blank, 1);
        ASSERT_EQ(RecordDelete(table_), 0);
        EXPECT_EQ(Held(copy), "C 3");
        EXPECT_EQ(Records(), (std::vector<std::string>{"A 1", "B 99"}));

        // A record read appended to its own table: a second copy, or a key
        // violation that leaves the table as it was.
        ASSERT_EQ(RecordFirst(table_), 0);
        ASSERT_EQ(RecordGet(table_, record_), 0);
        EXPECT_EQ(RecordAppend(table_, record_), keyed ? 97 : 0);
        EXPECT_EQ(Records(), keyed ? (std::vector<std::string>{"A 1", "B 99"})
                                   : (std::vector<std::string>{"A 1", "B 99", "A 1"}));
        EXPECT_EQ(Held(record_), "A 1");
        ASSERT_EQ(TableClose(table_), 0);
        ASSERT_EQ(TableDelete("T"), 0);
    }
}

}  // namespace
}  // namespace engine_test
