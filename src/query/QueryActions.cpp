#include "query/QueryActions.h"

#include <new>

#include "market/MarketModule.h"
#include "query/QueryContext.h"
#include "query/StoredQuery.h"
#include "store/Registry.h"
#include "ui/Message.h"

namespace {

constexpr ErrorCode kNoMemory = 140;

// Makes the query object for the module's table, runs `run` on it and
// destroys it; 140 when it cannot be allocated.
template <typename Run>
void WithQuery(MarketModule& module, Run run) {
    void* memory = MarketAllocate(sizeof(QueryContext));
    if (memory == nullptr) {
        ShowError(kNoMemory);
        return;
    }
    auto* query = new (memory) QueryContext(module.tableIndex);
    run(*query);
    query->~QueryContext();
    ::operator delete(memory);
}

}  // namespace

void FreeQueryAction(MarketModule& module) {
    WithQuery(module, [](QueryContext& query) { query.RunFree(); });
}

void StoredQueryAction(MarketModule& module) {
    char name[kStoredNameBufferSize];
    if (ChooseStoredCondition(&module, name, kTableSeaCond) == nullptr) return;
    WithQuery(module, [&](QueryContext& query) { query.RunStored(name, kTableSeaCond); });
}
