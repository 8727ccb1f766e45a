// The result table RLTTABLE of a statistics and the results menu.
#include <cstring>
#include <string>
#include <vector>

#include "query/QuerySupport.h"
#include "report/ReportTable.h"
#include "screen/Keyboard.h"
#include "screen/Window.h"
#include "stats/NumberText.h"
#include "stats/PercentText.h"
#include "stats/Statistics.h"
#include "store/Registry.h"
#include "ui/Help.h"
#include "ui/Message.h"

namespace {

// Turns the sums gathered for each group into a table of text cells, shows it through a menu and
// then removes it. CreateResultTable lays out the columns and, when two ranges are compared,
// builds the heading. DeriveColumns fills totals, shares and changes from the sums.
// WriteResultTable needs both: it opens the created table and writes one record per group plus a
// total row. The two sides share no column list, so the field numbers computed there must follow
// the order in which the columns are added. ShowResults deletes the table at the end.
constexpr int kHelpResults = 13;
constexpr const char* kTotalLabel = "总    计";

// The numbers are positions in kEntries of ShowResults, so the two must keep the same order.
enum ResultChoice { kBrowse = 0, kPrint = 1, kChart = 2 };  // then the entry that leaves

// The type of the grouping column: a date's label "第12月份" needs 10 bytes,
// a narrow text column is widened to 8.
std::string GroupColumnType(const FieldInfo& group) {
    if (group.type[0] == 'D') return "A10";
    // This covers every type that is not a date: a width of 7 becomes A8, while 8 or more keeps
    // the type as it is.
    if (FieldWidth(group.type) < 8) return "A8";
    return group.type;
}

// ratio = a / b with 32-bit results, as the members hold them.
float Ratio(float a, float b) {
    // Dividing in double and rounding once to float keeps the result to what a float member can
    // hold. The callers check b for zero first.
    return static_cast<float>(static_cast<double>(a) / static_cast<double>(b));
}

}  // namespace

int Statistics::CreateResultTable() {
    int exists = 0;
    if (ShowError(TableExists(resultTableName, &exists)) != 0) return 1;
    // A table left from an earlier run is removed before creation; if that fails, nothing is
    // created and resultTableCreated is not set.
    if (exists && ShowError(TableDelete(resultTableName)) != 0) return 1;

    // groupField and the entries of valueFields count from 1, hence the - 1 on each use.
    const FieldInfo& group = fields[groupField - 1];
    const int r = extraValues;
    std::vector<std::string> names, types;
    auto add = [&](const std::string& name, const char* type) {
        names.push_back(name);
        types.push_back(type);
    };
    add(group.name, GroupColumnType(group).c_str());
    for (int k = 0; k < (Compares() ? 2 : 1); ++k) {
        // The digit keeps names apart when both ranges have the same columns: a field named QTY
        // gives QTY0 for the first range and QTY1 for the earlier one.
        const std::string range = k == 0 ? "0" : "1";
        for (int j = 0; j <= r; ++j) add(fields[valueFields[j] - 1].name + range, "A10");
        add(std::string(columnBaseNames[0]) + range, "A6");
    }
    if (Compares()) {
        for (int j = 0; j <= r; ++j) {
            // Here the digit tells the values apart, not the ranges. It yields distinct names for
            // at most two values, so extraValues has to be 0 or 1.
            const std::string value = j == 0 ? "0" : "1";
            add(std::string(columnBaseNames[1]) + value, "A10");
            add(std::string(columnBaseNames[2]) + value, "A6");
        }
        CompareHeaderLayout layout{};
        layout.groupWidth = ReportColumnWidth(types[0].c_str());
        layout.valueCount = r + 1;
        for (int j = 0; j <= r; ++j) layout.valueTitles[j] = fields[valueFields[j] - 1].title;
        // The first four bytes of periodName are skipped, and a shorter name or a statistics
        // without date fields takes the fixed text. The string has to live until
        // BuildCompareHeader returns, because layout.period only points into it.
        const std::string period =
            dateFieldCount > 0 && std::strlen(periodName) >= 4 ? periodName + 4 : "  期";
        layout.period = period.c_str();
        BuildCompareHeader(layout, compareHeader[0]);
    }

    // The pointers are collected only after the last add, since a growing vector may move its
    // strings and leave earlier c_str() results dangling.
    std::vector<const char*> nameTexts, typeTexts;
    for (std::size_t i = 0; i < names.size(); ++i) {
        nameTexts.push_back(names[i].c_str());
        typeTexts.push_back(types[i].c_str());
    }
    if (ShowError(TableCreateScratch(resultTableName, static_cast<int>(names.size()), nameTexts.data(),
                                     typeTexts.data())) != 0)
        return 1;
    resultTableCreated = 1;
    return 0;
}

// Works in two passes, because a share needs the finished total. For a sum of 150 against an
// earlier 100 the change is 50 and its ratio 0.5.
int Statistics::DeriveColumns() {
    const int values = 1 + extraValues;
    for (int j = 0; j < values; ++j) {
        totals[j] = 0;
        earlierTotals[j] = 0;
        for (int i = 0; i < rowCount; ++i) {
            AddToSum(totals[j], sums[j][i]);
            if (Compares()) AddToSum(earlierTotals[j], earlierSums[j][i]);
        }
    }
    for (int i = 0; i < rowCount; ++i) {
        // Shares are taken from the first value only, whatever extraValues is; a total of 0 gives
        // 0 instead of a division by zero.
        shares[i] = totals[0] != 0 ? Ratio(sums[0][i], totals[0]) : 0;
        if (!Compares()) continue;
        earlierShares[i] = earlierTotals[0] != 0 ? Ratio(earlierSums[0][i], earlierTotals[0]) : 0;
        for (int j = 0; j < values; ++j) {
            changes[j][i] = static_cast<float>(static_cast<double>(sums[j][i]) - earlierSums[j][i]);
            // With an earlier sum of 0 there is no base to divide by, so the ratio is set to 1
            // whatever the change is.
            changeRatios[j][i] =
                earlierSums[j][i] != 0 ? Ratio(changes[j][i], earlierSums[j][i]) : 1;
        }
    }
    return 0;
}

int Statistics::WriteResultTable() {
    TableHandle table = 0;
    RecordHandle record = 0;
    if (ShowError(TableOpen(resultTableName, &table, 0, 0)) != 0) return 1;
    if (ShowError(RecordBufferOpen(table, &record)) != 0) {
        TableClose(table);
        return 1;
    }
    const int r = extraValues;
    // One buffer serves all cells, so a cell's text has to be put into the record before the next
    // is formatted.
    char text[kNumberTextSize];
    auto number = [&](int field, double x) { PutAlpha(record, field, NumberCellText(x, text)); };
    auto percent = [&](int field, double ratio) {
        PutAlpha(record, field, PercentText(ratio, text));
    };
    // The fields of one row: the label, the sums and share of each range, the
    // changes; the sums and ratios given by the row or the totals.
    auto writeRow = [&](const char* label, auto sumOf, auto shareOf, auto changeOf,
                        auto changeRatioOf) {
        PutAlpha(record, 1, label);
        for (int k = 0; k < (Compares() ? 2 : 1); ++k) {
            // Each range takes r + 2 fields, its sums and one share. With r = 1 the first range
            // fills fields 2 to 4 and the earlier one 5 to 7.
            for (int j = 0; j <= r; ++j) number(2 + j + k * (r + 2), sumOf(k, j));
            percent(k == 0 ? r + 3 : 2 * r + 5, shareOf(k));
        }
        if (Compares()) {
            for (int j = 0; j <= r; ++j) {
                // With r = 1 the pairs fall on fields 8, 9 and 10, 11; with r = 0 the single pair
                // is 6, 7. The step r + 1 equals the two fields of a pair only for r = 1, and r =
                // 0 never takes a step.
                number(2 * r + (r + 1) * j + 6, changeOf(j));
                percent(2 * r + (r + 1) * j + 7, changeRatioOf(j));
            }
        }
        const ErrorCode appended = ShowError(RecordAppend(table, record));
        // The buffer is emptied after a failed append too, so each row starts from blank fields.
        RecordBufferEmpty(record);
        return appended;
    };

    int failed = 0;
    // The first row that cannot be appended ends the loop and also skips the total row, but both
    // handles are still closed below.
    for (int i = 0; i < rowCount && failed == 0; ++i) {
        failed = writeRow(
            labels[i], [&](int k, int j) { return k == 0 ? sums[j][i] : earlierSums[j][i]; },
            [&](int k) { return k == 0 ? shares[i] : earlierShares[i]; },
            [&](int j) { return changes[j][i]; }, [&](int j) { return changeRatios[j][i]; });
    }
    if (failed == 0) {
        auto total = [&](int k, int j) { return k == 0 ? totals[j] : earlierTotals[j]; };
        auto change = [&](int j) {
            return static_cast<double>(totals[j]) - static_cast<double>(earlierTotals[j]);
        };
        // The total's ratio comes from the totals, not from adding up the rows' ratios: 300
        // against 200 gives 0.5. Its share is 1, or 0 when the total is 0, in line with the rows'
        // shares.
        failed = writeRow(
            kTotalLabel, total, [&](int k) { return total(k, 0) != 0 ? 1.0 : 0.0; }, change,
            [&](int j) { return earlierTotals[j] != 0 ? change(j) / earlierTotals[j] : 1.0; });
    }
    if (ShowError(RecordBufferClose(record)) != 0) failed = 1;
    if (ShowError(TableClose(table)) != 0) failed = 1;
    return failed != 0;
}

void Statistics::ShowResults() {
    static const char* const kEntries[] = {"浏览结果", "打印结果", "图形显示", "退    出"};
    // Each report is destroyed within its own choice, so none is left when the table is deleted
    // after the menu. The last entry, number 3, matches no branch here.
    query_support::RunResultsMenu(kEntries, 4, kHelpResults, [this](int choice) {
        if (choice == kBrowse) {
            auto* report = new ReportBrowse(kTableRltTable, queryName);
            if (Compares()) {
                report->BrowseWithHeading(compareHeader[0]);
            } else {
                report->Browse();
            }
            delete report;
        } else if (choice == kPrint) {
            auto* report = new ReportPrint(kTableRltTable, queryName);
            if (Compares()) {
                report->PrintWithHeading(compareHeader[0]);
            } else {
                report->Print();
            }
            delete report;
        } else if (choice == kChart) {
            // The chart receives the first value's sums alone; an extra value appears only in the
            // reports.
            ChartMenu({labels, sums[0], earlierSums[0], rowCount, Compares(), periodName});
        }
    });
    query_support::DrawEmptyHintPanel();
    // A table the engine could not delete stays; it is not tried again.
    resultState = ShowError(TableDelete(resultTableName)) != 0 ? 2 : 0;
    // Cleared even when the deletion failed; resultState 2 is then what remains to tell of it.
    resultTableCreated = 0;
}
