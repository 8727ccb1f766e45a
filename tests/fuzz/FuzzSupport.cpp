#include "FuzzSupport.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "platform/paradox/TableFile.h"

using namespace platform::paradox;

namespace fuzz_support {
namespace {

class VectorSink : public ByteSink {
  public:
    Bytes bytes;
    int Write(const std::uint8_t* data, std::size_t size) override {
        bytes.insert(bytes.end(), data, data + size);
        return 0;
    }
};

Schema MarketSchema(int keyFields) {
    Schema schema;
    schema.keyFields = keyFields;
    schema.fields = {{"CODE", FieldType::Alpha, 6, 0},
                     {"VALUE", FieldType::Number, 8, 0},
                     {"DAY", FieldType::Date, 4, 0},
                     {"N", FieldType::Short, 2, 0},
                     {"M", FieldType::Money, 8, 0}};
    schema.Layout();
    return schema;
}

Bytes MarketSeed(int records, int keyFields) {
    TableData table(MarketSchema(keyFields));
    Bytes record(static_cast<std::size_t>(table.schema.recordSize));
    for (int i = 0; i < records; ++i) {
        std::fill(record.begin(), record.end(), 0);
        std::snprintf(reinterpret_cast<char*>(record.data()), 7, "%06d", i * 3);
        PutDoubleBytes(&record[6], i * 0.5);
        PutDateBytes(&record[14], 728051 + i);
        if (i % 3) PutShortBytes(&record[18], static_cast<std::int16_t>(i - 7));
        table.records.Append(record.data());
    }
    return InputOf(table);
}

// Forty 255-byte alpha fields: 16 KB blocks.
Bytes WideSeed(int records) {
    Schema schema;
    for (int f = 0; f < 40; ++f)
        schema.fields.push_back({"F" + std::to_string(f + 1), FieldType::Alpha, 255, 0});
    schema.Layout();
    TableData table(schema);
    Bytes record(static_cast<std::size_t>(schema.recordSize));
    for (int i = 0; i < records; ++i) {
        std::fill(record.begin(), record.end(), 0);
        for (int f = 0; f < 40; f += 7)
            record[static_cast<std::size_t>(f * 255)] = static_cast<std::uint8_t>('a' + i);
        table.records.Append(record.data());
    }
    return InputOf(table);
}

std::string scratch;

void RemoveScratch() {
    std::error_code ec;
    if (!scratch.empty()) std::filesystem::remove_all(scratch, ec);
}

}  // namespace

bool SplitInput(const std::uint8_t* data, std::size_t size, Input* out) {
    if (size < 2) return false;
    std::size_t n = data[0] | (data[1] << 8);
    std::size_t rest = size - 2;
    if (n > rest) n = rest;
    *out = {data + 2, n, data + 2 + n, rest - n};
    return true;
}

Bytes InputOf(const TableData& table) {
    VectorSink db, px;
    Bytes keys;
    std::vector<std::uint32_t> counts;
    WriteDataFile(db, table, "SEED", &keys, &counts);
    if (table.schema.Keyed()) WriteIndexFile(px, table, keys, counts);
    Bytes input = {static_cast<std::uint8_t>(db.bytes.size()),
                   static_cast<std::uint8_t>(db.bytes.size() >> 8)};
    input.insert(input.end(), db.bytes.begin(), db.bytes.end());
    input.insert(input.end(), px.bytes.begin(), px.bytes.end());
    return input;
}

std::vector<Bytes> SeedTables() {
    std::vector<Bytes> seeds;
    for (auto [records, keys] : {std::pair{0, 0}, {1, 1}, {3, 0}, {200, 1}, {700, 2}}) {
        seeds.push_back(MarketSeed(records, keys));
    }
    seeds.push_back(WideSeed(3));
    return seeds;
}

std::string ScratchDirectory(const char* name) {
    std::string pattern = std::string("/tmp/") + name + ".XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) return "";
    scratch = pattern;
    std::atexit(RemoveScratch);
    return scratch;
}

void PrepareArguments(int* argc, char*** argv, const std::string& directory, bool artifactsHere) {
    static std::vector<std::string> added;
    bool hasCorpus = false;
    bool hasPrefix = false;
    for (int i = 1; i < *argc; ++i) {
        std::string argument = (*argv)[i];
        hasCorpus |= argument[0] != '-';
        hasPrefix |= argument.rfind("-artifact_prefix=", 0) == 0;
    }
    if (artifactsHere && !hasPrefix) {
        std::error_code ec;
        std::string here = std::filesystem::current_path(ec).string();
        if (!ec) added.push_back("-artifact_prefix=" + here + "/");
    }
    if (!hasCorpus && !directory.empty()) {
        std::string seeds = directory + "/seeds";
        mkdir(seeds.c_str(), 0700);
        int n = 0;
        for (const Bytes& seed : SeedTables()) {
            std::string path = seeds + "/seed" + std::to_string(n++);
            if (FILE* f = std::fopen(path.c_str(), "wb")) {
                std::fwrite(seed.data(), 1, seed.size(), f);
                std::fclose(f);
            }
        }
        added.push_back(seeds);
    }
    static std::vector<char*> arguments(*argv, *argv + *argc);
    for (std::string& a : added) arguments.push_back(a.data());
    arguments.push_back(nullptr);
    *argc = static_cast<int>(arguments.size()) - 1;
    *argv = arguments.data();
}

}  // namespace fuzz_support
