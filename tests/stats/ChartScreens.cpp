// Draws each chart of a small statistics on the main screen and writes the
// screens as PNG files into the directory given, to be looked at:
//   chart_screens DIR
#include <cstdio>
#include <cstring>
#include <string>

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
const Row kRows[] = {
    {"华北地区", 4520.5f, 3980.0f}, {"华东地区", 6230.0f, 5870.5f}, {"华南地区", 3890.0f, 4210.0f},
    {"西南地区", 1250.0f, 990.0f},  {"西北地区", 760.0f, 820.0f},   {"东北地区", 2140.0f, 1900.0f},
};
constexpr int kCount = sizeof kRows / sizeof kRows[0];

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: chart_screens DIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    testing_support::TestMachine tm;
    tm.InstallDot();

    RowLabel labels[kCount] = {};
    float current[kCount], earlier[kCount];
    std::int16_t pulled[kCount] = {1};
    for (int i = 0; i < kCount; ++i) {
        std::strncpy(labels[i], kRows[i].label, kRowLabelBytes - 1);
        current[i] = kRows[i].current;
        earlier[i] = kRows[i].earlier;
    }
    const float* series[2] = {current, earlier};
    const char* legends[2] = {"本季  统计", "上季  统计"};

    DrawMainScreen();
    Window* chart = WindowCreate(144, 50, 496, 370, 7, 9);
    auto shot = [&](const char* name) {
        const std::string path = dir + "/" + name + ".png";
        if (!platform::WritePng(path, tm.screen(), tm.machine().cursor))
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
        WindowClose(chart);
        WindowOpen(chart);
    };
    WindowOpen(chart);
    PieChart(chart, labels, current, pulled, kCount);
    shot("pie");
    LineChart(chart, labels, current, kCount);
    shot("line");
    BarChart(chart, labels, current, kCount);
    shot("bar");
    MultiLineChart(chart, labels, series, kCount, 2, legends);
    shot("multiline");
    MultiBarChart(chart, labels, series, kCount, 2, legends);
    shot("multibar");
    WindowDestroy(chart);
    return 0;
}
