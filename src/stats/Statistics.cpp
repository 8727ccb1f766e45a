// The statistics object, its two procedures and the menu entries.
#include "stats/Statistics.h"

#include <cstring>
#include <new>

#include "market/MarketModule.h"
#include "query/StoredQuery.h"
#include "screen/Keyboard.h"
#include "store/Registry.h"
#include "ui/Message.h"

namespace {

// Carries a statistics from its menu entry to its cleanup. An entry builds one object on the
// module's table and calls a run procedure, which opens the table, settles fields, dates and
// conditions, computes the rows and shows them. A stage that returns nonzero ends the run, and
// both procedures leave through Finish, whatever stage they reached. Date, year and wheel counter
// live outside the object and so carry over from one run to the next.
constexpr ErrorCode kNoMemory = 140;

StatisticsShared shared{};

}  // namespace

StatisticsShared& SharedStatistics() { return shared; }

// Value initialisation leaves both texts empty and the wheel counter at 0.
void StatisticsSharedReset() { shared = StatisticsShared{}; }

Statistics::Statistics(int tableIndex) : QueryContext(tableIndex) {
    resultHeld = true;
    groupField = -1;
    valueFields[0] = valueFields[1] = -1;
    extraValues = 0;
    dateFields[0] = dateFields[1] = dateFields[2] = -1;
    dateFieldCount = 0;
    dateField = -1;
    periodsPerYear = 0;
    periodKind = kNoPeriod;
    compareKind = kNoPeriod;
    periodName[0] = '\0';
    // A zeroed range holds no date, since start <= date < end fails for 0 and 0.
    std::memset(current, 0, sizeof current);
    std::memset(earlier, 0, sizeof earlier);
    resultFieldCount = 0;
    std::memset(labels, 0, sizeof labels);
    std::memset(sums, 0, sizeof sums);
    std::memset(earlierSums, 0, sizeof earlierSums);
    rowCount = 0;
    statusWindow = nullptr;
    // Copies 9 bytes, the 8 letters and the NUL.
    std::memcpy(resultTableName, "RLTTABLE", sizeof resultTableName);
    columnBaseNames[0] = "Radio";
    columnBaseNames[1] = "ChgNum";
    columnBaseNames[2] = "ChgRadio";
    std::memset(totals, 0, sizeof totals);
    std::memset(earlierTotals, 0, sizeof earlierTotals);
    std::memset(shares, 0, sizeof shares);
    std::memset(earlierShares, 0, sizeof earlierShares);
    std::memset(changes, 0, sizeof changes);
    std::memset(changeRatios, 0, sizeof changeRatios);
    std::memset(compareHeader, 0, sizeof compareHeader);
    resultTableCreated = 0;
}

Statistics::~Statistics() = default;

// Passes result through unchanged: a failed deletion or close here does not turn a 0 into a 1. The
// flag for RLTTABLE is cleared only once its deletion succeeded.
int Statistics::Finish(int result) {
    if (resultState == 1) DeleteQueryTable();
    if (resultTableCreated && ShowError(TableDelete(resultTableName)) == 0) resultTableCreated = 0;
    TableContextClose(this);
    return result;
}

int Statistics::RunFree() {
    if (TableContextOpen(this) != 0) return Finish(1);
    CursorHide();
    if (StatisticsDialogue() != 0) return Finish(1);
    if (AskConditions() != 0) return Finish(1);
    if (Compute() != 0) return Finish(1);
    // Closed before the naming and the results; Finish calls the close again on this path.
    TableContextClose(this);
    SaveAsNamed();
    ShowResults();
    return Finish(0);
}

int Statistics::RunStored(const char* name) {
    if (TableContextOpen(this) != 0) return Finish(1);
    if (LoadStored(name) != 0) return Finish(1);
    CursorHide();
    if (StoredDialogue() != 0) return Finish(1);
    if (StoredConditions() != 0) return Finish(1);
    if (Compute() != 0) return Finish(1);
    TableContextClose(this);
    ShowResults();
    return Finish(0);
}

namespace {

// Makes the statistics object for the module's table, runs `run` on it and
// destroys it; 140 when it cannot be allocated.
template <typename Run>
void WithStatistics(MarketModule& module, Run run) {
    void* memory = MarketAllocate(sizeof(Statistics));
    if (memory == nullptr) {
        ShowError(kNoMemory);
        return;
    }
    auto* statistics = new (memory) Statistics(module.tableIndex);
    run(*statistics);
    // Placement new ties no destructor to the memory, so it is run by hand before the release.
    statistics->~Statistics();
    ::operator delete(memory);
}

}  // namespace

void FreeStatisticsAction(MarketModule& module) {
    WithStatistics(module, [](Statistics& statistics) {
        // RunFree is virtual, so the call through the base reference still reaches
        // Statistics::RunFree.
        QueryContext& query = statistics;
        query.RunFree();
    });
}

void StoredStatisticsAction(MarketModule& module) {
    char name[kStoredNameBufferSize];
    // Without a chosen name nothing has been allocated yet, so returning is enough.
    if (ChooseStoredCondition(&module, name, kTableStaCond) == nullptr) return;
    WithStatistics(module, [&](Statistics& statistics) { statistics.RunStored(name); });
}
