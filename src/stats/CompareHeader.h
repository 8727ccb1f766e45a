// The upper heading of a statistics that compares two ranges: three
// box-drawn lines over the result table's columns, with a blank corner over
// the row numbers and the grouping column, one spanning title for each range
// ("本" or "上" and the period) over its value and share columns, and one
// title for each value field ("<title>变化") over its change columns.
#pragma once

// Room for one heading line: 720 bytes and the NUL; the lines stand this far
// apart in the heading buffer the report tables take (kHeadingStride).
constexpr int kCompareHeaderLineSize = 721;

struct CompareHeaderLayout {
    int groupWidth;              // bytes of the grouping column (the report's column width)
    int valueCount;              // 1 or 2 value fields
    const char* valueTitles[2];  // their titles (at most 8 bytes each)
    const char* period;          // 4 bytes after "本"/"上": "周  ", "年度", "  期"
};

// Writes the three lines, each NUL-terminated, at header, header + 721 and
// header + 1442. All three have the same byte length, and every vertical
// piece of the middle line stands under a joint of the outer lines, where
// the table's own column joints stand. Precondition: header holds
// 3 * kCompareHeaderLineSize bytes; groupWidth is even and at most 256.
void BuildCompareHeader(const CompareHeaderLayout& layout, char* header);
