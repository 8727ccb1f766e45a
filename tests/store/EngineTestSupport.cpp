/*
 * Builds tables from lists of field names and types, and gives the fixture short ways to open a
 * table, append a two-field record and read back where a handle stands.
 */
#include "EngineTestSupport.h"

namespace engine_test {

ErrorCode Create(const char* name, const FieldList& fields, int keyFields) {
    std::vector<const char*> names;
    std::vector<const char*> types;
    // Bound by reference, so the pointers collected here point into the caller's strings and stay
    // valid through the create call.
    for (const auto& [n, t] : fields) {
        names.push_back(n.c_str());
        types.push_back(t.c_str());
    }
    int count = static_cast<int>(fields.size());
    if (keyFields > 0) return TableCreateKeyed(name, count, names.data(), types.data(), keyFields);
    return TableCreate(name, count, names.data(), types.data());
}

void EngineTest::Open(const char* name, TableHandle* table, RecordHandle* record) {
    ASSERT_EQ(TableOpen(name, table, 0, 0), 0) << name;
    ASSERT_EQ(RecordBufferOpen(*table, record), 0) << name;
}

ErrorCode EngineTest::AppendPair(TableHandle table, RecordHandle record, const char* alpha, int number) {
    RecordBufferEmpty(record);
    if (ErrorCode e = PutAlpha(record, 1, alpha)) return e;
    if (ErrorCode e = PutShort(record, 2, static_cast<std::int16_t>(number))) return e;
    return RecordAppend(table, record);
}

std::string EngineTest::CurrentAlpha(TableHandle table, RecordHandle record) {
    char text[300] = "";
    EXPECT_EQ(RecordGet(table, record), 0);
    EXPECT_EQ(GetAlpha(record, 1, sizeof text, text), 0);
    return text;
}

std::int32_t EngineTest::Current(TableHandle table) {
    // The result of RecordNumber is not checked: -1 comes back if it fails without writing number.
    std::int32_t number = -1;
    RecordNumber(table, &number);
    return number;
}

}  // namespace engine_test
