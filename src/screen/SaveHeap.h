// The save-under store: a first-fit allocator over 27,120 slots of off-screen
// display memory. A slot holds one byte column of the screen: 8 horizontally
// adjacent pixels with all four bits of each. Each block is a 12-slot header
// (prev 4, next 4, size 2, used 2 slots) followed by its payload.
#pragma once

#include <cstdint>

// A payload address: the display-memory offset of the block's first payload
// slot (the region spans offsets 0x9610..0xFFFF); 0 is null.
using SaveAddress = std::uint32_t;

constexpr std::uint32_t kSaveHeapSlots = 27120;
constexpr std::uint32_t kSaveHeapBase = 0x9610;
constexpr std::uint16_t kSaveHeapMarker = 0x4B4F;

// Null when size is 0 or no free block is large enough. The first call of a
// run initialises the region unless the marker says it already is.
SaveAddress SaveHeapAlloc(std::uint32_t size);
// Merges the freed block with free neighbours. An address that is not the
// payload of a block in use is ignored.
void SaveHeapFree(SaveAddress payload);
// Slots SaveRect needs: whole byte columns times rows (screen cut not applied).
std::uint32_t SaveRectSize(int x, int width, int height);
// Copy the rectangle, cut at the right and bottom screen edges, row by row as
// whole byte columns; nothing when x or y (as unsigned 16-bit) is off screen.
// Copies never go beyond the region.
void SaveRect(int x, int y, int width, int height, SaveAddress destination);
void RestoreRect(int x, int y, int width, int height, SaveAddress source);

// Forgets the store, as a fresh run of the program finds display memory
// (tests use it between cases).
void SaveHeapReset();
// The payload sizes of the blocks in list order, used ones negative (for tests
// and diagnostics). Fills at most capacity entries and returns the number of
// blocks; 0 while the store is not yet initialised (before the first
// allocation of a run).
int SaveHeapBlocks(int* sizes, int capacity);
