// Blob values from hostile bytes: the .MB reader must give a value that
// lies inside the file (or the record) or refuse with a description,
// without crashing or reading out of bounds, plain or protected.
//
// Input: byte 0 the field's type (its low 3 bits pick Memo, Formatted memo,
// Binary, OLE, Graphic) and whether the file is scrambled (bit 3); byte 1
// the leader's length (0..31); then the field (leader and 10 bytes); then
// the .MB.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "platform/paradox/BlobFile.h"
#include "platform/paradox/Errors.h"

using namespace platform::paradox;

namespace {

constexpr FieldType kTypes[] = {FieldType::Memo, FieldType::FormattedMemo, FieldType::Binary, FieldType::Ole,
                                FieldType::Graphic};
constexpr std::uint32_t kKey = 0x5A17C3E9u;
volatile std::uint8_t touched;

void Put32(std::uint8_t* at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// A .MB of three blocks: the header, a value of 300 bytes in a block of
// its own at 0x1000, and two small values in slots 0 and 1 of a shared
// block at 0x2000.
fuzz_support::Bytes SeedFile() {
    fuzz_support::Bytes mb(3 * 4096, 0);
    mb[0] = 0;
    mb[1] = 3;  // blocks of 4 KB in the file
    std::uint8_t* single = &mb[0x1000];
    single[0] = 2;
    single[1] = 1;
    Put32(single + 3, 300);
    single[7] = 1;  // modification number
    for (int i = 0; i < 300; ++i) single[9 + i] = static_cast<std::uint8_t>('a' + i % 26);
    std::uint8_t* shared = &mb[0x2000];
    shared[0] = 3;
    shared[1] = 1;
    const int sizes[2] = {20, 40};
    int at = 0x10;  // in 16-byte units from the block's start
    for (int slot = 0; slot < 2; ++slot) {
        std::uint8_t* entry = shared + 12 + slot * 5;
        entry[0] = static_cast<std::uint8_t>(at);
        entry[1] = static_cast<std::uint8_t>((sizes[slot] + 15) / 16);
        entry[2] = 1;
        entry[4] = static_cast<std::uint8_t>(sizes[slot] - (entry[1] - 1) * 16);
        std::memset(shared + at * 16, 'A' + slot, static_cast<std::size_t>(sizes[slot]));
        at += entry[1];
    }
    return mb;
}

fuzz_support::Bytes Seed(std::uint8_t type, int leader, std::uint32_t pointer, std::uint32_t length,
                         const fuzz_support::Bytes& mb) {
    fuzz_support::Bytes input = {type, static_cast<std::uint8_t>(leader)};
    input.resize(2 + static_cast<std::size_t>(leader) + 10, 0);
    for (int i = 0; i < leader; ++i) input[2 + static_cast<std::size_t>(i)] = 'x';
    Put32(&input[2 + static_cast<std::size_t>(leader)], pointer);
    Put32(&input[6 + static_cast<std::size_t>(leader)], length);
    input.insert(input.end(), mb.begin(), mb.end());
    return input;
}

std::vector<fuzz_support::Bytes> Seeds() {
    const fuzz_support::Bytes mb = SeedFile();
    return {
        Seed(0, 10, 0x10FF, 300, mb),  // Memo, a block of its own
        Seed(2, 0, 0x2000, 20, mb),    // Binary, slot 0
        Seed(3, 2, 0x2001, 40, mb),    // OLE, slot 1
        Seed(0, 10, 0, 5, mb),         // Memo held in the record
        Seed(4, 0, 0x10FF, 308, mb),   // Graphic, 8 bytes before the picture
    };
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static const std::vector<fuzz_support::Bytes> seeds = Seeds();
    fuzz_support::PrepareArguments(argc, argv, fuzz_support::ScratchDirectory("fuzz_blob_file"), false, &seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const FieldType type = kTypes[(data[0] & 7) % 5];
    const bool scrambled = (data[0] & 8) != 0;
    const int width = (data[1] & 31) + 10;
    if (size < 2 + static_cast<std::size_t>(width)) return 0;
    // The field in a buffer of its own, so that reading past it is seen.
    const std::vector<std::uint8_t> field(data + 2, data + 2 + width);
    const std::uint8_t* file = data + 2 + width;
    const std::size_t fileSize = size - 2 - static_cast<std::size_t>(width);
    BlobFile blobs;
    std::string problem;
    const bool attached = blobs.Attach(file, fileSize, scrambled ? kKey : 0, &problem) == kOk;
    if (!attached) {
        // Only values held in the record can come without a file.
        BlobFile none;
        BlobValue value;
        if (none.Value(type, field.data(), width, &value, &problem) == kOk && !value.blank) {
            if (value.data < field.data() || value.data + value.size > field.data() + field.size()) __builtin_trap();
        }
        return 0;
    }
    BlobValue value;
    if (blobs.Value(type, field.data(), width, &value, &problem) != kOk || value.blank) return 0;
    std::uint8_t sum = 0;
    for (std::size_t i = 0; i < value.size; ++i) sum ^= value.data[i];
    touched = sum;
    return 0;
}
