// Opening and reading a table from hostile bytes: the .DB reader, the .PX
// check and the write-ahead log replay must refuse or accept without
// crashing, hanging or reading out of bounds.
//
// Input: two bytes n (little-endian), then n bytes of .DB, then the .PX;
// the last quarter of the .PX part is also replayed as a log.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/paradox/TableFile.h"
#include "platform/paradox/WriteAheadLog.h"

using namespace platform::paradox;

namespace {

class VectorSink : public ByteSink {
public:
    std::vector<std::uint8_t> bytes;
    int Write(const std::uint8_t* data, std::size_t size) override {
        bytes.insert(bytes.end(), data, data + size);
        return 0;
    }
};

// A sound keyed table, as a seed: its .DB and .PX in the input layout.
std::vector<std::uint8_t> SeedTable(int records, int keyFields) {
    Schema schema;
    schema.keyFields = keyFields;
    schema.fields = {{"CODE", FieldType::Alpha, 6, 0}, {"VALUE", FieldType::Number, 8, 0},
                     {"DAY", FieldType::Date, 4, 0}, {"N", FieldType::Short, 2, 0}, {"M", FieldType::Money, 8, 0}};
    schema.Layout();
    TableData table(schema);
    std::vector<std::uint8_t> record(static_cast<std::size_t>(schema.recordSize));
    for (int i = 0; i < records; ++i) {
        std::fill(record.begin(), record.end(), 0);
        std::snprintf(reinterpret_cast<char*>(record.data()), 7, "%06d", i * 3);
        PutDoubleBytes(&record[6], i * 0.5);
        PutDateBytes(&record[14], 728051 + i);
        table.records.Append(record.data());
    }
    VectorSink db, px;
    std::vector<std::uint8_t> keys;
    std::vector<std::uint32_t> counts;
    WriteDataFile(db, table, "SEED", &keys, &counts);
    if (keyFields) WriteIndexFile(px, table, keys, counts);
    std::vector<std::uint8_t> input = {static_cast<std::uint8_t>(db.bytes.size()),
                                       static_cast<std::uint8_t>(db.bytes.size() >> 8)};
    input.insert(input.end(), db.bytes.begin(), db.bytes.end());
    input.insert(input.end(), px.bytes.begin(), px.bytes.end());
    return input;
}

std::string logPath;
volatile std::uint8_t touched;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    char directory[] = "/tmp/fuzz_table_open.XXXXXX";
    if (mkdtemp(directory) == nullptr) return 0;
    logPath = std::string(directory) + "/input.wal";
    // Without a corpus of its own, the fuzzer starts from our seeds.
    bool hasCorpus = false;
    for (int i = 1; i < *argc; ++i) hasCorpus |= (*argv)[i][0] != '-';
    if (!hasCorpus) {
        std::string seeds = std::string(directory) + "/seeds";
        mkdir(seeds.c_str(), 0700);
        int n = 0;
        for (auto [records, keys] : {std::pair{0, 0}, {1, 1}, {3, 0}, {200, 1}, {700, 2}}) {
            std::vector<std::uint8_t> seed = SeedTable(records, keys);
            std::string path = seeds + "/seed" + std::to_string(n++);
            if (FILE* f = std::fopen(path.c_str(), "wb")) {
                std::fwrite(seed.data(), 1, seed.size(), f);
                std::fclose(f);
            }
        }
        static std::vector<char*> arguments(*argv, *argv + *argc);
        static std::string keep = seeds;
        arguments.push_back(keep.data());
        arguments.push_back(nullptr);
        *argc = static_cast<int>(arguments.size()) - 1;
        *argv = arguments.data();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    std::size_t n = data[0] | (data[1] << 8);
    const std::uint8_t* db = data + 2;
    std::size_t rest = size - 2;
    if (n > rest) n = rest;
    MemorySource dbSource(db, n);
    TableData table;
    DataLayout layout;
    if (ReadDataFile(dbSource, &table, &layout) != 0) return 0;
    // Touch every record the reader accepted.
    std::uint8_t sum = 0;
    table.records.ForEachRun([&](const std::uint8_t* run, std::size_t count) {
        for (std::size_t i = 0; i < count * static_cast<std::size_t>(table.schema.recordSize); ++i) sum ^= run[i];
    });
    touched = sum;
    MemorySource pxSource(db + n, rest - n);
    std::uint32_t stamp = 0;
    if (table.schema.Keyed()) CheckIndexFile(pxSource, table, layout, &stamp);
    // The tail as a log continuing this table.
    std::size_t tail = (rest - n) / 4;
    if (!logPath.empty() && tail > 0) {
        if (FILE* f = std::fopen(logPath.c_str(), "wb")) {
            std::fwrite(db + rest - tail, 1, tail, f);
            std::fclose(f);
            bool live = false;
            std::uint64_t entries = 0;
            ReplayLog(logPath, &table, &live, &entries);
        }
    }
    return 0;
}
