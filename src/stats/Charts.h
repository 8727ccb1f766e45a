// The charts of a statistics: pie, line and bar charts of the rows' first
// value field, and the chart menu of the results menu ("图形显示").
//
// Lines, pie slices and filled polygons are drawn with the graphics library
// (platform/Graphics.h); every text with the window-relative opaque text of
// the chart window, which must be open; the 3-D bars with FillRect and the
// shaded lines. Every chart routine reads the library's drawing colour when
// it starts and sets it back before it returns, so outlines keep the colour
// the rest of the system expects (15).
//
// The pie is laid out for the chart window of ChartMenu: it is centred on
// the screen point (320, 240) and its percentage labels are held inside
// fixed screen bounds, whatever window it is given.
#pragma once

#include <cstdint>

#include "screen/Window.h"

// A row label of a statistics: 50 bytes, normally NUL-terminated within
// them. The charts never read past the 50 bytes.
constexpr int kRowLabelBytes = 50;
using RowLabel = char[kRowLabelBytes];

// What ChartMenu charts; the statistics builds one from its members. The
// arrays are the caller's and must hold rowCount entries; the totals row is
// not among them.
struct ChartRows {
    const RowLabel* labels;    // labels[0 .. rowCount - 1] (the statistics' labels)
    const float* sums;         // current-range sums of value field 1 (sums[0])
    const float* earlierSums;  // earlier-range sums of value field 1 (earlierSums[0]);
                               // read only when compares
    int rowCount;              // rows produced (rowCount); below 0 counts as 0
    bool compares;             // the statistics compares ranges (compareKind != 7)
    const char* periodName;    // the chosen period entry, e.g. "按每周  统计" (periodName)
};

// The chart choice of the results menu: a menu window at (8, 180) with the
// list "馅饼图  ", "折线图  ", "直方图  ", "退    出" and the chart window
// over the work area (144, 50, 496, 370), which each choice clears before
// it draws. With a comparison the pie shows the current sums until one key,
// then the earlier sums; the line and bar charts show both series with the
// legends "本…" and "上…" (periodName less its first four bytes). Esc or
// "退    出" leaves: the list and both windows go, the work area is
// repainted as the empty panel. Keys come from ReadKeyWithHelp (topic 14).
void ChartMenu(const ChartRows& rows);

// The share of each row as a pie slice (radius 100 around (320, 240)) with
// its percentage beside it and, for the first 20 rows, a legend entry at the
// window's right. Sweeps are whole degrees rounded down, the last slice
// closes the pie at 360 degrees; a row whose pulledOut flag is nonzero is
// drawn out of the pie, around (330, 235), and never closes it. Always 0.
int PieChart(Window* window, const RowLabel* labels, const float* values,
             const std::int16_t* pulledOut, int n);

// One series as a polyline in colour 9 over the scaled axes. 0 drawn, 1 when
// n is 0 (only the axes are drawn).
int LineChart(Window* window, const RowLabel* labels, const float* values, int n);
// One 3-D bar a row, colour i % 8 + 8. 0 drawn, 1 when n is 0.
int BarChart(Window* window, const RowLabel* labels, const float* values, int n);
// seriesCount series over one scale, series s in colour (s + 1) % 8 + 8,
// each with a legend (10 cells of legends[s]) at the window's top right.
// series[s] holds n values. 0 drawn, 1 when n is 0.
int MultiLineChart(Window* window, const RowLabel* labels, const float* const* series, int n,
                   int seriesCount, const char* const* legends);
// The bars of the series side by side in each row's column.
int MultiBarChart(Window* window, const RowLabel* labels, const float* const* series, int n,
                  int seriesCount, const char* const* legends);

// A bar with its front face (x, y, width, height) in colour, and a top in
// shade 1 and a right side in shade 0 slanting up to the right over a third
// of the width. A negative height draws nothing; a height of 0 is drawn as 1,
// a width of 0 as 1 for the front face.
void Bar3D(int x, int y, int width, int height, int colour);

// The scale the line and bar charts share, from the chart window, the
// largest of 0 and the values drawn, and the number of rows (n > 0).
struct ChartScale {
    int k;                   // decimal exponent of max: log10 max truncated, 0 for max 0
    double unit;             // 10^k: the value of one scale step
    int steps;               // scale steps above the base line: max / unit + 1, truncated
    unsigned pixelsPerUnit;  // (h - 72) / steps, 50 when max is 0
    unsigned columnWidth;    // u = (w - 96) / n: pixels from one row's tick to the next
    unsigned labelCells;     // row label width: (u / 8) * 2 cells, at most w - 80
    int baseY;               // y + h - 58, the horizontal axis
};
ChartScale ChartScaleFor(const Window& window, float max, int n);
// The screen y of value v on the scale: baseY - v / unit * pixelsPerUnit,
// truncated and held within the 16-bit coordinates of the graphics library.
int ChartValueY(const ChartScale& scale, float v);
