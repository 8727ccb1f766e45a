// Small helpers for engine tests: an initialised engine in a fresh working
// directory, and tables made from (name, type) lists.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "TestMachine.h"
#include "store/Engine.h"

namespace engine_test {

using FieldList = std::vector<std::pair<std::string, std::string>>;

ErrorCode Create(const char* name, const FieldList& fields, int keyFields = 0);

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(EngineInit(), 0); }
    void TearDown() override { EngineExit(); }

    // Opens a table and a record buffer on it (asserting success).
    void Open(const char* name, TableHandle* table, RecordHandle* record);
    // Appends a record with an alpha field 1 and a short field 2.
    ErrorCode AppendPair(TableHandle table, RecordHandle record, const char* alpha, int number);
    // Field 1 (alpha) of the current record.
    std::string CurrentAlpha(TableHandle table, RecordHandle record);
    std::int32_t Current(TableHandle table);

    testing_support::TestMachine machine_;
};

}  // namespace engine_test
