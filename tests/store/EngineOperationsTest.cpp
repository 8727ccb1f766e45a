// Records, navigation, changes, searches, values and the error numbers
// callers rely on.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "EngineTestSupport.h"
#include "platform/paradox/TableEngine.h"
#include "platform/paradox/TableFile.h"

namespace engine_test {
namespace {

// Field numbers in the engine's calls count from 1, so NAME is field 1 and COUNT field 2. A table
// created with one key field is keyed on NAME alone.
const FieldList kPair = {{"NAME", "A10"}, {"COUNT", "S"}};
// The tests below address these fields by position, 1 to 5, and check the list of expected blanks
// in the same order, so a change of order here changes what those numbers mean.
const FieldList kAllTypes = {{"GOODS", "A20"}, {"PRICE", "$"}, {"WEIGHT", "N"}, {"DAY", "D"}, {"UNITS", "S"}};

// A plain TEST with its own TestMachine, so that the operations run before any EngineInit.
TEST(EngineLifecycleTest, EveryOperationBeforeInitGives78) {
    testing_support::TestMachine machine;
    // With nothing open, handle 1 would be refused as a bad handle (76 or 104 elsewhere in these
    // tests). Getting 78 instead shows that the check for a started engine comes first.
    TableHandle table = 1;
    RecordHandle record = 1;
    std::int32_t number = 0;
    int flag = 0;
    char text[8];
    double value = 0;
    std::int16_t shortValue = 0;
    const char* names[] = {"A"};
    const char* types[] = {"S"};
    // The calls are stored, not made, here. Most of them capture the locals above by reference, so
    // those must outlive the loop that runs the list.
    std::vector<std::pair<const char*, std::function<ErrorCode()>>> operations = {
        {"EngineExit", [] { return EngineExit(); }},
        {"PasswordAdd", [] { return PasswordAdd("x"); }},
        {"TableOpen", [&] { return TableOpen("T", &table, 0, 0); }},
        {"TableClose", [&] { return TableClose(table); }},
        {"TableExists", [&] { return TableExists("T", &flag); }},
        {"TableCreate", [&] { return TableCreate("T", 1, names, types); }},
        {"TableDelete", [] { return TableDelete("T"); }},
        {"TableEmpty", [] { return TableEmpty("T"); }},
        {"TableCopy", [] { return TableCopy("T", "U"); }},
        {"TableRename", [] { return TableRename("T", "U"); }},
        {"TableNamesSame", [&] { return TableNamesSame("T", "U", &flag); }},
        {"RecordBufferOpen", [&] { return RecordBufferOpen(table, &record); }},
        {"RecordBufferClose", [&] { return RecordBufferClose(record); }},
        {"RecordBufferEmpty", [&] { return RecordBufferEmpty(record); }},
        {"RecordBufferCopy", [&] { return RecordBufferCopy(record, record); }},
        {"RecordGet", [&] { return RecordGet(table, record); }},
        {"RecordFirst", [&] { return RecordFirst(table); }},
        {"RecordNext", [&] { return RecordNext(table); }},
        {"RecordPrev", [&] { return RecordPrev(table); }},
        {"RecordGoto", [&] { return RecordGoto(table, 1); }},
        {"RecordAppend", [&] { return RecordAppend(table, record); }},
        {"RecordUpdate", [&] { return RecordUpdate(table, record); }},
        {"RecordDelete", [&] { return RecordDelete(table); }},
        {"RecordCount", [&] { return RecordCount(table, &number); }},
        {"RecordNumber", [&] { return RecordNumber(table, &number); }},
        {"FieldCount", [&] { return FieldCount(table, &flag); }},
        {"FieldName", [&] { return FieldName(table, 1, sizeof text, text); }},
        {"FieldType", [&] { return FieldType(table, 1, sizeof text, text); }},
        {"GetAlpha", [&] { return GetAlpha(record, 1, sizeof text, text); }},
        {"GetShort", [&] { return GetShort(record, 1, &shortValue); }},
        {"GetDouble", [&] { return GetDouble(record, 1, &value); }},
        {"GetDate", [&] { return GetDate(record, 1, &number); }},
        {"FieldIsBlank", [&] { return FieldIsBlank(record, 1, &flag); }},
        {"PutAlpha", [&] { return PutAlpha(record, 1, "x"); }},
        {"PutShort", [&] { return PutShort(record, 1, 1); }},
        {"PutDouble", [&] { return PutDouble(record, 1, 1.0); }},
        {"PutDate", [&] { return PutDate(record, 1, 1); }},
        {"SearchField", [&] { return SearchField(table, record, 1, 0); }},
        {"DateEncode", [&] { return DateEncode(1, 1, 1995, &number); }},
        {"DateDecode", [&] { int m, d, y; return DateDecode(728051, &m, &d, &y); }},
    };
    // The name is printed on failure, since the line number is the same for every operation.
    // EXPECT lets the rest of the list run after one fails.
    for (const auto& [name, operation] : operations) EXPECT_EQ(operation(), 78) << name;

    // Init is not counted: the refused second call (82) leaves the engine running, and a single
    // EngineExit ends it, so the next one is again an operation without an engine.
    ASSERT_EQ(EngineInit(), 0);
    EXPECT_EQ(EngineInit(), 82);
    EXPECT_EQ(EngineExit(), 0);
    EXPECT_EQ(EngineExit(), 78);
}

class NavigationTest : public EngineTest {};

// Walks one table through the codes for moving: 105 when there is no current record, 101 past the
// last, 102 before the first, 31 for a record number outside 1 to the count.
TEST_F(NavigationTest, MovesStopAtTheEndsAndReportWhere) {
    ASSERT_EQ(Create("T", kPair), 0);
    TableHandle table;
    RecordHandle record;
    Open("T", &table, &record);
    // In an empty table a move to the first and a read both give 105, but RecordGoto gives 31,
    // because with a count of 0 not even number 1 is in range.
    EXPECT_EQ(RecordFirst(table), 105);
    EXPECT_EQ(RecordGet(table, record), 105);
    EXPECT_EQ(RecordGoto(table, 1), 31);
    for (const char* name : {"one", "two", "three"}) ASSERT_EQ(AppendPair(table, record, name, 1), 0);
    // Appending leaves the appended record current, here "three". Closing and reopening makes the
    // position checked next the one that TableOpen sets.
    ASSERT_EQ(TableClose(table), 0);

    Open("T", &table, &record);
    EXPECT_EQ(Current(table), 1) << "after TableOpen the first record is current";
    EXPECT_EQ(CurrentAlpha(table, record), "one");
    EXPECT_EQ(RecordPrev(table), 102);
    EXPECT_EQ(Current(table), 1);
    // From record 1 the two good moves reach 2 and 3. The third has nowhere to go, answers 101 and
    // leaves the position at 3.
    EXPECT_EQ(RecordNext(table), 0);
    EXPECT_EQ(RecordNext(table), 0);
    EXPECT_EQ(RecordNext(table), 101);
    EXPECT_EQ(Current(table), 3) << "RecordNext past the last stays on the last";
    EXPECT_EQ(CurrentAlpha(table, record), "three");
    // 0 and -1 lie below the range, 4 is one past the three records and 1 << 30 is far past them.
    // The check that follows shows that a refused RecordGoto does not move the current record.
    for (std::int32_t outside : {0, -1, 4, 1 << 30}) EXPECT_EQ(RecordGoto(table, outside), 31) << outside;
    EXPECT_EQ(Current(table), 3);
    EXPECT_EQ(RecordGoto(table, 2), 0);
    EXPECT_EQ(CurrentAlpha(table, record), "two");
    EXPECT_EQ(RecordFirst(table), 0);
    EXPECT_EQ(Current(table), 1);
    std::int32_t count = 0;
    EXPECT_EQ(RecordCount(table, &count), 0);
    EXPECT_EQ(count, 3);
    // Back from the last, one record at a time, to the first.
    ASSERT_EQ(RecordGoto(table, 3), 0);
    EXPECT_EQ(RecordPrev(table), 0);
    EXPECT_EQ(CurrentAlpha(table, record), "two");
    EXPECT_EQ(RecordPrev(table), 0);
    EXPECT_EQ(CurrentAlpha(table, record), "one");
    EXPECT_EQ(RecordPrev(table), 102);
    EXPECT_EQ(Current(table), 1);
}

class ScratchTableTest : public EngineTest {};

// A scratch table (a result the system makes and deletes itself) keeps its
// changes without the durability log and has them all once it is closed;
// any other table logs each change while it is open.
TEST_F(ScratchTableTest, ChangesSkipTheLogAndAreSavedByTheClose) {
    // The same two fields as kPair, given as parallel arrays with a count of 2, so AppendPair can
    // fill the scratch table and the ordinary one alike.
    const char* names[] = {"NAME", "COUNT"};
    const char* types[] = {"A10", "S"};
    ASSERT_EQ(TableCreateScratch("SCRATCH", 2, names, types), 0);
    ASSERT_EQ(Create("DURABLE", kPair), 0);
    // Both tables go through identical steps, so the only expectation that differs between them is
    // whether the .WAL file exists while the table is open.
    for (const char* name : {"SCRATCH", "DURABLE"}) {
        const bool scratch = std::string(name) == "SCRATCH";
        TableHandle table;
        RecordHandle record;
        Open(name, &table, &record);
        for (const char* value : {"one", "two", "three"}) ASSERT_EQ(AppendPair(table, record, value, 7), 0);
        // After the appends "three" is current. Without this move the delete would take "three"
        // and not "one", and the reopened table would not start at "two".
        ASSERT_EQ(RecordFirst(table), 0);
        ASSERT_EQ(RecordDelete(table), 0);
        // The log has to be looked for before TableClose: the check after the close expects no
        // .WAL for either table, so by then the two kinds can't be told apart.
        EXPECT_EQ(std::filesystem::exists(machine_.directory() / (std::string(name) + ".WAL")), !scratch) << name;
        ASSERT_EQ(TableClose(table), 0);
        EXPECT_FALSE(std::filesystem::exists(machine_.directory() / (std::string(name) + ".WAL"))) << name;

        // Reads back what the close saved: three records appended less one deleted gives 2, for
        // the table without a log as for the one with it.
        Open(name, &table, &record);
        std::int32_t count = 0;
        ASSERT_EQ(RecordCount(table, &count), 0);
        EXPECT_EQ(count, 2) << name;
        EXPECT_EQ(CurrentAlpha(table, record), "two") << name;
        ASSERT_EQ(TableClose(table), 0);
    }
    // A scratch table made in the shape of another, and emptied: still no log.
    ASSERT_EQ(TableCreateScratchLike("DURABLE", "COPY"), 0);
    TableHandle table;
    RecordHandle record;
    Open("COPY", &table, &record);
    ASSERT_EQ(AppendPair(table, record, "four", 4), 0);
    EXPECT_FALSE(std::filesystem::exists(machine_.directory() / "COPY.WAL"));
    ASSERT_EQ(TableClose(table), 0);
    // TableEmpty works by name on the closed table. The append after it shows that emptying keeps
    // the table a scratch one, as it still starts no log.
    ASSERT_EQ(TableEmpty("COPY"), 0);
    Open("COPY", &table, &record);
    ASSERT_EQ(AppendPair(table, record, "five", 5), 0);
    EXPECT_FALSE(std::filesystem::exists(machine_.directory() / "COPY.WAL"));
    ASSERT_EQ(TableClose(table), 0);
    // The copy of a scratch table under another name is an ordinary table.
    ASSERT_EQ(TableCopy("COPY", "KEPT"), 0);
    Open("KEPT", &table, &record);
    ASSERT_EQ(AppendPair(table, record, "six", 6), 0);
    EXPECT_TRUE(std::filesystem::exists(machine_.directory() / "KEPT.WAL"));
    ASSERT_EQ(TableClose(table), 0);
}

// A scratch table fed whole records of another table holds them as they
// were taken, whatever becomes of that table and of the buffer after.
TEST_F(ScratchTableTest, WholeRecordsTakenFromAnotherTableStayAsTaken) {
    ASSERT_EQ(Create("SOURCE", kPair), 0);
    TableHandle source, copy;
    RecordHandle from, to;
    Open("SOURCE", &source, &from);
    for (const char* value : {"one", "two", "three"}) ASSERT_EQ(AppendPair(source, from, value, 1), 0);
    ASSERT_EQ(TableClose(source), 0);

    Open("SOURCE", &source, &from);  // its records now read from its file
    ASSERT_EQ(TableCreateScratchLike("SOURCE", "COPY"), 0);
    Open("COPY", &copy, &to);
    // Each round reads a source record, copies the whole buffer across and appends it. Only the
    // middle round edits the copy's buffer first, so the copy receives "one", "changed", "three".
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(RecordGet(source, from), 0);
        ASSERT_EQ(RecordBufferCopy(from, to), 0);
        if (i == 1) {
            ASSERT_EQ(PutAlpha(to, 1, "changed"), 0);
        }
        ASSERT_EQ(RecordAppend(copy, to), 0);
        // The third record is the last, where RecordNext would answer 101 and fail the ASSERT.
        if (i < 2) {
            ASSERT_EQ(RecordNext(source), 0);
        }
    }
    ASSERT_EQ(RecordFirst(source), 0);
    EXPECT_EQ(CurrentAlpha(source, from), "one") << "the change went into the copy only";
    // From here the source is changed in each way that could show through: record 1 is rewritten,
    // "two" is deleted, and then the table is closed and its file deleted. The copy must not
    // depend on any of it.
    ASSERT_EQ(PutAlpha(from, 1, "other"), 0);
    ASSERT_EQ(RecordUpdate(source, from), 0);
    ASSERT_EQ(RecordNext(source), 0);
    ASSERT_EQ(RecordDelete(source), 0);
    ASSERT_EQ(TableClose(source), 0);
    ASSERT_EQ(TableDelete("SOURCE"), 0);

    const std::vector<std::string> taken = {"one", "changed", "three"};
    // Pass 0 reads the copy through the handle that filled it, after the source is gone. It then
    // closes and reopens the table, so pass 1 checks the same three records as saved.
    for (int pass = 0; pass < 2; ++pass) {
        ASSERT_EQ(RecordFirst(copy), 0);
        for (std::size_t i = 0; i < taken.size(); ++i) {
            EXPECT_EQ(CurrentAlpha(copy, to), taken[i]) << "pass " << pass << ", record " << i;
            // Moving on succeeds from the first two records and gives 101 from the third, which
            // also proves that no extra record follows.
            EXPECT_EQ(RecordNext(copy), i + 1 < taken.size() ? 0 : 101);
        }
        ASSERT_EQ(TableClose(copy), 0);
        if (pass == 0) Open("COPY", &copy, &to);  // as written at its close
    }
}

// A held scratch table keeps its records in memory from one open to the
// next without writing its file; what replaces or needs it takes them from
// there, and the end of the engine writes what is left.
TEST_F(ScratchTableTest, AHeldTableIsWrittenOnlyWhenItsFileIsNeeded) {
    const char* names[] = {"NAME", "COUNT"};
    const char* types[] = {"A10", "S"};
    const auto size = [this](const char* file) { return std::filesystem::file_size(machine_.directory() / file); };
    // Opens and closes the table itself, so each use is also one more open and close that held
    // records have to survive. The start value -1 keeps a count that was not written from passing
    // for 0.
    const auto count = [this](const char* name) {
        TableHandle table;
        RecordHandle record;
        Open(name, &table, &record);
        std::int32_t n = -1;
        EXPECT_EQ(RecordCount(table, &n), 0);
        EXPECT_EQ(TableClose(table), 0);
        return n;
    };
    ASSERT_EQ(TableCreateHeld("HELD", 2, names, types), 0);
    // The size of the file with no records, taken before the first append. Later checks compare
    // against it to tell whether records have reached the file.
    const auto empty = size("HELD.DB");
    TableHandle table;
    RecordHandle record;
    Open("HELD", &table, &record);
    for (const char* value : {"one", "two", "three"}) ASSERT_EQ(AppendPair(table, record, value, 1), 0);
    ASSERT_EQ(TableClose(table), 0);
    EXPECT_EQ(size("HELD.DB"), empty) << "closed, the file is not written";
    EXPECT_EQ(count("HELD"), 3);
    // The copy has to get its three records from memory, because the check above has just shown
    // HELD.DB still at its empty size.
    ASSERT_EQ(TableCopy("HELD", "COPY"), 0);
    EXPECT_EQ(count("COPY"), 3);
    ASSERT_EQ(TableDelete("HELD"), 0);
    EXPECT_EQ(TableOpen("HELD", &table, 0, 0), 120) << "deleted with its records";
    // Reusing the name tests that the delete dropped the records in memory as well as the file.
    // Had they been left behind, the new table would count 3 and not 0.
    ASSERT_EQ(TableCreateHeld("HELD", 2, names, types), 0);
    EXPECT_EQ(count("HELD"), 0) << "made anew, not the records held before";
    Open("HELD", &table, &record);
    ASSERT_EQ(AppendPair(table, record, "kept", 1), 0);
    ASSERT_EQ(TableClose(table), 0);
    // One record is still held and unwritten here. The end of the engine must write it, so the
    // file grows beyond its empty size and the count after the next EngineInit finds it.
    ASSERT_EQ(EngineExit(), 0);
    EXPECT_GT(size("HELD.DB"), empty) << "written at the end of the engine";
    ASSERT_EQ(EngineInit(), 0);
    EXPECT_EQ(count("HELD"), 1);
}

class ChangeTest : public EngineTest {};

// What the trouble note is told: the table as named and the engine's code.
std::vector<std::string> told;
// Tell is a plain function with no captures, which is why the list it fills stands outside the
// test. An open of GONE that fails with 120 is stored as "GONE 120".
void Tell(const char* table, ErrorCode code) { told.push_back(std::string(table) + " " + std::to_string(code)); }

TEST_F(ChangeTest, TheTroubleNoteHearsOfTablesInTroubleNotOfOrdinaryAnswers) {
    // The list outlives a single run of the test, so it has to start empty for the exact
    // comparisons below.
    told.clear();
    SetTableTroubleNote(Tell);
    ASSERT_EQ(Create("K", kPair, 1), 0);
    TableHandle table;
    RecordHandle record;
    Open("K", &table, &record);
    ASSERT_EQ(AppendPair(table, record, "a", 1), 0);
    // NAME is the key, so a second "a" is a duplicate although its COUNT differs.
    EXPECT_EQ(AppendPair(table, record, "a", 2), 97);
    EXPECT_EQ(RecordNext(table), 101);
    ASSERT_EQ(TableClose(table), 0);
    // The code alone does not decide what is noted: 120 from TableDelete stays silent here, while
    // 120 from TableOpen further down is reported.
    EXPECT_EQ(TableDelete("GONE"), 120);
    EXPECT_EQ(told, std::vector<std::string>{}) << "a duplicate key, the end, deleting what is not there";

    TableHandle other;
    EXPECT_EQ(TableOpen("GONE", &other, 0, 0), 120);
    // The stream is a temporary, so the text is flushed and the file closed at the end of this
    // statement, before TableOpen reads it.
    std::ofstream("BAD.DB", std::ios::binary) << "not a table";
    // A file that is there but is no table gives 6, not 120. The note carries the name as the
    // caller wrote it, "bad", not the file's BAD.DB.
    EXPECT_EQ(TableOpen("bad", &other, 0, 0), 6);
    EXPECT_EQ(TableEmpty("NODIR\\T"), 2);
    // Takes the note away again, so it doesn't stay set after this test. The failed open that
    // follows adds no fourth entry to the list.
    SetTableTroubleNote(nullptr);
    EXPECT_EQ(TableOpen("GONE", &other, 0, 0), 120);
    EXPECT_EQ(told, (std::vector<std::string>{"GONE 120", "bad 6", "NODIR\\T 2"}));
}

// Follows the current record through changes made with one handle on an unkeyed table, down to the
// point where no record is left.
TEST_F(ChangeTest, AppendUpdateAndDeleteMoveTheCurrentRecord) {
    ASSERT_EQ(Create("T", kPair), 0);
    TableHandle table;
    RecordHandle record;
    Open("T", &table, &record);
    for (const char* name : {"a", "b", "c", "d"}) {
        ASSERT_EQ(AppendPair(table, record, name, 1), 0);
        EXPECT_EQ(CurrentAlpha(table, record), name) << "the appended record is current";
    }
    // Deleting record 2 of a, b, c, d leaves a, c, d. The number stays 2 and now belongs to c.
    ASSERT_EQ(RecordGoto(table, 2), 0);
    ASSERT_EQ(RecordDelete(table), 0);
    EXPECT_EQ(Current(table), 2);
    EXPECT_EQ(CurrentAlpha(table, record), "c") << "the following record becomes current";

    // Emptying the buffer first means that the update stores just the two values put here and
    // nothing left from an earlier read.
    RecordBufferEmpty(record);
    PutAlpha(record, 1, "C!");
    PutShort(record, 2, 9);
    ASSERT_EQ(RecordUpdate(table, record), 0);
    EXPECT_EQ(CurrentAlpha(table, record), "C!");

    // The table is now a, C!, d. Deleting record 3 leaves no follower, so the position falls back
    // to 2. Two more deletes empty the table, after which delete and update both give 105 for want
    // of a current record.
    ASSERT_EQ(RecordGoto(table, 3), 0);
    ASSERT_EQ(RecordDelete(table), 0);
    EXPECT_EQ(Current(table), 2) << "deleting the last makes the new last current";
    EXPECT_EQ(CurrentAlpha(table, record), "C!");
    ASSERT_EQ(RecordDelete(table), 0);
    ASSERT_EQ(RecordDelete(table), 0);
    EXPECT_EQ(RecordDelete(table), 105);
    EXPECT_EQ(RecordUpdate(table, record), 105);
}

TEST_F(ChangeTest, KeyedTablesPlaceByKeyAndRefuseDuplicates) {
    ASSERT_EQ(Create("K", kPair, 1), 0);
    TableHandle table;
    RecordHandle record;
    Open("K", &table, &record);
    // "a" is appended last but sorts first, so the current record ends at number 1. In an unkeyed
    // table it would be number 4.
    for (const char* name : {"m", "c", "x", "a"}) ASSERT_EQ(AppendPair(table, record, name, 1), 0);
    EXPECT_EQ(CurrentAlpha(table, record), "a");
    EXPECT_EQ(Current(table), 1) << "the new record is current at its key's place";

    // Only the key counts for the comparison: the COUNT of 2 differs from the stored 1 and the
    // append is still refused.
    EXPECT_EQ(AppendPair(table, record, "m", 2), 97);
    std::int32_t count = 0;
    RecordCount(table, &count);
    EXPECT_EQ(count, 4) << "a duplicate key stores nothing";

    std::vector<std::string> order;
    RecordFirst(table);
    // The body runs before the first move, so the current record is read before RecordNext leaves
    // it. This needs a table with at least one record. The loop ends on the 101 after the last
    // one.
    do order.push_back(CurrentAlpha(table, record));
    while (RecordNext(table) == 0);
    EXPECT_EQ(order, (std::vector<std::string>{"a", "c", "m", "x"}));

    // Changing a key moves the record; onto another record's key is refused.
    ASSERT_EQ(RecordGoto(table, 1), 0);
    // The table a, c, m, x becomes c, m, x, z when its first record is rekeyed to "z". The current
    // record follows its own data from place 1 to place 4.
    RecordBufferEmpty(record);
    PutAlpha(record, 1, "z");
    ASSERT_EQ(RecordUpdate(table, record), 0);
    EXPECT_EQ(Current(table), 4);
    // The key "c" belongs to record 1, so this update gives 97. The record must keep its old key
    // "z" and stay current.
    PutAlpha(record, 1, "c");
    EXPECT_EQ(RecordUpdate(table, record), 97);
    EXPECT_EQ(CurrentAlpha(table, record), "z");
    // A new key that sorts where the record stands leaves it there: m, second
    // of c, m, x, z, becomes d.
    ASSERT_EQ(RecordGoto(table, 2), 0);
    PutAlpha(record, 1, "d");
    ASSERT_EQ(RecordUpdate(table, record), 0);
    EXPECT_EQ(Current(table), 2);
    order.clear();
    RecordFirst(table);
    do order.push_back(CurrentAlpha(table, record));
    while (RecordNext(table) == 0);
    EXPECT_EQ(order, (std::vector<std::string>{"c", "d", "x", "z"}));
    ASSERT_EQ(TableClose(table), 0);

    // The order and the refusal hold after the table was written and read back.
    Open("K", &table, &record);
    // Opening puts the first record in key order on top, here "c". "x" stands third, so refusing
    // it again shows that duplicates are checked against the whole table as read back and not just
    // the current record.
    EXPECT_EQ(CurrentAlpha(table, record), "c");
    EXPECT_EQ(AppendPair(table, record, "x", 0), 97);
    int keys = 0;
    EXPECT_EQ(TableKeyCount(table, &keys), 0);
    EXPECT_EQ(keys, 1);
}

// Two handles opened on one name work on the same records, but each has its own position and its
// own life.
TEST_F(ChangeTest, HandlesOnOneTableShareItsRecords) {
    ASSERT_EQ(Create("T", kPair), 0);
    TableHandle first, second;
    RecordHandle a, b;
    Open("T", &first, &a);
    Open("T", &second, &b);
    ASSERT_EQ(AppendPair(first, a, "one", 1), 0);
    std::int32_t count = 0;
    RecordCount(second, &count);
    // The second handle was opened while the table was empty and has not been moved. It still
    // counts the new record and can read it as its current one.
    EXPECT_EQ(count, 1);
    EXPECT_EQ(CurrentAlpha(second, b), "one");
    ASSERT_EQ(AppendPair(first, a, "two", 2), 0);
    EXPECT_EQ(Current(second), 1) << "each handle keeps its own current record";
    // The first handle stands on "two", which it has just appended, so that is the record deleted
    // and "one" remains for the second handle.
    ASSERT_EQ(RecordDelete(first), 0);
    RecordCount(second, &count);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(TableClose(first), 0);
    EXPECT_EQ(CurrentAlpha(second, b), "one") << "closing one handle leaves the other working";
    // The closed handle is refused with 76 although the table itself is still open through the
    // other one.
    EXPECT_EQ(RecordGet(first, a), 76);
}

// What handle A changes moves handle B's current record only as far as it
// must: B stays on its record, or, when A deleted that one, goes to the one
// that followed it; B's next read is the record after its own.
TEST_F(ChangeTest, AHandleKeepsItsRecordWhileAnotherChangesTheTable) {
    // One change by A, seen from B. B's place is judged by what it reads and not by its record
    // number, since the number may rightly change when records before it come or go.
    struct Case {
        const char* what;
        int keyFields;
        std::int32_t bOn;   // B's record before A's change
        // A's table handle and A's record buffer. The deletes need no buffer and leave the second
        // parameter unnamed.
        std::function<ErrorCode(TableHandle, RecordHandle)> change;  // by A
        const char* bReads;
        const char* bNext;  // nullptr: B is on the last record
    };
    // The returned function holds its own copy of n, because it is called long after deleteAt has
    // returned. It moves A to the record first, which must leave B's position alone.
    const auto deleteAt = [](std::int32_t n) {
        return [n](TableHandle a, RecordHandle) {
            ErrorCode e = RecordGoto(a, n);
            return e != 0 ? e : RecordDelete(a);
        };
    };
    // The buffer is emptied, so COUNT goes in blank and only the key decides the place. Inserting
    // "c" into b, d, f, h puts it second: B, on d as record 2, must end up on record 3, still
    // reading d.
    const auto insert = [](const char* key) {
        return [key](TableHandle a, RecordHandle r) {
            if (ErrorCode e = RecordBufferEmpty(r)) return e;
            if (ErrorCode e = PutAlpha(r, 1, key)) return e;
            return RecordAppend(a, r);
        };
    };
    // The record is read before its key is replaced, so COUNT keeps its value. For example,
    // rekey(1, "e") turns b, d, f, h into d, e, f, h: B stays on d, now record 1, and next reads
    // e. When the record is B's own, as in rekey(2, "a"), B goes with it to the front and next
    // reads b.
    const auto rekey = [](std::int32_t n, const char* key) {
        return [n, key](TableHandle a, RecordHandle r) {
            if (ErrorCode e = RecordGoto(a, n)) return e;
            if (ErrorCode e = RecordGet(a, r)) return e;
            if (ErrorCode e = PutAlpha(r, 1, key)) return e;
            return RecordUpdate(a, r);
        };
    };
    // Unkeyed a, b, c, d; keyed b, d, f, h.
    const std::vector<Case> cases = {
        {"delete the first, B on the second", 0, 2, deleteAt(1), "b", "c"},
        {"delete the first, B on the third", 0, 3, deleteAt(1), "c", "d"},
        {"delete the one just before B", 0, 3, deleteAt(2), "c", "d"},
        {"delete B's own record", 0, 2, deleteAt(2), "c", "d"},
        {"delete the one just after B", 0, 2, deleteAt(3), "b", "d"},
        {"delete B's own record, the last", 0, 4, deleteAt(4), "c", nullptr},
        {"insert before all", 1, 2, insert("a"), "d", "f"},
        {"insert just before B, where B stood", 1, 2, insert("c"), "d", "f"},
        {"insert just after B", 1, 2, insert("e"), "d", "e"},
        {"insert after all", 1, 2, insert("z"), "d", "f"},
        {"insert after B on the last", 1, 4, insert("i"), "h", "i"},
        {"move one from before B to after it", 1, 2, rekey(1, "e"), "d", "e"},
        {"move one from after B to before it", 1, 2, rekey(3, "c"), "d", "h"},
        {"move one after B further on", 1, 2, rekey(3, "z"), "d", "h"},
        {"move B's own record further on", 1, 2, rekey(2, "g"), "g", "h"},
        {"move B's own record to the front", 1, 2, rekey(2, "a"), "a", "b"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a new table, H1, H2 and so on, so no case starts from the records or
        // positions that another left.
        const std::string name = "H" + std::to_string(++n);
        ASSERT_EQ(Create(name.c_str(), kPair, c.keyFields), 0);
        TableHandle a, b;
        RecordHandle ra, rb;
        Open(name.c_str(), &a, &ra);
        Open(name.c_str(), &b, &rb);
        // Keyed tables start with gaps between the letters, so a case can insert or move a key
        // between any two records. Unkeyed ones need no gaps, as they are used for deletes only.
        for (const char* key : c.keyFields ? std::vector<const char*>{"b", "d", "f", "h"}
                                           : std::vector<const char*>{"a", "b", "c", "d"}) {
            ASSERT_EQ(AppendPair(a, ra, key, 0), 0);
        }
        // B is placed after the appends, because those are changes by A too and would otherwise
        // have a say in where B starts.
        ASSERT_EQ(RecordGoto(b, c.bOn), 0);
        ASSERT_EQ(c.change(a, ra), 0);
        EXPECT_EQ(CurrentAlpha(b, rb), c.bReads);
        // A nullptr stands for B on the last record. Deleting d from a, b, c, d while B is on it
        // leaves B on c, with no record after it, so the move gives 101.
        if (c.bNext) {
            ASSERT_EQ(RecordNext(b), 0);
            EXPECT_EQ(CurrentAlpha(b, rb), c.bNext);
        } else {
            EXPECT_EQ(RecordNext(b), 101);
        }
        ASSERT_EQ(TableClose(a), 0);
        ASSERT_EQ(TableClose(b), 0);
    }
}

// A table at its record capacity refuses one more append with 128 and is
// left as it was; the changes that keep it within its capacity, and every
// save, still succeed. A real capacity is millions of records: the engine's
// record limit stands in for it, on a table of narrow records.
TEST_F(ChangeTest, AFullTableRefusesTheNextAppendAndStillSaves) {
    constexpr std::int32_t kFull = 5;
    platform::paradox::Schema schema;
    // The same single short field as the table created below, so that the capacity asked for next
    // is the one of that structure.
    schema.fields = {{"N", platform::paradox::FieldType::Short, 2, 0}};
    schema.Layout();
    // Makes sure that the limit set below is reached before the structure's own capacity.
    // Otherwise the 128 could come from the wrong bound.
    ASSERT_GT(platform::paradox::Capacity(schema), static_cast<std::uint64_t>(kFull));
    // The limit belongs to the shared engine, not to a table. The destructor sets it back to 0
    // even when an ASSERT returns from the test early, so it can't reach into later tests.
    struct Limit {
        Limit() { platform::paradox::TheEngine().SetRecordLimit(kFull); }
        ~Limit() { platform::paradox::TheEngine().SetRecordLimit(0); }
    } limit;
    const FieldList narrow = {{"N", "S"}};
    for (int keyFields : {0, 1}) {
        SCOPED_TRACE(keyFields ? "keyed" : "unkeyed");
        const char* name = keyFields ? "FULLK" : "FULL";
        ASSERT_EQ(Create(name, narrow, keyFields), 0);
        TableHandle a, b;
        RecordHandle ra, rb;
        Open(name, &a, &ra);
        Open(name, &b, &rb);
        // Returns the code of PutShort if that fails, so an error in filling the buffer isn't
        // mistaken for the answer of the append.
        const auto append = [](TableHandle t, RecordHandle r, std::int16_t value) {
            ErrorCode e = PutShort(r, 1, value);
            return e != 0 ? e : RecordAppend(t, r);
        };
        // Five values fill the table to kFull exactly, so the next append is the first that must
        // be refused.
        for (std::int16_t value : {10, 20, 30, 40, 50}) ASSERT_EQ(append(a, ra, value), 0);
        EXPECT_EQ(append(a, ra, 60), 128);
        EXPECT_EQ(append(b, rb, 5), 128) << "the capacity is the table's, whichever handle appends";
        std::int32_t count = 0;
        ASSERT_EQ(RecordCount(b, &count), 0);
        EXPECT_EQ(count, kFull);
        // Full, the table still takes an update, and a delete makes room for one append.
        ASSERT_EQ(RecordFirst(a), 0);
        ASSERT_EQ(RecordGet(a, ra), 0);
        // 15 still sorts before 20, so the record stays first in the keyed table as well and
        // RecordDelete takes that same record. What is left is 20, 30, 40, 50, with room for 60.
        ASSERT_EQ(PutShort(ra, 1, 15), 0);
        EXPECT_EQ(RecordUpdate(a, ra), 0);
        EXPECT_EQ(RecordDelete(a), 0);
        EXPECT_EQ(append(a, ra, 60), 0);
        EXPECT_EQ(append(a, ra, 70), 128);
        EXPECT_EQ(TableClose(b), 0);
        EXPECT_EQ(TableClose(a), 0) << "the full table is saved";

        Open(name, &a, &ra);
        ASSERT_EQ(RecordCount(a, &count), 0);
        EXPECT_EQ(count, kFull);
        std::vector<std::int16_t> values;
        // Ends on the 101 after the last record. Should RecordFirst fail, the list stays empty and
        // the comparison below reports it.
        for (ErrorCode e = RecordFirst(a); e == 0; e = RecordNext(a)) {
            std::int16_t value = 0;
            ASSERT_EQ(RecordGet(a, ra), 0);
            ASSERT_EQ(GetShort(ra, 1, &value), 0);
            values.push_back(value);
        }
        // One expected list serves both kinds of table, because 60 goes last by order of appending
        // and by key. It also shows that none of the refused values 60, 5 and 70 left an extra
        // record.
        EXPECT_EQ(values, (std::vector<std::int16_t>{20, 30, 40, 50, 60}));
        EXPECT_EQ(append(a, ra, 80), 128) << "still full when opened again";
        EXPECT_EQ(TableClose(a), 0);
    }
}

// One search and its outcome. In these cases mode 0 asks for an equal value and mode 2 for an
// equal one or else the next greater. The value for the field that isn't searched is just a
// filler, "" or 0.
struct SearchCase {
    // Becomes the name of the generated test, so it has to be unique in the list and made of
    // letters and digits.
    const char* name;
    int keyFields;
    int field;
    int mode;
    const char* alpha;  // for field 1
    int number;         // for field 2
    ErrorCode result;
    // On a failed search, code 89, this is 3, the record that the test makes current beforehand.
    std::int32_t position;  // expected current record afterwards
};

class SearchTest : public EngineTest, public ::testing::WithParamInterface<SearchCase> {};

// Each case builds its own table, puts the current record on number 3, searches, and checks both
// the code and the position.
TEST_P(SearchTest, FindsTheRecordOrLeavesTheCurrentOne) {
    const SearchCase& c = GetParam();
    ASSERT_EQ(Create("S", kPair, c.keyFields), 0);
    TableHandle table;
    RecordHandle record;
    Open("S", &table, &record);
    // Table order (keyed tables sort by NAME): bb 20, dd 10, ff 30, hh 10.
    for (auto [name, number] : std::vector<std::pair<const char*, int>>{{"dd", 10}, {"bb", 20}, {"ff", 30}, {"hh", 10}}) {
        ASSERT_EQ(AppendPair(table, record, name, number), 0);
    }
    // Record 3 is ff in the unkeyed order and in the keyed one, and no successful case expects
    // position 3. A search that finds its record therefore has to move, and one that fails has to
    // stay.
    ASSERT_EQ(RecordGoto(table, 3), 0);
    RecordBufferEmpty(record);
    // Both fields of the buffer are filled whichever one is searched. Only the field numbered
    // c.field may count in the search, so the filler in the other must not spoil a match.
    PutAlpha(record, 1, c.alpha);
    PutShort(record, 2, static_cast<std::int16_t>(c.number));
    EXPECT_EQ(SearchField(table, record, c.field, c.mode), c.result);
    EXPECT_EQ(Current(table), c.position);
}

// Closest means the smallest value not below the one asked for, not the nearest on either side:
// for 11 the answer is bb with 20, although 10 is nearer. Ties go to the first in table order, so
// 5 finds the 10 of dd at record 1 and not that of hh at record 4. When all values are below, as
// for "zz" or "i", nothing is found and the code is 89. Keyed tables follow the same rules on
// their sorted order, so "dc" finds dd.
INSTANTIATE_TEST_SUITE_P(
    Modes, SearchTest,
    ::testing::Values(
        // Unkeyed order: dd 10, bb 20, ff 30, hh 10.
        SearchCase{"UnkeyedExactAlpha", 0, 1, 0, "bb", 0, 0, 2},
        SearchCase{"UnkeyedExactFirstOfEqualNumbers", 0, 2, 0, "", 10, 0, 1},
        SearchCase{"UnkeyedExactMissingStays", 0, 1, 0, "b", 0, 89, 3},
        SearchCase{"UnkeyedClosestAlpha", 0, 1, 2, "c", 0, 0, 1},
        SearchCase{"UnkeyedClosestEqual", 0, 1, 2, "bb", 0, 0, 2},
        SearchCase{"UnkeyedClosestNumberTieFirstInOrder", 0, 2, 2, "", 5, 0, 1},
        SearchCase{"UnkeyedClosestNumberAbove", 0, 2, 2, "", 11, 0, 2},
        SearchCase{"UnkeyedClosestAllBelow", 0, 1, 2, "zz", 0, 89, 3},
        // Keyed order: bb 20, dd 10, ff 30, hh 10.
        SearchCase{"KeyedExactKey", 1, 1, 0, "hh", 0, 0, 4},
        SearchCase{"KeyedExactMissingStays", 1, 1, 0, "hhh", 0, 89, 3},
        // Between bb and dd: the closest record would be dd (2).
        SearchCase{"KeyedExactMissingBetweenStays", 1, 1, 0, "cc", 0, 89, 3},
        SearchCase{"KeyedClosestKey", 1, 1, 2, "dc", 0, 0, 2},
        SearchCase{"KeyedClosestBeforeAll", 1, 1, 2, "a", 0, 0, 1},
        SearchCase{"KeyedClosestAllBelow", 1, 1, 2, "i", 0, 89, 3},
        SearchCase{"KeyedClosestNonKeyTie", 1, 2, 2, "", 10, 0, 2},
        SearchCase{"KeyedExactNonKey", 1, 2, 0, "", 20, 0, 1}),
    [](const ::testing::TestParamInfo<SearchCase>& info) { return info.param.name; });

class ValueTest : public EngineTest {};

// Stores one record, reads it back after a close, and then checks how blank fields read, first in
// a buffer and then from the table.
TEST_F(ValueTest, ValuesRoundTripAndBlanksAreSeen) {
    ASSERT_EQ(Create("V", kAllTypes), 0);
    TableHandle table;
    RecordHandle record;
    Open("V", &table, &record);
    const char* goods = "中文商品名称";  // GB2312 bytes, stored as they are
    ASSERT_EQ(PutAlpha(record, 1, goods), 0);
    // This number has an exact binary form, so the reading can be compared with plain equality.
    // Field 3 is skipped on purpose by the calls here, which leaves it blank.
    ASSERT_EQ(PutDouble(record, 2, -1234.5), 0);
    ASSERT_EQ(PutDate(record, 4, 728051), 0);
    ASSERT_EQ(PutShort(record, 5, -7), 0);
    ASSERT_EQ(RecordAppend(table, record), 0);
    ASSERT_EQ(TableClose(table), 0);

    Open("V", &table, &record);
    ASSERT_EQ(RecordGet(table, record), 0);
    // Room for the full 20 bytes of GOODS and the closing NUL.
    char text[21];
    ASSERT_EQ(GetAlpha(record, 1, sizeof text, text), 0);
    EXPECT_STREQ(text, goods);
    double value = 0;
    EXPECT_EQ(GetDouble(record, 2, &value), 0);
    EXPECT_EQ(value, -1234.5);
    std::int32_t date = 0;
    EXPECT_EQ(GetDate(record, 4, &date), 0);
    EXPECT_EQ(date, 728051);
    std::int16_t units = 0;
    EXPECT_EQ(GetShort(record, 5, &units), 0);
    EXPECT_EQ(units, -7);
    // One entry per field. The 1 in third place is WEIGHT, which was not put before the append.
    const int expectedBlank[] = {0, 0, 1, 0, 0};
    for (int field = 1; field <= 5; ++field) {
        // Starts at -1, which is neither answer, so a call that writes nothing can't pass.
        int blank = -1;
        EXPECT_EQ(FieldIsBlank(record, field, &blank), 0);
        EXPECT_EQ(blank, expectedBlank[field - 1]) << "field " << field;
    }
    ASSERT_EQ(PutDouble(record, 3, 0.0), 0);
    int blank = -1;
    FieldIsBlank(record, 3, &blank);
    EXPECT_EQ(blank, 0) << "zero is a value, not a blank";
    ASSERT_EQ(RecordBufferEmpty(record), 0);
    for (int field = 1; field <= 5; ++field) {
        FieldIsBlank(record, field, &blank);
        EXPECT_EQ(blank, 1) << "field " << field;
    }
    // Blank numbers read as 0, not as the format's blank patterns.
    units = 99;
    // The variable held 99 before the call, so the 0 must have been written by GetShort. The
    // double and the date below are checked in the same way.
    EXPECT_EQ(GetShort(record, 5, &units), 0);
    EXPECT_EQ(units, 0);
    value = 99;
    EXPECT_EQ(GetDouble(record, 2, &value), 0);
    EXPECT_EQ(value, 0.0);
    date = 99;
    EXPECT_EQ(GetDate(record, 4, &date), 0);
    EXPECT_EQ(date, 0);
    // And so they do when they come from the table.
    ASSERT_EQ(PutAlpha(record, 1, "blank"), 0);
    // This record has a value in GOODS only. Going to it and reading it again replaces the
    // buffer's contents, so the blank COUNT checked next has been through the table.
    ASSERT_EQ(RecordAppend(table, record), 0);
    ASSERT_EQ(RecordGoto(table, 2), 0);
    ASSERT_EQ(RecordGet(table, record), 0);
    units = 99;
    EXPECT_EQ(GetShort(record, 5, &units), 0);
    EXPECT_EQ(units, 0);
}

// Two limits cut an alpha value: the field's width when it is put and the caller's buffer when it
// is read. Both cuts return 0 and not an error.
TEST_F(ValueTest, AlphaValuesAreCutToBufferAndWidth) {
    ASSERT_EQ(Create("V", {{"CODE", "A5"}}), 0);
    TableHandle table;
    RecordHandle record;
    Open("V", &table, &record);
    ASSERT_EQ(PutAlpha(record, 1, "ABCDEFGH"), 0);
    // Larger than any value used here, so a shortened result can only be the work of the field's
    // width of 5.
    char text[16];
    ASSERT_EQ(GetAlpha(record, 1, sizeof text, text), 0);
    EXPECT_STREQ(text, "ABCDE") << "PutAlpha cuts at the field's width";
    char small[3];
    // Filling the buffer with 'x' leaves no NUL in it, so the string comparison depends on
    // GetAlpha writing its own after the two bytes that fit.
    std::memset(small, 'x', sizeof small);
    ASSERT_EQ(GetAlpha(record, 1, sizeof small, small), 0);
    EXPECT_STREQ(small, "AB") << "GetAlpha keeps size - 1 bytes and a NUL";
    // The field holds "ABCDE" at this point. If the bytes after the new value weren't cleared, it
    // would read "XYCDE".
    ASSERT_EQ(PutAlpha(record, 1, "XY"), 0);
    ASSERT_EQ(GetAlpha(record, 1, sizeof text, text), 0);
    EXPECT_STREQ(text, "XY") << "a shorter value leaves nothing of the longer one";
    ASSERT_EQ(PutAlpha(record, 1, ""), 0);
    int blank = 0;
    ASSERT_EQ(FieldIsBlank(record, 1, &blank), 0);
    EXPECT_EQ(blank, 1) << "the empty value blanks the field";
    // FieldName cuts by the same rule as GetAlpha: a size of 3 leaves two letters of "CODE" and
    // the NUL.
    char name[3];
    ASSERT_EQ(FieldName(table, 1, sizeof name, name), 0);
    EXPECT_STREQ(name, "CO");
    char type[5];
    // The type comes back in the form given when the table was created, letter and width together.
    ASSERT_EQ(FieldType(table, 1, sizeof type, type), 0);
    EXPECT_STREQ(type, "A5");
}

TEST_F(ValueTest, WrongFieldNumbersTypesAndHandlesAreRefused) {
    ASSERT_EQ(Create("V", kAllTypes), 0);
    ASSERT_EQ(Create("W", kPair), 0);
    TableHandle table, other;
    RecordHandle record, otherRecord;
    Open("V", &table, &record);
    Open("W", &other, &otherRecord);
    char text[25];
    double value;
    std::int16_t shortValue;
    std::int32_t date;
    int flag;
    // The call is kept as a function and made in the loop below. That way a single table of cases
    // can hold calls with quite different parameters.
    struct Case {
        const char* what;
        std::function<ErrorCode()> call;
        ErrorCode expected;
    };
    // The valid fields are 1 to 5, so 0, -1 and 6 give 75. A call for another type than the
    // field's gives 30, even between numbers, as with GetDouble on a short. Dates outside the
    // range give 73, an unknown search mode 33, and a record of another structure 81. Bad handles
    // are told apart: 76 for a table, 104 for a record buffer.
    const std::vector<Case> cases = {
        {"field 0", [&] { return GetAlpha(record, 0, sizeof text, text); }, 75},
        {"field past the last", [&] { return PutShort(record, 6, 1); }, 75},
        {"FieldName past the last", [&] { return FieldName(table, 6, sizeof text, text); }, 75},
        {"FieldType 0", [&] { return FieldType(table, 0, sizeof text, text); }, 75},
        {"FieldIsBlank -1", [&] { return FieldIsBlank(record, -1, &flag); }, 75},
        {"SearchField past the last", [&] { return SearchField(table, record, 6, 0); }, 75},
        {"GetShort of alpha", [&] { return GetShort(record, 1, &shortValue); }, 30},
        {"GetAlpha of money", [&] { return GetAlpha(record, 2, sizeof text, text); }, 30},
        {"GetDate of number", [&] { return GetDate(record, 3, &date); }, 30},
        {"GetDouble of date", [&] { return GetDouble(record, 4, &value); }, 30},
        {"GetDouble of short", [&] { return GetDouble(record, 5, &value); }, 30},
        {"PutAlpha of short", [&] { return PutAlpha(record, 5, "1"); }, 30},
        {"PutDate of alpha", [&] { return PutDate(record, 1, 728051); }, 30},
        {"PutShort of date", [&] { return PutShort(record, 4, 1); }, 30},
        {"PutDouble of alpha", [&] { return PutDouble(record, 1, 1.0); }, 30},
        {"PutDate of day 0", [&] { return PutDate(record, 4, 0); }, 73},
        {"PutDate past 9999-12-31", [&] { return PutDate(record, 4, 3652060); }, 73},
        {"SearchField mode 1", [&] { return SearchField(table, record, 1, 1); }, 33},
        {"bad table handle 0", [&] { return RecordFirst(0); }, 76},
        {"bad table handle 999", [&] { return FieldCount(999, &flag); }, 76},
        {"bad record handle 0", [&] { return RecordGet(table, 0); }, 104},
        {"bad record handle 999", [&] { return GetShort(999, 1, &shortValue); }, 104},
        {"copy between structures", [&] { return RecordBufferCopy(record, otherRecord); }, 81},
        {"append another structure", [&] { return RecordAppend(table, otherRecord); }, 81},
        {"secondary index", [&] { TableHandle t; return TableOpen("V", &t, 1, 0); }, 121},
    };
    for (const Case& c : cases) EXPECT_EQ(c.call(), c.expected) << c.what;
    // With the refused days 0 and 3652060 above, these two accepted ones pin both ends of the
    // range exactly.
    EXPECT_EQ(PutDate(record, 4, 1), 0) << "day 1, the first";
    EXPECT_EQ(PutDate(record, 4, 3652059), 0) << "9999-12-31, the last day";
    RecordHandle copy;
    // A second buffer on the same table has the same structure, so the copy that was refused with
    // 81 for the other table's buffer now works.
    ASSERT_EQ(RecordBufferOpen(table, &copy), 0);
    PutAlpha(record, 1, "x");
    EXPECT_EQ(RecordBufferCopy(record, copy), 0);
    EXPECT_EQ(GetAlpha(copy, 1, sizeof text, text), 0);
    EXPECT_STREQ(text, "x");
    ASSERT_EQ(RecordBufferClose(copy), 0);
    // Closing a handle twice is an error and not ignored, for buffers with 104 and for tables with
    // 76 below.
    EXPECT_EQ(RecordBufferClose(copy), 104);
    ASSERT_EQ(TableClose(other), 0);
    EXPECT_EQ(GetAlpha(otherRecord, 1, sizeof text, text), 104) << "closing a table closes its buffers";
    EXPECT_EQ(TableClose(other), 76);
}

// Opens handles until the engine refuses. The variable e keeps the code that ended each loop, and
// the count shows where the limit lies.
TEST_F(ValueTest, HandleLimitsAreGenerousAndEnforced) {
    ASSERT_EQ(Create("T", kPair), 0);
    std::vector<TableHandle> tables;
    TableHandle table;
    ErrorCode e;
    while ((e = TableOpen("T", &table, 0, 0)) == 0) tables.push_back(table);
    // Tables and record buffers have separate limits with codes of their own, 72 and 103.
    EXPECT_EQ(e, 72);
    EXPECT_EQ(tables.size(), 255u);
    RecordHandle record;
    // Starting from 0 is right because the tables were opened with TableOpen directly. The Open
    // helper would have taken a record buffer for each of them as well.
    std::size_t buffers = 0;
    while ((e = RecordBufferOpen(tables[0], &record)) == 0) ++buffers;
    EXPECT_EQ(e, 103);
    EXPECT_EQ(buffers, 1024u);
    // Giving back one handle is enough for the next open to succeed, even after the limit was hit.
    ASSERT_EQ(TableClose(tables.back()), 0);
    EXPECT_EQ(TableOpen("T", &table, 0, 0), 0) << "a closed handle is free again";
}

// Starts and ends the engine itself, as no fixture does it here. No table is needed to convert
// dates.
TEST(DateTest, DayNumbersFollowParadoxDateFields) {
    testing_support::TestMachine machine;
    ASSERT_EQ(EngineInit(), 0);
    struct Case {
        int year, month, day;
        std::int32_t number;
    };
    // Day 1 is January 1 of year 1, counted by Gregorian leap years. For year 100 that is 99 years
    // of 365 days, 36135, plus 24 leap days, plus 1: 36160. February 29 of 2000 exists because
    // 2000 divides by 400.
    for (const Case& c : {Case{1, 1, 1, 1}, Case{1994, 5, 3, 728051}, Case{1996, 5, 4, 728783}, Case{100, 1, 1, 36160},
                          Case{2000, 2, 29, 730179}, Case{9999, 12, 31, 3652059}}) {
        std::int32_t number = 0;
        EXPECT_EQ(DateEncode(c.month, c.day, c.year, &number), 0) << c.year << "-" << c.month << "-" << c.day;
        EXPECT_EQ(number, c.number) << c.year << "-" << c.month << "-" << c.day;
        int m = 0, d = 0, y = 0;
        EXPECT_EQ(DateDecode(c.number, &m, &d, &y), 0);
        // Packs the date into one number, 19940503 for May 3, 1994, so that a single comparison
        // covers year, month and day.
        EXPECT_EQ(y * 10000 + m * 100 + d, c.year * 10000 + c.month * 100 + c.day);
    }
    std::int32_t number = 0;
    // 1900 divides by 100 but not by 400, so it has no February 29, and neither has 1995. The
    // others are a day past its month's end, months 13 and 0, day 0, and the years just outside 1
    // to 9999. The last member of each case is not used here.
    for (const Case& c : {Case{1900, 2, 29, 0}, Case{1995, 2, 29, 0}, Case{1995, 4, 31, 0}, Case{1995, 13, 1, 0},
                          Case{1995, 0, 1, 0}, Case{1995, 1, 0, 0}, Case{0, 1, 1, 0}, Case{10000, 1, 1, 0}}) {
        EXPECT_EQ(DateEncode(c.month, c.day, c.year, &number), 73) << c.year << "-" << c.month << "-" << c.day;
    }
    int m, d, y;
    // Decoding has the same bounds as encoding: 0 and 3652060 each lie one day outside the valid
    // numbers.
    EXPECT_EQ(DateDecode(0, &m, &d, &y), 73);
    EXPECT_EQ(DateDecode(3652060, &m, &d, &y), 73);
    // Every day number decodes to a date that encodes back to it.
    for (std::int32_t day = 690000; day < 750000; day += 7) {
        // The range runs from 1890 into 2054, so it crosses both 1900, not a leap year, and 2000,
        // which is one. Steps of 7 days touch every month in between at least four times. ASSERT
        // stops at the first mismatch, as thousands of days would otherwise report the same error.
        ASSERT_EQ(DateDecode(day, &m, &d, &y), 0);
        ASSERT_EQ(DateEncode(m, d, y, &number), 0);
        ASSERT_EQ(number, day);
    }
    EngineExit();
}

}  // namespace
}  // namespace engine_test
