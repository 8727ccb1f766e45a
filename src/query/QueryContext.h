// The query object: a table context with the conditions the user sets on its
// fields, the choice of the fields shown in the result, and the result table
// "TMPTABLE" that the scan fills with the matching records.
//
// Field choices are strings of '0'/'1' characters, one per table field in
// field order. The statistics object derives from this one and overrides
// the three virtual operations; their slot order is fixed: ShowResults,
// SaveAsNamed, RunFree. The destructor is not virtual: the owner destroys
// the object through its concrete type.
//
// Every operation that can abandon the query returns 1 for that and 0
// otherwise; engine errors are shown where they happen.
#pragma once

#include <cstdint>

#include "store/Engine.h"
#include "store/TableContext.h"

struct Window;
class Condition;

constexpr int kFlagsSize = kMaxContextFields + 1;  // 35 flags and the NUL
constexpr int kQueryNameSize = 37;                 // 36 bytes and the NUL
constexpr int kMaxConditionFields = 18;            // the most a user may choose
constexpr int kVisibleConditionRows = 19;

class QueryContext : public TableContext {
  public:
    // Every flag '0', both counts 0, no rows and no window, resultName
    // "TMPTABLE", queryName empty, no result table.
    explicit QueryContext(int tableIndex);
    // Destroys the rows if they were created, then closes the table if it
    // is still open.
    ~QueryContext();
    QueryContext(const QueryContext&) = delete;
    QueryContext& operator=(const QueryContext&) = delete;

    // The result menu: browse or print the result table, or leave.
    virtual void ShowResults();
    // Offers to name the query and stores its definition in SEACOND.
    virtual void SaveAsNamed();
    // The whole universal query: conditions, display choice, scan, naming,
    // results; TMPTABLE is deleted again on every way out.
    virtual int RunFree();

    // The conditions window covering the work area (no saved background:
    // closing it repaints the empty raised panel).
    int OpenConditionWindow();
    int CloseConditionWindow();
    // Check list of the fields not of role 'E'; sets conditionFlags and
    // conditionCount. Ends with Esc once at most 18 are chosen.
    int ChooseConditionFields();
    // One row per condition field, by its type, linked in table order. A
    // flag that makes no row (a field of another type) is cleared, so that
    // conditionCount is the number of rows.
    int CreateConditions();
    // The entry loop: 1 for Esc (abandon), 0 for F5 (start the scan).
    // Precondition: conditionCount > 0.
    int EnterConditions();
    // Check list of the fields that carry no condition (those are shown
    // always); 1 when no field is shown.
    int ChooseDisplayFields();
    // Every field shown (the statistics copy whole records).
    int DisplayAllFields();
    // "是否打开模糊查询开关": N sets whole-value matching on every text row,
    // Y (and Enter or Esc) keeps substring matching.
    int AskFuzzy();
    // With at least one row: the entry of the rows' inputs (EnterConditions)
    // with the text cursor shown, and hidden again after F5. 1 after Esc.
    int EnterCreatedConditions();
    // True when one of the condition rows is a text row (the fuzzy question
    // is asked then).
    bool HasTextCondition() const;

    // TMPTABLE with the shown fields (an old one is deleted first).
    int CreateQueryTable();
    // Parses the set rows, then copies every matching record's shown fields
    // into TMPTABLE, behind a wait window with a turning wheel.
    int RunScan();
    int DeleteQueryTable();
    // The condition query on a stored definition (name, definition table).
    int RunStored(const char* name, int definitionTable);

    // Stored definitions (definitionTable: 35 SEACOND, 36 SSEACOND).
    // The naming dialogue: 0 with the name in queryName (*overwrite 1 when a
    // definition of that name is to be replaced), 1 when none was given.
    int AskDefinitionName(int* overwrite, int definitionTable);
    int StoreDefinition(int overwrite, int definitionTable);
    // Sets queryName, both flag strings and their counts. Flags are read as
    // '1' or not: a stored string shorter than the table has fields leaves
    // the rest '0', one longer than 35 is cut, and any character other than
    // '1' is a '0'.
    int LoadDefinition(const char* name, int definitionTable);

    Condition* conditions[kMaxContextFields];  // the rows, in table order; null until created
    Condition* current;                        // the row with the focus during entry
    Condition* previous;                       // the row that had it before the last move
    Window* window;                            // the conditions window
    char resultName[9];                        // "TMPTABLE"
    char displayFlags[kFlagsSize];             // '1' = a column of the result table
    std::uint8_t displayCount;
    char conditionFlags[kFlagsSize];  // '1' = the field carries a condition
    std::uint8_t conditionCount;      // the number of condition rows
    char queryName[kQueryNameSize];   // the stored definition in use; the report's title
    std::uint8_t conditionsCreated;
    TableHandle resultHandle;  // TMPTABLE and its buffer during the scan
    RecordHandle resultRecord;
    std::int16_t firstVisible;  // the row shown in the first screen row
    std::int16_t visibleRows;   // 19
    std::int16_t resultState;   // 0 no result table, 1 created, 2 deleting it failed
    // The result is used only by the operation that made it (the
    // statistics' selection, which Compute reads and deletes): it is made
    // with TableCreateHeld rather than written out when the scan closes it.
    bool resultHeld = false;

  private:
    void RedrawConditions();
    // Steps of the entry loop's movement keys.
    void MoveDown();
    void MoveUp();
    void PageUp();
    void PageDown();
    // The scan proper, between the openings and the cleanup of RunScan.
    int ScanRecords();
    // Ends a run whose scan failed or was abandoned after TMPTABLE was made.
    int AbandonAfterTable();
    // The common end of the two queries, once their inputs are entered: the
    // fuzzy question for a text row, the conditions window closed, the scan
    // into TMPTABLE, the table closed, the naming (offerName) and the result
    // menu; TMPTABLE deleted again on every way out.
    int ScanAndShow(bool offerName);
    // The result menu's two report actions on TMPTABLE, titled queryName.
    void BrowseResult();
    void PrintResult();

    std::int16_t drawnFirstVisible = -1;  // firstVisible of the last redraw
};
