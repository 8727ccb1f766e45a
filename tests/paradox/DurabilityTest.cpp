// Whatever moment the process dies, a table opens afterwards in the state
// after some sequence of completed operations, holding every operation that
// was acknowledged.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "TestMachine.h"
#include "platform/paradox/Errors.h"
#include "platform/paradox/FileIo.h"
#include "platform/paradox/TableEngine.h"
#include "platform/paradox/TableFile.h"
#include "store/Engine.h"

namespace {

// A child process runs table operations until it is killed, and the parent works out which states
// the table may then be in. Both sides share a model whose next operation depends only on the step
// number and the current entries, so the pipe needs to carry just step numbers. The parent replays
// the acknowledged steps on its own copy, reopens the table and compares the records in order. A
// last test makes the rename of the data file fail instead, and checks that closing and replacing
// a table both lose nothing.
struct Entry {
    std::string code;
    double value;
    bool operator==(const Entry& other) const { return code == other.code && value == other.value; }
};

// The table as the test expects it; the operations are a deterministic
// function of the step number and the current contents.
struct Model {
    // When set, entries stay sorted by code; otherwise they keep the order in which they were
    // appended.
    bool keyed = false;
    std::vector<Entry> entries;

    struct Op {
        enum Kind { Append, Update, Delete } kind;
        // Counts from 0 and is not used for Append; Perform adds 1 because records are numbered
        // from 1.
        std::size_t position;
        Entry entry;
    };
    Op Next(std::uint32_t step) const {
        // Unsigned arithmetic wraps, so the mix is well defined and gives parent and child the
        // same value.
        std::uint32_t r = step * 2654435761u ^ (step >> 3) * 40503u;
        // Codes are unique: 7919 steps through all residues of the prime 1000003.
        Op op{Op::Append, entries.size(), {"K" + std::to_string(step * 7919u % 1000003u), double(step)}};
        // Below 8 entries each step appends, so there is always a record to pick. Above that the
        // last digit of r decides: 0 to 4 appends, 5 to 7 updates, 8 and 9 deletes. For r = 128
        // with 10 entries, the digit 8 deletes position 12 % 10 = 2.
        if (entries.size() >= 8 && r % 10 >= 5) {
            op.position = (r / 10) % entries.size();
            op.kind = r % 10 >= 8 ? Op::Delete : Op::Update;
            if (op.kind == Op::Update) {
                // Keyed updates move the record to a fresh key half the time.
                op.entry.code = keyed && (r & 64) ? op.entry.code : entries[op.position].code;
            }
        }
        return op;
    }
    void Apply(const Op& op) {
        switch (op.kind) {
            case Op::Append: Insert(op.entry); break;
            case Op::Update:
                if (!keyed) {
                    entries[op.position] = op.entry;  // in place
                    break;
                }
                // A changed code can sort elsewhere, so the entry is taken out and inserted again
                // at its new place.
                entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(op.position));
                Insert(op.entry);
                break;
            case Op::Delete: entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(op.position)); break;
        }
    }
    void Insert(const Entry& entry) {
        if (!keyed) {
            entries.push_back(entry);
            return;
        }
        // Codes compare as text, not as numbers: K10 comes before K9. The engine must return keyed
        // records in this same order, because the vectors are compared element by element.
        auto it = std::lower_bound(entries.begin(), entries.end(), entry,
                                   [](const Entry& a, const Entry& b) { return a.code < b.code; });
        entries.insert(it, entry);
    }
};

void ApplyTo(Model& model, const Model::Op& op) { model.Apply(op); }

// Returns the first engine error, or 0. The entry must come from the model's state before the
// operation, since its position refers to that state.
ErrorCode Perform(TableHandle table, RecordHandle record, const Model::Op& op) {
    if (op.kind != Model::Op::Append) {
        if (ErrorCode e = RecordGoto(table, static_cast<std::int32_t>(op.position + 1))) return e;
    }
    if (op.kind == Model::Op::Delete) return RecordDelete(table);
    RecordBufferEmpty(record);
    PutAlpha(record, 1, op.entry.code.c_str());
    PutDouble(record, 2, op.entry.value);
    // The day is derived from the value, so ReadAll can check it without the model storing it:
    // value 6000 gives 728000 + 1000 = 729000.
    PutDate(record, 3, 728000 + static_cast<std::int32_t>(op.entry.value) % 5000);
    return op.kind == Model::Op::Append ? RecordAppend(table, record) : RecordUpdate(table, record);
}

// Uses EXPECT rather than ASSERT because ASSERT needs a function returning void. A nonzero
// RecordFirst is read as an empty table, which the caller's comparison then judges.
std::vector<Entry> ReadAll(const char* name) {
    std::vector<Entry> out;
    TableHandle table;
    RecordHandle record;
    EXPECT_EQ(TableOpen(name, &table, 0, 0), 0);
    EXPECT_EQ(RecordBufferOpen(table, &record), 0);
    if (RecordFirst(table) == 0) {
        do {
            char code[16];
            double value = 0;
            std::int32_t day = 0;
            EXPECT_EQ(RecordGet(table, record), 0);
            GetAlpha(record, 1, sizeof code, code);
            GetDouble(record, 2, &value);
            GetDate(record, 3, &day);
            EXPECT_EQ(day, 728000 + static_cast<std::int32_t>(value) % 5000);
            out.push_back({code, value});
        } while (RecordNext(table) == 0);
    }
    EXPECT_EQ(TableClose(table), 0);
    return out;
}

const char* const kNames[] = {"CODE", "VALUE", "DAY"};
const char* const kTypes[] = {"A12", "N", "D"};

// Runs operations from step on, acknowledging each through the pipe,
// closing and reopening now and then; never returns.
[[noreturn]] void Child(int ackFd, const char* name, Model model, std::uint32_t step) {
    // Set after the fork, so it applies to this process alone; the parent recovers with its own
    // setting.
    platform::paradox::TheEngine().SetCheckpointBytes(1500);
    EngineInit();
    TableHandle table;
    RecordHandle record;
    // Leaves by _exit so that the copy of the test runner inherited through fork does not run its
    // own shutdown. The distinct codes show up in the parent's failure message.
    if (TableOpen(name, &table, 0, 0) != 0 || RecordBufferOpen(table, &record) != 0) _exit(2);
    for (int done = 1;; ++done, ++step) {
        Model::Op op = model.Next(step);
        if (Perform(table, record, op) != 0) _exit(3);
        ApplyTo(model, op);
        // Written only after the operation returned 0, so a number in the pipe means a completed
        // step. Four bytes go into a pipe whole, so the parent cannot read half a number.
        if (write(ackFd, &step, sizeof step) != sizeof step) _exit(4);
        if (done % 37 == 0) {
            if (TableClose(table) != 0 || TableOpen(name, &table, 0, 0) != 0 || RecordBufferOpen(table, &record) != 0) {
                _exit(5);
            }
        }
    }
}

// The engine is shut down before each fork, so the child starts its own and the parent does not
// have the table open while the child changes it.
void KillRounds(bool keyed, int rounds) {
    testing_support::TestMachine machine;
    const char* name = keyed ? "KILLK" : "KILL";
    ASSERT_EQ(EngineInit(), 0);
    ASSERT_EQ(keyed ? TableCreateKeyed(name, 3, kNames, kTypes, 1) : TableCreate(name, 3, kNames, kTypes), 0);
    ASSERT_EQ(EngineExit(), 0);
    Model model;
    model.keyed = keyed;
    std::uint32_t step = 1;
    std::mt19937 random(keyed ? 7 : 11);
    int extra = 0;
    for (int round = 0; round < rounds; ++round) {
        int pipeFds[2];
        ASSERT_EQ(pipe(pipeFds), 0);
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            close(pipeFds[0]);
            Child(pipeFds[1], name, model, step);
        }
        // While the parent held this end open, the read loop below would never see the end of the
        // pipe.
        close(pipeFds[1]);
        // Waits from 0 up to just under 12 ms, so a kill may also land before the child's first
        // operation.
        usleep(static_cast<useconds_t>(random() % 12000));
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the child stopped by itself with " << WEXITSTATUS(status);
        std::uint32_t acknowledged = 0, last = 0;
        // What the child wrote stays in the pipe after its death. Steps must arrive without gaps:
        // from step 40, three acknowledgements are 40, 41 and 42.
        while (read(pipeFds[0], &last, sizeof last) == sizeof last) {
            ASSERT_EQ(last, step + acknowledged);
            ++acknowledged;
        }
        close(pipeFds[0]);

        Model acked = model;
        // Each operation has to be applied before the next is asked for, because Next looks at the
        // current entries.
        for (std::uint32_t i = 0; i < acknowledged; ++i) ApplyTo(acked, acked.Next(step + i));
        Model oneMore = acked;
        ApplyTo(oneMore, oneMore.Next(step + acknowledged));

        ASSERT_EQ(EngineInit(), 0);
        std::vector<Entry> found = ReadAll(name);
        // The two candidate states cannot be equal: an append or delete changes the number of
        // entries, and an update stores the new step as the value.
        if (found == acked.entries) {
            model = acked;
            step += acknowledged;
        } else {
            // The operation in flight when the kill came may be complete
            // although its acknowledgement was not written yet.
            ASSERT_EQ(found, oneMore.entries) << "round " << round << ": " << found.size() << " records, "
                                              << acked.entries.size() << " acknowledged";
            model = oneMore;
            // The finished step is skipped too, or the next child would repeat it on a table that
            // already contains it.
            step += acknowledged + 1;
            ++extra;
        }
        // After recovery the files alone hold the state.
        platform::paradox::TableData data;
        // Starts as true so that the check below passes only if the loader clears it.
        bool rebuild = true;
        std::string base = name;
        ASSERT_EQ(platform::paradox::LoadTableFiles(base + ".DB", base + ".PX", &data, &rebuild), 0) << round;
        EXPECT_FALSE(rebuild);
        EXPECT_EQ(data.records.size(), model.entries.size());
        ASSERT_EQ(EngineExit(), 0);
    }
    // Since step starts at 1, this asks for at least one completed operation per round on average.
    EXPECT_GT(step, static_cast<std::uint32_t>(rounds)) << "the children got work done";
    ::testing::Test::RecordProperty("operations", static_cast<int>(step));
    ::testing::Test::RecordProperty("unacknowledged_but_done", extra);
}

TEST(DurabilityTest, UnkeyedTableSurvivesKillsAtRandomMoments) { KillRounds(false, 100); }
TEST(DurabilityTest, KeyedTableSurvivesKillsAtRandomMoments) { KillRounds(true, 100); }

// Saves that stop between writing the index and renaming the data file.
class FailingRename : public platform::paradox::FileIo {
public:
    // Cleared by the first failure, so only one rename of a .DB file fails and later ones go
    // through.
    bool armed = true;
    int Rename(const std::string& from, const std::string& to) override {
        // The length check keeps the suffix offset from wrapping on short names.
        if (armed && to.size() > 3 && to.compare(to.size() - 3, 3, ".DB") == 0) {
            armed = false;
            return -platform::paradox::kHardwareError;
        }
        return FileIo::Rename(from, to);
    }
};

TEST(DurabilityTest, ASaveCutOffBetweenItsRenamesIsRecovered) {
    testing_support::TestMachine machine;
    ASSERT_EQ(EngineInit(), 0);
    ASSERT_EQ(TableCreateKeyed("T", 3, kNames, kTypes, 1), 0);
    TableHandle table;
    RecordHandle record;
    ASSERT_EQ(TableOpen("T", &table, 0, 0), 0);
    ASSERT_EQ(RecordBufferOpen(table, &record), 0);
    Model model;
    model.keyed = true;
    for (std::uint32_t step = 1; step < 400; ++step) {
        Model::Op op = model.Next(step);
        ASSERT_EQ(Perform(table, record, op), 0);
        ApplyTo(model, op);
    }
    {
        FailingRename io;
        platform::paradox::ScopedFileIo scope(io);
        EXPECT_EQ(TableClose(table), 126);
    }
    // The .PX is the new one (the index is renamed first), the .DB the old
    // one, the log holds the rest.
    auto stamp = [](const char* path, long at) {
        std::ifstream in(path, std::ios::binary);
        in.seekg(at);
        std::uint8_t b[4] = {};
        in.read(reinterpret_cast<char*>(b), 4);
        return std::uint32_t{b[0]} | (std::uint32_t{b[1]} << 8) | (std::uint32_t{b[2]} << 16) |
               (std::uint32_t{b[3]} << 24);
    };
    EXPECT_EQ(stamp("T.PX", 0x16), platform::paradox::StampAfter(stamp("T.DB", 0x60)))
        << "the new index beside the old data";
    EXPECT_TRUE(std::ifstream("T.WAL").good());
    EXPECT_EQ(ReadAll("T"), model.entries);

    // Replacing the table stops the same way: the old table stays usable.
    {
        FailingRename io;
        platform::paradox::ScopedFileIo scope(io);
        const char* names[] = {"OTHER"};
        const char* types[] = {"A5"};
        EXPECT_EQ(TableCreateKeyed("T", 1, names, types, 1), 126);
    }
    EXPECT_EQ(ReadAll("T"), model.entries);
    EngineExit();
}

}  // namespace
