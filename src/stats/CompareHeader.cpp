/*
 * Builds the three lines from left to right as a corner, a span for each of the two ranges and a
 * span for each value field, then copies them into fixed slots of the caller's buffer. A span
 * takes the same number of bytes in all three lines, which keeps the joints aligned. Widths count
 * bytes, two to a box-drawing or Chinese character.
 */
#include "stats/CompareHeader.h"

#include <cstring>
#include <string>

namespace {

// n bytes of a rule of "━" (n even).
std::string Rule(int n) {
    std::string rule;
    for (int i = 0; i < n / 2; ++i) rule += "━";
    return rule;
}
// A negative n gives no blanks; converted to size_t as it stands, it would ask for an enormous
// string.
std::string Blanks(int n) { return std::string(static_cast<std::size_t>(n > 0 ? n : 0), ' '); }

// The columns under one range: 10 bytes a value, 8 for the share, with
// their joints; under one changed value: 10 for the change, 8 for its ratio.
constexpr int kValueColumn = 10, kShareColumn = 8, kJoint = 2;
constexpr int kChangeSpan = kValueColumn + kJoint + kShareColumn;  // 20

}  // namespace

void BuildCompareHeader(const CompareHeaderLayout& layout, char* header) {
    const int w = layout.groupWidth;
    const int values = layout.valueCount;
    // One value field gives 12 + 8 = 20 bytes, two give 24 + 8 = 32.
    const int f = (kValueColumn + kJoint) * values + kShareColumn;  // one range's span
    // Brought to exactly 4 bytes, because the centring below counts 6 for the side and the period
    // together.
    std::string period = std::string(layout.period).substr(0, 4);
    period.resize(4, ' ');

    std::string top = "┏━━━" + Rule(w) + "┳" + Rule(f) + "┳" + Rule(f) + "┳";
    std::string middle = "┃      " + Blanks(w) + "┃";
    std::string bottom = "┣━━┳" + Rule(w) + "╋";
    for (const char* side : {"本", "上"}) {
        const int before = (f - 6) / 2;
        middle += Blanks(before) + side + period + Blanks(f - before - 6) + "┃";
        for (int j = 0; j < values; ++j) bottom += Rule(kValueColumn) + "┳";
        bottom += Rule(kShareColumn) + "╋";
    }
    for (int j = 0; j < values; ++j) {
        const bool last = j == values - 1;
        const std::string title = layout.valueTitles[j];
        const int n = static_cast<int>(title.size());
        // The 4 is the length of "变化": a title of 5 bytes leaves 11 blanks, 5 before and 6 after.
        const int before = (kChangeSpan - n - 4) / 2;
        top += Rule(kChangeSpan) + (last ? "┓" : "┳");
        middle += Blanks(before) + title + "变化" + Blanks(kChangeSpan - before - n - 4) + "┃";
        bottom += Rule(kValueColumn) + "┳" + Rule(kShareColumn) + (last ? "┫" : "╋");
    }
    const std::string* lines[3] = {&top, &middle, &bottom};
    for (int k = 0; k < 3; ++k) {
        char* out = header + k * kCompareHeaderLineSize;
        const std::size_t length = lines[k]->size() < kCompareHeaderLineSize - 1
                                       ? lines[k]->size()
                                       : kCompareHeaderLineSize - 1;
        std::memcpy(out, lines[k]->data(), length);
        out[length] = '\0';
    }
}
