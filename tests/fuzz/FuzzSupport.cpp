/*
 * Builds starting inputs for the fuzzers in memory, and edits the fuzzer's command line so that it
 * finds them. Tables travel one of two ways: through the project's writer into a VectorSink
 * (InputOf), or laid out byte by byte (ForeignData, ForeignIndex) and glued together by Join. Both
 * end in the length-prefixed form that SplitInput takes apart. SeedTables gathers the results, and
 * PrepareArguments writes them out as files. ScratchDirectory comes first, because its path is
 * what PrepareArguments is given; it shares the global scratch with the exit handler that removes
 * the directory.
 */
#include "FuzzSupport.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/paradox/TableFile.h"

using namespace platform::paradox;

namespace fuzz_support {
namespace {

// Collects what the writer emits in memory. Write appends, so successive calls lie one after
// another as they would in a file.
class VectorSink : public ByteSink {
  public:
    Bytes bytes;
    int Write(const std::uint8_t* data, std::size_t size) override {
        bytes.insert(bytes.end(), data, data + size);
        return 0;
    }
};

// The key is the first keyFields fields. The widths add up to a 28-byte record, with fields at
// offsets 0, 6, 14, 18 and 20; MarketTable writes to these offsets directly, so a change here must
// be made there too.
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

TableData MarketTable(int records, int keyFields);

Bytes MarketSeed(int records, int keyFields) { return InputOf(MarketTable(records, keyFields)); }

// Forty 255-byte alpha fields: 16 KB blocks.
Bytes WideSeed(int records) {
    // Every field is 255 wide, so field f starts at f * 255 and a record takes 10200 bytes. Each
    // record gets one letter in fields 0, 7, 14, 21, 28 and 35; the rest stays zero.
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

void Put16(Bytes& b, std::size_t at, std::uint32_t v) {
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

void Put32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}

// A table's .DB as another writer might lay it out: version code version
// (3 and 4 put the field list at 0x58, 12 has a 261-byte table name),
// blocks of sizeCode KB holding perBlock records at most (emptyEvery: every
// so many blocks an empty one in the chain), the last block cut after its
// records when cut is set, the sort order and code page pxlib writes.
Bytes ForeignData(const TableData& table, std::uint8_t version, int sizeCode, std::size_t perBlock,
                  std::size_t emptyEvery, bool cut) {
    // perBlock must be at least 1, or the loop that shares out records never ends, and 6 +
    // perBlock * recordSize must fit in the block, or the copy below runs past it: 36 records of
    // 28 bytes take 1014 of 1024.
    const Schema& schema = table.schema;
    const std::size_t n = schema.fields.size();
    const std::size_t start = version >= 5 ? 0x78 : 0x58;
    const std::size_t nameLength = version == 12 ? 261 : 79;
    // In order: a type and width byte per field, 4 bytes, 4 bytes per field, then the table name
    // in its fixed space. The field names and the sort order follow, each ended by a zero byte.
    Bytes h(start + 2 * n + 4 + 4 * n + nameLength, 0);
    for (std::size_t i = 0; i < n; ++i) {
        h[start + 2 * i] = static_cast<std::uint8_t>(schema.fields[i].type);
        h[start + 2 * i + 1] = static_cast<std::uint8_t>(schema.fields[i].width);
    }
    std::memcpy(&h[start + 2 * n + 4 + 4 * n], "FOREIGN", 7);
    for (const Field& f : schema.fields) {
        h.insert(h.end(), f.name.begin(), f.name.end());
        h.push_back(0);
    }
    for (char c : std::string("ascii")) h.push_back(static_cast<std::uint8_t>(c));
    h.push_back(0);
    // Rounds the header up to a multiple of 2048. The result is stored at 0x02, where ForeignIndex
    // reads it to find the first block.
    h.resize((h.size() + 0x7FF) / 0x800 * 0x800);
    const std::size_t blockSize = static_cast<std::size_t>(sizeCode) * 1024;
    const auto recordSize = static_cast<std::size_t>(schema.recordSize);
    // Blocks in chain order: full ones of perBlock, and empty ones between.
    std::vector<std::size_t> counts;
    for (std::size_t left = table.records.size(); left > 0;) {
        // An empty block goes in just before a full one, so the chain never ends on one. With 60
        // records, perBlock 20 and emptyEvery 2, the counts are 20, 0, 20, 0, 20.
        if (emptyEvery > 0 && counts.size() % emptyEvery == emptyEvery - 1) counts.push_back(0);
        const std::size_t take = std::min(left, perBlock);
        counts.push_back(take);
        left -= take;
    }
    Put16(h, 0x00, static_cast<std::uint32_t>(recordSize));
    Put16(h, 0x02, static_cast<std::uint32_t>(h.size()));
    h[0x04] = schema.Keyed() ? 0 : 2;
    h[0x05] = static_cast<std::uint8_t>(sizeCode);
    Put32(h, 0x06, static_cast<std::uint32_t>(table.records.size()));
    for (std::size_t at : {0x0A, 0x0C, 0x10, 0x3A}) Put16(h, at, static_cast<std::uint32_t>(counts.size()));
    Put16(h, 0x0E, counts.empty() ? 0 : 1);
    Put16(h, 0x21, static_cast<std::uint32_t>(n));
    Put16(h, 0x23, static_cast<std::uint32_t>(schema.keyFields));
    if (version >= 5) Put32(h, 0x25, 0xFF00FF00u);
    h[0x29] = 0x62;
    h[0x39] = version;
    if (version >= 5) Put16(h, 0x6A, 1252);
    Bytes file = h;
    std::size_t record = 0;
    for (std::size_t b = 0; b < counts.size(); ++b) {
        Bytes block(blockSize, 0);
        // Block numbers start at 1, so block b links forward to b + 2 and back to b; 0 ends the
        // chain at either side.
        Put16(block, 0, b + 1 < counts.size() ? static_cast<std::uint32_t>(b + 2) : 0);
        Put16(block, 2, static_cast<std::uint32_t>(b));
        // Stores the offset of the last record, not the bytes used: 36 records of 28 bytes give
        // 980, one record gives 0, and an empty block gives -28, stored as 0xFFE4.
        Put16(block, 4, static_cast<std::uint16_t>(static_cast<int>(counts[b] * recordSize) - static_cast<int>(recordSize)));
        for (std::size_t r = 0; r < counts[b]; ++r, ++record) {
            std::memcpy(&block[6 + r * recordSize], table.records.At(record), recordSize);
        }
        if (cut && b + 1 == counts.size()) block.resize(6 + counts[b] * recordSize);
        file.insert(file.end(), block.begin(), block.end());
    }
    return file;
}

// An index of such a .DB made by hand: blocks of sizeCode KB holding at
// most fanout entries, the leaves first and the root last.
Bytes ForeignIndex(const Bytes& db, const Schema& schema, int sizeCode, std::size_t fanout) {
    // Sizes and chain are taken from the finished .DB, so db must come from ForeignData with the
    // same schema. fanout must be at least 2, since with 1 a level above would never get smaller,
    // and 6 + fanout * entrySize must fit in an index block.
    const std::size_t header = db[2] | (db[3] << 8);
    const std::size_t dataBlock = db[5] * 1024u;
    const auto recordSize = static_cast<std::size_t>(schema.recordSize);
    const auto keySize = static_cast<std::size_t>(schema.KeySize());
    const std::size_t entrySize = keySize + 6;
    struct Entry {
        Bytes key;
        std::uint32_t pointer, count;
    };
    std::vector<std::vector<Entry>> levels(1);
    for (std::uint32_t number = db[0x0E] | (db[0x0F] << 8); number != 0;) {
        const std::uint8_t* block = &db[header + (number - 1) * dataBlock];
        // The signed cast is what makes an empty block count as 0: 0xFFE4 is -28, and -28 / 28 + 1
        // = 0. Read unsigned it would give 2340 records.
        const int size = static_cast<std::int16_t>(block[4] | (block[5] << 8));
        const auto count = static_cast<std::uint32_t>(size / static_cast<int>(recordSize) + 1);
        // A leaf entry holds the key of the block's first record, which is its first keySize bytes
        // since the key fields lead the record. Empty blocks get no entry.
        if (count > 0) levels[0].push_back({Bytes(block + 6, block + 6 + keySize), number, count});
        number = block[0] | (block[1] << 8);
    }
    // Each pass groups fanout entries under one above, until a level fits in a single block, the
    // root. Five leaf entries with fanout 2 give levels of 5, 3 and 2 entries.
    while (levels.back().size() > fanout) {
        std::vector<Entry> above;
        const std::vector<Entry>& below = levels.back();
        for (std::size_t b = 0; b * fanout < below.size(); ++b) {
            std::uint32_t count = 0;
            for (std::size_t i = b * fanout; i < std::min(below.size(), (b + 1) * fanout); ++i) count += below[i].count;
            // The pointer is still the position of the block within the level below; it becomes a
            // block number once the levels are numbered. The count is the sum of the records
            // underneath.
            above.push_back({below[b * fanout].key, static_cast<std::uint32_t>(b), count});
        }
        levels.push_back(std::move(above));
    }
    std::vector<std::uint32_t> first(levels.size());
    std::uint32_t blocks = 0;
    std::uint32_t entries = 0;
    for (std::size_t l = 0; l < levels.size(); ++l) {
        // Numbers the blocks level by level. Levels of 5, 3 and 2 entries with fanout 2 take 3, 2
        // and 1 blocks, so first is 1, 4, 6 and blocks ends at 6.
        first[l] = blocks + 1;
        blocks += static_cast<std::uint32_t>((levels[l].size() + fanout - 1) / fanout);
        entries += static_cast<std::uint32_t>(levels[l].size());
    }
    Bytes px(2048, 0);
    Put16(px, 0x00, static_cast<std::uint32_t>(entrySize));
    Put16(px, 0x02, 2048);
    px[0x04] = 1;
    px[0x05] = static_cast<std::uint8_t>(sizeCode);
    Put32(px, 0x06, entries);
    for (std::size_t at : {0x0A, 0x0C, 0x10}) Put16(px, at, blocks);
    Put16(px, 0x0E, 1);
    // The top level fills exactly one block and is numbered last, so the root's number equals the
    // block count.
    Put16(px, 0x1E, blocks);
    px[0x20] = static_cast<std::uint8_t>(levels.size());
    Put16(px, 0x21, static_cast<std::uint32_t>(schema.keyFields));
    px[0x39] = 12;
    for (int i = 0; i < schema.keyFields; ++i) {
        px[0x58 + 2 * static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(schema.fields[static_cast<std::size_t>(i)].type);
        px[0x59 + 2 * static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(schema.fields[static_cast<std::size_t>(i)].width);
    }
    for (std::size_t l = 0; l < levels.size(); ++l) {
        for (std::size_t b = 0; b * fanout < levels[l].size(); ++b) {
            Bytes block(static_cast<std::size_t>(sizeCode) * 1024, 0);
            const std::uint32_t number = first[l] + static_cast<std::uint32_t>(b);
            // One chain runs through all levels, from the first leaf to the root.
            Put16(block, 0, number < blocks ? number + 1 : 0);
            Put16(block, 2, number - 1);
            const std::size_t count = std::min(fanout, levels[l].size() - b * fanout);
            Put16(block, 4, static_cast<std::uint16_t>(static_cast<int>((count - 1) * entrySize)));
            for (std::size_t i = 0; i < count; ++i) {
                const Entry& e = levels[l][b * fanout + i];
                std::uint8_t* at = &block[6 + i * entrySize];
                std::memcpy(at, e.key.data(), keySize);
                const std::uint32_t pointer = l == 0 ? e.pointer : first[l - 1] + e.pointer;
                // Pointer and count are stored high byte first with the top bit flipped: 3 becomes
                // 80 03, and a count of 100 becomes 80 64.
                at[keySize] = static_cast<std::uint8_t>(((pointer ^ 0x8000) >> 8) & 0xFF);
                at[keySize + 1] = static_cast<std::uint8_t>(pointer);
                at[keySize + 2] = static_cast<std::uint8_t>(((e.count ^ 0x8000) >> 8) & 0xFF);
                at[keySize + 3] = static_cast<std::uint8_t>(e.count);
                at[keySize + 4] = 0x80;
            }
            px.insert(px.end(), block.begin(), block.end());
        }
    }
    return px;
}

Bytes Join(const Bytes& db, const Bytes& px) {
    Bytes input = {static_cast<std::uint8_t>(db.size()), static_cast<std::uint8_t>(db.size() >> 8)};
    input.insert(input.end(), db.begin(), db.end());
    input.insert(input.end(), px.begin(), px.end());
    return input;
}

TableData MarketTable(int records, int keyFields) {
    TableData table(MarketSchema(keyFields));
    Bytes record(static_cast<std::size_t>(table.schema.recordSize));
    for (int i = 0; i < records; ++i) {
        std::fill(record.begin(), record.end(), 0);
        // Zero padding makes text order equal number order, so keys come out distinct and
        // ascending. The terminating zero lands on byte 6, the start of VALUE, so the number must
        // be written after the code. Record 5 gets "000015", 2.5, day 728056 and -2.
        std::snprintf(reinterpret_cast<char*>(record.data()), 7, "%06d", i * 3);
        PutDoubleBytes(&record[6], i * 0.5);
        PutDateBytes(&record[14], 728051 + i);
        // Every third record keeps zero bytes in N, and M is zero throughout.
        if (i % 3) PutShortBytes(&record[18], static_cast<std::int16_t>(i - 7));
        table.records.Append(record.data());
    }
    return table;
}

std::string scratch;

void RemoveScratch() {
    // With an error code remove_all reports failure without throwing, as an exception leaving an
    // exit handler would terminate the process.
    std::error_code ec;
    if (!scratch.empty()) std::filesystem::remove_all(scratch, ec);
}

}  // namespace

bool SplitInput(const std::uint8_t* data, std::size_t size, Input* out) {
    if (size < 2) return false;
    std::size_t n = data[0] | (data[1] << 8);
    std::size_t rest = size - 2;
    // A length beyond the input is clamped, so any prefix yields a valid split: 10 bytes claiming
    // 500 give a .DB of 8 and an empty .PX. The parts point into data and live only as long as it
    // does.
    if (n > rest) n = rest;
    *out = {data + 2, n, data + 2 + n, rest - n};
    return true;
}

Bytes InputOf(const TableData& table) {
    VectorSink db, px;
    Bytes keys;
    std::vector<std::uint32_t> counts;
    // The data file goes first, because writing it fills the keys and counts that the index is
    // built from.
    WriteDataFile(db, table, "SEED", &keys, &counts);
    if (table.schema.Keyed()) WriteIndexFile(px, table, keys, counts);
    // The prefix has 16 bits, so a seed's .DB must stay below 65536 bytes to be split where it was
    // joined.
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
    // As other writers leave tables (a 28-byte record: 146 in 4 KB).
    const TableData unkeyed = MarketTable(60, 0);
    seeds.push_back(Join(ForeignData(unkeyed, 12, 2, 36, 0, true), {}));  // pxlib's way: 2 KB, 7.x, cut
    seeds.push_back(Join(ForeignData(unkeyed, 3, 1, 36, 0, false), {}));  // 3.0, 1 KB blocks
    seeds.push_back(Join(ForeignData(unkeyed, 9, 4, 20, 2, true), {}));   // empty blocks in the chain
    const TableData keyed = MarketTable(300, 1);
    const Bytes db3 = ForeignData(keyed, 9, 3, 100, 0, true);
    seeds.push_back(Join(db3, ForeignIndex(db3, keyed.schema, 1, 2)));  // 1 KB index, three levels
    const Bytes db2 = ForeignData(keyed, 12, 2, 60, 3, false);
    seeds.push_back(Join(db2, ForeignIndex(db2, keyed.schema, 2, 5)));  // empty blocks, two levels
    seeds.push_back(Join(db2, {}));                                     // without its index
    Bytes stale = ForeignIndex(db2, keyed.schema, 2, 5);
    // Skips the index header and the first block's 6 bytes to reach the second character of the
    // first key: "000000" becomes "010000" while the .DB keeps the old key.
    stale[2048 + 6 + 1] ^= 0x01;                                        // an index out of date
    seeds.push_back(Join(db2, stale));
    return seeds;
}

std::string ScratchDirectory(const char* name) {
    std::string pattern = std::string("/tmp/") + name + ".XXXXXX";
    // mkdtemp replaces the X's in place, so pattern holds the real path afterwards. There is one
    // scratch for the process; a second call would leave the first directory behind.
    if (mkdtemp(pattern.data()) == nullptr) return "";
    scratch = pattern;
    std::atexit(RemoveScratch);
    return scratch;
}

void PrepareArguments(int* argc, char*** argv, const std::string& directory, bool artifactsHere,
                      const std::vector<Bytes>* seeds) {
    // Static, like arguments below, because argv points into these strings after the call returns.
    // Meant to be called once per process.
    static std::vector<std::string> added;
    bool hasCorpus = false;
    bool hasPrefix = false;
    for (int i = 1; i < *argc; ++i) {
        std::string argument = (*argv)[i];
        // Whatever does not start with a dash counts as a corpus, which turns the seeds off.
        hasCorpus |= argument[0] != '-';
        hasPrefix |= argument.rfind("-artifact_prefix=", 0) == 0;
    }
    if (artifactsHere && !hasPrefix) {
        std::error_code ec;
        std::string here = std::filesystem::current_path(ec).string();
        if (!ec) added.push_back("-artifact_prefix=" + here + "/");
    }
    if (!hasCorpus && !directory.empty()) {
        std::string seedDirectory = directory + "/seeds";
        mkdir(seedDirectory.c_str(), 0700);
        int n = 0;
        // The conditional yields a temporary vector, copied from *seeds or freshly built, which
        // the loop keeps alive.
        for (const Bytes& seed : seeds ? *seeds : SeedTables()) {
            std::string path = seedDirectory + "/seed" + std::to_string(n++);
            if (FILE* f = std::fopen(path.c_str(), "wb")) {
                std::fwrite(seed.data(), 1, seed.size(), f);
                std::fclose(f);
            }
        }
        added.push_back(seedDirectory);
    }
    static std::vector<char*> arguments(*argv, *argv + *argc);
    // Pointers are taken only after the last push_back to added, as growing that vector could move
    // the strings. The closing null is left out of argc.
    for (std::string& a : added) arguments.push_back(a.data());
    arguments.push_back(nullptr);
    *argc = static_cast<int>(arguments.size()) - 1;
    *argv = arguments.data();
}

}  // namespace fuzz_support
