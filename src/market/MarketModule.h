// The object through which a menu action reaches the function it runs, and
// the action pattern every market entry follows.
#pragma once

#include <cstdint>
#include <new>
#include <utility>

#include "ui/Message.h"

struct MarketModule {
    std::int16_t tableIndex;  // registry index of the table the actions work on
};

// Runs one function of the system through a fresh MarketModule on the market
// table: makes the module, hands it to `run` (which builds, runs and destroys
// the function's working object and reports 140 itself when that cannot be
// allocated), deletes the module and returns 0, so the menu loop goes on.
// A module that cannot be allocated shows error 140. `run` may be null for an
// entry whose function is not part of this system yet: the module is made and
// deleted and nothing else happens. While `run` runs, closing the window asks
// first (UnsavedDialogue).
std::int16_t RunMarketAction(void (*run)(MarketModule& module));

// Allocation of working objects goes through here so that a failed
// allocation can be provoked in tests; returns null on failure.
void* MarketAllocate(std::size_t size);
// While set, MarketAllocate fails (tests).
extern bool marketAllocationFails;

// The working object of one function: allocated through MarketAllocate,
// constructed with the arguments, run once and destroyed. Error 140 when it
// cannot be allocated.
template <class Object, class... Arguments>
void RunWorkingObject(Arguments&&... arguments) {
    void* memory = MarketAllocate(sizeof(Object));
    if (memory == nullptr) {
        ShowError(140);
        return;
    }
    auto* object = new (memory) Object(std::forward<Arguments>(arguments)...);
    object->Run();
    object->~Object();
    ::operator delete(memory);
}
