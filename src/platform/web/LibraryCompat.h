// Included first in every file of the web build: what its older C++ library
// (Emscripten's libc++) lacks of what the system uses.
#pragma once

#include <cstddef>  // GCC's library brings it in with others; some files rely on that
#include <version>

#if !defined(__cpp_lib_bit_cast)
namespace std {
template <class To, class From>
constexpr To bit_cast(const From& from) noexcept {
    return __builtin_bit_cast(To, from);
}
}  // namespace std
#endif
