#include "platform/paradox/TableFile.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "platform/paradox/Errors.h"
#include "platform/paradox/FileIo.h"

namespace platform::paradox {
namespace {

constexpr int kDataHeaderStart = 0x78;   // field descriptions of 4.x .DB files
constexpr int kCommonHeaderEnd = 0x58;   // field descriptions of .PX and 3.x files
constexpr int kTableNameLength = 79;
constexpr std::uint8_t kFileKeyed = 0;
constexpr std::uint8_t kFileIndex = 1;
constexpr std::uint8_t kFileUnkeyed = 2;
constexpr std::uint8_t kVersion4 = 9;
constexpr std::uint32_t kMaxBlocks = 65535;
constexpr std::uint16_t kCodePageGb = 936;
const char kSortOrderId[] = "ascii";

bool BlockSizeCodeValid(std::uint8_t code) {
    return code == 1 || code == 2 || code == 3 || code == 4 || code == 8 || code == 16 || code == 32;
}

bool TypeFromCode(std::uint8_t code, std::uint8_t width, FieldType* type) {
    switch (code) {
        case 0x01: *type = FieldType::Alpha; return width >= 1;
        case 0x02: *type = FieldType::Date; return width == 4;
        case 0x03: *type = FieldType::Short; return width == 2;
        case 0x05: *type = FieldType::Money; return width == 8;
        case 0x06: *type = FieldType::Number; return width == 8;
        default: return false;
    }
}

// The record count a block header's size word gives, or -1 when it is
// impossible for the block.
long BlockRecordCount(int addDataSize, int recordSize, int blockSize) {
    if (addDataSize < 0) return addDataSize == -recordSize ? 0 : -1;
    if (addDataSize % recordSize != 0) return -1;
    if (addDataSize + recordSize > blockSize - kBlockHeaderSize) return -1;
    return addDataSize / recordSize + 1;
}

std::uint16_t IndexPointer(const std::uint8_t* bytes) {
    return static_cast<std::uint16_t>(((bytes[0] << 8) | bytes[1]) ^ 0x8000);
}

void PutIndexPointer(std::uint8_t* bytes, std::uint32_t value) {
    auto u = static_cast<std::uint16_t>((value > 0xFFFF ? 0xFFFF : value) ^ 0x8000);
    bytes[0] = static_cast<std::uint8_t>(u >> 8);
    bytes[1] = static_cast<std::uint8_t>(u);
}

// Fixed bytes the format layer writes at the start of every header.
void PutCommonHeader(std::vector<std::uint8_t>& h, int recordSize, std::uint8_t fileType, int blockSize,
                     std::uint32_t records, std::uint32_t blocks, int fields) {
    PutLe16(&h[0x00], static_cast<std::uint32_t>(recordSize));
    PutLe16(&h[0x02], static_cast<std::uint32_t>(h.size()));
    h[0x04] = fileType;
    h[0x05] = static_cast<std::uint8_t>(blockSize / 1024);
    PutLe32(&h[0x06], records);
    PutLe16(&h[0x0A], blocks);
    PutLe16(&h[0x0C], blocks);
    PutLe16(&h[0x0E], blocks > 0 ? 1 : 0);
    PutLe16(&h[0x10], blocks);
    PutLe16(&h[0x21], static_cast<std::uint32_t>(fields));
    h[0x39] = kVersion4;
    PutLe16(&h[0x3A], blocks);
}

std::size_t RoundHeader(std::size_t used) { return (used / 0x800 + 1) * 0x800; }

// Writes one block: next/prev links, size word, records, zero padding.
class BlockWriter {
public:
    BlockWriter(ByteSink& sink, int recordSize, int blockSize)
        : sink_(sink), recordSize_(recordSize), block_(static_cast<std::size_t>(blockSize)) {}
    int Emit(std::uint32_t number, std::uint32_t total, const std::uint8_t* records, std::size_t count) {
        std::fill(block_.begin(), block_.end(), 0);
        PutLe16(&block_[0], number < total ? number + 1 : 0);
        PutLe16(&block_[2], number > 1 ? number - 1 : 0);
        auto size = static_cast<int>(count) * recordSize_ - recordSize_;
        PutLe16(&block_[4], static_cast<std::uint32_t>(static_cast<std::uint16_t>(static_cast<std::int16_t>(size))));
        std::memcpy(&block_[kBlockHeaderSize], records, count * static_cast<std::size_t>(recordSize_));
        return sink_.Write(block_.data(), block_.size());
    }

private:
    ByteSink& sink_;
    int recordSize_;
    std::vector<std::uint8_t> block_;
};

}  // namespace

int MemorySource::Read(std::uint64_t offset, void* buffer, std::size_t size) {
    if (offset > size_ || size > size_ - offset) return kTableCorrupt;
    std::memcpy(buffer, data_ + offset, size);
    return kOk;
}

int FileSource::Read(std::uint64_t offset, void* buffer, std::size_t size) {
    if (offset > size_ || size > size_ - offset) return kTableCorrupt;
    int result = Io().ReadAt(fd_, offset, buffer, size);
    return result < 0 ? -result : kOk;
}

int DataBlockSize(int recordSize) {
    if (recordSize <= 0) return 0;
    if (recordSize <= kBlockSize - kBlockHeaderSize) return kBlockSize;
    for (int code : {8, 16, 32}) {
        if (recordSize <= code * 1024 - kBlockHeaderSize) return code * 1024;
    }
    return 0;
}

std::uint64_t Capacity(const Schema& schema) {
    const int blockSize = DataBlockSize(schema.recordSize);
    if (blockSize == 0) return 0;
    return kMaxBlocks * static_cast<std::uint64_t>((blockSize - kBlockHeaderSize) / schema.recordSize);
}

int ReadDataFile(ByteSource& source, TableData* out, DataLayout* layout) {
    const std::uint64_t fileSize = source.Size();
    if (fileSize < kDataHeaderStart) return kTableCorrupt;
    std::uint8_t fixed[kDataHeaderStart];
    if (int e = source.Read(0, fixed, sizeof fixed)) return e;

    const int recordSize = Le16(&fixed[0x00]);
    const int headerSize = Le16(&fixed[0x02]);
    const std::uint8_t fileType = fixed[0x04];
    const std::uint8_t sizeCode = fixed[0x05];
    const std::uint32_t recordCount = Le32(&fixed[0x06]);
    const std::uint32_t fileBlocks = Le16(&fixed[0x0C]);
    const std::uint32_t firstBlock = Le16(&fixed[0x0E]);
    const int fieldCount = Le16(&fixed[0x21]);
    int keyFields = Le16(&fixed[0x23]);
    const std::uint8_t version = fixed[0x39];

    if (fileType != kFileKeyed && fileType != kFileUnkeyed) return kTableCorrupt;
    if (!BlockSizeCodeValid(sizeCode)) return kTableCorrupt;
    if (version < 3 || version > 12) return kTableCorrupt;
    const int blockSize = sizeCode * 1024;
    if (recordSize < 1 || recordSize > blockSize - kBlockHeaderSize) return kTableCorrupt;
    if (fieldCount < 1 || fieldCount > kMaxFields) return kTableCorrupt;
    if (fileType == kFileUnkeyed) keyFields = 0;
    if (fileType == kFileKeyed && (keyFields < 1 || keyFields > fieldCount)) return kTableCorrupt;
    if (headerSize < kDataHeaderStart || static_cast<std::uint64_t>(headerSize) > fileSize) return kTableCorrupt;

    const bool modern = version >= 5;
    std::uint32_t encryption = Le32(&fixed[0x25]);
    if (modern && encryption == 0xFF00FF00u) encryption = Le32(&fixed[0x5C]);
    if (encryption != 0) return kTableCorrupt;  // encrypted tables are not ours to read

    std::vector<std::uint8_t> header(static_cast<std::size_t>(headerSize));
    if (int e = source.Read(0, header.data(), header.size())) return e;

    const std::size_t infoStart = modern ? kDataHeaderStart : kCommonHeaderEnd;
    const std::size_t tableNameLength = version == 12 ? 261 : kTableNameLength;
    const auto n = static_cast<std::size_t>(fieldCount);
    std::size_t namesAt = infoStart + 2 * n + 4 + 4 * n + tableNameLength;
    if (namesAt > header.size()) return kTableCorrupt;

    Schema schema;
    schema.keyFields = keyFields;
    schema.fields.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        std::uint8_t code = header[infoStart + 2 * i];
        std::uint8_t width = header[infoStart + 2 * i + 1];
        if (!TypeFromCode(code, width, &schema.fields[i].type)) return kTableCorrupt;
        schema.fields[i].width = width;
    }
    for (std::size_t i = 0; i < n; ++i) {
        auto* begin = header.data() + namesAt;
        auto* end = static_cast<std::uint8_t*>(std::memchr(begin, 0, header.size() - namesAt));
        if (end == nullptr) return kTableCorrupt;
        // Longer names are not Paradox field names (and could make a header
        // too large for its size field when the table is written anew).
        if (end - begin > kMaxFieldNameLength) return kTableCorrupt;
        schema.fields[i].name.assign(reinterpret_cast<char*>(begin), static_cast<std::size_t>(end - begin));
        namesAt += static_cast<std::size_t>(end - begin) + 1;
    }
    schema.Layout();
    if (schema.recordSize != recordSize) return kTableCorrupt;
    if (schema.Keyed() && schema.KeySize() > kMaxKeySize) return kTableCorrupt;

    // Walk the chain first, so that nothing is allocated for records the
    // file does not hold.
    std::vector<std::uint8_t> block(static_cast<std::size_t>(blockSize));
    std::vector<bool> seen(fileBlocks + 1, false);
    DataLayout chain;
    std::uint64_t total = 0;
    std::uint32_t number = fileBlocks > 0 ? firstBlock : 0;
    while (number != 0) {
        if (number > fileBlocks || seen[number]) return kTableCorrupt;
        seen[number] = true;
        std::uint64_t offset = static_cast<std::uint64_t>(headerSize) +
                               static_cast<std::uint64_t>(number - 1) * static_cast<std::uint64_t>(blockSize);
        if (offset + static_cast<std::uint64_t>(blockSize) > fileSize) return kTableCorrupt;
        std::uint8_t head[kBlockHeaderSize];
        if (int e = source.Read(offset, head, sizeof head)) return e;
        long count = BlockRecordCount(static_cast<std::int16_t>(Le16(&head[4])), recordSize, blockSize);
        if (count < 0) return kTableCorrupt;
        chain.blocks.push_back({static_cast<std::uint16_t>(number), static_cast<std::uint32_t>(count)});
        total += static_cast<std::uint64_t>(count);
        number = Le16(&head[0]);
    }
    if (total != recordCount) return kTableCorrupt;

    TableData data(schema);
    data.stamp = modern ? Le32(&fixed[0x60]) : 0;
    data.records.Reserve(static_cast<std::size_t>(total));
    for (const DataLayout::Block& b : chain.blocks) {
        if (b.count == 0) continue;
        std::uint64_t offset = static_cast<std::uint64_t>(headerSize) +
                               static_cast<std::uint64_t>(b.number - 1) * static_cast<std::uint64_t>(blockSize);
        std::size_t bytes = static_cast<std::size_t>(b.count) * static_cast<std::size_t>(recordSize);
        if (int e = source.Read(offset + kBlockHeaderSize, block.data(), bytes)) return e;
        for (std::uint32_t r = 0; r < b.count; ++r) {
            data.records.Append(block.data() + static_cast<std::size_t>(r) * static_cast<std::size_t>(recordSize));
        }
    }
    if (!data.KeysOrdered()) return kTableCorrupt;
    *out = std::move(data);
    if (layout) *layout = std::move(chain);
    return kOk;
}

int CheckIndexFile(ByteSource& source, const TableData& table, const DataLayout& layout,
                   std::uint32_t* stamp) {
    const Schema& schema = table.schema;
    const std::uint64_t fileSize = source.Size();
    if (fileSize < kCommonHeaderEnd) return kIndexCorrupt;
    std::uint8_t fixed[kCommonHeaderEnd];
    if (source.Read(0, fixed, sizeof fixed) != kOk) return kIndexCorrupt;
    const int keySize = schema.KeySize();
    const int recordSize = Le16(&fixed[0x00]);
    const int headerSize = Le16(&fixed[0x02]);
    const std::uint8_t sizeCode = fixed[0x05];
    const std::uint32_t entryCount = Le32(&fixed[0x06]);
    const std::uint32_t fileBlocks = Le16(&fixed[0x0C]);
    const std::uint32_t root = Le16(&fixed[0x1E]);
    const int levels = fixed[0x20];
    const int fieldCount = Le16(&fixed[0x21]);
    *stamp = Le32(&fixed[0x16]);
    if (fixed[0x04] != kFileIndex || !BlockSizeCodeValid(sizeCode)) return kIndexCorrupt;
    if (fixed[0x39] < 3 || fixed[0x39] > 12) return kIndexCorrupt;
    if (recordSize != keySize + 6 || fieldCount != schema.keyFields) return kIndexCorrupt;
    const auto infoEnd = static_cast<std::size_t>(kCommonHeaderEnd + 2 * fieldCount);
    if (headerSize < static_cast<int>(infoEnd) || static_cast<std::uint64_t>(headerSize) > fileSize) {
        return kIndexCorrupt;
    }
    std::vector<std::uint8_t> info(infoEnd - kCommonHeaderEnd);
    if (source.Read(kCommonHeaderEnd, info.data(), info.size()) != kOk) return kIndexCorrupt;
    for (int i = 0; i < fieldCount; ++i) {
        FieldType type;
        if (!TypeFromCode(info[2 * i], info[2 * i + 1], &type) || type != schema.fields[i].type ||
            info[2 * i + 1] != schema.fields[i].width) {
            return kIndexCorrupt;
        }
    }
    const int blockSize = sizeCode * 1024;
    if (recordSize > blockSize - kBlockHeaderSize) return kIndexCorrupt;

    std::vector<DataLayout::Block> expected;
    for (const DataLayout::Block& b : layout.blocks) {
        if (b.count > 0) expected.push_back(b);
    }
    if (expected.empty()) return entryCount == 0 ? kOk : kIndexCorrupt;
    if (levels < 1 || levels > 16 || root < 1 || root > fileBlocks) return kIndexCorrupt;
    if (static_cast<std::uint64_t>(headerSize) + static_cast<std::uint64_t>(fileBlocks) * static_cast<std::uint64_t>(blockSize) >
        fileSize) {
        return kIndexCorrupt;
    }

    // Descend the tree from the root, collecting the level-1 entries in order.
    struct Entry {
        std::vector<std::uint8_t> key;
        std::uint16_t pointer;
        std::uint16_t stats;
    };
    std::vector<Entry> leaves;
    std::vector<bool> seen(fileBlocks + 1, false);
    std::uint64_t visitedEntries = 0;
    std::vector<std::uint8_t> block(static_cast<std::size_t>(blockSize));
    struct Frame {
        std::uint32_t number;
        int level;
    };
    // An explicit stack keeps hostile depth off the call stack.
    std::vector<Frame> stack{{root, levels}};
    while (!stack.empty()) {
        Frame frame = stack.back();
        stack.pop_back();
        if (frame.number < 1 || frame.number > fileBlocks || seen[frame.number]) return kIndexCorrupt;
        seen[frame.number] = true;
        std::uint64_t offset = static_cast<std::uint64_t>(headerSize) +
                               static_cast<std::uint64_t>(frame.number - 1) * static_cast<std::uint64_t>(blockSize);
        if (source.Read(offset, block.data(), block.size()) != kOk) return kIndexCorrupt;
        long count = BlockRecordCount(static_cast<std::int16_t>(Le16(&block[4])), recordSize, blockSize);
        if (count <= 0) return kIndexCorrupt;
        visitedEntries += static_cast<std::uint64_t>(count);
        std::vector<Frame> children;
        for (long i = 0; i < count; ++i) {
            const std::uint8_t* entry = &block[kBlockHeaderSize + static_cast<std::size_t>(i) * static_cast<std::size_t>(recordSize)];
            std::uint16_t pointer = IndexPointer(entry + keySize);
            if (frame.level == 1) {
                if (leaves.size() >= expected.size()) return kIndexCorrupt;
                leaves.push_back({std::vector<std::uint8_t>(entry, entry + keySize), pointer, IndexPointer(entry + keySize + 2)});
            } else {
                children.push_back({pointer, frame.level - 1});
            }
        }
        // Children are visited in order: push them in reverse.
        for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back(*it);
    }
    if (visitedEntries != entryCount || leaves.size() != expected.size()) return kIndexCorrupt;

    // Each leaf names its data block, its record count and its first key.
    std::size_t position = 0;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        if (leaves[i].pointer != expected[i].number || leaves[i].stats != expected[i].count) return kIndexCorrupt;
        if (std::memcmp(leaves[i].key.data(), table.records.At(position), static_cast<std::size_t>(keySize)) != 0) {
            return kIndexCorrupt;
        }
        position += expected[i].count;
    }
    return kOk;
}

int WriteDataFile(ByteSink& sink, const TableData& table, const std::string& tableName,
                  std::vector<std::uint8_t>* firstKeys, std::vector<std::uint32_t>* blockCounts) {
    const Schema& schema = table.schema;
    const std::size_t n = schema.fields.size();
    const auto recordSize = static_cast<std::size_t>(schema.recordSize);
    const int blockSize = DataBlockSize(schema.recordSize);
    if (blockSize == 0) return kRecordTooLong;
    const std::size_t perBlock = static_cast<std::size_t>(blockSize - kBlockHeaderSize) / recordSize;
    const std::size_t records = table.records.size();
    const std::size_t blocks = (records + perBlock - 1) / perBlock;
    if (blocks > kMaxBlocks) return kTableFull;

    std::size_t namesSize = 0;
    for (const Field& f : schema.fields) namesSize += f.name.size() + 1;
    const std::size_t used = kDataHeaderStart + 2 * n + 4 + 4 * n + kTableNameLength + namesSize + 2 * n +
                             sizeof kSortOrderId;
    // The header size is a 16-bit field: a header that does not fit it is
    // never written (the names make the header long; the reader takes at
    // most 25 bytes a name, which keeps 255 fields far below this).
    if (RoundHeader(used) > 0xFFFF) return kBadFieldName;
    std::vector<std::uint8_t> h(RoundHeader(used), 0);
    PutCommonHeader(h, schema.recordSize, schema.Keyed() ? kFileKeyed : kFileUnkeyed, blockSize,
                    static_cast<std::uint32_t>(records), static_cast<std::uint32_t>(blocks), static_cast<int>(n));
    PutLe16(&h[0x12], schema.Keyed() ? 12 : 0);
    PutLe16(&h[0x23], static_cast<std::uint32_t>(schema.keyFields));
    PutLe32(&h[0x25], 0xFF00FF00u);
    h[0x2D] = 2;  // header written more than once: readers trust the .PX
    h[0x2E] = 1;
    PutLe32(&h[0x30], static_cast<std::uint32_t>(kDataHeaderStart + 2 * n));
    PutLe32(&h[0x34], kDataHeaderStart);
    h[0x3E] = 0x1F;
    h[0x3F] = 0x0F;
    PutLe16(&h[0x51], static_cast<std::uint32_t>(used));
    h[0x56] = 0x20;
    PutLe16(&h[0x58], 0x0109);
    PutLe16(&h[0x5A], 0x0109);
    PutLe32(&h[0x60], table.stamp);
    PutLe16(&h[0x64], static_cast<std::uint32_t>(n + 1));
    PutLe16(&h[0x66], static_cast<std::uint32_t>(0x20 + n * 6 + 4 + kTableNameLength + namesSize));
    PutLe16(&h[0x6A], kCodePageGb);
    h[0x6C] = 1;
    h[0x6D] = 1;
    std::size_t at = kDataHeaderStart;
    for (const Field& f : schema.fields) {
        h[at++] = static_cast<std::uint8_t>(f.type);
        h[at++] = static_cast<std::uint8_t>(f.width);
    }
    PutLe32(&h[at], static_cast<std::uint32_t>(at + 4 + 4 * n));  // table name pointer
    at += 4;
    std::size_t nameOffset = kDataHeaderStart + 2 * n + 4 + 4 * n + kTableNameLength;
    for (const Field& f : schema.fields) {
        PutLe32(&h[at], static_cast<std::uint32_t>(nameOffset));
        at += 4;
        nameOffset += f.name.size() + 1;
    }
    std::memcpy(&h[at], tableName.data(), std::min<std::size_t>(tableName.size(), kTableNameLength - 1));
    at += kTableNameLength;
    for (const Field& f : schema.fields) {
        std::memcpy(&h[at], f.name.data(), f.name.size());
        at += f.name.size() + 1;
    }
    for (std::size_t i = 0; i < n; ++i) {
        PutLe16(&h[at], static_cast<std::uint32_t>(i + 1));
        at += 2;
    }
    std::memcpy(&h[at], kSortOrderId, sizeof kSortOrderId);
    if (int e = sink.Write(h.data(), h.size())) return e;

    // Pack the records: runs of the store are cut into blocks of perBlock.
    BlockWriter writer(sink, schema.recordSize, blockSize);
    std::vector<std::uint8_t> pending;
    pending.reserve(perBlock * recordSize);
    std::uint32_t number = 0;
    int error = kOk;
    auto flush = [&]() {
        ++number;
        std::size_t count = pending.size() / recordSize;
        if (firstKeys) firstKeys->insert(firstKeys->end(), pending.begin(), pending.begin() + schema.KeySize());
        if (blockCounts) blockCounts->push_back(static_cast<std::uint32_t>(count));
        error = writer.Emit(number, static_cast<std::uint32_t>(blocks), pending.data(), count);
        pending.clear();
    };
    table.records.ForEachRun([&](const std::uint8_t* run, std::size_t count) {
        while (count > 0 && error == kOk) {
            std::size_t room = perBlock - pending.size() / recordSize;
            std::size_t take = std::min(room, count);
            pending.insert(pending.end(), run, run + take * recordSize);
            run += take * recordSize;
            count -= take;
            if (pending.size() / recordSize == perBlock) flush();
        }
    });
    if (error == kOk && !pending.empty()) flush();
    return error;
}

int WriteIndexFile(ByteSink& sink, const TableData& table, const std::vector<std::uint8_t>& firstKeys,
                   const std::vector<std::uint32_t>& blockCounts) {
    const Schema& schema = table.schema;
    const auto keySize = static_cast<std::size_t>(schema.KeySize());
    const std::size_t entrySize = keySize + 6;
    const std::size_t perBlock = (kBlockSize - kBlockHeaderSize) / entrySize;

    // Levels bottom-up: each entry is (key, pointer, stats).
    struct Entry {
        const std::uint8_t* key;
        std::uint32_t pointer;
        std::uint32_t stats;
    };
    std::vector<std::vector<Entry>> levels;
    std::vector<Entry> bottom;
    for (std::size_t i = 0; i < blockCounts.size(); ++i) {
        bottom.push_back({firstKeys.data() + i * keySize, static_cast<std::uint32_t>(i + 1), blockCounts[i]});
    }
    if (!bottom.empty()) levels.push_back(std::move(bottom));
    // Until one block holds the top level; the pointers of level k+1 are
    // block indexes within level k, renumbered once the layout is known.
    while (!levels.empty() && levels.back().size() > perBlock) {
        const std::vector<Entry>& below = levels.back();
        std::vector<Entry> above;
        for (std::size_t b = 0; b * perBlock < below.size(); ++b) {
            std::uint32_t stats = 0;
            for (std::size_t i = b * perBlock; i < std::min(below.size(), (b + 1) * perBlock); ++i) stats += below[i].stats;
            above.push_back({below[b * perBlock].key, static_cast<std::uint32_t>(b), stats});
        }
        levels.push_back(std::move(above));
    }
    // Blocks in file order: the top level first, level 1 last.
    std::vector<std::uint32_t> firstNumber(levels.size());
    std::uint32_t blocks = 0;
    std::uint32_t entries = 0;
    for (std::size_t l = levels.size(); l-- > 0;) {
        firstNumber[l] = blocks + 1;
        blocks += static_cast<std::uint32_t>((levels[l].size() + perBlock - 1) / perBlock);
        entries += static_cast<std::uint32_t>(levels[l].size());
    }
    if (blocks > kMaxBlocks) return kTableFull;

    const std::size_t used = kCommonHeaderEnd + 2 * static_cast<std::size_t>(schema.keyFields) + 4 + kTableNameLength;
    std::vector<std::uint8_t> h(RoundHeader(used), 0);
    PutCommonHeader(h, static_cast<int>(entrySize), kFileIndex, kBlockSize, entries, blocks, schema.keyFields);
    PutLe16(&h[0x12], 17);
    PutLe32(&h[0x16], table.stamp);
    PutLe16(&h[0x1E], levels.empty() ? 1 : firstNumber.back());
    h[0x20] = static_cast<std::uint8_t>(levels.empty() ? 1 : levels.size());
    h[0x2C] = 102;
    PutLe32(&h[0x49], 1);
    PutLe16(&h[0x51], static_cast<std::uint32_t>(used));
    std::size_t at = kCommonHeaderEnd;
    for (int i = 0; i < schema.keyFields; ++i) {
        h[at++] = static_cast<std::uint8_t>(schema.fields[i].type);
        h[at++] = static_cast<std::uint8_t>(schema.fields[i].width);
    }
    PutLe32(&h[at], static_cast<std::uint32_t>(at + 4));
    if (int e = sink.Write(h.data(), h.size())) return e;

    BlockWriter writer(sink, static_cast<int>(entrySize), kBlockSize);
    std::vector<std::uint8_t> pending;
    std::uint32_t number = 0;
    for (std::size_t l = levels.size(); l-- > 0;) {
        const std::vector<Entry>& level = levels[l];
        for (std::size_t b = 0; b * perBlock < level.size(); ++b) {
            pending.clear();
            for (std::size_t i = b * perBlock; i < std::min(level.size(), (b + 1) * perBlock); ++i) {
                const Entry& e = level[i];
                std::size_t start = pending.size();
                pending.resize(start + entrySize, 0);
                std::memcpy(&pending[start], e.key, keySize);
                std::uint32_t pointer = l == 0 ? e.pointer : firstNumber[l - 1] + e.pointer;
                PutIndexPointer(&pending[start + keySize], pointer);
                PutIndexPointer(&pending[start + keySize + 2], e.stats);
                PutIndexPointer(&pending[start + keySize + 4], 0);
            }
            ++number;
            if (int e = writer.Emit(number, blocks, pending.data(), pending.size() / entrySize)) return e;
        }
    }
    return kOk;
}

namespace {

// Buffers writes to a file descriptor in 1 MB pieces.
class FileSink : public ByteSink {
public:
    explicit FileSink(int fd) : fd_(fd) { buffer_.reserve(kCapacity); }
    int Write(const std::uint8_t* data, std::size_t size) override {
        if (buffer_.size() + size > kCapacity) {
            if (int e = Flush()) return e;
        }
        if (size >= kCapacity) {
            int r = Io().Write(fd_, data, size);
            return r < 0 ? -r : kOk;
        }
        buffer_.insert(buffer_.end(), data, data + size);
        return kOk;
    }
    int Flush() {
        if (buffer_.empty()) return kOk;
        int r = Io().Write(fd_, buffer_.data(), buffer_.size());
        buffer_.clear();
        return r < 0 ? -r : kOk;
    }

private:
    static constexpr std::size_t kCapacity = 1 << 20;
    int fd_;
    std::vector<std::uint8_t> buffer_;
};

int OpenForReading(const std::string& path, FileHandle* handle, std::uint64_t* size) {
    int fd = Io().Open(path, FileIo::Mode::Read);
    if (fd < 0) return -fd;
    *handle = FileHandle(fd);
    std::int64_t s = Io().Size(fd);
    if (s < 0) return static_cast<int>(-s);
    *size = static_cast<std::uint64_t>(s);
    return kOk;
}

std::string TemporaryName(const std::string& path) { return path + ".tmp"; }

// Writes one file through write(), syncs and closes it.
template <typename Body>
int WriteWhole(const std::string& path, Body&& body) {
    int fd = Io().Open(path, FileIo::Mode::CreateTruncate);
    if (fd < 0) return -fd;
    FileHandle handle(fd);
    FileSink sink(fd);
    int error = body(sink);
    if (error == kOk) error = sink.Flush();
    if (error == kOk) {
        int r = Io().Sync(fd);
        if (r < 0) error = -r;
    }
    int closed = handle.CloseChecked();
    return error != kOk ? error : closed;
}

}  // namespace

int LoadTableFiles(const std::string& dbPath, const std::string& pxPath, TableData* out,
                   bool* rebuildIndex) {
    *rebuildIndex = false;
    FileHandle db;
    std::uint64_t size = 0;
    if (int e = OpenForReading(dbPath, &db, &size)) return e;
    FileSource source(db.get(), size);
    DataLayout layout;
    TableData data;
    if (int e = ReadDataFile(source, &data, &layout)) return e;
    if (data.schema.Keyed()) {
        FileHandle px;
        std::uint64_t pxSize = 0;
        int e = OpenForReading(pxPath, &px, &pxSize);
        if (e == kTableNotFound) return kIndexCorrupt;
        if (e) return e;
        FileSource pxSource(px.get(), pxSize);
        std::uint32_t indexStamp = 0;
        e = CheckIndexFile(pxSource, data, layout, &indexStamp);
        if (e != kOk) {
            if (e != kIndexCorrupt || indexStamp != data.stamp + 1) return e;
            *rebuildIndex = true;
        }
    }
    *out = std::move(data);
    return kOk;
}

int SaveTableFiles(const std::string& directory, const std::string& dbPath, const std::string& pxPath,
                   const TableData& table, const std::string& tableName) {
    const std::string dbTemporary = TemporaryName(dbPath);
    const std::string pxTemporary = TemporaryName(pxPath);
    std::vector<std::uint8_t> firstKeys;
    std::vector<std::uint32_t> blockCounts;
    int error = WriteWhole(dbTemporary, [&](ByteSink& sink) {
        return WriteDataFile(sink, table, tableName, &firstKeys, &blockCounts);
    });
    if (error == kOk && table.schema.Keyed()) {
        error = WriteWhole(pxTemporary, [&](ByteSink& sink) {
            return WriteIndexFile(sink, table, firstKeys, blockCounts);
        });
    }
    if (error == kOk && table.schema.Keyed()) {
        int r = Io().Rename(pxTemporary, pxPath);
        if (r < 0) error = -r;
    }
    if (error == kOk) {
        int r = Io().Rename(dbTemporary, dbPath);
        if (r < 0) error = -r;
    }
    if (error != kOk) {
        Io().Remove(dbTemporary);
        Io().Remove(pxTemporary);
        return error;
    }
    if (!table.schema.Keyed()) Io().Remove(pxPath);
    Io().SyncDirectory(directory);
    return kOk;
}

}  // namespace platform::paradox
