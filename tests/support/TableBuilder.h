// Small tables for tests, made through the engine in the working directory:
// a structure from name/type pairs and records from value texts, each text
// read by its field's type (A as it stands; N and $ as a number; D as
// YYYY-MM-DD; S as a whole number) and an empty text left blank. The engine
// must be initialised; callers link the engine.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "store/Engine.h"

namespace testing_support {

using TableFields = std::vector<std::pair<const char*, const char*>>;

inline void MakeTable(const char* name, const TableFields& fields, int keyFields = 0) {
    std::vector<const char*> names, types;
    for (const auto& [fieldName, type] : fields) {
        names.push_back(fieldName);
        types.push_back(type);
    }
    const int n = static_cast<int>(fields.size());
    ASSERT_EQ(keyFields > 0 ? TableCreateKeyed(name, n, names.data(), types.data(), keyFields)
                            : TableCreate(name, n, names.data(), types.data()),
              0)
        << name;
}

inline void AppendRecords(const char* name, const std::vector<std::vector<std::string>>& records) {
    TableHandle table = 0;
    RecordHandle record = 0;
    ASSERT_EQ(TableOpen(name, &table, 0, 0), 0) << name;
    ASSERT_EQ(RecordBufferOpen(table, &record), 0);
    for (const auto& values : records) {
        ASSERT_EQ(RecordBufferEmpty(record), 0);
        for (int i = 0; i < static_cast<int>(values.size()); ++i) {
            const std::string& value = values[static_cast<std::size_t>(i)];
            if (value.empty()) continue;
            char type[5] = {};
            ASSERT_EQ(FieldType(table, i + 1, sizeof type, type), 0);
            switch (type[0]) {
                case 'A':
                    ASSERT_EQ(PutAlpha(record, i + 1, value.c_str()), 0);
                    break;
                case 'S':
                    ASSERT_EQ(PutShort(record, i + 1,
                                       static_cast<std::int16_t>(std::atoi(value.c_str()))),
                              0);
                    break;
                case 'D': {
                    std::int32_t date = 0;
                    ASSERT_EQ(DateEncode(std::atoi(value.c_str() + 5), std::atoi(value.c_str() + 8),
                                         std::atoi(value.c_str()), &date),
                              0)
                        << value;
                    ASSERT_EQ(PutDate(record, i + 1, date), 0);
                    break;
                }
                default:
                    ASSERT_EQ(PutDouble(record, i + 1, std::strtod(value.c_str(), nullptr)), 0);
                    break;
            }
        }
        ASSERT_EQ(RecordAppend(table, record), 0);
    }
    RecordBufferClose(record);
    TableClose(table);
}

// Field `field` of record `number` (from 1) as text: alpha as it stands,
// numbers with %.10g, dates YYYY-MM-DD, shorts in decimal; "" when blank.
inline std::string FieldText(const char* name, std::int32_t number, int field) {
    TableHandle table = 0;
    RecordHandle record = 0;
    std::string text = "?";
    if (TableOpen(name, &table, 0, 0) != 0) return text;
    char type[5] = {};
    int blank = 0;
    if (RecordBufferOpen(table, &record) == 0 && RecordGoto(table, number) == 0 &&
        RecordGet(table, record) == 0 && FieldType(table, field, sizeof type, type) == 0 &&
        FieldIsBlank(record, field, &blank) == 0) {
        char buffer[256] = {};
        if (type[0] == 'A') {
            GetAlpha(record, field, sizeof buffer, buffer);
        } else if (blank) {
        } else if (type[0] == 'D') {
            std::int32_t date = 0;
            int month = 0, day = 0, year = 0;
            GetDate(record, field, &date);
            DateDecode(date, &month, &day, &year);
            std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", year, month, day);
        } else if (type[0] == 'S') {
            std::int16_t value = 0;
            GetShort(record, field, &value);
            std::snprintf(buffer, sizeof buffer, "%d", value);
        } else {
            double value = 0;
            GetDouble(record, field, &value);
            std::snprintf(buffer, sizeof buffer, "%.10g", value);
        }
        text = buffer;
        RecordBufferClose(record);
    }
    TableClose(table);
    return text;
}

inline std::int32_t RecordCountOf(const char* name) {
    TableHandle table = 0;
    std::int32_t count = -1;
    if (TableOpen(name, &table, 0, 0) != 0) return -1;
    RecordCount(table, &count);
    TableClose(table);
    return count;
}

// The first field's text of every record of the table, in table order.
inline std::vector<std::string> FirstFieldTexts(const char* name) {
    std::vector<std::string> texts;
    TableHandle table = 0;
    RecordHandle record = 0;
    EXPECT_EQ(TableOpen(name, &table, 0, 0), 0) << name;
    EXPECT_EQ(RecordBufferOpen(table, &record), 0);
    if (RecordFirst(table) == 0) {
        do {
            char text[256];
            EXPECT_EQ(RecordGet(table, record), 0);
            GetAlpha(record, 1, sizeof text, text);
            texts.emplace_back(text);
        } while (RecordNext(table) == 0);
    }
    EXPECT_EQ(TableClose(table), 0);
    return texts;
}

// The codes "R0" .. "R<count-1>" the durability tests append.
inline std::vector<std::string> SeriesCodes(std::size_t count) {
    std::vector<std::string> codes;
    for (std::size_t i = 0; i < count; ++i) codes.push_back("R" + std::to_string(i));
    return codes;
}

}  // namespace testing_support
