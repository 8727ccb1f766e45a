// Draws each chart of a small statistics on the main screen and writes the
// screens as PNG files into the directory given, to be looked at:
//   chart_screens DIR         six regions, current and earlier quarter
//   chart_screens DIR ROWS    ROWS rows (1..500) of made-up sums
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "TestMachine.h"
#include "platform/Png.h"
#include "screen/Window.h"
#include "stats/Charts.h"
#include "ui/MainScreen.h"

namespace {

struct Row {
    const char* label;
    float current, earlier;
};
// Used only when ROWS is absent; kRegionCount then gives the row count, so a region added here
// appears in each chart.
const Row kRegions[] = {
    {"华北地区", 4520.5f, 3980.0f}, {"华东地区", 6230.0f, 5870.5f}, {"华南地区", 3890.0f, 4210.0f},
    {"西南地区", 1250.0f, 990.0f},  {"西北地区", 760.0f, 820.0f},   {"东北地区", 2140.0f, 1900.0f},
};
constexpr int kRegionCount = sizeof kRegions / sizeof kRegions[0];
constexpr int kMaxRows = 500;

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: chart_screens DIR [ROWS]\n");
        return 2;
    }
    const std::string dir = argv[1];
    // Text that is not a number gives 0, which the range check below refuses.
    const int count = argc == 3 ? std::atoi(argv[2]) : kRegionCount;
    if (count < 1 || count > kMaxRows) {
        std::fprintf(stderr, "chart_screens: ROWS is 1..%d\n", kMaxRows);
        return 2;
    }
    testing_support::TestMachine tm;
    tm.InstallDot();

    // Static storage starts zeroed, so strncpy, which copies at most kRowLabelBytes - 1 bytes,
    // leaves a terminating NUL in place.
    static RowLabel labels[kMaxRows];
    std::vector<float> current(count), earlier(count);
    std::vector<std::int16_t> pulled(count, 0);
    // Pulls the first slice out of the pie; the element exists because count is at least 1.
    pulled[0] = 1;
    for (int i = 0; i < count; ++i) {
        if (argc == 2) {
            std::strncpy(labels[i], kRegions[i].label, kRowLabelBytes - 1);
            current[i] = kRegions[i].current;
            earlier[i] = kRegions[i].earlier;
        } else {
            std::snprintf(labels[i], kRowLabelBytes, "第%d组", i + 1);
            // Repeatable sums from 10 to 1009: row 0 gives 10 and 10, row 1 gives 929 and 739. At
            // 500 rows the products still fit an int.
            current[i] = static_cast<float>((i * 7919) % 1000 + 10);
            earlier[i] = static_cast<float>((i * 104729) % 1000 + 10);
        }
    }
    // Points into the vectors, which must not be resized from here on; the legends follow the same
    // order.
    const float* series[2] = {current.data(), earlier.data()};
    const char* legends[2] = {"本季  统计", "上季  统计"};

    DrawMainScreen();
    Window* chart = WindowCreate(144, 50, 496, 370, 7, 9);
    // Saves the screen first, then closes and reopens the window so that the next chart does not
    // start on top of this one. A failed write is reported and the remaining charts are still
    // drawn.
    auto shot = [&](const char* name) {
        const std::string path = dir + "/" + name + ".png";
        if (!platform::WritePng(path, tm.screen(), tm.machine().cursor))
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
        WindowClose(chart);
        WindowOpen(chart);
    };
    WindowOpen(chart);
    PieChart(chart, labels, current.data(), pulled.data(), count);
    shot("pie");
    LineChart(chart, labels, current.data(), count);
    shot("line");
    BarChart(chart, labels, current.data(), count);
    shot("bar");
    MultiLineChart(chart, labels, series, count, 2, legends);
    shot("multiline");
    MultiBarChart(chart, labels, series, count, 2, legends);
    shot("multibar");
    WindowDestroy(chart);
    return 0;
}
