// The statistics of a table: one or two numeric fields summed per group of
// another field over a time range, optionally beside an earlier range, the
// rows written to the result table RLTTABLE with their shares and changes,
// shown as a report, printed or charted, and stored by name to be rerun.
//
// A Statistics is the query object (it selects the records into TMPTABLE
// with the query's conditions) with the three virtual operations overridden
// in the query's slot order: ShowResults, SaveAsNamed, RunFree. One object
// serves one menu action; its owner destroys it through its own type.
//
// Tables: TMPTABLE (the selected records, with every field of the table in
// its order, so that field numbers address it as they address the table)
// lives from the selection to the end of Compute; RLTTABLE from Compute to
// the end of ShowResults. Both are deleted on every way out of a run, also
// after an engine error or Esc. Every engine error is shown where it
// happens; an operation that gives up returns 1.
#pragma once

#include <cstdint>

#include "query/QueryContext.h"
#include "stats/Charts.h"
#include "stats/CompareHeader.h"
#include "stats/GroupSums.h"
#include "stats/PeriodDates.h"

struct Window;
class TurningWheel;

constexpr int kPeriodNameSize = 17;  // 16 bytes and the NUL
constexpr int kMaxResultFields = 11;

class Statistics : public QueryContext {
  public:
    // The query object for the table, every member below at its initial
    // value: no field chosen (-1), no period and no comparison (7), no rows.
    explicit Statistics(int tableIndex);
    ~Statistics();

    // The results menu: "浏览结果", "打印结果", "图形显示", "退    出";
    // RLTTABLE is deleted when it is left.
    void ShowResults() override;
    // Offers to name a fresh statistics; a name stores its conditions in
    // SSEACOND and its parameters in STACOND.
    void SaveAsNamed() override;
    // "2.市场万能统计": the dialogue, the selection, the computation, the
    // naming and the results. 0 when the results were shown.
    int RunFree() override;
    // "1.市场条件统计": the statistics stored under name, asking only for its
    // dates (and its conditions' values). 0 when the results were shown.
    int RunStored(const char* name);

    // --- The dialogue ("统计器对话窗口"). 0 completed, 1 left or failed.
    int StatisticsDialogue();
    int StoredDialogue();
    // The table's date fields (type 'D'), the first three in field order.
    void CollectDateFields();
    int AskGroupField();
    int AskValueFields();
    int AskPeriod();
    // 0 chosen, 1 left with Esc (dateField is then the first date field).
    int AskDateField();
    // which 0: the start of the statistics; 1: of the comparison.
    int AskDate(DateRange& range, int which);
    int AskStartAndComparison(int storedRun);
    int AskYearPeriod();
    int AskYear(DateRange& range);
    int AskYearAndComparison(int storedRun);
    // The record selection into TMPTABLE, with conditions asked for
    // (fresh run) or as stored (stored run).
    int AskConditions();
    int StoredConditions();

    // --- The computation: the rows from TMPTABLE, then RLTTABLE; TMPTABLE
    // is deleted at the end. The status window "正在统计" stands meanwhile.
    int Compute();
    // Turns the wheel of the status window one step.
    void ProgressTick();

    // --- The result table.
    int CreateResultTable();
    int DeriveColumns();
    int WriteResultTable();

    // --- Stored statistics (STACOND, with the conditions in SSEACOND).
    int SaveStored(int overwrite);
    // Loads the conditions and the parameters stored under name and checks
    // the parameters against the table (which must be open): a field number
    // the table lacks or of the wrong type, a period kind beyond the list,
    // a count of date fields other than the table's, a number of result
    // fields that does not fit the rest: 151, as for a missing record.
    int LoadStored(const char* name);

    // Members set by the dialogue (or loaded); field numbers from 1.
    std::int16_t groupField;      // the field the records are grouped by
    std::int16_t valueFields[2];  // the fields summed
    std::int16_t extraValues;     // value fields - 1
    std::int16_t dateFields[3];   // the table's date fields in field order
    std::int16_t dateFieldCount;
    std::int16_t dateField;            // places a record in time for a text grouping
    std::int16_t periodsPerYear;       // 0 for a text grouping; 12 or 4 for a date field
    std::int16_t periodKind;           // PeriodKind of the ranges
    std::int16_t compareKind;          // kNoPeriod: no comparison; otherwise periodKind
    char periodName[kPeriodNameSize];  // the chosen period entry
    DateRange current[12];             // a text grouping uses current[0] only
    DateRange earlier[12];             // read only when comparing
    std::int16_t resultFieldCount;     // the fields of RLTTABLE

    // Members of the computation.
    RowLabel labels[kMaxStatisticsRows];
    float sums[2][kMaxStatisticsRows];
    float earlierSums[2][kMaxStatisticsRows];
    std::int16_t rowCount;
    Window* statusWindow;

    // Members of the results.
    char resultTableName[9];  // "RLTTABLE"
    const char* columnBaseNames[3];
    float totals[2];
    float earlierTotals[2];
    float shares[kMaxStatisticsRows];
    float earlierShares[kMaxStatisticsRows];
    float changes[2][kMaxStatisticsRows];
    float changeRatios[2][kMaxStatisticsRows];
    char compareHeader[3][kCompareHeaderLineSize];
    std::int16_t resultTableCreated;

  private:
    bool Compares() const { return compareKind != kNoPeriod; }
    // Windows of the dialogue.
    void DrawDialogue(bool stored);
    void Marker(int x, int y);
    void WipeRow(int y);
    void WriteValueTitles();
    void WritePeriodName();
    // The condition window: the fields chosen (or the loaded ones), their
    // values entered, the fuzzy question; 1 when left with Esc or failed.
    int ConditionEntry(bool chooseFields);
    // Every field marked shown, TMPTABLE made and filled by the scan.
    int SelectRecords();
    // The groupings of Compute.
    int SumByYearPeriods();
    int SumByCodes(int codeTable);
    int SumByValues(const std::vector<std::string>* keys);
    int SumByLinked();
    // Reads every TMPTABLE record into groups (text groupings).
    int ReadGroups(KeyedSums& groups);
    int ReadKeys(int table, int field, bool distinct, std::vector<std::string>& keys);
    void TakeRows(const std::vector<StatisticsRow>& rows);
    // Deletes TMPTABLE and RLTTABLE where they are left, then closes the
    // table; returns result.
    int Finish(int result);
    // The parameters of a STACOND record, checked; 0, or 151 shown.
    int DecodeStored(const char* group, const char* value, const char* date);

    Window* dialogue = nullptr;
    TurningWheel* wheel = nullptr;  // the status window's wheel while Compute runs
};

// The two entries of the menu "3.市场统计", run through the market action
// pattern.
struct MarketModule;
// "2.市场万能统计": a fresh statistics on the module's table.
void FreeStatisticsAction(MarketModule& module);
// "1.市场条件统计": a stored statistics chosen by name from STACOND (Del
// there deletes it with its conditions), rerun.
void StoredStatisticsAction(MarketModule& module);

// The state all statistics runs of the program share: the date shown when a
// date is asked ("1990.01.01" the first time, then the last date confirmed),
// the year likewise ("1900"), and the counter of the status window's wheel.
struct StatisticsShared {
    char date[11];
    char year[5];
    std::uint32_t progress;
};
StatisticsShared& SharedStatistics();
// Back to the state at program start (tests).
void StatisticsSharedReset();
