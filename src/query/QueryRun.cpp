// The query proper: the result table, the scan, the result menu and the two
// procedures of the universal and the condition query.
#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "platform/Machine.h"
#include "query/Condition.h"
#include "query/QueryContext.h"
#include "query/QuerySupport.h"
#include "report/ReportTable.h"
#include "screen/Keyboard.h"
#include "screen/Screen.h"
#include "screen/TurningWheel.h"
#include "screen/Window.h"
#include "store/Registry.h"
#include "ui/Help.h"
#include "ui/ListBox.h"
#include "ui/MainScreen.h"
#include "ui/Message.h"

using query_support::DrawEmptyHintPanel;

namespace {

// The first is shown when a report object cannot be allocated; the second is the RecordNext answer
// that ends the scan as a success.
constexpr ErrorCode kNoMemory = 140, kEndOfTable = 101;
constexpr int kHelpResults = 7;
constexpr int kAlphaBuffer = 128;  // what a field value is read with

// What the scan does for one field: a test of a set condition row, or the
// copy of a shown field into the result record.
struct FieldTest {
    int field;  // from 1
    char type;
    Condition* row;
};
// Whether e is an error, shown if so; the scan asks it several times a
// record, and nearly always of 0.
inline bool Failed(ErrorCode e) { return e != 0 && ShowError(e) != 0; }

// One shown field to carry over. The target number counts shown fields alone: with fields 2 and 5
// shown, field 5 is copied to field 2. CreateQueryTable lists its columns in the same field order,
// and the two loops must stay in step or values land in the wrong column.
struct FieldCopy {
    int from;  // field of the market record
    int to;    // field of the result record
    char type;
};

}  // namespace

void query_support::ClearHint() {
    static const std::string kBlanks(224, ' ');
    ShowHint(kBlanks.c_str());
}

void query_support::DrawEmptyHintPanel() {
    FrameRaised(0, 120, 144, 300, 7);
    DrawTextField(32, 128, "提示信息", 0, 7, 8);
}

// Opens nothing: RunFree and RunStored open the table. Both flag strings start as '0' throughout
// with a closing NUL, so a field counts as chosen only once a later step writes '1' at its index.
QueryContext::QueryContext(int tableIndex) {
    TableContextInit(this, tableIndex);
    for (Condition*& condition : conditions) condition = nullptr;
    current = previous = nullptr;
    window = nullptr;
    std::memcpy(resultName, "TMPTABLE", sizeof resultName);
    std::memset(displayFlags, '0', sizeof displayFlags - 1);
    displayFlags[sizeof displayFlags - 1] = '\0';
    std::memset(conditionFlags, '0', sizeof conditionFlags - 1);
    conditionFlags[sizeof conditionFlags - 1] = '\0';
    displayCount = conditionCount = 0;
    queryName[0] = '\0';
    conditionsCreated = 0;
    resultHandle = resultRecord = 0;
    firstVisible = 0;
    visibleRows = kVisibleConditionRows;
    // 0 means no result table to care for, 1 that CreateQueryTable made one, 2 that deleting it
    // failed.
    resultState = 0;
}

QueryContext::~QueryContext() {
    if (conditionsCreated) {
        for (Condition*& condition : conditions) {
            delete condition;
            condition = nullptr;
        }
    }
    WindowDestroy(window);
    TableContextClose(this);
}

// Makes the empty result table with one column for each field flagged '1', under that field's own
// name and type. A table already standing under the result name is deleted first. resultState
// becomes 1 only after the creation succeeds, which tells AbandonAfterTable whether there is a
// table to delete.
int QueryContext::CreateQueryTable() {
    int exists = 0;
    if (ShowError(TableExists(resultName, &exists)) != 0) return 1;
    if (exists && ShowError(TableDelete(resultName)) != 0) return 1;
    std::vector<const char*> names, types;
    for (int f = 0; f < fieldCount; ++f) {
        if (displayFlags[f] != '1') continue;
        names.push_back(fields[f].name);
        types.push_back(fields[f].type);
    }
    // Both creators take the same arguments, so resultHeld alone decides which kind of table is
    // made. The two lists hold pointers, not copies, so the context's field list must stay in
    // place until the call returns.
    const auto create = resultHeld ? TableCreateHeld : TableCreateScratch;
    if (ShowError(create(resultName, static_cast<int>(names.size()), names.data(), types.data())) != 0) {
        return 1;
    }
    resultState = 1;
    return 0;
}

// Reads from the current record to the end of the table and returns 0 only when RecordNext reports
// that end; each other way out of the loop leaves result at 1. RunScan must first have parsed the
// set conditions, moved to the first record and opened the result table and both record buffers.
int QueryContext::ScanRecords() {
    std::vector<FieldTest> tests;
    std::vector<FieldCopy> copies;
    int nextRow = 0;
    for (int f = 0; f < fieldCount; ++f) {
        if (conditionFlags[f] == '1' && nextRow < conditionCount) {
            // The n-th '1' in conditionFlags is paired with the n-th row, and a row that is not
            // set still uses up its place. With flags 0101 and just the second row set, field 2
            // takes row 0 and goes untested, and field 4 is tested by row 1.
            Condition* row = conditions[nextRow++];
            if (row->isSet) tests.push_back({f + 1, fields[f].type[0], row});
        }
        if (displayFlags[f] == '1') {
            copies.push_back({f + 1, static_cast<int>(copies.size()) + 1, fields[f].type[0]});
        }
    }

    // A record goes into the result when it passes every test, so the
    // order of the tests is free: the text tests, which read and search a
    // string, come after the number and date tests, which pass over most of
    // the records they leave out.
    std::stable_partition(tests.begin(), tests.end(),
                          [](const FieldTest& test) { return test.type != 'A'; });

    // Every field shown: the result has the table's structure, and a
    // selected record goes into it as it is stored.
    const bool whole = static_cast<int>(copies.size()) == fieldCount;
    Window* wait = WindowCreate(256, 72, 256, 72, 7, 0x81);
    WindowOpen(wait);
    WindowTextOpaque(wait, 16, 18, "正在查询，请等待", 12, 7);
    int result = 1;
    {
        // The inner block ends the wheel's life before the window it was given is destroyed below.
        TurningWheel wheel(wait);
        char text[kAlphaBuffer];
        std::uint32_t counter = 0;
        for (;;) {
            // The wheel is drawn on every second record: counts 0, 2, 4 and 6 give positions 0 to
            // 3, and count 8 starts again at 0.
            const int k = static_cast<int>(counter % 8);
            if (k % 2 == 0) wheel.Draw(k / 2);
            if (Failed(RecordGet(table, record))) break;
            bool selected = true;
            // A break inside the loops over tests and copies leaves just that loop, so this flag
            // carries the failure out to the record loop.
            bool failed = false;
            for (const FieldTest& test : tests) {
                ErrorCode e = 0;
                int match = 0;
                switch (test.type) {
                    case 'A':
                        e = GetAlpha(record, test.field, kAlphaBuffer, text);
                        if (e == 0) match = test.row->MatchText(text);
                        break;
                    case 'N':
                    case '$': {
                        double value = 0;
                        e = GetDouble(record, test.field, &value);
                        if (e == 0) match = test.row->MatchNumber(value);
                        break;
                    }
                    case 'S': {
                        std::int16_t value = 0;
                        e = GetShort(record, test.field, &value);
                        // A 16-bit value fits a double exactly, so short fields share the number
                        // test without loss.
                        if (e == 0) match = test.row->MatchNumber(static_cast<double>(value));
                        break;
                    }
                    case 'D': {
                        // A blank date reads as day 0, which lies before
                        // every range (a range's dates are days from 1).
                        std::int32_t value = 0;
                        e = GetDate(record, test.field, &value);
                        if (e == 0) match = test.row->MatchDate(value);
                        break;
                    }
                    default:
                        // A field type without a test of its own counts as matched, so a condition
                        // on it leaves no record out.
                        match = 1;
                        break;
                }
                if (Failed(e)) {
                    failed = true;
                    break;
                }
                if (!match) {
                    selected = false;
                    break;
                }
            }
            if (failed) break;
            if (selected && whole) {
                if (Failed(RecordBufferCopy(record, resultRecord)) ||
                    Failed(RecordAppend(resultHandle, resultRecord)))
                    break;
            } else if (selected) {
                // The result buffer starts blank, and a blank value stays
                // blank: read as a number it would be 0, and a blank date
                // is no day the engine would take.
                if (Failed(RecordBufferEmpty(resultRecord))) break;
                for (const FieldCopy& copy : copies) {
                    int blank = 0;
                    ErrorCode e = FieldIsBlank(record, copy.from, &blank);
                    if (e == 0 && blank) continue;
                    // After an error the switch is given 0, which no case takes, so e reaches the
                    // check below unchanged.
                    switch (e == 0 ? copy.type : 0) {
                        case 'A':
                            e = GetAlpha(record, copy.from, kAlphaBuffer, text);
                            if (e == 0) e = PutAlpha(resultRecord, copy.to, text);
                            break;
                        case 'N':
                        case '$': {
                            double value = 0;
                            e = GetDouble(record, copy.from, &value);
                            if (e == 0) e = PutDouble(resultRecord, copy.to, value);
                            break;
                        }
                        case 'S': {
                            std::int16_t value = 0;
                            e = GetShort(record, copy.from, &value);
                            if (e == 0) e = PutShort(resultRecord, copy.to, value);
                            break;
                        }
                        case 'D': {
                            std::int32_t value = 0;
                            e = GetDate(record, copy.from, &value);
                            if (e == 0) e = PutDate(resultRecord, copy.to, value);
                            break;
                        }
                        default:
                            break;
                    }
                    if (Failed(e)) {
                        failed = true;
                        break;
                    }
                }
                if (failed) break;
                if (Failed(RecordAppend(resultHandle, resultRecord))) break;
            }
            ++counter;
            // The end of the table ends the scan; any other failure to move
            // on is an error, so that a result cut short never passes for
            // a whole one.
            const ErrorCode next = RecordNext(table);
            if (next == kEndOfTable) {
                result = 0;
                break;
            }
            if (Failed(next)) break;
        }
    }
    WindowDestroy(wait);
    return result;
}

// Surrounds the scan with what it needs and undoes it afterwards. The queried table must be open
// already and stays open; ScanAndShow closes it.
int QueryContext::RunScan() {
    for (int k = 0; k < conditionCount; ++k) {
        // Set rows are parsed before anything is opened, so a row that does not parse can return
        // at once with nothing to close.
        if (conditions[k]->isSet && conditions[k]->Parse() != 0) return 1;
    }
    if (ShowError(RecordFirst(table)) != 0) return 1;
    int result = 1;
    bool resultOpen = false, resultBufferOpen = false, bufferOpen = false;
    if (ShowError(TableOpen(resultName, &resultHandle, 0, 0)) == 0) {
        resultOpen = true;
        if (ShowError(RecordBufferOpen(resultHandle, &resultRecord)) == 0) {
            resultBufferOpen = true;
            if (ShowError(RecordBufferOpen(table, &record)) == 0) {
                bufferOpen = true;
                result = ScanRecords();
            }
        }
    }
    // Each flag marks an open that succeeded, so just those are closed, the result's buffer before
    // its table. A close that fails turns a finished scan into a failure, and the caller then
    // drops the result instead of showing it.
    if (resultBufferOpen && ShowError(RecordBufferClose(resultRecord)) != 0) result = 1;
    if (resultOpen && ShowError(TableClose(resultHandle)) != 0) result = 1;
    if (bufferOpen && ShowError(RecordBufferClose(record)) != 0) result = 1;
    return result;
}

// On failure the state becomes 2, not 1, so that AbandonAfterTable does not try the same deletion
// again.
int QueryContext::DeleteQueryTable() {
    if (ShowError(TableDelete(resultName)) != 0) {
        resultState = 2;
        return 1;
    }
    resultState = 0;
    return 0;
}

// Returns 1 whatever the deletion gives, so a failing caller can return this call directly. When
// CreateQueryTable itself failed the state is not 1 and no deletion is tried.
int QueryContext::AbandonAfterTable() {
    if (resultState == 1) DeleteQueryTable();
    return 1;
}

void QueryContext::BrowseResult() {
    // The report opens the result table itself through its registry index; RunScan has closed the
    // scan's own handles by then.
    auto* report = new (std::nothrow) ReportBrowse(kTableTmpTable, queryName);
    if (report == nullptr) {
        ShowError(kNoMemory);
        return;
    }
    report->Browse();
    delete report;
}

void QueryContext::PrintResult() {
    auto* report = new (std::nothrow) ReportPrint(kTableTmpTable, queryName);
    if (report == nullptr) {
        ShowError(kNoMemory);
        return;
    }
    report->Print();
    delete report;
}

void query_support::RunResultsMenu(const char* const* entries, int count, int helpTopic,
                                   const std::function<void(int)>& choose) {
    Window* menu = WindowCreate(0, 120, 144, 300, 12, 9);
    WindowOpen(menu);
    // Builds the list afresh and hands it to the caller, who must delete it. It is needed twice:
    // at the start, and after entry 0, for which list and window were taken down.
    auto openList = [&] {
        auto* list = new ListBox(menu, 16, 18, 8, count, 0, 7, 14, 2, 2);
        for (int k = 0; k < count; ++k) list->Put(entries[k]);
        list->Activate();
        WindowTextOpaque(menu, 0, 216, "请输入您的选择", 14, 12);
        return list;
    };
    ListBox* list = openList();
    for (;;) {
        const KeyCode key = ReadKeyWithHelp(helpTopic);
        if (key == kKeyEsc) break;
        // Only an answer of 1 means an entry was chosen; after any other the loop waits for the
        // next key.
        if (list->HandleKey(key) != 1) continue;
        const int choice = list->CurrentIndex();
        // The last entry is tested before entry 0, so a menu of one entry simply leaves.
        if (choice == count - 1) break;
        if (choice == 0) {
            // The list is deleted while its window is still open, and the window is open again
            // before a new list is made in it. Other entries run with the menu left standing.
            delete list;
            WindowClose(menu);
            choose(0);
            WindowOpen(menu);
            list = openList();
        } else {
            choose(choice);
        }
    }
    delete list;
    WindowDestroy(menu);
}

void QueryContext::ShowResults() {
    static const char* const kEntries[] = {"浏览结果", "打印结果", "退　　出"};
    query_support::RunResultsMenu(kEntries, 3, kHelpResults, [this](int choice) {
        if (choice == 0) {
            BrowseResult();
        } else {
            PrintResult();
        }
    });
    // The menu window covered exactly the hint panel's rectangle, so the panel is drawn again once
    // the menu is gone.
    DrawEmptyHintPanel();
}

int QueryContext::EnterCreatedConditions() {
    // A query without conditions is valid: there is nothing to enter, and the scan then has no
    // tests and selects every record.
    if (conditionCount == 0) return 0;
    CursorShow();
    if (EnterConditions() != 0) return 1;
    CursorHide();
    return 0;
}

// Looks at the kind of each row, not at whether it is set, so the question about fuzzy matching
// also comes up when a text row was left unset.
bool QueryContext::HasTextCondition() const {
    for (int k = 0; k < conditionCount; ++k) {
        if (conditions[k] != nullptr && conditions[k]->Kind() == '1') return true;
    }
    return false;
}

// The common second half of both queries, entered with the table open and the condition window up.
// It closes both on either path. Showing starts only after a complete scan, and the result table
// is deleted when the user leaves the menu, so the return value is 1 also when just that deletion
// failed.
int QueryContext::ScanAndShow(bool offerName) {
    if (HasTextCondition()) AskFuzzy();
    CloseConditionWindow();
    // If the table cannot be created the scan is not started. Both failures share one way out,
    // where resultState decides whether a table has to be deleted.
    if (CreateQueryTable() != 0 || RunScan() != 0) {
        TableContextClose(this);
        return AbandonAfterTable();
    }
    TableContextClose(this);
    if (offerName) SaveAsNamed();
    ShowResults();
    return DeleteQueryTable();
}

// The query put together on the spot: the user picks the condition fields, fills in the rows, then
// picks the fields to show. Until ScanAndShow takes over, each early return has to close the table
// and the condition window itself.
int QueryContext::RunFree() {
    if (TableContextOpen(this) != 0) return 1;
    OpenConditionWindow();
    ChooseConditionFields();
    CreateConditions();
    if (EnterCreatedConditions() != 0) {
        TableContextClose(this);
        CloseConditionWindow();
        return 1;
    }
    // When every field carries a condition there is no choice left to offer, so all of them are
    // shown and the dialogue is skipped. The scan then copies selected records whole.
    if (conditionCount == fieldCount) {
        for (int f = 0; f < fieldCount; ++f) displayFlags[f] = '1';
        displayCount = static_cast<std::uint8_t>(fieldCount);
    } else if (ChooseDisplayFields() != 0) {
        TableContextClose(this);
        CloseConditionWindow();
        return 1;
    }
    return ScanAndShow(true);
}

// Here LoadDefinition takes the place of the dialogues that choose fields, and the user enters
// just the condition values. It runs before the condition window opens, so its failure has only
// the table to close. The query came from a stored name, so no saving is offered afterwards.
int QueryContext::RunStored(const char* name, int definitionTable) {
    if (TableContextOpen(this) != 0) return 1;
    if (LoadDefinition(name, definitionTable) != 0) {
        TableContextClose(this);
        return 1;
    }
    OpenConditionWindow();
    CreateConditions();
    if (EnterCreatedConditions() != 0) {
        TableContextClose(this);
        CloseConditionWindow();
        return 1;
    }
    return ScanAndShow(false);
}
