// What the table fuzzers share: their input layout, seed tables built at
// start-up, and a scratch directory that goes when the fuzzer ends.
//
// Input: two bytes n (little-endian), then n bytes of .DB, then the .PX.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/paradox/TableData.h"

namespace fuzz_support {

using Bytes = std::vector<std::uint8_t>;

// The parts of an input.
struct Input {
    const std::uint8_t* db;
    std::size_t dbSize;
    const std::uint8_t* px;
    std::size_t pxSize;
};
bool SplitInput(const std::uint8_t* data, std::size_t size, Input* out);

// A table as an input: its .DB and, when keyed, its .PX as our writer
// makes them.
Bytes InputOf(const platform::paradox::TableData& table);
// Sound tables of a few shapes: several field types, keyed and not, records
// too long for 4 KB blocks; and tables as other writers leave them: other
// versions and block sizes, an unpadded last block, empty blocks in the
// chain, a keyed table without its index, indexes of other block sizes
// and more levels.
std::vector<Bytes> SeedTables();

// Makes /tmp/<name>.XXXXXX, removed with everything in it when the process
// exits; "" when it cannot be made.
std::string ScratchDirectory(const char* name);

// Without a corpus directory among the arguments, writes the seeds (the
// seed tables unless others are given) to directory/seeds and adds that
// directory to the arguments. With
// artifactsHere, crash files go to the current directory even if the
// fuzzer later works in another (unless -artifact_prefix was given).
void PrepareArguments(int* argc, char*** argv, const std::string& directory, bool artifactsHere,
                      const std::vector<Bytes>* seeds = nullptr);

}  // namespace fuzz_support
