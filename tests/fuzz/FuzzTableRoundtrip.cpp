// A table from hostile bytes that the reader accepts (with, when keyed,
// whatever index the input holds, sound, stale or none) is opened by the
// engine, changed (a copy of a record appended with one field changed, a
// record updated, one deleted), closed, reopened and compared, record for
// record, with a model kept here: every table the engine can open it must
// also write back readable and whole, with an index that is its own. Before
// the close, the log replayed onto the table as it was opened (what a kill
// would leave) holds the model too.
//
// Input: see FuzzSupport.h. The records and fields the changes touch and
// the values they put are taken from a hash of the input. Syncs are left
// out (through the file seam): they protect against power loss, which
// does not happen here, and would dominate the time of each input.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "platform/paradox/Errors.h"
#include "platform/paradox/FileIo.h"
#include "platform/paradox/TableEngine.h"
#include "platform/paradox/TableFile.h"
#include "platform/paradox/WriteAheadLog.h"

using namespace platform::paradox;
using fuzz_support::Bytes;

namespace {

class NoSync : public FileIo {
  public:
    int Sync(int) override { return 0; }
    int SyncDirectory(const std::string&) override { return 0; }
};

[[noreturn]] void Fail(const char* what, long detail = 0) {
    std::fprintf(stderr, "round trip: %s (%ld)\n", what, detail);
    std::abort();
}

void Expect(bool ok, const char* what, long detail = 0) {
    if (!ok) Fail(what, detail);
}

bool WriteFile(const char* path, const std::uint8_t* data, std::size_t size) {
    FILE* f = std::fopen(path, "wb");
    if (f == nullptr) return false;
    bool ok = std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}

// The records the table should hold, in table order.
struct Model {
    const Schema* schema;
    std::vector<Bytes> records;

    bool SameKey(const Bytes& a, const Bytes& b) const {
        return std::memcmp(a.data(), b.data(), static_cast<std::size_t>(schema->KeySize())) == 0;
    }
    // Where record goes, or -1 when a keyed table holds its key already.
    long InsertAt(const Bytes& record) const {
        if (!schema->Keyed()) return static_cast<long>(records.size());
        const auto keySize = static_cast<std::size_t>(schema->KeySize());
        auto it = std::lower_bound(records.begin(), records.end(), record,
                                   [&](const Bytes& a, const Bytes& b) {
                                       return std::memcmp(a.data(), b.data(), keySize) < 0;
                                   });
        if (it != records.end() && SameKey(*it, record)) return -1;
        return static_cast<long>(it - records.begin());
    }
};

// Puts a value into field (1-based) of an engine buffer and into the same
// field of bytes; the value is chosen by seed.
void PutValue(Engine& engine, std::int16_t buffer, const Schema& schema, int field,
              std::uint32_t seed, Bytes* bytes) {
    const Field& f = schema.fields[static_cast<std::size_t>(field - 1)];
    std::uint8_t* at = bytes->data() + f.offset;
    int e = kOk;
    switch (f.type) {
        case FieldType::Alpha: {
            std::string text = "V" + std::to_string(seed % 100000);
            e = engine.PutAlpha(buffer, field, text.c_str());
            std::memset(at, 0, static_cast<std::size_t>(f.width));
            std::memcpy(at, text.data(), std::min(text.size(), static_cast<std::size_t>(f.width)));
            break;
        }
        case FieldType::Short: {
            auto value = static_cast<std::int16_t>(static_cast<int>(seed % 2001) - 1000);
            e = engine.PutShort(buffer, field, value);
            PutShortBytes(at, value);
            break;
        }
        case FieldType::Date: {
            auto value = static_cast<std::int32_t>(728051 + seed % 5000);
            e = engine.PutDate(buffer, field, value);
            PutDateBytes(at, value);
            break;
        }
        case FieldType::Number:
        case FieldType::Money: {
            double value = (static_cast<double>(seed % 100001) - 50000) * 0.25;
            e = engine.PutDouble(buffer, field, value);
            PutDoubleBytes(at, value);
            break;
        }
    }
    Expect(e == kOk, "putting a value failed", e);
}

// Makes the record at position (0-based) current and reads it into buffer.
void Select(Engine& engine, std::int16_t table, std::int16_t buffer, std::size_t position) {
    Expect(engine.RecordGoto(table, static_cast<std::int32_t>(position + 1)) == kOk, "goto failed",
           static_cast<long>(position));
    Expect(engine.RecordGet(table, buffer) == kOk, "get failed", static_cast<long>(position));
}

std::uint32_t Hash(const std::uint8_t* data, std::size_t size) {
    std::uint32_t h = 2166136261u;
    for (std::size_t i = 0; i < size; ++i) h = (h ^ data[i]) * 16777619u;
    return h;
}

int CurrentNumber(Engine& engine, std::int16_t table) {
    std::int32_t number = 0;
    engine.RecordNumber(table, &number);
    return number;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    std::string directory = fuzz_support::ScratchDirectory("fuzz_table_roundtrip");
    fuzz_support::PrepareArguments(argc, argv, directory, true);
    if (directory.empty() || chdir(directory.c_str()) != 0) Fail("no scratch directory");
    static NoSync io;
    static ScopedFileIo scope(io);
    if (TheEngine().Init() != kOk) Fail("engine init");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz_support::Input input;
    if (!fuzz_support::SplitInput(data, size, &input)) return 0;
    MemorySource dbSource(input.db, input.dbSize);
    TableData read;
    DataLayout layout;
    if (ReadDataFile(dbSource, &read, &layout) != kOk) return 0;
    unlink("T.DB");
    unlink("T.PX");
    unlink("T.WAL");
    if (!WriteFile("T.DB", input.db, input.dbSize)) Fail("cannot write T.DB");
    // An empty index part stands for a keyed table without its .PX.
    if (read.schema.Keyed() && input.pxSize > 0 && !WriteFile("T.PX", input.px, input.pxSize))
        Fail("cannot write T.PX");

    const Schema& schema = read.schema;
    const auto recordSize = static_cast<std::size_t>(schema.recordSize);
    const int fields = static_cast<int>(schema.fields.size());
    Model model{&schema, {}};
    read.records.ForEachRun([&](const std::uint8_t* run, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i)
            model.records.emplace_back(run + i * recordSize, run + (i + 1) * recordSize);
    });
    std::uint32_t h = Hash(data, size);

    Engine& engine = TheEngine();
    std::int16_t table = 0, buffer = 0;
    int e = engine.TableOpen("T", &table, 0, 0);
    Expect(e == kOk, "the engine does not open what the reader accepts", e);
    Expect(engine.RecordBufferOpen(table, &buffer) == kOk, "no record buffer");

    // Append a copy of a record with one field changed (the first, so that
    // a keyed table gets a new key).
    Bytes record(recordSize, 0);
    if (!model.records.empty()) {
        std::size_t from = h % model.records.size();
        Select(engine, table, buffer, from);
        record = model.records[from];
    } else {
        engine.RecordBufferEmpty(buffer);
    }
    int field =
        schema.Keyed() ? 1 : 1 + static_cast<int>((h >> 8) % static_cast<std::uint32_t>(fields));
    PutValue(engine, buffer, schema, field, h >> 4, &record);
    long at = model.InsertAt(record);
    e = engine.RecordAppend(table, buffer);
    if (at < 0) {
        Expect(e == kKeyViolation, "a duplicate key was not refused", e);
    } else {
        Expect(e == kOk, "append failed", e);
        model.records.insert(model.records.begin() + at, record);
        Expect(CurrentNumber(engine, table) == at + 1, "the appended record is not current", at);
    }

    // Update a record: a field after the key when there is one.
    if (!model.records.empty()) {
        std::size_t position = (h >> 12) % model.records.size();
        Select(engine, table, buffer, position);
        record = model.records[position];
        int first = schema.keyFields < fields ? schema.keyFields + 1 : 1;
        field =
            first + static_cast<int>((h >> 16) % static_cast<std::uint32_t>(fields - first + 1));
        PutValue(engine, buffer, schema, field, h >> 20, &record);
        Model after = model;
        after.records.erase(after.records.begin() + static_cast<long>(position));
        long to = after.InsertAt(record);
        e = engine.RecordUpdate(table, buffer);
        if (to < 0) {
            Expect(e == kKeyViolation, "an update onto another key was not refused", e);
        } else {
            Expect(e == kOk, "update failed", e);
            if (!schema.Keyed()) to = static_cast<long>(position);
            after.records.insert(after.records.begin() + to, record);
            model = std::move(after);
        }
    }

    // Delete a record.
    if (!model.records.empty()) {
        std::size_t position = (h >> 24) % model.records.size();
        Select(engine, table, buffer, position);
        e = engine.RecordDelete(table);
        Expect(e == kOk, "delete failed", e);
        model.records.erase(model.records.begin() + static_cast<long>(position));
    }

    // What the death of the process now would leave: the .DB as it was
    // opened and the log; replayed, they hold the model (checked for one
    // input in four, by its hash, to keep the runs quick).
    if (h % 4 == 0) {
        TableData recovered;
        bool stale = false;
        e = LoadTableFiles("T.DB", "T.PX", &recovered, &stale);
        Expect(e == kOk, "the table as opened does not load", e);
        bool live = false;
        std::uint64_t entries = 0;
        e = ReplayLog("T.WAL", &recovered, &live, &entries);
        Expect(e == kOk, "the log does not replay", e);
        Expect(recovered.records.size() == model.records.size(), "record count after a replay",
               static_cast<long>(recovered.records.size()));
        for (std::size_t i = 0; i < model.records.size(); ++i) {
            Expect(std::memcmp(recovered.records.At(i), model.records[i].data(), recordSize) == 0,
                   "record differs after a replay", static_cast<long>(i));
        }
    }

    e = engine.TableClose(table);
    Expect(e == kOk, "close failed", e);
    e = engine.TableOpen("T", &table, 0, 0);
    Expect(e == kOk, "the table written does not open again", e);
    std::int32_t count = -1;
    engine.RecordCount(table, &count);
    Expect(count == static_cast<std::int32_t>(model.records.size()), "record count after reopening",
           count);
    Expect(engine.TableClose(table) == kOk, "second close failed");
    Expect(access("T.WAL", F_OK) != 0, "the log outlived the close");

    // The files alone hold the model, byte for byte.
    TableData reread;
    bool rebuild = true;
    e = LoadTableFiles("T.DB", "T.PX", &reread, &rebuild);
    Expect(e == kOk, "the files written do not load", e);
    Expect(!rebuild, "the index written is not the table's");
    Expect(reread.schema.SameStructure(schema) && reread.schema.keyFields == schema.keyFields,
           "structure changed");
    for (int i = 0; i < fields; ++i) {
        Expect(reread.schema.fields[static_cast<std::size_t>(i)].name ==
                   schema.fields[static_cast<std::size_t>(i)].name,
               "a field name changed", i + 1);
    }
    Expect(reread.records.size() == model.records.size(), "record count in the files",
           static_cast<long>(reread.records.size()));
    for (std::size_t i = 0; i < model.records.size(); ++i) {
        Expect(std::memcmp(reread.records.At(i), model.records[i].data(), recordSize) == 0,
               "record differs", static_cast<long>(i));
    }
    return 0;
}
