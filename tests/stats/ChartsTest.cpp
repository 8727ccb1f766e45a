#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "ScreenReader.h"
#include "TestMachine.h"
#include "platform/Graphics.h"
#include "screen/Screen.h"
#include "screen/Window.h"
#include "stats/Charts.h"

namespace {

using testing_support::BackgroundAt;
using testing_support::ShowsText;

// The chart window of the chart menu: (144, 50, 496, 370), content origin
// (152, 58); the scaled charts' base line is y 362 and their vertical axis
// x 208; the pie is centred on (320, 240).
constexpr int kBaseY = 362;
constexpr int kAxisX = 208;
constexpr int kMarker = 5;  // a colour no chart draws with here

class ChartTest : public testing::Test {
  protected:
    void SetUp() override {
        tm.InstallDot();
        window = WindowCreate(144, 50, 496, 370, 7, 9);
        WindowOpen(window);
    }
    void TearDown() override { WindowDestroy(window); }

    platform::Framebuffer& fb() { return tm.screen(); }
    int At(int x, int y) { return fb().Get(x, y); }

    void SetLabels(const std::vector<std::string>& texts) {
        labels.assign(texts.size(), {});
        for (std::size_t i = 0; i < texts.size(); ++i)
            std::strncpy(labels[i].text, texts[i].c_str(), kRowLabelBytes - 1);
    }
    const RowLabel* Labels() const {
        return labels.empty() ? nullptr : reinterpret_cast<const RowLabel*>(labels.data());
    }

    // Paints the two label lines of the scaled charts in the marker colour,
    // so that a label field shows its exact width.
    void MarkLabelLines() { FillRect(148, 374, 488, 36, kMarker); }

    // The 5 x 5 pixels around (x, y) carry the fill style (pattern, colour).
    testing::AssertionResult FilledAround(int x, int y, int pattern, int colour) {
        const std::uint8_t* rows = platform::FillPatternRows(pattern);
        for (int py = y - 2; py <= y + 2; ++py)
            for (int px = x - 2; px <= x + 2; ++px) {
                const int want = (rows[py & 7] & (0x80 >> (px & 7))) ? colour : 0;
                if (At(px, py) != want)
                    return testing::AssertionFailure()
                           << "pixel (" << px << ", " << py << ") is " << At(px, py) << ", want "
                           << want << " of pattern " << pattern << " in " << colour;
            }
        return testing::AssertionSuccess();
    }

    // The pixel `distance` from the pie's centre at `degrees`.
    static int PieX(double degrees, double distance, int cx = 320) {
        return static_cast<int>(std::lround(cx + distance * std::cos(degrees * M_PI / 180)));
    }
    static int PieY(double degrees, double distance, int cy = 240) {
        return static_cast<int>(std::lround(cy - distance * std::sin(degrees * M_PI / 180)));
    }

    struct LabelText {
        char text[kRowLabelBytes];
    };

    testing_support::TestMachine tm;
    Window* window = nullptr;
    std::vector<LabelText> labels;
};

// ---- Bar3D -----------------------------------------------------------------

TEST_F(ChartTest, Bar3DHasAFrontFaceATopInShadeOneAndASideInShadeZero) {
    FillRect(96, 194, 16, 14, kMarker);
    Bar3D(100, 200, 6, 4, 10);
    // F colour 10, d dark grey (8), k black (0), . untouched; the checkerboard
    // puts the line colour where x + y is odd.
    const char* rows[] = {
        ".........",  // y 198
        ".dFdFdFk.",  // y 199: top, second line; side from here
        "dFdFdFkF.",  // y 200: top, first line over the front face's top row
        "FFFFFFFk.",  // y 201
        "FFFFFFkF.",  // y 202
        "FFFFFFF..",  // y 203: the nearer side line is one longer below
        ".........",  // y 204
    };
    for (int r = 0; r < 7; ++r)
        for (int c = 0; c < 9; ++c) {
            const char k = rows[r][c];
            const int want = k == 'F' ? 10 : k == 'd' ? 8 : k == 'k' ? 0 : kMarker;
            EXPECT_EQ(At(100 + c, 198 + r), want) << "(" << 100 + c << ", " << 198 + r << ")";
        }
    EXPECT_EQ(At(99, 201), kMarker);
}

TEST_F(ChartTest, Bar3DDrawsZeroHeightAsOneRowAndNegativeHeightNotAtAll) {
    struct Case {
        const char* name;
        int width, height;
        int frontRows;   // rows of the front face below the top line
        int frontWidth;  // width of the bottom row
        int depth;       // slanted lines
    };
    const Case cases[] = {
        {"height 0", 9, 0, 1, 9, 3},
        {"negative height", 9, -3, 0, 0, 0},
        {"width 0", 0, 5, 5, 1, 0},
        {"width 2: no depth", 2, 5, 5, 2, 0},
    };
    for (const Case& k : cases) {
        FillRect(80, 180, 40, 40, kMarker);
        Bar3D(90, 200, k.width, k.height, 12);
        int touched = 0;
        for (int y = 180; y < 220; ++y)
            for (int x = 80; x < 120; ++x) touched += At(x, y) != kMarker;
        if (k.frontRows == 0) {
            EXPECT_EQ(touched, 0) << k.name;
            continue;
        }
        // The bottom row of the front face, and nothing below it or right of it.
        const int bottom = 200 + k.frontRows - 1;
        for (int x = 90; x < 90 + k.frontWidth; ++x)
            EXPECT_NE(At(x, bottom), kMarker) << k.name << " x " << x;
        if (k.depth == 0) {
            EXPECT_EQ(At(90 + k.frontWidth, bottom), kMarker) << k.name;
        } else {
            EXPECT_NE(At(90 + k.width, bottom), kMarker) << k.name << ": the side";
        }
        for (int x = 80; x < 120; ++x)
            EXPECT_EQ(At(x, bottom + 1), kMarker) << k.name << " x " << x;
        // The depth: one slanted line a row above the front face's top, and
        // nothing above the last.
        if (k.depth > 0) {
            EXPECT_NE(At(90 + k.depth - 1, 200 - k.depth + 1), kMarker) << k.name;
        }
        const int above = 200 - std::max(k.depth, 1);
        for (int x = 80; x < 120; ++x) EXPECT_EQ(At(x, above), kMarker) << k.name << " x " << x;
    }
}

// ---- The scale ---------------------------------------------------------------

TEST_F(ChartTest, ScaleStepsFollowTheDecimalExponentOfTheLargestValue) {
    struct Case {
        float max;
        int n;
        int k;
        double unit;
        int steps;
        unsigned pixelsPerUnit, columnWidth, labelCells;
    };
    const Case cases[] = {
        {0.0f, 4, 0, 1, 1, 50, 100, 24},
        {7.0f, 4, 0, 1, 8, 37, 100, 24},
        {10.0f, 4, 1, 10, 2, 149, 100, 24},
        {999.0f, 3, 2, 100, 10, 29, 133, 32},
        {12345.6f, 1, 4, 10000, 2, 149, 400, 100},
        {0.5f, 7, 0, 1, 1, 298, 57, 14},      // the exponent is truncated, not rounded down
        {0.05f, 500, -1, 0.1, 1, 298, 0, 0},  // 500 rows: no room for a column
        {1000.0f, 2, 3, 1000, 2, 149, 200, 50},
    };
    for (const Case& c : cases) {
        const ChartScale s = ChartScaleFor(*window, c.max, c.n);
        const std::string at = "max " + std::to_string(c.max) + ", n " + std::to_string(c.n);
        EXPECT_EQ(s.k, c.k) << at;
        EXPECT_DOUBLE_EQ(s.unit, c.unit) << at;
        EXPECT_EQ(s.steps, c.steps) << at;
        EXPECT_EQ(s.pixelsPerUnit, c.pixelsPerUnit) << at;
        EXPECT_EQ(s.columnWidth, c.columnWidth) << at;
        EXPECT_EQ(s.labelCells, c.labelCells) << at;
        EXPECT_EQ(s.baseY, kBaseY) << at;
    }
    const ChartScale s = ChartScaleFor(*window, 7.0f, 4);
    EXPECT_EQ(ChartValueY(s, 7.0f), kBaseY - 259);
    EXPECT_EQ(ChartValueY(s, -1.0f), kBaseY + 37);
    EXPECT_EQ(ChartValueY(s, 1e30f), -32768);  // held at the coordinates' limit
    EXPECT_EQ(ChartValueY(s, -1e30f), 32767);
}

TEST_F(ChartTest, BarChartDrawsTheScaleTicksAndAlternatingRowLabelsAtTheirPlaces) {
    SetLabels({"north", "east", "华南", "west"});
    const float values[] = {2, 7, 0, 5};
    MarkLabelLines();
    ASSERT_EQ(BarChart(window, Labels(), values, 4), 0);

    // Axes in colour 3.
    for (int y = 68; y <= kBaseY; y += 7) EXPECT_EQ(At(kAxisX, y), 3) << "axis y " << y;
    for (int x = 200; x <= 208; ++x) EXPECT_EQ(At(x, kBaseY), 3) << "base x " << x;
    for (int x = 600; x <= 616; ++x) EXPECT_EQ(At(x, kBaseY), 3) << "base x " << x;
    EXPECT_EQ(At(617, kBaseY), 7);
    // Max 7: eight steps of 37 pixels, numbered 0 .. 8 in 12 on 7.
    for (int i = 0; i <= 8; ++i) {
        for (int x = 204; x <= 208; ++x) EXPECT_EQ(At(x, kBaseY - 37 * i), 3) << "tick " << i;
        if (i > 0) {
            EXPECT_EQ(At(203, kBaseY - 37 * i), 7) << "tick " << i;
        }
        const std::string number = std::to_string(i);
        EXPECT_TRUE(ShowsText(fb(), 152, 352 - 37 * i, number.c_str(), 12)) << "step " << i;
        EXPECT_EQ(BackgroundAt(fb(), 152, 352 - 37 * i), 7);
    }
    EXPECT_NE(At(206, kBaseY - 37 * 9), 3);  // no ninth step
    // Row ticks every 100 pixels below the base line.
    for (int i = 0; i < 4; ++i)
        for (int y = kBaseY + 1; y <= kBaseY + 4; ++y)
            EXPECT_EQ(At(kAxisX + 100 * i, y), 3) << "row tick " << i;
    // Labels at u * i + 60: even rows on the upper line in 12, odd rows on
    // the lower line in 14; 24 cells each, the last row to x 560 of the window.
    EXPECT_TRUE(ShowsText(fb(), 212, 374, "north", 12));
    EXPECT_TRUE(ShowsText(fb(), 312, 392, "east", 14));
    EXPECT_TRUE(ShowsText(fb(), 412, 374, "华南", 12));
    EXPECT_TRUE(ShowsText(fb(), 512, 392, "west", 14));
    EXPECT_EQ(BackgroundAt(fb(), 212 + 23 * 8, 374), 7);        // row 0: 24 cells
    EXPECT_EQ(BackgroundAt(fb(), 212 + 24 * 8, 374), kMarker);  // and no more
    EXPECT_EQ(BackgroundAt(fb(), 312 + 23 * 8, 392), 7);
    EXPECT_EQ(BackgroundAt(fb(), 312 + 24 * 8, 392), kMarker);
    EXPECT_EQ(BackgroundAt(fb(), 512 + 13 * 8, 392), 7);  // last row: 14 cells
    EXPECT_EQ(BackgroundAt(fb(), 512 + 14 * 8, 392), kMarker);
    EXPECT_EQ(BackgroundAt(fb(), 212, 392), kMarker);  // nothing of row 0 on the lower line

    // The bars: 66 wide from x + 65 + 100 i, v * 37 pixels high, colour i % 8 + 8.
    EXPECT_EQ(At(209, 300), 8);
    EXPECT_EQ(At(208, 300), 3);
    EXPECT_EQ(At(274, 300), 8);
    EXPECT_EQ(At(209, kBaseY - 1), 8);
    EXPECT_EQ(At(240, kBaseY), 3);  // the base line stays under a bar
    EXPECT_EQ(At(340, kBaseY - 258), 9);
    EXPECT_NE(At(340, kBaseY - 260), 9);  // top of 7 * 37 = 259: the shaded top
    EXPECT_EQ(At(540, kBaseY - 185 + 2), 11);
}

TEST_F(ChartTest, LineChartJoinsTheValuesAndPlacesItsLabelsAtTheTicks) {
    SetLabels({"north", "east", "华南", "west"});
    const float values[] = {2, 7, 0, 5};
    MarkLabelLines();
    ASSERT_EQ(LineChart(window, Labels(), values, 4), 0);
    // The points (x + 64 + 100 i, y of value i) in colour 9.
    EXPECT_EQ(At(208, kBaseY - 74), 9);
    EXPECT_EQ(At(308, kBaseY - 259), 9);
    EXPECT_EQ(At(408, kBaseY), 9);
    EXPECT_EQ(At(508, kBaseY - 185), 9);
    EXPECT_EQ(At(258, (kBaseY - 74 + kBaseY - 259) / 2), 9);  // half way up the first leg
    // Labels at u * i + 24; the last row runs to x 600 of the window: 19 cells.
    EXPECT_TRUE(ShowsText(fb(), 176, 374, "north", 12));
    EXPECT_TRUE(ShowsText(fb(), 276, 392, "east", 14));
    EXPECT_TRUE(ShowsText(fb(), 376, 374, "华南", 12));
    EXPECT_TRUE(ShowsText(fb(), 476, 392, "west", 14));
    EXPECT_EQ(BackgroundAt(fb(), 476 + 18 * 8, 392), 7);
    EXPECT_EQ(BackgroundAt(fb(), 476 + 19 * 8, 392), kMarker);
    EXPECT_TRUE(ShowsText(fb(), 152, 352 - 37 * 8, "8", 12));
}

TEST_F(ChartTest, LineChartRunsBelowTheBaseLineForNegativeValues) {
    SetLabels({"a", "b", "c"});
    const float values[] = {5, -1, 2};
    ASSERT_EQ(LineChart(window, Labels(), values, 3), 0);
    // Max 5: six steps of 49 pixels; columns of 133 pixels.
    EXPECT_EQ(At(208, kBaseY - 245), 9);
    EXPECT_EQ(At(341, kBaseY + 49), 9);
    EXPECT_EQ(At(474, kBaseY - 98), 9);
    int below = 0;
    for (int y = kBaseY + 5; y < kBaseY + 49; ++y)
        for (int x = 300; x <= 400; ++x) below += At(x, y) == 9;
    EXPECT_GE(below, 2 * 44);  // both legs below the base line, one pixel a row
}

TEST_F(ChartTest, AnInfiniteSumStaysOffTheScale) {
    SetLabels({"a", "b", "c"});
    const float values[] = {5, std::numeric_limits<float>::infinity(), 2};
    ASSERT_EQ(BarChart(window, Labels(), values, 3), 0);
    // The scale is that of the finite values (max 5: steps to 6, 49 pixels).
    EXPECT_TRUE(ShowsText(fb(), 152, 352 - 49 * 6, "6", 12));
    EXPECT_EQ(At(209, kBaseY - 200), 8);
    // The infinite bar runs from the top of the screen to the base line.
    EXPECT_EQ(At(380, 0), 9);
    EXPECT_EQ(At(380, kBaseY - 1), 9);
    ASSERT_EQ(LineChart(window, Labels(), values, 3), 0);
    EXPECT_EQ(At(474, kBaseY - 98), 9);
}

TEST_F(ChartTest, ValuesOfZeroOrBelowGiveOneStepOf50PixelsFlatBarsAndNoNegativeBars) {
    SetLabels({"a", "b", "c"});
    const float values[] = {0, -2, 0};
    ASSERT_EQ(BarChart(window, Labels(), values, 3), 0);
    EXPECT_TRUE(ShowsText(fb(), 152, 352, "0", 12));
    EXPECT_TRUE(ShowsText(fb(), 152, 302, "1", 12));
    EXPECT_EQ(BackgroundAt(fb(), 152, 252), 7);
    EXPECT_EQ(At(206, kBaseY - 50), 3);
    // Row 2's bar of height 0 is the one row on the base line (its top line
    // in 10 and dark grey), with its depth above.
    int lineColour = 0;
    for (int x = 475; x < 475 + 88; ++x) {
        EXPECT_TRUE(At(x, kBaseY) == 10 || At(x, kBaseY) == 8) << x;
        lineColour += At(x, kBaseY) == 10;
    }
    EXPECT_EQ(lineColour, 44);
    EXPECT_EQ(At(476, kBaseY - 1), 10);  // the second top line, one to the right
    EXPECT_EQ(At(477, kBaseY - 1), 8);
    // Row 1 (negative): nothing in its column.
    for (int y = 300; y < kBaseY; ++y)
        for (int x = 342; x < 342 + 88; ++x) ASSERT_EQ(At(x, y), 7) << x << ", " << y;
    EXPECT_EQ(At(380, kBaseY), 3);
}

TEST_F(ChartTest, ChartsWithoutRowsDrawOnlyTheAxes) {
    const float none[1] = {0};
    const float* series[2] = {none, none};
    const char* legends[2] = {"x", "y"};
    struct Case {
        const char* name;
        int (*draw)(Window*, const float* const*, const char* const*);
    };
    const Case cases[] = {
        {"line", [](Window* w, const float* const* s,
                    const char* const*) { return LineChart(w, nullptr, s[0], 0); }},
        {"bar", [](Window* w, const float* const* s,
                   const char* const*) { return BarChart(w, nullptr, s[0], 0); }},
        {"multi-line", [](Window* w, const float* const* s,
                          const char* const* l) { return MultiLineChart(w, nullptr, s, 0, 2, l); }},
        {"multi-bar", [](Window* w, const float* const* s,
                         const char* const* l) { return MultiBarChart(w, nullptr, s, 0, 2, l); }},
    };
    for (const Case& c : cases) {
        WindowClose(window);
        WindowOpen(window);
        EXPECT_EQ(c.draw(window, series, legends), 1) << c.name;
        EXPECT_EQ(At(kAxisX, 200), 3) << c.name;
        EXPECT_EQ(At(400, kBaseY), 3) << c.name;
        EXPECT_EQ(BackgroundAt(fb(), 152, 352), 7) << c.name;
        EXPECT_EQ(testing_support::ForegroundAt(fb(), 152, 352), -1) << c.name << ": no scale";
        EXPECT_EQ(At(206, kBaseY - 50), 7) << c.name << ": no ticks";
        EXPECT_EQ(At(520, 60), 7) << c.name << ": no legend";
        EXPECT_EQ(platform::TheGraphics().GetColour(), 15) << c.name;
    }
}

// ---- Comparison charts ---------------------------------------------------------

TEST_F(ChartTest, ComparisonBarChartPutsTwoNarrowerBarsInEachColumn) {
    SetLabels({"华北", "华东", "华南", "西南"});
    const float current[] = {40, 30, 20, 10};
    const float earlier[] = {10, 20, 30, 40};
    const float* series[2] = {current, earlier};
    const char* legends[2] = {"本月  统计", "上月  统计"};
    ASSERT_EQ(MultiBarChart(window, Labels(), series, 4, 2, legends), 0);
    // Max 40: unit 10, five steps of 59 pixels; bars 33 wide, the earlier
    // ones half a column to the right.
    for (int j = 0; j < 4; ++j) {
        const int left = 209 + 100 * j;
        EXPECT_EQ(At(left + 10, kBaseY - 5), 9) << "current " << j;
        EXPECT_EQ(At(left + 60, kBaseY - 5), 10) << "earlier " << j;
        const int currentTop = kBaseY - static_cast<int>(current[j] / 10 * 59);
        const int earlierTop = kBaseY - static_cast<int>(earlier[j] / 10 * 59);
        EXPECT_EQ(At(left + 10, currentTop + 1), 9) << "current " << j;
        EXPECT_NE(At(left + 10, currentTop - 12), 9) << "current " << j;
        EXPECT_EQ(At(left + 60, earlierTop + 1), 10) << "earlier " << j;
        EXPECT_NE(At(left + 60, earlierTop - 12), 10) << "earlier " << j;
        // At the bottom row: 33 pixels of front face, the side's first line,
        // then the window until the earlier bar.
        for (int x = left; x < left + 33; ++x) ASSERT_EQ(At(x, kBaseY - 1), 9) << x;
        for (int x = left + 34; x < left + 50; ++x) ASSERT_EQ(At(x, kBaseY - 1), 7) << x;
        for (int x = left + 50; x < left + 83; ++x) ASSERT_EQ(At(x, kBaseY - 1), 10) << x;
    }
    // Legends: a square of 16 lines in the series' colour and 10 cells of text.
    for (int t = 0; t < 16; ++t) {
        EXPECT_EQ(At(512, 58 + t), 9) << t;
        EXPECT_EQ(At(528, 76 + t), 10) << t;
    }
    EXPECT_EQ(At(520, 74), 7);
    EXPECT_TRUE(ShowsText(fb(), 536, 58, "本月  统计", 12));
    EXPECT_TRUE(ShowsText(fb(), 536, 76, "上月  统计", 12));
    EXPECT_EQ(platform::TheGraphics().GetColour(), 15);
}

TEST_F(ChartTest, ComparisonLineChartDrawsBothSeriesWithLegendLines) {
    SetLabels({"a", "b"});
    const float current[] = {40, 30};
    const float earlier[] = {10, 20};
    const float* series[2] = {current, earlier};
    const char* legends[2] = {"本年度月份统计", "上年度月份统计"};
    ASSERT_EQ(MultiLineChart(window, Labels(), series, 2, 2, legends), 0);
    // Columns of 200 pixels; unit 10, 59 pixels a step.
    EXPECT_EQ(At(208, kBaseY - 236), 9);
    EXPECT_EQ(At(408, kBaseY - 177), 9);
    EXPECT_EQ(At(208, kBaseY - 59), 10);
    EXPECT_EQ(At(408, kBaseY - 118), 10);
    for (int x = 512; x <= 528; ++x) {
        EXPECT_EQ(At(x, 68), 9) << x;
        EXPECT_EQ(At(x, 86), 10) << x;
    }
    // A legend shows its first 10 cells.
    EXPECT_TRUE(ShowsText(fb(), 536, 58, "本年度月份", 12));
    EXPECT_TRUE(ShowsText(fb(), 536, 76, "上年度月份", 12));
    EXPECT_EQ(BackgroundAt(fb(), 616, 58), 7);
    EXPECT_EQ(testing_support::ForegroundAt(fb(), 616, 58), -1);
}

// ---- The pie ---------------------------------------------------------------------

TEST_F(ChartTest, PieSlicesCarryTheirRowsStylesWithPercentagesAndLegend) {
    SetLabels({"华北", "华东", "华南", "西南"});
    const float values[] = {40, 30, 20, 10};
    const std::int16_t pulled[] = {0, 0, 0, 0};
    const std::vector<std::uint8_t> before(fb().data(), fb().data() + platform::kScreenPixels);
    ASSERT_EQ(PieChart(window, Labels(), values, pulled, 4), 0);
    // The legend's fields end at the window's frame.
    for (int y = 58; y < 58 + 18 * 4; ++y)
        for (int x = 632; x < 640; ++x)
            ASSERT_EQ(At(x, y), before[y * platform::kScreenWidth + x]) << x << ", " << y;
    // Sweeps 144, 108, 72, 36; styles: pattern i + 1 in colour i + 8.
    struct Row {
        int middle;  // degrees
        const char* percent;
        int textX, textY;  // the clamped place, plus 8 each way
    };
    const Row rows[] = {
        {72, "40%", 374, 120},
        {198, "30%", 184, 294},
        {288, "20%", 374, 350},  // held at y 342
        {342, "10%", 439, 294},
    };
    for (int i = 0; i < 4; ++i) {
        const Row& r = rows[i];
        EXPECT_TRUE(FilledAround(PieX(r.middle, 60), PieY(r.middle, 60), i + 1, i + 8))
            << "row " << i;
        EXPECT_TRUE(FilledAround(PieX(r.middle, 85), PieY(r.middle, 85), i + 1, i + 8))
            << "row " << i;
        EXPECT_TRUE(ShowsText(fb(), r.textX, r.textY, r.percent, 12)) << "row " << i;
        EXPECT_EQ(BackgroundAt(fb(), r.textX, r.textY), 7) << "row " << i;
        // Legend: the label as 8 cells right of a square in the row's style.
        EXPECT_TRUE(ShowsText(fb(), 568, 58 + 18 * i, labels[i].text, 12)) << "row " << i;
        EXPECT_EQ(BackgroundAt(fb(), 568 + 7 * 8, 58 + 18 * i), 7) << "row " << i;
        for (int d = 0; d <= 16; ++d) {
            EXPECT_EQ(At(544 + d, 58 + 18 * i), 15) << "square " << i;
            EXPECT_EQ(At(544 + d, 74 + 18 * i), 15) << "square " << i;
            EXPECT_EQ(At(544, 58 + 18 * i + d), 15) << "square " << i;
            EXPECT_EQ(At(560, 58 + 18 * i + d), 15) << "square " << i;
        }
        EXPECT_TRUE(FilledAround(552, 66 + 18 * i, i + 1, i + 8)) << "square " << i;
    }
    // Outlines in the drawing colour: the arc and the radius at 0 degrees,
    // and the boundaries between slices.
    EXPECT_EQ(At(420, 240), 15);
    EXPECT_EQ(At(380, 240), 15);
    EXPECT_EQ(At(PieX(144, 50), PieY(144, 50)), 15);
    EXPECT_EQ(At(PieX(72, 100), PieY(72, 100)), 15);
    EXPECT_EQ(At(PieX(72, 103), PieY(72, 103)), 7);
    EXPECT_EQ(platform::TheGraphics().GetColour(), 15);
}

// The percentage stands off the slice's middle angle, pushed outwards by
// quadrant, then held inside the chart area.
TEST_F(ChartTest, PiePercentagesStandByQuadrant) {
    struct Case {
        const char* name;
        std::vector<float> values;
        int row;
        const char* percent;
        int x, y;  // on the screen
    };
    const Case cases[] = {
        {"first quadrant", {1, 3}, 0, "25%", 414, 145},     // middle 45
        {"second quadrant", {1, 1}, 0, "50%", 280, 100},    // middle 90
        {"third quadrant", {1, 2, 1}, 1, "50%", 180, 263},  // middle (180 + 180) / 2
        {"fourth quadrant", {1, 1}, 1, "50%", 343, 350},    // middle 270, y held at 342
        {"pie full: 360 is the first quadrant's", {1, 1, 0}, 2, "0%", 443, 216},
    };
    for (const Case& c : cases) {
        WindowClose(window);
        WindowOpen(window);
        SetLabels(std::vector<std::string>(c.values.size(), "r"));
        const std::vector<std::int16_t> pulled(c.values.size(), 0);
        PieChart(window, Labels(), c.values.data(), pulled.data(),
                 static_cast<int>(c.values.size()));
        EXPECT_TRUE(ShowsText(fb(), c.x, c.y, c.percent, 12)) << c.name;
        EXPECT_EQ(BackgroundAt(fb(), c.x, c.y), 7) << c.name;
    }
}

TEST_F(ChartTest, PieOfZerosHasNoSlicesAndEveryLabelAtZeroPercent) {
    SetLabels({"a", "b", "c"});
    const float values[] = {0, 0, 0};
    const std::int16_t pulled[] = {1, 0, 0};
    ASSERT_EQ(PieChart(window, Labels(), values, pulled, 3), 0);
    for (int y = 130; y <= 350; y += 5)
        for (int x = 210; x <= 430; x += 5) {
            ASSERT_EQ(At(x, y), 7) << x << ", " << y;
        }
    // Every share is 0, so every label stands at the middle angle 0.
    EXPECT_TRUE(ShowsText(fb(), 444, 216, "0%", 12));
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(FilledAround(552, 66 + 18 * i, i + 1, i + 8)) << i;
}

TEST_F(ChartTest, PieOfOneRowIsAWholeDiscAroundItsCentreOrPulledOut) {
    SetLabels({"only"});
    const float values[] = {5};
    const std::int16_t inPlace[] = {0};
    ASSERT_EQ(PieChart(window, Labels(), values, inPlace, 1), 0);
    EXPECT_EQ(At(225, 240), 8);  // 95 left of (320, 240)
    EXPECT_EQ(At(320, 145), 8);
    EXPECT_EQ(At(425, 230), 7);  // 105 right of it
    EXPECT_TRUE(ShowsText(fb(), 180, 263, "100%", 12));

    WindowClose(window);
    WindowOpen(window);
    const std::int16_t pulled[] = {1};
    ASSERT_EQ(PieChart(window, Labels(), values, pulled, 1), 0);
    EXPECT_EQ(At(225, 240), 7);  // 105 left of (330, 235)
    EXPECT_EQ(At(425, 230), 8);  // 95 right of it
    EXPECT_EQ(At(330, 140), 8);
    EXPECT_EQ(At(430, 235), 15);  // its arc
}

TEST_F(ChartTest, PieClosesWithItsLastSliceAndPullsOutOnlyTheFlaggedRow) {
    SetLabels({"1", "2", "3", "4", "5", "6", "7"});
    const float values[] = {1, 1, 1, 1, 1, 1, 1};
    std::int16_t pulled[7] = {1, 0, 0, 0, 0, 0, 0};
    ASSERT_EQ(PieChart(window, Labels(), values, pulled, 7), 0);
    // Sweeps of 51 degrees leave 3 over: the last slice runs from 306 to 360.
    EXPECT_TRUE(FilledAround(PieX(357, 70), PieY(357, 70), 7, 14));
    EXPECT_TRUE(FilledAround(PieX(310, 70), PieY(310, 70), 7, 14));
    EXPECT_TRUE(FilledAround(PieX(290, 70), PieY(290, 70), 6, 13));
    // Row 0 from 0 to 51 degrees around (330, 235).
    EXPECT_TRUE(FilledAround(PieX(25, 90, 330), PieY(25, 90, 235), 1, 8));
    EXPECT_EQ(At(PieX(25, 98, 330), PieY(25, 98, 235)), 8);  // beyond the in-place radius
    EXPECT_TRUE(FilledAround(PieX(76, 60), PieY(76, 60), 2, 9));
    EXPECT_TRUE(ShowsText(fb(), 434, 173, "14.29%", 12));
}

TEST_F(ChartTest, PieSweepsAreRoundedDown) {
    // Eleven equal rows: 32.7 degrees each, so row 1 starts at 32, not 33.
    SetLabels(std::vector<std::string>(11, "r"));
    const std::vector<float> values(11, 1.0f);
    const std::vector<std::int16_t> pulled(11, 0);
    PieChart(window, Labels(), values.data(), pulled.data(), 11);
    // (387, 197) lies at 32.7 degrees, 80 from the centre: row 1's line
    // pattern in 9 (its row 197 % 8 = 5 is a full line).
    EXPECT_EQ(At(387, 197), 9);
    EXPECT_EQ(At(PieX(16, 80), PieY(16, 80)), 8);
    // The last slice, from 320, closes the pie.
    EXPECT_TRUE(FilledAround(PieX(355, 70), PieY(355, 70), 1, 10));
}

TEST_F(ChartTest, PieLegendListsTheFirst20RowsOnly) {
    std::vector<std::string> names;
    for (int i = 0; i < 25; ++i) names.push_back("row" + std::to_string(i));
    SetLabels(names);
    std::vector<float> values(25, 1.0f);
    std::vector<std::int16_t> pulled(25, 0);
    const std::vector<std::uint8_t> before(fb().data(), fb().data() + platform::kScreenPixels);
    ASSERT_EQ(PieChart(window, Labels(), values.data(), pulled.data(), 25), 0);
    EXPECT_TRUE(ShowsText(fb(), 568, 58 + 18 * 19, "row19", 12));
    EXPECT_TRUE(FilledAround(552, 66 + 18 * 19, 10, 11));
    // Where a 21st entry would go (over the window's bottom edge and below
    // it) nothing is drawn.
    for (int y = 418; y < 440; ++y)
        for (int x = 544; x < 640; ++x)
            ASSERT_EQ(At(x, y), before[y * platform::kScreenWidth + x]) << x << ", " << y;
    // Every row still has its slice: 14 degrees each, the last to 360.
    EXPECT_TRUE(FilledAround(PieX(24 * 14 + 12, 70), PieY(24 * 14 + 12, 70), 5, 8));
}

TEST_F(ChartTest, EveryChartPutsBackTheDrawingColourItFound) {
    SetLabels({"a", "b", "c"});
    const float values[] = {3, 1, 2};
    const float* series[2] = {values, values};
    const char* legends[2] = {"x", "y"};
    const std::int16_t pulled[] = {1, 0, 0};
    platform::TheGraphics().SetColour(6);
    PieChart(window, Labels(), values, pulled, 3);
    EXPECT_EQ(platform::TheGraphics().GetColour(), 6) << "pie";
    EXPECT_EQ(At(420, 240), 6) << "the pie's outline is drawn in it";
    LineChart(window, Labels(), values, 3);
    EXPECT_EQ(platform::TheGraphics().GetColour(), 6) << "line";
    BarChart(window, Labels(), values, 3);
    EXPECT_EQ(platform::TheGraphics().GetColour(), 6) << "bar";
    MultiLineChart(window, Labels(), series, 3, 2, legends);
    EXPECT_EQ(platform::TheGraphics().GetColour(), 6) << "multi-line";
    MultiBarChart(window, Labels(), series, 3, 2, legends);
    EXPECT_EQ(platform::TheGraphics().GetColour(), 6) << "multi-bar";
}

TEST_F(ChartTest, LabelsWithoutTheirNulStopAtFiftyBytes) {
    labels.assign(1, {});
    std::memset(labels[0].text, 'x', kRowLabelBytes);  // no NUL anywhere
    const float values[] = {1};
    ASSERT_EQ(LineChart(window, Labels(), values, 1), 0);
    // One row: the last row's field of (600 - 144) / 8 = 57 cells shows the
    // 50 bytes and 7 blanks.
    EXPECT_TRUE(ShowsText(fb(), 176 + 49 * 8, 374, "x", 12));
    EXPECT_EQ(testing_support::ForegroundAt(fb(), 176 + 50 * 8, 374), -1);
    EXPECT_EQ(BackgroundAt(fb(), 176 + 50 * 8, 374), 7);
}

}  // namespace
