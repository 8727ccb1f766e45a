// The computation of a statistics: the rows from the selected records in
// TMPTABLE, grouped by year periods, by codes, by values or through a linked
// table, in one pass over TMPTABLE.
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/Machine.h"
#include "screen/Screen.h"
#include "screen/TurningWheel.h"
#include "screen/Window.h"
#include "stats/RecordTable.h"
#include "stats/Statistics.h"
#include "store/Registry.h"
#include "ui/Message.h"

namespace {

constexpr ErrorCode kNotGroupable = 153;
constexpr int kAlphaBuffer = 128;  // what a grouping value is read with

// The registry name of a table index from the field dictionary; an index
// the registry lacks names no table, so that opening it fails like opening
// a missing one.
const char* RegistryName(int index) {
    return index >= 0 && index < kTableRegistrySize ? TableName(index) : "";
}

// The label of a row: the grouping value, cut to the 49 bytes a label holds
// without splitting a Chinese character.
void CopyLabel(RowLabel label, const std::string& text) {
    std::size_t n = 0;
    while (n < text.size()) {
        const bool wide = (text[n] & 0x80) != 0 && n + 1 < text.size() && (text[n + 1] & 0x80) != 0;
        const std::size_t step = wide ? 2 : 1;
        if (n + step > kRowLabelBytes - 1) break;
        n += step;
    }
    std::memcpy(label, text.data(), n);
    label[n] = '\0';
}

}  // namespace

void Statistics::ProgressTick() {
    StatisticsShared& shared = SharedStatistics();
    const int g = static_cast<int>(shared.progress % 4);
    if (wheel != nullptr) wheel->Draw(g);
    ++shared.progress;
}

int Statistics::Compute() {
    statusWindow = WindowCreate(256, 72, 256, 72, 7, 0x81);
    WindowOpen(statusWindow);
    WindowTextOpaque(statusWindow, 16, 18, "正在统计，请等待 ......", 12, 7);
    TurningWheel progress(statusWindow);
    wheel = &progress;

    int failed = 0;
    const FieldInfo& group = fields[groupField - 1];
    if (periodsPerYear != 0) {
        failed = SumByYearPeriods();
    } else if (group.role == 'G' || group.role == 'X') {
        failed = SumByLinked();
    } else if (group.role == 'Z') {
        failed = SumByCodes(group.codeTable);
    } else {
        failed = SumByValues(nullptr);
    }
    wheel = nullptr;
    WindowDestroy(statusWindow);
    statusWindow = nullptr;
    if (failed != 0) return 1;

    if (CreateResultTable() != 0 || DeriveColumns() != 0 || WriteResultTable() != 0) return 1;
    return DeleteQueryTable();
}

void Statistics::TakeRows(const std::vector<StatisticsRow>& rows) {
    rowCount = static_cast<std::int16_t>(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        CopyLabel(labels[i], rows[i].label);
        for (int j = 0; j < 2; ++j) {
            sums[j][i] = rows[i].sums.sums[j];
            earlierSums[j][i] = rows[i].sums.earlierSums[j];
        }
    }
}

int Statistics::SumByYearPeriods() {
    const SumRanges ranges{1 + extraValues, Compares()};
    PeriodSums periods(ranges, periodsPerYear, current, earlier);
    RecordTable tmp;
    if (tmp.Open(resultName) != 0) return 1;
    std::int64_t records = 0;
    double values[2] = {0, 0};
    const int failed = tmp.ForEach([&] {
        // A record without a date is in no period (a blank value reads as
        // 0 and adds nothing).
        int blank = 0;
        if (ShowError(FieldIsBlank(tmp.record, groupField, &blank)) != 0) return 1;
        std::int32_t date = 0;
        if ((!blank && ShowError(GetDate(tmp.record, groupField, &date)) != 0) ||
            ShowError(GetDouble(tmp.record, valueFields[0], &values[0])) != 0 ||
            (extraValues == 1 && ShowError(GetDouble(tmp.record, valueFields[1], &values[1])) != 0))
            return 1;
        if (!blank) periods.Add(date, values);
        ++records;
        ProgressTick();
        return 0;
    });
    if (failed != 0) return 1;
    // A scan a period turns the wheel once a record in every period; the one
    // pass has turned it once a record, the counter takes the other turns.
    SharedStatistics().progress += static_cast<std::uint32_t>(records * (periodsPerYear - 1));
    if (tmp.Close() != 0) return 1;
    rowCount = periodsPerYear;
    for (int i = 0; i < periodsPerYear; ++i) {
        for (int j = 0; j < 2; ++j) {
            sums[j][i] = periods.Sums(i).sums[j];
            earlierSums[j][i] = periods.Sums(i).earlierSums[j];
        }
    }
    return 0;
}

int Statistics::ReadGroups(KeyedSums& groups) {
    RecordTable tmp;
    if (tmp.Open(resultName) != 0) return 1;
    char key[kAlphaBuffer];
    double values[2] = {0, 0};
    std::int32_t date = 0;  // without date fields every record counts at 0
    const int failed = tmp.ForEach([&] {
        // A record without a date is in no range: it adds to no sum.
        int blank = 0;
        if (dateFieldCount > 0 && ShowError(FieldIsBlank(tmp.record, dateField, &blank)) != 0)
            return 1;
        if (blank) return 0;
        if (ShowError(GetAlpha(tmp.record, groupField, sizeof key, key)) != 0 ||
            (dateFieldCount > 0 && ShowError(GetDate(tmp.record, dateField, &date)) != 0) ||
            ShowError(GetDouble(tmp.record, valueFields[0], &values[0])) != 0 ||
            (extraValues == 1 && ShowError(GetDouble(tmp.record, valueFields[1], &values[1])) != 0))
            return 1;
        groups.Add(key, date, values);
        return 0;
    });
    if (failed != 0) return 1;
    return tmp.Close();
}

int Statistics::ReadKeys(int table, int field, bool distinct, std::vector<std::string>& keys) {
    RecordTable source;
    if (source.Open(RegistryName(table)) != 0) return 1;
    std::unordered_set<std::string> seen;
    char key[kAlphaBuffer];
    const int failed = source.ForEach([&] {
        if (ShowError(GetAlpha(source.record, field, sizeof key, key)) != 0) return 1;
        if (!distinct || seen.insert(key).second) keys.emplace_back(key);
        return 0;
    });
    if (failed != 0) return 1;
    return source.Close();
}

int Statistics::SumByCodes(int codeTable) {
    std::vector<std::string> codes;
    if (ReadKeys(codeTable, 1, false, codes) != 0) return 1;
    KeyedSums groups({1 + extraValues, Compares()}, current[0], earlier[0]);
    if (ReadGroups(groups) != 0) return 1;
    std::vector<StatisticsRow> rows;
    int result = RowsForEveryKey(groups, codes, rows, [this] { ProgressTick(); });
    if (result == 0) result = AddBlankGroupRow(groups, codes, rows);
    TakeRows(rows);
    return ShowError(result) != 0;
}

int Statistics::SumByValues(const std::vector<std::string>* keys) {
    KeyedSums groups({1 + extraValues, Compares()}, current[0], earlier[0]);
    if (ReadGroups(groups) != 0) return 1;
    std::vector<StatisticsRow> rows;
    int result = RowsForPositiveKeys(groups, keys != nullptr ? *keys : KeysInOrder(groups), rows,
                                     [this] { ProgressTick(); });
    if (result == 0 && keys != nullptr) result = AddBlankGroupRow(groups, *keys, rows);
    TakeRows(rows);
    return ShowError(result) != 0;
}

int Statistics::SumByLinked() {
    const FieldInfo& group = fields[groupField - 1];
    TableContext linked;
    TableContextInit(&linked, group.codeTable);
    if (group.codeTable < 0 || group.codeTable >= kTableRegistrySize) {
        ShowError(kNotGroupable);
        return 1;
    }
    if (TableContextOpen(&linked) != 0) {
        TableContextClose(&linked);
        return 1;
    }
    const int column = group.formula[0] - 'A';
    FieldInfo linkedColumn{};
    const bool known = column >= 0 && column < linked.fieldCount;
    if (known) CopyFieldInfo(&linkedColumn, &linked, column);
    if (TableContextClose(&linked) != 0) return 1;
    // A dictionary entry that names no column of the linked table.
    if (!known) {
        ShowError(kNotGroupable);
        return 1;
    }
    if (linkedColumn.role == 'Z') return SumByCodes(linkedColumn.codeTable);
    std::vector<std::string> keys;
    if (ReadKeys(group.codeTable, column + 1, true, keys) != 0) return 1;
    return SumByValues(&keys);
}
