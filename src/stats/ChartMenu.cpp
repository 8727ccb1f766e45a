/*
 * Runs a key loop in which each accepted list entry clears the chart window and passes the
 * caller's row arrays to a chart routine. The chart window is created closed and first opened by
 * that clearing, which has to come before any drawing because window texts are dropped while it is
 * closed.
 */
#include <cstdio>
#include <cstring>
#include <vector>

#include "screen/Keyboard.h"
#include "screen/Window.h"
#include "stats/Charts.h"
#include "ui/Help.h"
#include "ui/ListBox.h"

namespace {

constexpr int kChartHelpTopic = 14;

// The values are list indexes, so they must follow the order of the Put calls in ChartMenu.
enum ChartChoice { kPie = 0, kLine = 1, kBar = 2, kLeave = 3 };

// "本" or "上" and the period entry less its first four bytes ("按每"), so
// "按每周  统计" gives "本周  统计". Room for the longest entry (16 bytes).
struct Legend {
    char text[24];
    Legend(const char* prefix, const char* periodName) {
        const char* rest = "";
        // A null or shorter name leaves the prefix alone, as skipping four bytes would pass its
        // end.
        if (periodName != nullptr && std::strlen(periodName) >= 4) rest = periodName + 4;
        std::snprintf(text, sizeof text, "%s%s", prefix, rest);
    }
};

// Empties the chart window: closing paints the plain panel, opening the
// raised frame again.
void ClearChartArea(Window* chart) {
    // Before the first choice the window is not open, so the close does nothing and only the
    // opening paints.
    WindowClose(chart);
    WindowOpen(chart);
}

}  // namespace

void ChartMenu(const ChartRows& rows) {
    const int n = rows.rowCount > 0 ? rows.rowCount : 0;
    const Legend current("本", rows.periodName);
    const Legend earlier("上", rows.periodName);
    // These point into the two Legend objects, which must live as long as the loop.
    const char* legends[2] = {current.text, earlier.text};
    const float* series[2] = {rows.sums, rows.earlierSums};

    Window* menu = WindowCreate(8, 180, 128, 216, 12, 0x81);
    WindowOpen(menu);
    // Style 9 is a raised frame without saved background. The menu's saved area, shadow included,
    // ends at x = 143 (8 + 128 + 8 - 1), so chart drawing stays clear of it.
    Window* chart = WindowCreate(144, 50, 496, 370, 7, 9);

    ListBox* list = new ListBox(menu, 8, 18, 8, 4, 0, 7, 14, 2, 2);
    list->Put("馅饼图  ");
    list->Put("折线图  ");
    list->Put("直方图  ");
    list->Put("退    出");
    list->Activate();
    WindowTextOpaque(menu, 0, 180, "请输入您的选择", 14, 12);

    // The menu pulls the first row out of the pie.
    std::vector<std::int16_t> pulledOut(static_cast<std::size_t>(n), 0);
    // With no rows the vector is empty and has no element 0 to set.
    if (n > 0) pulledOut[0] = 1;

    for (;;) {
        const KeyCode key = ReadKeyWithHelp(kChartHelpTopic);
        if (key == kKeyEsc) break;
        if (list->HandleKey(key) != 1) continue;
        const int choice = list->CurrentIndex();
        if (choice == kLeave) break;
        ClearChartArea(chart);
        switch (choice) {
            case kPie:
                if (!rows.compares) {
                    PieChart(chart, rows.labels, rows.sums, pulledOut.data(), n);
                    break;
                }
                WindowTextOpaque(chart, 16, 0, current.text, 14, 7);
                PieChart(chart, rows.labels, rows.sums, pulledOut.data(), n);
                // The key is discarded, so Esc here moves on to the earlier pie instead of leaving
                // the menu.
                ReadKey();
                ClearChartArea(chart);
                WindowTextOpaque(chart, 16, 0, earlier.text, 14, 7);
                PieChart(chart, rows.labels, rows.earlierSums, pulledOut.data(), n);
                break;
            case kLine:
                if (rows.compares)
                    MultiLineChart(chart, rows.labels, series, n, 2, legends);
                else
                    LineChart(chart, rows.labels, rows.sums, n);
                break;
            case kBar:
                if (rows.compares)
                    MultiBarChart(chart, rows.labels, series, n, 2, legends);
                else
                    BarChart(chart, rows.labels, rows.sums, n);
                break;
            default:
                break;
        }
    }

    // The list was built on the menu window, so it goes first.
    delete list;
    WindowDestroy(chart);
    WindowDestroy(menu);
}
