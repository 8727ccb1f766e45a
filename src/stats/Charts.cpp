#include "stats/Charts.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "platform/Graphics.h"
#include "screen/Screen.h"
#include "stats/PercentText.h"

namespace {

using platform::Point;
using platform::TheGraphics;

// Coordinates and heights are the graphics library's 16-bit integers; a
// value far outside the scale is held at the limit rather than wrapped, so a
// line or bar that runs off the screen stays off it. Not a number counts 0.
int ToCoordinate(double v) {
    if (std::isnan(v)) return 0;
    v = std::floor(v);
    return static_cast<int>(std::clamp(v, -32768.0, 32767.0));
}

// Puts the drawing colour back as the chart routine found it.
class ColourKeeper {
  public:
    ColourKeeper() : colour_(TheGraphics().GetColour()) {}
    ~ColourKeeper() { TheGraphics().SetColour(colour_); }
    ColourKeeper(const ColourKeeper&) = delete;
    ColourKeeper& operator=(const ColourKeeper&) = delete;

  private:
    int colour_;
};

// A row label with a NUL at its 50th byte at the latest, so that no text
// field reads past the label whatever its width.
struct Label {
    char text[kRowLabelBytes + 1];
    Label(const RowLabel* labels, int i) {
        if (labels == nullptr) {
            text[0] = '\0';
            return;
        }
        std::memcpy(text, labels[i], kRowLabelBytes);
        text[kRowLabelBytes] = '\0';
    }
};

// The largest of 0 and the finite values (an infinite sum has no place on a
// scale; it is drawn at the edge of the coordinates instead).
float LargestOf(const float* values, int n, float max) {
    for (int i = 0; i < n; ++i)
        if (std::isfinite(values[i]) && values[i] > max) max = values[i];
    return max;
}

float LargestOfSeries(const float* const* series, int n, int seriesCount) {
    float max = 0.0f;
    for (int s = 0; s < seriesCount && n > 0; ++s) max = LargestOf(series[s], n, max);
    return max;
}

enum class Placement { Line, Bar };

// Axes, scale ticks with their values, and the row ticks with their labels
// in two alternating lines. False when there are no rows (only the axes are
// drawn). Leaves the drawing colour at 3.
bool DrawScale(Window* window, const RowLabel* labels, int n, float max, Placement placement,
               ChartScale& scale) {
    platform::Graphics& g = TheGraphics();
    const int x = window->x, y = window->y, w = window->width, h = window->height;
    g.SetColour(3);
    g.Line(x + 64, y + 18, x + 64, y + h - 58);
    g.Line(x + 56, y + h - 58, x + w - 24, y + h - 58);
    if (n <= 0) return false;

    scale = ChartScaleFor(*window, max, n);
    const int y0 = scale.baseY;
    for (int i = 0; i <= scale.steps; ++i) {
        const int tickY = ToCoordinate(y0 - double(i) * scale.pixelsPerUnit);
        g.Line(x + 60, tickY, x + 64, tickY);
        const double value = std::clamp(std::trunc(i * scale.unit), -2147483648.0, 2147483647.0);
        char text[16];
        std::snprintf(text, sizeof text, "%ld", static_cast<long>(value));
        WindowTextOpaque(window, 0, ToCoordinate(h - 76 - double(i) * scale.pixelsPerUnit), text,
                         12, 7);
    }
    const int labelX = placement == Placement::Line ? 24 : 60;
    const int lastLimit = placement == Placement::Line ? 600 : 560;
    for (int i = 0; i < n; ++i) {
        const long long column = static_cast<long long>(scale.columnWidth) * i;
        const int tickX = ToCoordinate(double(x) + 64 + column);
        g.Line(tickX, y0, tickX, y0 + 4);
        long long cells = scale.labelCells;
        if (i == n - 1) cells = std::max<long long>((lastLimit - x - column) / 8, 0);
        const bool even = i % 2 == 0;
        const Label label(labels, i);
        WindowTextField(window, ToCoordinate(double(column) + labelX), even ? h - 54 : h - 36,
                        label.text, even ? 12 : 14, 7, static_cast<int>(std::min(cells, 1000LL)));
    }
    return true;
}

// The height of value v on the scale, in pixels (negative below the base).
// It may exceed the coordinates, so that a bar whose top is held at their
// limit still reaches down to the base line.
int ValueHeight(const ChartScale& scale, float v) {
    const double height = std::floor(double(v) / scale.unit * scale.pixelsPerUnit);
    if (std::isnan(height)) return 0;
    return static_cast<int>(std::clamp(height, -1048576.0, 1048576.0));
}

void Polyline(const ChartScale& scale, int x, const float* values, int n) {
    for (int i = 0; i + 1 < n; ++i) {
        const long long u = scale.columnWidth;
        TheGraphics().Line(ToCoordinate(double(x) + 64 + u * i), ChartValueY(scale, values[i]),
                           ToCoordinate(double(x) + 64 + u * (i + 1)),
                           ChartValueY(scale, values[i + 1]));
    }
}

}  // namespace

ChartScale ChartScaleFor(const Window& window, float max, int n) {
    ChartScale scale{};
    const double top = std::isfinite(max) && max > 0 ? double(max) : 0.0;
    scale.k = top != 0.0 ? static_cast<int>(std::trunc(std::log10(top))) : 0;
    scale.unit = std::pow(10.0, scale.k);
    scale.steps = std::max(static_cast<int>(std::trunc(top / scale.unit + 1)), 1);
    const unsigned usableHeight = static_cast<unsigned>(std::max(window.height - 72, 0));
    scale.pixelsPerUnit = top == 0.0 ? 50u : usableHeight / static_cast<unsigned>(scale.steps);
    const unsigned usableWidth = static_cast<unsigned>(std::max(window.width - 96, 0));
    scale.columnWidth = n > 0 ? usableWidth / static_cast<unsigned>(n) : 0;
    scale.labelCells = std::min((scale.columnWidth / 8) * 2,
                                static_cast<unsigned>(std::max(window.width - 80, 0)));
    scale.baseY = window.y + window.height - 58;
    return scale;
}

int ChartValueY(const ChartScale& scale, float v) {
    return ToCoordinate(scale.baseY - double(v) / scale.unit * scale.pixelsPerUnit);
}

void Bar3D(int x, int y, int width, int height, int colour) {
    if (height < 0) return;
    if (height == 0) height = 1;
    if (width < 0) width = 0;
    const int front = width == 0 ? 1 : width;
    FillRect(x, y, front, height, colour);
    for (int t = 0; t < width / 3; ++t) {
        DrawShadedHLine(x + t, y - t, front, colour, 1);
        DrawShadedVLine(x + width + t, y - t, height, colour, 0);
    }
}

int PieChart(Window* window, const RowLabel* labels, const float* values,
             const std::int16_t* pulledOut, int n) {
    ColourKeeper keeper;
    if (window == nullptr || n <= 0) return 0;
    platform::Graphics& g = TheGraphics();
    const int x = window->x, y = window->y, w = window->width;

    float total = 0.0f;
    for (int i = 0; i < n; ++i) total += values[i];

    constexpr int cx = 320, cy = 240, r = 100;
    Point square[4] = {
        {x + w - 96, y + 8}, {x + w - 96, y + 24}, {x + w - 80, y + 24}, {x + w - 80, y + 8}};
    int a = 0;
    for (int i = 0; i < n; ++i) {
        const float share = total != 0.0f ? values[i] / total : 0.0f;
        g.SetFillStyle(i % 10 + 1, i % 8 + 8);
        // Shares of a pie are 0..1; the bound only keeps the angles of
        // nonsense rows (negative sums) within reach.
        double degrees = std::floor(double(share) * 360.0);
        if (std::isnan(degrees)) degrees = 0.0;
        const int sweep = static_cast<int>(std::clamp(degrees, -360000.0, 360000.0));
        if (sweep > 0) {
            if (pulledOut != nullptr && pulledOut[i] != 0)
                g.PieSlice(330, 235, a, a + sweep, r);
            else
                g.PieSlice(cx, cy, a, i == n - 1 ? 360 : a + sweep, r);
        }

        // The label sits off the middle of the slice, pushed outwards by
        // quadrant. A full pie leaves later empty rows at 360 degrees, which
        // is the first quadrant's 0.
        const int m = (2 * a + sweep) / 2;
        const double radians = m / 180.0 * 3.14159;
        const double px = r * std::cos(radians) + cx, py = cy - r * std::sin(radians);
        int lx, ly;
        switch (((m % 360) + 360) % 360 / 90) {
            case 0:
                lx = static_cast<int>(px + 16);
                ly = static_cast<int>(py - 32);
                break;
            case 1:
                lx = static_cast<int>(px - 48);
                ly = static_cast<int>(py - 48);
                break;
            case 2:
                lx = static_cast<int>(px - 48);
                ly = static_cast<int>(py + 16);
                break;
            default:
                lx = static_cast<int>(px + 16);
                ly = static_cast<int>(py + 16);
                break;
        }
        if (lx < 152) lx = 152;
        if (lx > 544) lx = 496;
        if (ly < 72) ly = 72;
        if (ly > 342) ly = 342;
        char percent[kPercentTextSize];
        WindowTextOpaque(window, lx - x, ly - y, PercentText(share, percent), 12, 7);

        if (i < 20) {
            const Label label(labels, i);
            WindowTextField(window, w - 80, 18 * i, label.text, 12, 7, 8);
            g.FillPolygon(square, 4);
            for (Point& corner : square) corner.y += 18;
        }
        a += sweep;
    }
    return 0;
}

int LineChart(Window* window, const RowLabel* labels, const float* values, int n) {
    ColourKeeper keeper;
    if (window == nullptr) return 1;
    ChartScale scale;
    if (!DrawScale(window, labels, n, LargestOf(values, n, 0.0f), Placement::Line, scale)) return 1;
    TheGraphics().SetColour(9);
    Polyline(scale, window->x, values, n);
    return 0;
}

int MultiLineChart(Window* window, const RowLabel* labels, const float* const* series, int n,
                   int seriesCount, const char* const* legends) {
    ColourKeeper keeper;
    if (window == nullptr) return 1;
    ChartScale scale;
    if (!DrawScale(window, labels, n, LargestOfSeries(series, n, seriesCount), Placement::Line,
                   scale))
        return 1;
    const int x = window->x, y = window->y, w = window->width;
    for (int s = 0; s < seriesCount; ++s) {
        TheGraphics().SetColour((s + 1) % 8 + 8);
        Polyline(scale, x, series[s], n);
        TheGraphics().Line(x + w - 128, y + 18 + 18 * s, x + w - 112, y + 18 + 18 * s);
        WindowTextField(window, w - 112, 18 * s, legends[s], 12, 7, 10);
    }
    return 0;
}

int BarChart(Window* window, const RowLabel* labels, const float* values, int n) {
    ColourKeeper keeper;
    if (window == nullptr) return 1;
    ChartScale scale;
    if (!DrawScale(window, labels, n, LargestOf(values, n, 0.0f), Placement::Bar, scale)) return 1;
    const int u = static_cast<int>(scale.columnWidth);
    for (int i = 0; i < n; ++i)
        Bar3D(window->x + 65 + u * i, ChartValueY(scale, values[i]), (2 * u) / 3,
              ValueHeight(scale, values[i]), i % 8 + 8);
    return 0;
}

int MultiBarChart(Window* window, const RowLabel* labels, const float* const* series, int n,
                  int seriesCount, const char* const* legends) {
    ColourKeeper keeper;
    if (window == nullptr) return 1;
    ChartScale scale;
    if (!DrawScale(window, labels, n, LargestOfSeries(series, n, seriesCount), Placement::Bar,
                   scale))
        return 1;
    const int x = window->x, y = window->y, w = window->width;
    const int u = static_cast<int>(scale.columnWidth);
    for (int s = 0; s < seriesCount; ++s) {
        const int colour = (s + 1) % 8 + 8;
        TheGraphics().SetColour(colour);
        for (int j = 0; j < n; ++j)
            Bar3D(x + 65 + u * j + (u * s) / seriesCount, ChartValueY(scale, series[s][j]),
                  (2 * u) / (3 * seriesCount), ValueHeight(scale, series[s][j]), colour);
        for (int t = 0; t < 16; ++t)
            TheGraphics().Line(x + w - 128, y + 18 * s + 8 + t, x + w - 112, y + 18 * s + 8 + t);
        WindowTextField(window, w - 112, 18 * s, legends[s], 12, 7, 10);
    }
    return 0;
}
