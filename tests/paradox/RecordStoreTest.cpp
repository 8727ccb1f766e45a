// The chunked record store against a plain vector, through enough inserts
// and erases to split and drop chunks many times.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "platform/paradox/RecordStore.h"

namespace {

using platform::paradox::RecordStore;

TEST(RecordStoreTest, KeepsTheOrderOfAPlainVectorThroughRandomChanges) {
    // At size 4 the tag is the whole record; at the larger sizes the bytes after it stay zero.
    for (int recordSize : {4, 1000, 4090}) {
        RecordStore store(recordSize);
        std::vector<std::uint32_t> model;
        // A fixed seed for each size repeats the same changes, so a reported step can be reached
        // again.
        std::mt19937 random(static_cast<unsigned>(recordSize));
        std::vector<std::uint8_t> record(static_cast<std::size_t>(recordSize));
        std::uint32_t next = 1;
        auto tagOf = [&](std::size_t i) {
            const std::uint8_t* r = store.At(i);
            return std::uint32_t{r[0]} | (std::uint32_t{r[1]} << 8) | (std::uint32_t{r[2]} << 16) |
                   (std::uint32_t{r[3]} << 24);
        };
        for (int step = 0; step < 6000; ++step) {
            unsigned choice = random() % 10;
            // Of ten choices, 0 to 2 append, 3 to 5 insert anywhere and 6 to 9 erase, so the store
            // grows by about 1200 records in 6000 steps. An empty model must insert: there is
            // nothing to erase, and a remainder by size 0 is undefined.
            if (choice < 6 || model.empty()) {
                std::uint32_t tag = next++;
                for (int k = 0; k < 4; ++k) record[static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(tag >> (8 * k));
                std::size_t at = choice < 3 ? model.size() : random() % (model.size() + 1);
                store.Insert(at, record.data());
                model.insert(model.begin() + static_cast<std::ptrdiff_t>(at), tag);
            } else {
                std::size_t at = random() % model.size();
                store.Erase(at);
                model.erase(model.begin() + static_cast<std::ptrdiff_t>(at));
            }
            ASSERT_EQ(store.size(), model.size());
            if (!model.empty()) {
                // One random record is compared at each step; the full comparison waits until the
                // changes are done.
                std::size_t probe = random() % model.size();
                ASSERT_EQ(tagOf(probe), model[probe]) << "record size " << recordSize << " step " << step;
            }
        }
        for (std::size_t i = 0; i < model.size(); ++i) ASSERT_EQ(tagOf(i), model[i]) << i;
        std::size_t seen = 0;
        // The runs together must cover as many records as were kept; their bytes are not compared
        // here.
        store.ForEachRun([&](const std::uint8_t*, std::size_t count) { seen += count; });
        EXPECT_EQ(seen, model.size());
    }
}

}  // namespace
