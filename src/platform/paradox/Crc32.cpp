#include "platform/paradox/Crc32.h"

#include <array>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define MARKET_CRC_FOLDING 1
#endif

namespace platform::paradox {
namespace {

// tables[k][b] is the CRC of byte b followed by k zero bytes.
using CrcTables = std::array<std::array<std::uint32_t, 256>, 8>;

CrcTables MakeTables() {
    CrcTables tables{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        tables[0][i] = c;
    }
    for (std::size_t k = 1; k < 8; ++k) {
        for (std::size_t i = 0; i < 256; ++i) {
            tables[k][i] = (tables[k - 1][i] >> 8) ^ tables[0][tables[k - 1][i] & 0xFF];
        }
    }
    return tables;
}

const CrcTables& Tables() {
    static const CrcTables tables = MakeTables();
    return tables;
}

std::uint32_t Load32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// The register c (the checksum inverted) after data, eight bytes a step.
std::uint32_t TableUpdate(std::uint32_t c, const std::uint8_t* data, std::size_t size) {
    const CrcTables& t = Tables();
    for (; size >= 8; data += 8, size -= 8) {
        const std::uint32_t low = c ^ Load32(data);
        const std::uint32_t high = Load32(data + 4);
        c = t[7][low & 0xFF] ^ t[6][(low >> 8) & 0xFF] ^ t[5][(low >> 16) & 0xFF] ^
            t[4][low >> 24] ^ t[3][high & 0xFF] ^ t[2][(high >> 8) & 0xFF] ^
            t[1][(high >> 16) & 0xFF] ^ t[0][high >> 24];
    }
    for (; size > 0; ++data, --size) c = t[0][(c ^ *data) & 0xFF] ^ (c >> 8);
    return c;
}

#ifdef MARKET_CRC_FOLDING

// The register c after data (size >= 16, a multiple of 16), folding 64
// bytes a step (16 for what is left) by carry-less multiplication and ending with a Barrett
// reduction: the method of Intel's "Fast CRC Computation for Generic
// Polynomials Using PCLMULQDQ", with the constants for the reflected
// polynomial 0xEDB88320 (x^n mod P for the fold distances, P and
// floor(x^64 / P)).
#define MARKET_FOLDING_TARGET __attribute__((target("pclmul,sse2")))

MARKET_FOLDING_TARGET inline __m128i Load(const std::uint8_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// x's low half times k's low half plus x's high half times k's high half,
// plus next: x carried over the distance k stands for.
MARKET_FOLDING_TARGET inline __m128i Fold(__m128i x, __m128i k, __m128i next) {
    return _mm_xor_si128(
        _mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11)), next);
}

MARKET_FOLDING_TARGET std::uint32_t FoldUpdate(std::uint32_t c, const std::uint8_t* data,
                                               std::size_t size) {
    const __m128i fold4 = _mm_set_epi64x(0x1c6e41596, 0x154442bd4);  // 512 bits on
    const __m128i fold1 = _mm_set_epi64x(0x0ccaa009e, 0x1751997d0);  // 128 bits on
    const __m128i fold32 = _mm_set_epi64x(0, 0x163cd6124);
    const __m128i barrett = _mm_set_epi64x(0x1f7011641, 0x1db710641);  // mu, P
    const __m128i low32 = _mm_set_epi32(0, 0, 0, -1);

    __m128i x1 = _mm_xor_si128(Load(data), _mm_cvtsi32_si128(static_cast<int>(c)));
    data += 16;
    size -= 16;
    if (size >= 48) {
        // Four lanes while there are 64 bytes to fold in.
        __m128i x2 = Load(data);
        __m128i x3 = Load(data + 16);
        __m128i x4 = Load(data + 32);
        data += 48;
        size -= 48;
        for (; size >= 64; data += 64, size -= 64) {
            x1 = Fold(x1, fold4, Load(data));
            x2 = Fold(x2, fold4, Load(data + 16));
            x3 = Fold(x3, fold4, Load(data + 32));
            x4 = Fold(x4, fold4, Load(data + 48));
        }
        x1 = Fold(x1, fold1, x2);
        x1 = Fold(x1, fold1, x3);
        x1 = Fold(x1, fold1, x4);
    }
    for (; size >= 16; data += 16, size -= 16) x1 = Fold(x1, fold1, Load(data));

    // 128 bits to 64 (appending 32 zero bits), to 32, then the reduction.
    x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), _mm_clmulepi64_si128(fold1, x1, 0x01));
    x1 = _mm_xor_si128(_mm_srli_si128(x1, 4),
                       _mm_clmulepi64_si128(_mm_and_si128(x1, low32), fold32, 0x00));
    __m128i t = _mm_and_si128(_mm_clmulepi64_si128(_mm_and_si128(x1, low32), barrett, 0x10), low32);
    x1 = _mm_xor_si128(x1, _mm_clmulepi64_si128(t, barrett, 0x00));
    return static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(x1, 4)));
}

bool CanFold() {
    static const bool can = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse2");
    return can;
}

#endif

}  // namespace

std::uint32_t Crc32Portable(std::uint32_t seed, const std::uint8_t* data, std::size_t size) {
    return ~TableUpdate(~seed, data, size);
}

std::uint32_t Crc32(std::uint32_t seed, const std::uint8_t* data, std::size_t size) {
    std::uint32_t c = ~seed;
#ifdef MARKET_CRC_FOLDING
    if (size >= 16 && CanFold()) {
        const std::size_t folded = size & ~static_cast<std::size_t>(15);
        c = FoldUpdate(c, data, folded);
        data += folded;
        size -= folded;
    }
#endif
    return ~TableUpdate(c, data, size);
}

}  // namespace platform::paradox
