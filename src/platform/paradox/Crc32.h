// CRC-32, the checksum of every write-ahead log entry: the polynomial of
// zlib and Ethernet (reflected 0xEDB88320), so that a log keeps its meaning
// from one build to the next and any zlib-compatible tool can check it.
//
// Crc32(0, "123456789", 9) == 0xCBF43926. A seed continues a checksum:
// Crc32(Crc32(0, a, n), b, m) is the checksum of a followed by b.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform::paradox {

// The fastest way this processor has (carry-less multiplication where it is
// there, tables eight bytes at a time otherwise).
std::uint32_t Crc32(std::uint32_t seed, const std::uint8_t* data, std::size_t size);

// The same through the tables alone, everywhere (exposed for tests).
std::uint32_t Crc32Portable(std::uint32_t seed, const std::uint8_t* data, std::size_t size);

}  // namespace platform::paradox
