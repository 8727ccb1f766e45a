/*
 * Gives a menu function a module on the market table, holds a guard for unsaved input while it
 * runs, and frees the module afterwards.
 */
#include "market/MarketModule.h"

#include <cstdlib>
#include <new>

#include "store/Registry.h"
#include "ui/Message.h"

bool marketAllocationFails = false;

void* MarketAllocate(std::size_t size) {
    if (marketAllocationFails) return nullptr;
    return ::operator new(size, std::nothrow);
}

std::int16_t RunMarketAction(void (*run)(MarketModule& module)) {
    void* memory = MarketAllocate(sizeof(MarketModule));
    if (memory == nullptr) {
        ShowError(140);
        return 0;
    }
    auto* module = new (memory) MarketModule{kTableMarket};
    if (run != nullptr) {
        // The function's dialogues hold what the user types until it ends.
        UnsavedDialogue held;
        run(*module);
    }
    // Placement new built the module in raw memory, so destruction and release are two steps.
    module->~MarketModule();
    ::operator delete(memory);
    return 0;
}
