/*
 * Checks a table's stored values against the tables its dictionary entries point to. The field
 * definitions come from a TableContext and the records from ReadTable; both keep the table's field
 * order, so one position serves for either. Each linked field is then taken through the same
 * steps: load its table once, validate its formula, find the linked column and test every record.
 * A problem fails the running test and moves on to the next field, so one run reports them all.
 */
#include "LinkedFields.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "InstalledTables.h"
#include "store/Registry.h"
#include "store/TableContext.h"

using installed::Table;

namespace {

// Collects text only; a blank cell adds an empty string, which then counts as one of the values.
std::set<std::string> Column(const Table& table, int field) {
    std::set<std::string> values;
    for (const auto& row : table.rows) values.insert(row[static_cast<std::size_t>(field)].text);
    return values;
}

}  // namespace

int ExpectLinkedFieldsHoldTheirTablesValues(int index) {
    TableContext context{};
    TableContextInit(&context, index);
    if (TableContextOpen(&context) != 0) {
        ADD_FAILURE() << "cannot open table " << index;
        return 0;
    }
    // The definitions are copied out so that the context can be closed before the same table is
    // read as a whole.
    std::vector<FieldInfo> fields(context.fields, context.fields + context.fieldCount);
    TableContextClose(&context);
    Table records;
    EXPECT_EQ(installed::ReadTable(TableName(index), &records), 0);

    // Form positions (formula letters, A = 1) count the fields the form
    // keeps: all but "Explain…".
    std::vector<int> formField;
    // Maps form positions to table fields. For the fields KEY, Explain1 and QTY it holds 0 and 2,
    // so the letter B, position 2, leads to field 2.
    for (int f = 0; f < static_cast<int>(fields.size()); ++f) {
        if (std::strncmp(fields[f].name, "Explain", 7) != 0) formField.push_back(f);
    }
    const auto atFormPosition = [&](char letter) {
        // 64 is one less than the code of 'A', so A gives position 1. Anything outside the form
        // gives -1, which callers must test before indexing.
        const int position = letter - 64;
        if (position < 1 || position > static_cast<int>(formField.size())) return -1;
        return formField[static_cast<std::size_t>(position - 1)];
    };

    int checked = 0;
    // Several fields can share one linked table, so each is read once and kept by its registry
    // index.
    std::map<int, Table> linkedTables;
    for (int f = 0; f < static_cast<int>(fields.size()); ++f) {
        const FieldInfo& field = fields[static_cast<std::size_t>(f)];
        const char role = field.role;
        if (role != 'Z' && role != 'G' && role != 'X') continue;
        // Counted before the checks, so the result includes linked fields that fail them.
        ++checked;
        SCOPED_TRACE(std::string(TableName(index)) + " " + field.name);
        if (!linkedTables.count(field.codeTable)) {
            // The lookup creates the entry even when reading fails, so a later field does not try
            // again but meets the test for empty rows below.
            EXPECT_EQ(
                installed::ReadTable(TableName(field.codeTable), &linkedTables[field.codeTable]), 0)
                << "code table " << field.codeTable;
        }
        const Table& code = linkedTables[field.codeTable];
        if (code.rows.empty()) {
            ADD_FAILURE() << "code table " << field.codeTable << " is empty";
            continue;
        }
        const std::string formula = field.formula;
        // All letters are looked at before the field is given up, so each bad one is reported.
        bool lettersValid = true;
        for (char letter : formula) {
            const bool valid =
                letter - 65 >= 0 && letter - 65 < static_cast<int>(code.names.size());
            EXPECT_TRUE(valid) << "formula letter " << letter;
            lettersValid = lettersValid && valid;
        }
        if (!lettersValid) continue;
        // Values move between the two tables both ways: a Z value typed in
        // the form is added to the code table, a G value is searched for in
        // its column, an X value is copied from the linked column.
        const int linked = role == 'Z' ? 0 : formula.empty() ? -1 : formula[0] - 65;
        if (linked < 0) {
            ADD_FAILURE() << "no linked column";
            continue;
        }
        EXPECT_EQ(code.types[static_cast<std::size_t>(linked)], field.type);
        // A large table reports how many records are wrong and the first.
        int wrong = 0;
        std::string first;
        const auto wrongRecord = [&](const std::vector<installed::Cell>& row,
                                     const std::string& what) {
            if (wrong++ == 0) first = "record " + row[0].text + ": " + what;
        };
        if (role == 'Z' || role == 'G') {
            const std::set<std::string> values = Column(code, linked);
            for (const auto& row : records.rows) {
                const auto& cell = row[static_cast<std::size_t>(f)];
                // A blank Z value is accepted, as no code was chosen. A blank G value is not
                // skipped: its empty text has to occur in the linked column.
                if (!(role == 'Z' && cell.blank) && !values.count(cell.text)) {
                    wrongRecord(row, cell.text + " is not in the linked column");
                }
            }
            EXPECT_EQ(wrong, 0) << first;
            continue;
        }
        // An X formula has exactly two letters. In "CB" the C is column 2 of the linked table and
        // the B is form position 2 of this one, where a G field tied to the same linked table must
        // stand; otherwise the two would not speak of the same row.
        const int key = formula.size() == 2 ? atFormPosition(formula[1]) : -1;
        if (key < 0 || fields[static_cast<std::size_t>(key)].role != 'G' ||
            fields[static_cast<std::size_t>(key)].codeTable != field.codeTable) {
            ADD_FAILURE() << "formula " << formula << " names no G field of the same table";
            continue;
        }
        // The key column is named by the G field's own formula, not by the X field's. An empty
        // formula gives 0 - 65, a negative number, and is caught by the range test.
        const int keyColumn = fields[static_cast<std::size_t>(key)].formula[0] - 65;
        if (keyColumn < 0 || keyColumn >= static_cast<int>(code.names.size())) {
            ADD_FAILURE() << "the G field has no linked column";
            continue;
        }
        std::map<std::string, std::string> derived;  // the first row of each key
        for (const auto& codeRow : code.rows) {
            derived.emplace(codeRow[static_cast<std::size_t>(keyColumn)].text,
                            codeRow[static_cast<std::size_t>(linked)].text);
        }
        for (const auto& row : records.rows) {
            // Follows the link as one lookup: the record's G value selects the linked row, and the
            // X value must equal that row's linked column. A key without a row is counted as wrong
            // here as well as under the G field.
            const auto found = derived.find(row[static_cast<std::size_t>(key)].text);
            const std::string& value = row[static_cast<std::size_t>(f)].text;
            if (found == derived.end()) {
                wrongRecord(row, "no linked row");
            } else if (value != found->second) {
                wrongRecord(row, value + " where the linked row holds " + found->second);
            }
        }
        EXPECT_EQ(wrong, 0) << first;
    }
    return checked;
}
