/*
 * Finds the bytes of a blob value from the pointer its record holds, without copying them. Open
 * maps the file and hands the bytes to Attach, which decrypts them into a buffer of its own when
 * there is a key and accepts them only if they begin with a header block. Value then decodes one
 * field: it answers from the record's leader when the value fits there, and otherwise follows the
 * pointer to a single-value block or to a slot of a shared block. Its results point into the
 * record or into the attached bytes, so they must not be used after those are gone.
 */
#include "platform/paradox/BlobFile.h"

#include <cstdio>

#include "platform/paradox/Errors.h"
#include "platform/paradox/TableCipher.h"

namespace platform::paradox {
namespace {

constexpr std::size_t kBlobHeaderSize = 4096;
constexpr std::uint8_t kHeaderBlock = 0;
constexpr std::uint8_t kSingleBlock = 2;
constexpr std::uint8_t kSharedBlock = 3;
constexpr std::uint8_t kFreeBlock = 4;
// A shared block has 12 bytes of header and then 64 slots of 5 bytes, so its slot table ends at
// byte 332.
constexpr std::size_t kSharedHeader = 12;
constexpr std::size_t kSlotSize = 5;
constexpr unsigned kSlots = 64;

int Refuse(std::string* problem, const std::string& what) {
    if (problem) *problem = what;
    return kTableCorrupt;
}

std::string Hex(std::uint64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(value));
    return text;
}

}  // namespace

int BlobFile::Open(const std::string& path, std::uint32_t encryption, std::string* problem) {
    const int fd = Io().Open(path, FileIo::Mode::Read);
    if (fd < 0) return -fd;
    FileHandle file(fd);
    const std::int64_t size = Io().Size(fd);
    if (size < 0) return static_cast<int>(-size);
    Mapping mapping;
    // An empty file is not mapped: Attach gets a null pointer and refuses the size before reading
    // a byte.
    if (size > 0) {
        if (int e = Io().Map(fd, static_cast<std::uint64_t>(size), &mapping)) return e;
    }
    // The mapping is stored only once Attach accepts the bytes. Moving it leaves the address kept
    // in data_ unchanged, and it stays valid after file closes the descriptor.
    if (int e = Attach(mapping.get(), static_cast<std::size_t>(size), encryption, problem)) return e;
    mapping_ = std::move(mapping);
    return kOk;
}

int BlobFile::Attach(const std::uint8_t* data, std::size_t size, std::uint32_t encryption, std::string* problem) {
    // Cleared first, so that a refused file leaves the object unattached and not pointing at
    // earlier bytes.
    data_ = nullptr;
    size_ = 0;
    plain_.clear();
    if (size < kBlobHeaderSize) {
        return Refuse(problem, "the blob file (" + std::to_string(size) + " bytes) is too short for its 4096-byte header");
    }
    if (encryption != 0) {
        // Unscrambled whole, in 256-byte chunks (the last one padded).
        plain_.assign(data, data + size);
        // 5000 bytes grow to 5120 for the cipher and are then cut back to 5000, so that the bounds
        // checks in Value use the true file size.
        plain_.resize((size + 255) / 256 * 256, 0);
        DecryptBlobBytes(plain_.data(), plain_.size(), encryption);
        plain_.resize(size);
        data = plain_.data();
    }
    if (data[0] != kHeaderBlock) {
        return Refuse(problem, "the blob file starts with a block of type " + std::to_string(data[0]) +
                                   ", not with its header" + (encryption ? " (the table is encrypted)" : ""));
    }
    data_ = data;
    size_ = size;
    return kOk;
}

int BlobFile::Value(FieldType type, const std::uint8_t* field, int width, BlobValue* out, std::string* problem) const {
    *out = BlobValue{};
    if (width < 10) return Refuse(problem, "a blob field of " + std::to_string(width) + " bytes");
    const auto leader = static_cast<std::size_t>(width - 10);
    const std::uint32_t pointer = Le32(field + leader);
    const std::uint32_t length = Le32(field + leader + 4);
    // A graphic's length counts 8 bytes before its picture.
    const bool graphic = type == FieldType::Graphic;
    const std::uint64_t extra = graphic ? 8 : 0;
    if (length > 0x7FFFFFFFu) return Refuse(problem, "a blob length of " + std::to_string(length) + " bytes");
    // A graphic length of 1 to 8 has no picture bytes and is blank too. Past this line the
    // subtraction cannot wrap.
    if (length <= extra) return kOk;  // blank
    const std::size_t size = length - extra;
    if (size <= leader) {
        *out = BlobValue{field, size, false};
        return kOk;
    }
    if (data_ == nullptr) {
        if (problem) *problem = "a value of " + std::to_string(size) + " bytes is kept in the blob file, which is missing";
        return kTableNotFound;
    }
    // Pointer 0x2003 means offset 0x2000, slot 3. The offset is held in 64 bits so that the sums
    // below cannot wrap near 4 GB.
    const std::uint64_t offset = pointer & 0xFFFFFF00u;
    const unsigned slot = pointer & 0xFFu;
    if (offset == 0) return Refuse(problem, "a value of " + std::to_string(size) + " bytes has no place in the blob file");
    if (offset + 3 > size_) {
        return Refuse(problem, "a blob pointer names offset " + Hex(offset) + ", past the end of the blob file (" +
                                   std::to_string(size_) + " bytes)");
    }
    const std::uint8_t blockType = data_[offset];
    if (blockType == kHeaderBlock || blockType == kFreeBlock) {
        return Refuse(problem, std::string("a blob pointer names the ") +
                                   (blockType == kHeaderBlock ? "header" : "a free block") + " of the blob file at " +
                                   Hex(offset));
    }
    if (blockType == kSingleBlock) {
        // 0xFF is the slot number that goes with a block holding one value.
        if (slot != 0xFF) {
            return Refuse(problem, "a blob pointer names slot " + std::to_string(slot) +
                                       " of the single-value block at " + Hex(offset));
        }
        const std::uint64_t header = graphic ? 17 : 9;
        if (offset + header > size_) return Refuse(problem, "the blob block at " + Hex(offset) + " is cut off");
        if (Le32(data_ + offset + 3) != length) {
            return Refuse(problem, "the blob block at " + Hex(offset) + " holds " +
                                       std::to_string(Le32(data_ + offset + 3)) + " bytes, the record says " +
                                       std::to_string(length));
        }
        if (offset + header + size > size_) {
            return Refuse(problem, "the value of " + std::to_string(size) + " bytes at " + Hex(offset) +
                                       " goes past the end of the blob file (" + std::to_string(size_) + " bytes)");
        }
        *out = BlobValue{data_ + offset + header, size, false};
        return kOk;
    }
    if (blockType != kSharedBlock) {
        return Refuse(problem, "a blob pointer names a block of unknown type " + std::to_string(blockType) + " at " +
                                   Hex(offset));
    }
    if (slot >= kSlots) {
        return Refuse(problem, "a blob pointer names slot " + std::to_string(slot) + " of 64 at " + Hex(offset));
    }
    // Slot 3 of the block at 0x2000 is at 0x2000 + 12 + 15 = 0x201B.
    const std::uint64_t entry = offset + kSharedHeader + slot * kSlotSize;
    if (entry + kSlotSize > size_) return Refuse(problem, "the blob block at " + Hex(offset) + " is cut off");
    const std::uint8_t* s = data_ + entry;
    // s[1] counts 16-byte units and s[4] the bytes used in the last one: 3 and 5 give 2 * 16 + 5 =
    // 37. The sum is signed because an s[1] of 0 can make it negative, which then matches no
    // length.
    const std::int64_t slotLength = (static_cast<std::int64_t>(s[1]) - 1) * 16 + s[4];
    if (slotLength != static_cast<std::int64_t>(length)) {
        return Refuse(problem, "slot " + std::to_string(slot) + " of the blob block at " + Hex(offset) + " holds " +
                                   std::to_string(slotLength) + " bytes, the record says " + std::to_string(length));
    }
    if (s[0] == 0) {
        return Refuse(problem, "slot " + std::to_string(slot) + " of the blob block at " + Hex(offset) + " is empty");
    }
    // s[0] is the value's start in 16-byte units, counted from the start of the block: 21 in the
    // block at 0x2000 gives 0x2150.
    const std::uint64_t start = offset + static_cast<std::uint64_t>(s[0]) * 16;
    if (start + length > size_) {
        return Refuse(problem, "the value of " + std::to_string(length) + " bytes at " + Hex(start) +
                                   " goes past the end of the blob file (" + std::to_string(size_) + " bytes)");
    }
    *out = BlobValue{data_ + start, size, false};
    return kOk;
}

}  // namespace platform::paradox
