#include "platform/paradox/TableFile.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>

#include "platform/paradox/Errors.h"
#include "platform/paradox/FileIo.h"
#include "platform/paradox/TableCipher.h"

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

// A field of any type from its header entry: its type, its bytes in the
// record and (BCD, whose entry gives them in place of a width) its decimals.
bool FieldFromCode(std::uint8_t code, std::uint8_t width, Field* field) {
    field->decimals = 0;
    field->width = width;
    if (TypeFromCode(code, width, &field->type)) return true;
    switch (code) {
        case 0x04: field->type = FieldType::Long; return width == 4;
        case 0x09: field->type = FieldType::Logical; return width == 1;
        case 0x14: field->type = FieldType::Time; return width == 4;
        case 0x15: field->type = FieldType::Timestamp; return width == 8;
        case 0x16: field->type = FieldType::Autoincrement; return width == 4;
        case 0x18: field->type = FieldType::Bytes; return width >= 1;
        case 0x17:
            field->type = FieldType::Bcd;
            field->width = 17;
            field->decimals = width;
            return width <= 32;
        case 0x0C: field->type = FieldType::Memo; return width >= 10;
        case 0x0D: field->type = FieldType::Binary; return width >= 10;
        case 0x0E: field->type = FieldType::FormattedMemo; return width >= 10;
        case 0x0F: field->type = FieldType::Ole; return width >= 10;
        case 0x10: field->type = FieldType::Graphic; return width >= 10;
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

// Block numbers and counts in the index are Paradox short integers (the
// layout keeps them at most 0x7FFF, which other readers take as signed).
void PutIndexPointer(std::uint8_t* bytes, std::uint32_t value) {
    auto u = static_cast<std::uint16_t>((value > 0x7FFF ? 0x7FFF : value) ^ 0x8000);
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

namespace {

int Refuse(std::string* problem, const std::string& what) {
    if (problem) *problem = what;
    return kTableCorrupt;
}

const char* TypeName(std::uint8_t code) {
    switch (code) {
        case 0x01: return "Alpha";
        case 0x02: return "Date";
        case 0x03: return "Short";
        case 0x04: return "Long";
        case 0x05: return "Money";
        case 0x06: return "Number";
        case 0x09: return "Logical";
        case 0x0C: return "Memo";
        case 0x0D: return "Binary";
        case 0x0E: return "Formatted memo";
        case 0x0F: return "OLE";
        case 0x10: return "Graphic";
        case 0x14: return "Time";
        case 0x15: return "Timestamp";
        case 0x16: return "Autoincrement";
        case 0x17: return "BCD";
        case 0x18: return "Bytes";
        default: return nullptr;
    }
}

// Whether tables of this version may have fields of this type: 3.x knew
// the five the engine reads, 4.x added the BLOb types, 5.0 the rest.
bool TypeOfVersion(std::uint8_t code, std::uint8_t version) {
    switch (code) {
        case 0x01: case 0x02: case 0x03: case 0x05: case 0x06: return true;
        case 0x0C: case 0x0D: case 0x0E: case 0x0F: case 0x10: return version >= 5;
        case 0x04: case 0x09: case 0x14: case 0x15: case 0x16: case 0x17: case 0x18: return version >= 10;
        default: return false;
    }
}

std::string VersionName(std::uint8_t version) {
    if (version <= 4) return version == 3 ? "3.0" : "3.5";
    if (version <= 9) return "4.x";
    if (version <= 11) return "5.x";
    return "7.x";
}

std::string Hex(unsigned value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%02X", value);
    return text;
}

std::uint64_t BlockOffset(int headerSize, std::uint32_t number, int blockSize) {
    return static_cast<std::uint64_t>(headerSize) +
           static_cast<std::uint64_t>(number - 1) * static_cast<std::uint64_t>(blockSize);
}

}  // namespace

namespace {

// Bytes in memory that records may stay in.
class OwnedSource : public MemorySource {
public:
    explicit OwnedSource(std::shared_ptr<std::vector<std::uint8_t>> bytes)
        : MemorySource(bytes->data(), bytes->size()), bytes_(std::move(bytes)) {}
    std::shared_ptr<const void> Owner() const override { return bytes_; }

private:
    std::shared_ptr<std::vector<std::uint8_t>> bytes_;
};

}  // namespace

std::uint32_t TableEncryption(const std::uint8_t* header, std::size_t size) {
    if (size < kDataHeaderStart) return 0;
    std::uint32_t encryption = Le32(&header[0x25]);
    if (header[0x39] >= 5 && encryption == 0xFF00FF00u) encryption = Le32(&header[0x5C]);
    return encryption;
}

int ReadDataFile(ByteSource& source, TableData* out, DataLayout* layout, std::string* problem) {
    return ReadDataFile(source, out, layout, problem, ReadOptions{});
}

int ReadDataFile(ByteSource& source, TableData* out, DataLayout* layout, std::string* problem,
                 const ReadOptions& options) {
    const std::uint64_t fileSize = source.Size();
    if (fileSize < kDataHeaderStart) {
        return Refuse(problem, "the file (" + std::to_string(fileSize) + " bytes) is too short for a table header");
    }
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

    if (fileType != kFileKeyed && fileType != kFileUnkeyed) {
        return Refuse(problem, "file type " + std::to_string(fileType) + " is not a table's (0 keyed, 2 unkeyed)");
    }
    if (version < 3 || version > 12) {
        return Refuse(problem, "version code " + std::to_string(version) + " is no Paradox version's (3 to 12)");
    }
    if (!BlockSizeCodeValid(sizeCode)) {
        return Refuse(problem, "block size code " + std::to_string(sizeCode) + " is not one of 1, 2, 3, 4, 8, 16, 32 (KB)");
    }
    const int blockSize = sizeCode * 1024;
    if (recordSize < 1 || recordSize > blockSize - kBlockHeaderSize) {
        return Refuse(problem, "record size " + std::to_string(recordSize) + " does not fit a block of " +
                                   std::to_string(blockSize) + " bytes");
    }
    if (fieldCount < 1 || fieldCount > kMaxFields) {
        return Refuse(problem, "field count " + std::to_string(fieldCount) + " is not 1 to 255");
    }
    if (fileType == kFileUnkeyed) keyFields = 0;
    if (fileType == kFileKeyed && (keyFields < 1 || keyFields > fieldCount)) {
        return Refuse(problem, "a keyed table with " + std::to_string(keyFields) + " key fields of " +
                                   std::to_string(fieldCount));
    }
    if (headerSize < kDataHeaderStart || static_cast<std::uint64_t>(headerSize) > fileSize) {
        return Refuse(problem, "header size " + std::to_string(headerSize) + " does not fit the file");
    }

    // Version 4.x and later keep the encryption code at 0x5C and mark 0x25.
    const bool modern = version >= 5;
    if (!modern && Le32(&fixed[0x25]) == 0xFF00FF00u) {
        return Refuse(problem, "version code " + std::to_string(version) + " (" + VersionName(version) +
                                   ") in a header marked at 0x25 as of version 4.x or later: the header is damaged");
    }
    const std::uint32_t encryption = TableEncryption(fixed, sizeof fixed);
    if (encryption != 0) {
        if (!options.decrypt) {
            return Refuse(problem, "the table is encrypted (password-protected), and this engine reads no encrypted tables");
        }
        // Every block unscrambled in place in a copy (a last block cut
        // short is padded for it and cut again), which is then read as a
        // plain table.
        const auto start = static_cast<std::size_t>(headerSize);
        const auto size = static_cast<std::size_t>(fileSize);
        const auto block = static_cast<std::size_t>(blockSize);
        const std::size_t blocks = (size - start + block - 1) / block;
        auto plain = std::make_shared<std::vector<std::uint8_t>>(start + blocks * block, 0);
        if (int e = source.Read(0, plain->data(), size)) return e;
        for (std::size_t i = 0; i < blocks; ++i) {
            DecryptDataBlock(plain->data() + start + i * block, block, encryption, static_cast<std::uint32_t>(i + 1));
        }
        plain->resize(size);
        PutLe32(plain->data() + (modern ? 0x5C : 0x25), 0);
        OwnedSource decrypted(plain);
        ReadOptions plainOptions = options;
        plainOptions.decrypt = false;
        int e = ReadDataFile(decrypted, out, layout, problem, plainOptions);
        if (e == kTableCorrupt && problem) {
            *problem = "the table is encrypted (password-protected) and is no sound table unscrambled with its key: " +
                       *problem;
        }
        return e;
    }

    std::vector<std::uint8_t> header(static_cast<std::size_t>(headerSize));
    if (int e = source.Read(0, header.data(), header.size())) return e;

    const std::size_t infoStart = modern ? kDataHeaderStart : kCommonHeaderEnd;
    const std::size_t tableNameLength = version == 12 ? 261 : kTableNameLength;
    const auto n = static_cast<std::size_t>(fieldCount);
    std::size_t namesAt = infoStart + 2 * n + 4 + 4 * n + tableNameLength;
    if (namesAt > header.size()) {
        return Refuse(problem, "the header (" + std::to_string(headerSize) + " bytes) is too short for " +
                                   std::to_string(fieldCount) + " fields");
    }

    Schema schema;
    schema.keyFields = keyFields;
    schema.fields.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        std::uint8_t code = header[infoStart + 2 * i];
        std::uint8_t width = header[infoStart + 2 * i + 1];
        if (!TypeOfVersion(code, version)) {
            const char* name = TypeName(code);
            return Refuse(problem, "field " + std::to_string(i + 1) + " has type code " + Hex(code) +
                                       (name ? std::string(" (") + name + ")" : std::string()) +
                                       ", which no table of version " + VersionName(version) +
                                       " has: the header is damaged");
        }
        const bool known = FieldFromCode(code, width, &schema.fields[i]);
        const std::string name = TypeName(code) ? TypeName(code) : Hex(code);
        if (!options.everyType && !EngineType(schema.fields[i].type)) {
            return Refuse(problem, "field " + std::to_string(i + 1) + " is of type " + name +
                                       ", which this engine does not read");
        }
        if (!known) {
            return Refuse(problem, "field " + std::to_string(i + 1) + " of type " + name + " has " +
                                       (code == 0x17 ? "decimals " : "width ") + std::to_string(width));
        }
    }
    for (std::size_t i = 0; i < n; ++i) {
        auto* begin = header.data() + namesAt;
        auto* end = static_cast<std::uint8_t*>(std::memchr(begin, 0, header.size() - namesAt));
        if (end == nullptr) return Refuse(problem, "the name of field " + std::to_string(i + 1) + " is cut off");
        // Longer names are not Paradox field names (and could make a header
        // too large for its size field when the table is written anew).
        if (end - begin > kMaxFieldNameLength) {
            return Refuse(problem, "the name of field " + std::to_string(i + 1) + " is longer than 25 bytes");
        }
        schema.fields[i].name.assign(reinterpret_cast<char*>(begin), static_cast<std::size_t>(end - begin));
        namesAt += static_cast<std::size_t>(end - begin) + 1;
    }
    schema.Layout();
    schema.codePage = modern ? Le16(&fixed[0x6A]) : 0;
    if (schema.recordSize != recordSize) {
        return Refuse(problem, "record size " + std::to_string(recordSize) + " is not the fields' " +
                                   std::to_string(schema.recordSize));
    }
    if (schema.Keyed() && schema.KeySize() > kMaxKeySize) {
        return Refuse(problem, "the key (" + std::to_string(schema.KeySize()) + " bytes) is longer than 1350 bytes");
    }

    // Walk the chain first, so that nothing is allocated for records the
    // file does not hold. A block must hold its header and its records; the
    // rest of the last block of the file may be missing.
    std::vector<bool> seen(fileBlocks + 1, false);
    DataLayout chain;
    std::uint64_t total = 0;
    std::uint32_t number = fileBlocks > 0 ? firstBlock : 0;
    while (number != 0) {
        if (number > fileBlocks) {
            return Refuse(problem, "the block chain names block " + std::to_string(number) + " of " +
                                       std::to_string(fileBlocks));
        }
        if (seen[number]) return Refuse(problem, "the block chain returns to block " + std::to_string(number));
        seen[number] = true;
        const std::uint64_t offset = BlockOffset(headerSize, number, blockSize);
        if (offset + kBlockHeaderSize > fileSize) {
            return Refuse(problem, "block " + std::to_string(number) + " lies beyond the end of the file");
        }
        std::uint8_t head[kBlockHeaderSize];
        if (int e = source.Read(offset, head, sizeof head)) return e;
        long count = BlockRecordCount(static_cast<std::int16_t>(Le16(&head[4])), recordSize, blockSize);
        if (count < 0) return Refuse(problem, "block " + std::to_string(number) + " has an impossible size word");
        if (offset + kBlockHeaderSize + static_cast<std::uint64_t>(count) * static_cast<std::uint64_t>(recordSize) >
            fileSize) {
            return Refuse(problem, "the records of block " + std::to_string(number) + " go past the end of the file");
        }
        chain.blocks.push_back({static_cast<std::uint16_t>(number), static_cast<std::uint32_t>(count)});
        total += static_cast<std::uint64_t>(count);
        number = Le16(&head[0]);
    }
    if (total != recordCount) {
        return Refuse(problem, "the header counts " + std::to_string(recordCount) + " records, the blocks hold " +
                                   std::to_string(total));
    }

    TableData data(schema);
    data.stamp = modern ? Le32(&fixed[0x60]) : 0;
    const std::shared_ptr<const void> owner = source.Owner();
    const std::uint8_t* bytes = source.Data();
    std::vector<std::uint8_t> block;
    if (!owner) {
        data.records.Reserve(static_cast<std::size_t>(total));
        block.resize(static_cast<std::size_t>(blockSize));
    }
    for (const DataLayout::Block& b : chain.blocks) {
        if (b.count == 0) continue;
        const std::uint64_t offset = BlockOffset(headerSize, b.number, blockSize) + kBlockHeaderSize;
        const std::size_t size = static_cast<std::size_t>(b.count) * static_cast<std::size_t>(recordSize);
        if (owner && bytes) {
            // The records stay in the mapped file until they change.
            data.records.AppendShared(bytes + offset, b.count, owner);
            continue;
        }
        if (int e = source.Read(offset, block.data(), size)) return e;
        for (std::uint32_t r = 0; r < b.count; ++r) {
            data.records.Append(block.data() + static_cast<std::size_t>(r) * static_cast<std::size_t>(recordSize));
        }
    }
    std::size_t disorder = 0;
    if (!data.KeysOrdered(&disorder)) {
        // Other sort orders (0x29, "intl" and the national ones) order the
        // keys otherwise than this engine keeps them.
        std::string order = fixed[0x29] == 0 || fixed[0x29] == 0x62 ? "" : " (its sort order is " + Hex(fixed[0x29]) + ")";
        return Refuse(problem, "the keys of records " + std::to_string(disorder) + " and " +
                                   std::to_string(disorder + 1) + " are not in ascending order" + order);
    }
    *out = std::move(data);
    if (layout) *layout = std::move(chain);
    return kOk;
}

int CheckIndexFile(ByteSource& source, const TableData& table, const DataLayout& layout,
                   std::uint32_t* stamp) {
    const Schema& schema = table.schema;
    const std::uint64_t fileSize = source.Size();
    *stamp = 0;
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
        const std::uint64_t offset = BlockOffset(headerSize, frame.number, blockSize);
        // The last block of the file may end after its last entry.
        if (offset + kBlockHeaderSize > fileSize) return kIndexCorrupt;
        const auto available = static_cast<std::size_t>(std::min<std::uint64_t>(blockSize, fileSize - offset));
        if (source.Read(offset, block.data(), available) != kOk) return kIndexCorrupt;
        long count = BlockRecordCount(static_cast<std::int16_t>(Le16(&block[4])), recordSize, blockSize);
        if (count <= 0) return kIndexCorrupt;
        if (kBlockHeaderSize + static_cast<std::size_t>(count) * static_cast<std::size_t>(recordSize) > available) {
            return kIndexCorrupt;
        }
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

namespace {

constexpr std::uint32_t kMaxIndexedBlocks = 0x7FFF;  // signed short in the .PX
constexpr std::uint32_t kMaxIndexCount = 0x7FFF;

std::size_t PerBlock(int blockSize, int recordSize) {
    return static_cast<std::size_t>(blockSize - kBlockHeaderSize) / static_cast<std::size_t>(recordSize);
}

// The shape of a primary index over dataBlocks blocks of at most perData
// records each, in index blocks of indexBlockSize: level 1 has an entry for
// each data block; each level above has an entry for each block of the
// level below, until one block (the root) holds a level. A block holds at
// most fanout[l] entries of its level, so few that the entry above it,
// which counts their records, stays within 32,767 (every count the index
// stores does).
struct IndexShape {
    std::size_t perIndexBlock = 0;
    std::vector<std::size_t> fanout;  // entries a block of level 1, 2, ... below the root
    int levels() const { return empty ? 0 : static_cast<int>(fanout.size()) + 1; }
    bool empty = true;
};

bool ShapeIndex(std::size_t entrySize, std::size_t dataBlocks, std::size_t perData, int indexBlockSize,
                IndexShape* shape) {
    IndexShape s;
    s.perIndexBlock = static_cast<std::size_t>(indexBlockSize - kBlockHeaderSize) / entrySize;
    if (s.perIndexBlock < 2) return false;
    s.empty = dataBlocks == 0;
    std::size_t entries = dataBlocks;
    std::uint64_t count = perData;  // the most records one entry of this level counts
    while (entries > s.perIndexBlock) {
        const std::size_t fanout = static_cast<std::size_t>(
            std::min<std::uint64_t>(s.perIndexBlock, kMaxIndexCount / count));
        if (fanout < 2) return false;
        s.fanout.push_back(fanout);
        entries = (entries + fanout - 1) / fanout;
        count *= fanout;
    }
    *shape = std::move(s);
    return true;
}

constexpr int kBlockSizes[] = {4096, 8192, 16384, 32768};

}  // namespace

int DataBlockSize(int recordSize) {
    if (recordSize <= 0) return 0;
    for (int size : kBlockSizes) {
        if (recordSize <= size - kBlockHeaderSize) return size;
    }
    return 0;
}

FileLayout PlanLayout(const Schema& schema, std::uint64_t records) {
    FileLayout layout;
    const int smallest = DataBlockSize(schema.recordSize);
    if (smallest == 0) return layout;
    if (!schema.Keyed()) {
        // The smallest blocks whose 65,535 hold every record.
        for (int data : kBlockSizes) {
            if (data < smallest) continue;
            if (records <= kMaxBlocks * static_cast<std::uint64_t>(PerBlock(data, schema.recordSize))) {
                layout.dataBlockSize = data;
                return layout;
            }
        }
        return layout;
    }
    // The smallest blocks whose index has at most two levels (which every
    // reader follows); failing that, the smallest that serve at all.
    const auto entrySize = static_cast<std::size_t>(schema.KeySize() + 6);
    for (int most : {2, 16}) {
        for (int data : kBlockSizes) {
            if (data < smallest) continue;
            const std::size_t perData = PerBlock(data, schema.recordSize);
            const std::uint64_t blocks = (records + perData - 1) / perData;
            if (blocks > kMaxIndexedBlocks) continue;
            for (int index : kBlockSizes) {
                IndexShape shape;
                if (ShapeIndex(entrySize, static_cast<std::size_t>(blocks), perData, index, &shape) &&
                    shape.levels() <= most) {
                    layout.dataBlockSize = data;
                    layout.indexBlockSize = index;
                    return layout;
                }
            }
        }
    }
    return layout;
}

std::uint64_t Capacity(const Schema& schema) {
    const int smallest = DataBlockSize(schema.recordSize);
    if (smallest == 0) return 0;
    if (!schema.Keyed()) {
        return kMaxBlocks * static_cast<std::uint64_t>(PerBlock(std::end(kBlockSizes)[-1], schema.recordSize));
    }
    // The most data blocks an index can describe (a shape that holds n
    // blocks holds fewer), for each size of the blocks.
    const auto entrySize = static_cast<std::size_t>(schema.KeySize() + 6);
    std::uint64_t best = 0;
    for (int data : kBlockSizes) {
        if (data < smallest) continue;
        const std::size_t perData = PerBlock(data, schema.recordSize);
        for (int index : kBlockSizes) {
            IndexShape shape;
            std::size_t low = 0;
            std::size_t high = kMaxIndexedBlocks;
            while (low < high) {
                const std::size_t middle = low + (high - low + 1) / 2;
                if (ShapeIndex(entrySize, middle, perData, index, &shape)) {
                    low = middle;
                } else {
                    high = middle - 1;
                }
            }
            best = std::max<std::uint64_t>(best, static_cast<std::uint64_t>(low) * perData);
        }
    }
    return best;
}

namespace {

std::size_t DataHeaderUsed(const Schema& schema) {
    std::size_t namesSize = 0;
    for (const Field& f : schema.fields) namesSize += f.name.size() + 1;
    const std::size_t n = schema.fields.size();
    return kDataHeaderStart + 2 * n + 4 + 4 * n + kTableNameLength + namesSize + 2 * n + sizeof kSortOrderId;
}

// The .DB header for a table of these counts; h has the size RoundHeader of
// DataHeaderUsed.
void BuildDataHeader(std::vector<std::uint8_t>& h, const Schema& schema, const std::string& tableName,
                     int blockSize, std::uint32_t records, std::uint32_t blocks, std::uint32_t stamp) {
    const std::size_t n = schema.fields.size();
    std::size_t namesSize = 0;
    for (const Field& f : schema.fields) namesSize += f.name.size() + 1;
    const std::size_t used = DataHeaderUsed(schema);
    std::fill(h.begin(), h.end(), 0);
    PutCommonHeader(h, schema.recordSize, schema.Keyed() ? kFileKeyed : kFileUnkeyed, blockSize, records, blocks,
                    static_cast<int>(n));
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
    PutLe32(&h[0x60], stamp);
    PutLe16(&h[0x64], static_cast<std::uint32_t>(n + 1));
    PutLe16(&h[0x66], static_cast<std::uint32_t>(0x20 + n * 6 + 4 + kTableNameLength + namesSize));
    PutLe16(&h[0x6A], schema.codePage != 0 ? schema.codePage : kCodePageGb);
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
}

// Writes the blocks of a .DB one after the other: each block waits until
// the next one starts (or the writer finishes), so that its link to the
// next block is known.
class DataBlocks {
public:
    DataBlocks(ByteSink& sink, const Schema& schema, int blockSize, std::size_t maxBlocks,
               std::vector<std::uint8_t>* firstKeys, std::vector<std::uint32_t>* blockCounts)
        : sink_(sink),
          recordSize_(static_cast<std::size_t>(schema.recordSize)),
          keySize_(static_cast<std::size_t>(schema.KeySize())),
          perBlock_(PerBlock(blockSize, schema.recordSize)),
          maxBlocks_(maxBlocks),
          block_(static_cast<std::size_t>(blockSize)),
          firstKeys_(firstKeys),
          blockCounts_(blockCounts) {}

    int Add(const std::uint8_t* record) {
        if (inBlock_ == perBlock_) {
            if (blocks_ + 1 >= maxBlocks_) return kTableFull;
            if (int e = Emit(true)) return e;
        }
        if (inBlock_ == 0 && firstKeys_) firstKeys_->insert(firstKeys_->end(), record, record + keySize_);
        std::memcpy(&block_[kBlockHeaderSize + inBlock_ * recordSize_], record, recordSize_);
        ++inBlock_;
        ++records_;
        return kOk;
    }
    int Finish() { return inBlock_ > 0 ? Emit(false) : kOk; }
    std::uint32_t blocks() const { return blocks_; }
    std::uint64_t records() const { return records_; }

private:
    int Emit(bool more) {
        const std::uint32_t number = blocks_ + 1;
        PutLe16(&block_[0], more ? number + 1 : 0);
        PutLe16(&block_[2], number > 1 ? number - 1 : 0);
        const auto size = static_cast<int>(inBlock_ * recordSize_) - static_cast<int>(recordSize_);
        PutLe16(&block_[4], static_cast<std::uint32_t>(static_cast<std::uint16_t>(static_cast<std::int16_t>(size))));
        std::fill(block_.begin() + static_cast<std::ptrdiff_t>(kBlockHeaderSize + inBlock_ * recordSize_),
                  block_.end(), 0);
        if (blockCounts_) blockCounts_->push_back(static_cast<std::uint32_t>(inBlock_));
        ++blocks_;
        inBlock_ = 0;
        return sink_.Write(block_.data(), block_.size());
    }

    ByteSink& sink_;
    std::size_t recordSize_, keySize_, perBlock_, maxBlocks_;
    std::vector<std::uint8_t> block_;
    std::vector<std::uint8_t>* firstKeys_;
    std::vector<std::uint32_t>* blockCounts_;
    std::size_t inBlock_ = 0;
    std::uint32_t blocks_ = 0;
    std::uint64_t records_ = 0;
};

std::size_t MaxBlocks(const Schema& schema) {
    return schema.Keyed() ? kMaxIndexedBlocks : kMaxBlocks;
}

// The header stays the same size whatever the counts, so a header may be
// written first as a placeholder and over again when the counts are known.
int CheckHeaderFits(const Schema& schema) {
    // The header size is a 16-bit field: a header that does not fit it is
    // never written (the names make the header long; the reader takes at
    // most 25 bytes a name, which keeps 255 fields far below this).
    return RoundHeader(DataHeaderUsed(schema)) > 0xFFFF ? kBadFieldName : kOk;
}

}  // namespace

int WriteDataFile(ByteSink& sink, const TableData& table, const std::string& tableName,
                  std::vector<std::uint8_t>* firstKeys, std::vector<std::uint32_t>* blockCounts) {
    const Schema& schema = table.schema;
    if (DataBlockSize(schema.recordSize) == 0) return kRecordTooLong;
    const FileLayout layout = PlanLayout(schema, table.records.size());
    if (layout.dataBlockSize == 0) return kTableFull;
    if (int e = CheckHeaderFits(schema)) return e;
    const std::size_t perBlock = PerBlock(layout.dataBlockSize, schema.recordSize);
    const std::size_t blocks = (table.records.size() + perBlock - 1) / perBlock;
    std::vector<std::uint8_t> h(RoundHeader(DataHeaderUsed(schema)));
    BuildDataHeader(h, schema, tableName, layout.dataBlockSize, static_cast<std::uint32_t>(table.records.size()),
                    static_cast<std::uint32_t>(blocks), table.stamp);
    if (int e = sink.Write(h.data(), h.size())) return e;
    DataBlocks writer(sink, schema, layout.dataBlockSize, MaxBlocks(schema), firstKeys, blockCounts);
    int error = kOk;
    const auto recordSize = static_cast<std::size_t>(schema.recordSize);
    table.records.ForEachRun([&](const std::uint8_t* run, std::size_t count) {
        for (std::size_t i = 0; i < count && error == kOk; ++i) error = writer.Add(run + i * recordSize);
    });
    return error != kOk ? error : writer.Finish();
}

int WriteIndexFile(ByteSink& sink, const TableData& table, const std::vector<std::uint8_t>& firstKeys,
                   const std::vector<std::uint32_t>& blockCounts) {
    const Schema& schema = table.schema;
    const auto keySize = static_cast<std::size_t>(schema.KeySize());
    const std::size_t entrySize = keySize + 6;
    std::uint64_t records = 0;
    for (std::uint32_t count : blockCounts) records += count;
    const FileLayout layout = PlanLayout(schema, records);
    if (layout.indexBlockSize == 0) return kTableFull;
    const std::size_t perData = PerBlock(layout.dataBlockSize, schema.recordSize);
    IndexShape shape;
    if (!ShapeIndex(entrySize, blockCounts.size(), perData, layout.indexBlockSize, &shape)) return kTableFull;

    // Entries by level, level 1 first: (key, pointer, count); a pointer
    // above level 1 is first the index of a block within the level below.
    struct Entry {
        const std::uint8_t* key;
        std::uint32_t pointer;
        std::uint32_t stats;
    };
    std::vector<std::vector<Entry>> levels(1);
    for (std::size_t i = 0; i < blockCounts.size(); ++i) {
        levels[0].push_back({firstKeys.data() + i * keySize, static_cast<std::uint32_t>(i + 1), blockCounts[i]});
    }
    for (std::size_t fanout : shape.fanout) {
        const std::vector<Entry>& below = levels.back();
        std::vector<Entry> above;
        for (std::size_t first = 0; first < below.size(); first += fanout) {
            std::uint32_t stats = 0;
            for (std::size_t i = first; i < std::min(below.size(), first + fanout); ++i) stats += below[i].stats;
            above.push_back({below[first].key, static_cast<std::uint32_t>(first / fanout), stats});
        }
        levels.push_back(std::move(above));
    }
    // Blocks in file order: the root first, then each level below in turn,
    // level 1 last; the pointers of upper levels become block numbers.
    std::vector<std::vector<Entry>> blocks;
    if (!shape.empty) {
        std::vector<std::uint32_t> firstNumber(levels.size());
        std::uint32_t number = 1;
        for (std::size_t l = levels.size(); l-- > 0;) {
            firstNumber[l] = number;
            const std::size_t fanout = l < shape.fanout.size() ? shape.fanout[l] : levels[l].size();
            number += static_cast<std::uint32_t>((levels[l].size() + fanout - 1) / fanout);
        }
        for (std::size_t l = levels.size(); l-- > 0;) {
            const std::size_t fanout = l < shape.fanout.size() ? shape.fanout[l] : levels[l].size();
            for (std::size_t first = 0; first < levels[l].size(); first += fanout) {
                std::vector<Entry> block(levels[l].begin() + static_cast<std::ptrdiff_t>(first),
                                         levels[l].begin() + static_cast<std::ptrdiff_t>(std::min(levels[l].size(), first + fanout)));
                if (l > 0) {
                    for (Entry& e : block) e.pointer += firstNumber[l - 1];
                }
                blocks.push_back(std::move(block));
            }
        }
    }
    std::uint32_t entries = 0;
    for (const auto& b : blocks) entries += static_cast<std::uint32_t>(b.size());
    const auto total = static_cast<std::uint32_t>(blocks.size());

    const std::size_t used = kCommonHeaderEnd + 2 * static_cast<std::size_t>(schema.keyFields) + 4 + kTableNameLength;
    std::vector<std::uint8_t> h(RoundHeader(used), 0);
    PutCommonHeader(h, static_cast<int>(entrySize), kFileIndex, layout.indexBlockSize, entries, total,
                    schema.keyFields);
    PutLe16(&h[0x12], 17);
    PutLe32(&h[0x16], table.stamp);
    PutLe16(&h[0x1E], 1);
    h[0x20] = static_cast<std::uint8_t>(shape.empty ? 1 : shape.levels());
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

    std::vector<std::uint8_t> block(static_cast<std::size_t>(layout.indexBlockSize));
    for (std::uint32_t number = 1; number <= total; ++number) {
        const std::vector<Entry>& level = blocks[number - 1];
        std::fill(block.begin(), block.end(), 0);
        PutLe16(&block[0], number < total ? number + 1 : 0);
        PutLe16(&block[2], number > 1 ? number - 1 : 0);
        const auto size = static_cast<int>(level.size() * entrySize) - static_cast<int>(entrySize);
        PutLe16(&block[4], static_cast<std::uint32_t>(static_cast<std::uint16_t>(static_cast<std::int16_t>(size))));
        for (std::size_t i = 0; i < level.size(); ++i) {
            std::uint8_t* entry = &block[kBlockHeaderSize + i * entrySize];
            std::memcpy(entry, level[i].key, keySize);
            PutIndexPointer(entry + keySize, level[i].pointer);
            PutIndexPointer(entry + keySize + 2, level[i].stats);
            PutIndexPointer(entry + keySize + 4, 0);
        }
        if (int e = sink.Write(block.data(), block.size())) return e;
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

std::string TemporaryPath(const std::string& path) { return path + ".tmp"; }

int SetTableName(const std::string& dbPath, const std::string& name) {
    int fd = Io().Open(dbPath, FileIo::Mode::ReadWrite);
    if (fd < 0) return -fd;
    FileHandle file(fd);
    std::uint8_t fixed[kDataHeaderStart];
    if (int r = Io().ReadAt(fd, 0, fixed, sizeof fixed); r < 0) return -r;
    const int version = fixed[0x39];
    const std::size_t headerSize = Le16(&fixed[0x02]);
    const auto n = static_cast<std::size_t>(Le16(&fixed[0x21]));
    const std::size_t at = kDataHeaderStart + 2 * n + 4 + 4 * n;
    if (version < 5 || version == 12 || at + kTableNameLength > headerSize) return kTableCorrupt;
    std::uint8_t field[kTableNameLength] = {};
    std::memcpy(field, name.data(), std::min<std::size_t>(name.size(), kTableNameLength - 1));
    if (int r = Io().WriteAt(fd, at, field, sizeof field); r < 0) return -r;
    if (int r = Io().Sync(fd); r < 0) return -r;
    return file.CloseChecked();
}

int LoadTableFiles(const std::string& dbPath, const std::string& pxPath, TableData* out, bool* indexStale,
                   std::string* problem) {
    return LoadTableFiles(dbPath, pxPath, out, indexStale, problem, ReadOptions{});
}

int LoadTableFiles(const std::string& dbPath, const std::string& pxPath, TableData* out, bool* indexStale,
                   std::string* problem, const ReadOptions& options) {
    *indexStale = false;
    FileHandle db;
    std::uint64_t size = 0;
    if (int e = OpenForReading(dbPath, &db, &size)) return e;
    Mapping mapping;
    if (int e = Io().Map(db.get(), size, &mapping)) return e;
    MappedSource source(std::move(mapping), static_cast<std::size_t>(size));
    DataLayout layout;
    TableData data;
    if (int e = ReadDataFile(source, &data, &layout, problem, options)) return e;
    if (data.schema.Keyed()) {
        // Only the .DB must be sound: the index is made again from it.
        FileHandle px;
        std::uint64_t pxSize = 0;
        std::uint32_t indexStamp = 0;
        Mapping pxMapping;
        if (OpenForReading(pxPath, &px, &pxSize) != kOk || Io().Map(px.get(), pxSize, &pxMapping) != kOk) {
            *indexStale = true;
        } else {
            MemorySource pxSource(pxMapping.get(), static_cast<std::size_t>(pxSize));
            *indexStale = CheckIndexFile(pxSource, data, layout, &indexStamp) != kOk;
        }
    }
    *out = std::move(data);
    return kOk;
}

std::uint32_t NextStamp(const std::string& dbPath) {
    int fd = Io().Open(dbPath, FileIo::Mode::Read);
    if (fd >= 0) {
        FileHandle file(fd);
        std::uint8_t header[0x64];
        if (Io().ReadAt(fd, 0, header, sizeof header) >= 0) return StampAfter(Le32(&header[0x60]));
    }
    static std::mt19937 generator{std::random_device{}()};
    return static_cast<std::uint32_t>(generator());
}

TableWriter::TableWriter(std::string directory, std::string dbPath, std::string pxPath, std::string tableName)
    : directory_(std::move(directory)),
      dbPath_(std::move(dbPath)),
      pxPath_(std::move(pxPath)),
      tableName_(std::move(tableName)) {}

TableWriter::~TableWriter() {
    if (begun_ && !committed_) Abandon();
}

void TableWriter::Abandon() {
    sink_.reset();
    db_.Reset();
    Io().Remove(TemporaryPath(dbPath_));
    Io().Remove(TemporaryPath(pxPath_));
}

namespace {

// The blocks of a TableWriter go to its sink; the header is written over
// the placeholder at the end.
class BlockSink : public ByteSink {
public:
    BlockSink(int fd, const Schema& schema, int blockSize, std::size_t maxBlocks, std::vector<std::uint8_t>* keys,
              std::vector<std::uint32_t>* counts)
        : file(fd), blocks(file, schema, blockSize, maxBlocks, keys, counts) {}
    int Write(const std::uint8_t* data, std::size_t size) override { return file.Write(data, size); }
    FileSink file;
    DataBlocks blocks;
};

}  // namespace

int TableWriter::Begin(const Schema& schema, std::uint32_t stamp, std::uint64_t records) {
    if (begun_) return kBadArgument;
    // Tables are written with the engine's own types only.
    for (const Field& field : schema.fields) {
        if (!EngineType(field.type)) return kTypeMismatch;
    }
    if (DataBlockSize(schema.recordSize) == 0) return kRecordTooLong;
    if (int e = CheckHeaderFits(schema)) return e;
    schema_ = schema;
    stamp_ = stamp;
    layout_ = PlanLayout(schema, records);
    if (layout_.dataBlockSize == 0) return kTableFull;
    headerSize_ = RoundHeader(DataHeaderUsed(schema));
    int fd = Io().Open(TemporaryPath(dbPath_), FileIo::Mode::CreateTruncate);
    if (fd < 0) return -fd;
    begun_ = true;
    db_ = FileHandle(fd);
    auto sink = std::make_unique<BlockSink>(fd, schema_, layout_.dataBlockSize, MaxBlocks(schema_),
                                            schema_.Keyed() ? &firstKeys_ : nullptr, &blockCounts_);
    std::vector<std::uint8_t> placeholder(headerSize_, 0);
    int e = sink->Write(placeholder.data(), placeholder.size());
    sink_ = std::move(sink);
    if (e != kOk) Abandon();
    return e;
}

int TableWriter::Add(const std::uint8_t* record) {
    auto* sink = static_cast<BlockSink*>(sink_.get());
    if (sink == nullptr) return kBadArgument;
    if (int e = sink->blocks.Add(record)) return e;
    ++added_;
    return kOk;
}

int TableWriter::Commit() {
    auto* sink = static_cast<BlockSink*>(sink_.get());
    if (sink == nullptr || committed_) return kBadArgument;
    int error = sink->blocks.Finish();
    if (error == kOk) error = sink->file.Flush();
    if (error == kOk && schema_.Keyed()) {
        // A keyed table's layout was chosen for the count Begin was told.
        const FileLayout layout = PlanLayout(schema_, added_);
        if (layout.dataBlockSize != layout_.dataBlockSize) error = kBadArgument;
    }
    if (error == kOk) {
        std::vector<std::uint8_t> header(headerSize_);
        BuildDataHeader(header, schema_, tableName_, layout_.dataBlockSize, static_cast<std::uint32_t>(added_),
                        sink->blocks.blocks(), stamp_);
        int r = Io().WriteAt(db_.get(), 0, header.data(), header.size());
        if (r < 0) error = -r;
    }
    if (error == kOk && durable_) {
        int r = Io().Sync(db_.get());
        if (r < 0) error = -r;
    }
    sink_.reset();
    if (error == kOk) error = db_.CloseChecked();
    if (error == kOk && schema_.Keyed()) {
        TableData shape(schema_);
        shape.stamp = stamp_;
        error = WriteWhole(TemporaryPath(pxPath_), [&](ByteSink& pxSink) {
            return WriteIndexFile(pxSink, shape, firstKeys_, blockCounts_);
        });
    }
    if (error == kOk && schema_.Keyed()) {
        int r = Io().Rename(TemporaryPath(pxPath_), pxPath_);
        if (r < 0) error = -r;
    }
    if (error == kOk) {
        int r = Io().Rename(TemporaryPath(dbPath_), dbPath_);
        if (r < 0) error = -r;
    }
    if (error != kOk) {
        Abandon();
        return error;
    }
    committed_ = true;
    if (!schema_.Keyed()) Io().Remove(pxPath_);
    if (durable_) Io().SyncDirectory(directory_);
    return kOk;
}

int SaveTableFiles(const std::string& directory, const std::string& dbPath, const std::string& pxPath,
                   const TableData& table, const std::string& tableName) {
    return SaveTableFiles(directory, dbPath, pxPath, table, tableName, table.stamp);
}

int SaveTableFiles(const std::string& directory, const std::string& dbPath, const std::string& pxPath,
                   const TableData& table, const std::string& tableName, std::uint32_t stamp,
                   bool durable) {
    TableWriter writer(directory, dbPath, pxPath, tableName);
    writer.SetDurable(durable);
    if (int e = writer.Begin(table.schema, stamp, table.records.size())) return e;
    int error = kOk;
    const auto recordSize = static_cast<std::size_t>(table.schema.recordSize);
    table.records.ForEachRun([&](const std::uint8_t* run, std::size_t count) {
        for (std::size_t i = 0; i < count && error == kOk; ++i) error = writer.Add(run + i * recordSize);
    });
    if (error != kOk) return error;
    return writer.Commit();
}

}  // namespace platform::paradox
