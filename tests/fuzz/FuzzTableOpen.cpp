// Opening and reading a table from hostile bytes: the .DB reader (as the
// engine reads, and as the tools read every type and unscramble protected
// tables), the .PX check and the write-ahead log replay must refuse or
// accept without crashing, hanging or reading out of bounds.
//
// Input: see FuzzSupport.h; the last quarter of the .PX part is also
// replayed as a log.
#include <cstdint>
#include <cstdio>
#include <string>

#include "FuzzSupport.h"
#include "platform/paradox/TableFile.h"
#include "platform/paradox/WriteAheadLog.h"

using namespace platform::paradox;

namespace {

std::string logPath;
volatile std::uint8_t touched;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    std::string directory = fuzz_support::ScratchDirectory("fuzz_table_open");
    if (!directory.empty()) logPath = directory + "/input.wal";
    fuzz_support::PrepareArguments(argc, argv, directory, false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz_support::Input input;
    if (!fuzz_support::SplitInput(data, size, &input)) return 0;
    MemorySource dbSource(input.db, input.dbSize);
    {
        TableData every;
        DataLayout everyLayout;
        ReadOptions options;
        options.everyType = true;
        options.decrypt = true;
        ReadDataFile(dbSource, &every, &everyLayout, nullptr, options);
    }
    TableData table;
    DataLayout layout;
    if (ReadDataFile(dbSource, &table, &layout) != 0) return 0;
    // Touch every record the reader accepted.
    std::uint8_t sum = 0;
    table.records.ForEachRun([&](const std::uint8_t* run, std::size_t count) {
        for (std::size_t i = 0; i < count * static_cast<std::size_t>(table.schema.recordSize); ++i)
            sum ^= run[i];
    });
    touched = sum;
    MemorySource pxSource(input.px, input.pxSize);
    std::uint32_t stamp = 0;
    if (table.schema.Keyed()) CheckIndexFile(pxSource, table, layout, &stamp);
    // The tail as a log continuing this table.
    std::size_t tail = input.pxSize / 4;
    if (!logPath.empty() && tail > 0) {
        if (FILE* f = std::fopen(logPath.c_str(), "wb")) {
            std::fwrite(input.px + input.pxSize - tail, 1, tail, f);
            std::fclose(f);
            bool live = false;
            std::uint64_t entries = 0;
            ReplayLog(logPath, &table, &live, &entries);
        }
    }
    return 0;
}
