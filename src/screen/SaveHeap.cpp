#include "screen/SaveHeap.h"

#include <algorithm>

#include "platform/Machine.h"

namespace {

using platform::kScreenHeight;
using platform::kScreenWidth;

constexpr std::uint32_t kHeaderSlots = 12;
constexpr std::uint32_t kRegionEnd = kSaveHeapBase + kSaveHeapSlots;  // 0x10000
constexpr int kBytesPerRow = kScreenWidth / 8;

// The off-screen part of display memory. A slot holds one byte column: its 8
// pixels as nibbles, the leftmost in the high nibble. Header fields use one
// byte of a slot each, so the block list lives in the region itself.
std::uint32_t region[kSaveHeapSlots];
// The word just before the region that says the block list is initialised.
std::uint16_t marker = 0;

bool InRegion(std::uint32_t address, std::uint32_t slots) {
    return address >= kSaveHeapBase && address <= kRegionEnd && slots <= kRegionEnd - address;
}

std::uint32_t ReadField(std::uint32_t address, int bytes) {
    std::uint32_t value = 0;
    for (int i = bytes - 1; i >= 0; --i)
        value = (value << 8) | (region[address - kSaveHeapBase + i] & 0xFF);
    return value;
}

void WriteField(std::uint32_t address, int bytes, std::uint32_t value) {
    for (int i = 0; i < bytes; ++i) region[address - kSaveHeapBase + i] = (value >> (8 * i)) & 0xFF;
}

// Header layout: prev (4 slots), next (4), size (2), used (2).
std::uint32_t Prev(std::uint32_t h) { return ReadField(h, 4); }
std::uint32_t Next(std::uint32_t h) { return ReadField(h + 4, 4); }
std::uint32_t Size(std::uint32_t h) { return ReadField(h + 8, 2); }
bool Used(std::uint32_t h) { return ReadField(h + 10, 2) != 0; }
void SetPrev(std::uint32_t h, std::uint32_t v) { WriteField(h, 4, v); }
void SetNext(std::uint32_t h, std::uint32_t v) { WriteField(h + 4, 4, v); }
void SetSize(std::uint32_t h, std::uint32_t v) { WriteField(h + 8, 2, v); }
void SetUsed(std::uint32_t h, bool v) { WriteField(h + 10, 2, v ? 1 : 0); }

// The list is ours, but it lies in memory another program could have left
// behind: every link is checked before it is followed, and a walk never takes
// more steps than the region has room for headers.
constexpr int kMaxBlocks = kSaveHeapSlots / kHeaderSlots;

bool ValidHeader(std::uint32_t h) { return InRegion(h, kHeaderSlots); }

template <typename Visit>
void WalkBlocks(Visit visit) {
    std::uint32_t h = kSaveHeapBase;
    for (int steps = 0; h != 0 && ValidHeader(h) && steps < kMaxBlocks; ++steps) {
        if (!visit(h)) return;
        h = Next(h);
    }
}

SaveAddress PlainAlloc(std::uint32_t request) {
    SaveAddress found = 0;
    WalkBlocks([&](std::uint32_t h) {
        const std::uint32_t size = Size(h);
        if (Used(h) || size < request || !InRegion(h + kHeaderSlots, size)) return true;
        if (size - request >= kHeaderSlots) {
            const std::uint32_t split = h + kHeaderSlots + request;
            const std::uint32_t oldNext = Next(h);
            SetPrev(split, h);
            SetNext(split, oldNext);
            SetSize(split, size - request - kHeaderSlots);
            SetUsed(split, false);
            if (oldNext != 0 && ValidHeader(oldNext)) SetPrev(oldNext, split);
            SetNext(h, split);
            SetSize(h, request);
        }
        SetUsed(h, true);
        found = h + kHeaderSlots;
        return false;
    });
    return found;
}

SaveAddress InitialAlloc(std::uint32_t request);

// The allocator is reached through this pointer; the first call of a run goes
// through the initialising entry, which then steps aside.
SaveAddress (*allocator)(std::uint32_t) = InitialAlloc;

SaveAddress InitialAlloc(std::uint32_t request) {
    if (marker != kSaveHeapMarker) {
        SetPrev(kSaveHeapBase, 0);
        SetNext(kSaveHeapBase, 0);
        SetSize(kSaveHeapBase, kSaveHeapSlots - kHeaderSlots);
        SetUsed(kSaveHeapBase, false);
        marker = kSaveHeapMarker;
    }
    allocator = PlainAlloc;
    return PlainAlloc(request);
}

// Absorbs the block following h into h; precondition: it exists and is free.
void AbsorbNext(std::uint32_t h) {
    const std::uint32_t next = Next(h);
    const std::uint32_t after = Next(next);
    SetNext(h, after);
    if (after != 0 && ValidHeader(after)) SetPrev(after, h);
    SetSize(h, Size(h) + Size(next) + kHeaderSlots);
}

// The rectangle as the copies see it: cut at the screen's right and bottom
// edges, whole byte columns. False when nothing is to be copied.
struct ByteRect {
    int firstColumn, columns, top, rows;
};

bool CutRect(int x, int y, int width, int height, ByteRect& r) {
    const std::uint16_t ux = static_cast<std::uint16_t>(x);
    const std::uint16_t uy = static_cast<std::uint16_t>(y);
    if (ux >= kScreenWidth || uy >= kScreenHeight) return false;
    if (ux + width > kScreenWidth) width = kScreenWidth - ux;
    if (uy + height > kScreenHeight) height = kScreenHeight - uy;
    if (height <= 0) return false;
    r.firstColumn = ux / 8;
    r.columns = (ux + width + 7) / 8 - ux / 8;
    r.top = uy;
    r.rows = height;
    return r.columns > 0;
}

}  // namespace

SaveAddress SaveHeapAlloc(std::uint32_t size) {
    if (size == 0) return 0;
    return allocator(size);
}

void SaveHeapFree(SaveAddress payload) {
    // Only the payload of a block in use is accepted; anything else (a stale
    // or foreign address) is ignored rather than corrupting the list.
    std::uint32_t header = 0;
    if (marker == kSaveHeapMarker && payload >= kSaveHeapBase + kHeaderSlots) {
        WalkBlocks([&](std::uint32_t h) {
            if (h + kHeaderSlots != payload) return true;
            if (Used(h)) header = h;
            return false;
        });
    }
    if (header == 0) return;
    SetUsed(header, false);
    const std::uint32_t next = Next(header);
    if (next != 0 && ValidHeader(next) && !Used(next)) AbsorbNext(header);
    const std::uint32_t prev = Prev(header);
    if (prev != 0 && ValidHeader(prev) && !Used(prev)) AbsorbNext(prev);
}

std::uint32_t SaveRectSize(int x, int width, int height) {
    return static_cast<std::uint32_t>(((x + width + 7) / 8 - x / 8) * height);
}

void SaveRect(int x, int y, int width, int height, SaveAddress destination) {
    ByteRect r;
    if (!CutRect(x, y, width, height, r)) return;
    const std::uint8_t* pixels = platform::TheMachine().framebuffer.data();
    std::uint32_t slot = destination;
    for (int row = r.top; row < r.top + r.rows; ++row) {
        for (int column = r.firstColumn; column < r.firstColumn + r.columns; ++column) {
            if (column >= kBytesPerRow) continue;
            if (!InRegion(slot, 1)) return;  // never beyond the region
            const std::uint8_t* p = pixels + row * kScreenWidth + column * 8;
            std::uint32_t packed = 0;
            for (int k = 0; k < 8; ++k) packed = (packed << 4) | (p[k] & 0x0F);
            region[slot - kSaveHeapBase] = packed;
            ++slot;
        }
    }
}

void RestoreRect(int x, int y, int width, int height, SaveAddress source) {
    ByteRect r;
    if (!CutRect(x, y, width, height, r)) return;
    std::uint8_t* pixels = platform::TheMachine().framebuffer.data();
    std::uint32_t slot = source;
    for (int row = r.top; row < r.top + r.rows; ++row) {
        for (int column = r.firstColumn; column < r.firstColumn + r.columns; ++column) {
            if (column >= kBytesPerRow) continue;
            if (!InRegion(slot, 1)) return;
            const std::uint32_t packed = region[slot - kSaveHeapBase];
            std::uint8_t* p = pixels + row * kScreenWidth + column * 8;
            for (int k = 0; k < 8; ++k) p[k] = (packed >> (4 * (7 - k))) & 0x0F;
            ++slot;
        }
    }
}

void SaveHeapReset() {
    std::fill(std::begin(region), std::end(region), 0u);
    marker = 0;
    allocator = InitialAlloc;
}

int SaveHeapBlocks(int* sizes, int capacity) {
    if (marker != kSaveHeapMarker) return 0;
    int count = 0;
    WalkBlocks([&](std::uint32_t h) {
        if (count < capacity) sizes[count] = Used(h) ? -static_cast<int>(Size(h)) : Size(h);
        ++count;
        return true;
    });
    return count;
}
