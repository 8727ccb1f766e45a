// The scrambling of password-protected Paradox tables. The key is the
// table's own (the header's encryption word), so a protected table is read
// without its password: the password only guards the table in the programs
// that ask for it. Each 256-byte chunk of a data block is scrambled with
// the key, its place in the block and the block's number; .MB files with
// the key alone.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform::paradox {

// Unscrambles a data block of a .DB in place; size is a multiple of 256,
// number the block's number in the file (1 for the first block).
void DecryptDataBlock(std::uint8_t* block, std::size_t size, std::uint32_t key, std::uint32_t number);
// Unscrambles bytes of a .MB in place; they start at a multiple of 256 in
// the file and size is a multiple of 256.
void DecryptBlobBytes(std::uint8_t* bytes, std::size_t size, std::uint32_t key);

}  // namespace platform::paradox
