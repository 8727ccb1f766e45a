#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/Graphics.h"

namespace {

using platform::Graphics;
using platform::Point;

// A small surface of its own, filled with a colour no primitive uses here,
// so that every pixel a primitive touches shows.
constexpr int kUntouched = 5;

struct Canvas {
    int width, height;
    std::vector<std::uint8_t> pixels;
    Graphics g;
    Canvas(int w, int h)
        : width(w),
          height(h),
          pixels(static_cast<std::size_t>(w) * h, kUntouched),
          g(platform::Surface{pixels.data(), w, h}) {}
    int At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
    int Count(int colour) const {
        int count = 0;
        for (std::uint8_t p : pixels) count += p == colour;
        return count;
    }
};

// Pixel at `degrees` counter-clockwise from 3 o'clock, `distance` from (cx, cy).
int PixelAtAngle(const Canvas& c, int cx, int cy, double degrees, double distance) {
    const double radians = degrees * 3.14159265358979 / 180.0;
    return c.At(static_cast<int>(std::lround(cx + distance * std::cos(radians))),
                static_cast<int>(std::lround(cy - distance * std::sin(radians))));
}

TEST(Graphics, DrawingColourStartsAt15AndKeepsItsLowFourBits) {
    Canvas c(4, 4);
    EXPECT_EQ(c.g.GetColour(), 15);
    c.g.SetColour(3);
    EXPECT_EQ(c.g.GetColour(), 3);
    c.g.Line(0, 0, 0, 0);
    EXPECT_EQ(c.At(0, 0), 3);
    c.g.SetColour(0x1C);
    EXPECT_EQ(c.g.GetColour(), 12);
    c.g.Defaults();
    EXPECT_EQ(c.g.GetColour(), 15);
    EXPECT_EQ(c.g.FillPattern(), platform::kSolidFill);
    EXPECT_EQ(c.g.FillColour(), 15);
}

TEST(Graphics, FillStyleRefusesPatternsOutsideTheStandardOnes) {
    Canvas c(4, 4);
    c.g.SetFillStyle(7, 10);
    for (int bad : {-1, 12, 99}) {
        c.g.SetFillStyle(bad, 3);
        EXPECT_EQ(c.g.FillPattern(), 7) << "pattern " << bad;
        EXPECT_EQ(c.g.FillColour(), 10) << "pattern " << bad;
    }
}

// Each standard pattern as it looks, '#' for the fill colour, '.' for the
// background: a polygon over the whole surface shows the cell repeated,
// anchored at the surface's own (0, 0).
TEST(Graphics, EachFillPatternTilesItsStandardCell) {
    struct Case {
        int pattern;
        const char* name;
        const char* rows[8];
    };
    const Case cases[] = {
        {0,
         "empty",
         {"........", "........", "........", "........", "........", "........", "........",
          "........"}},
        {1,
         "solid",
         {"########", "########", "########", "########", "########", "########", "########",
          "########"}},
        {2,
         "line",
         {"########", "########", "........", "........", "########", "########", "........",
          "........"}},
        {3,
         "light slash",
         {".......#", "......#.", ".....#..", "....#...", "...#....", "..#.....", ".#......",
          "#......."}},
        {4,
         "slash",
         {"###.....", "##.....#", "#.....##", ".....###", "....###.", "...###..", "..###...",
          ".###...."}},
        {5,
         "back slash",
         {"####....", ".####...", "..####..", "...####.", "....####", "#....###", "##....##",
          "###....#"}},
        {6,
         "light back slash",
         {"#.#..#.#", "##.#..#.", ".##.#..#", "#.##.#..", ".#.##.#.", "..#.##.#", "#..#.##.",
          ".#..#.##"}},
        {7,
         "hatch",
         {"########", "#...#...", "#...#...", "#...#...", "########", "#...#...", "#...#...",
          "#...#..."}},
        {8,
         "cross hatch",
         {"#......#", ".#....#.", "..#..#..", "...##...", "...##...", "..#..#..", ".#....#.",
          "#......#"}},
        {9,
         "interleave",
         {"##..##..", "..##..##", "##..##..", "..##..##", "##..##..", "..##..##", "##..##..",
          "..##..##"}},
        {10,
         "wide dot",
         {"#.......", "........", "....#...", "........", "#.......", "........", "....#...",
          "........"}},
        {11,
         "close dot",
         {"#...#...", "........", "..#...#.", "........", "#...#...", "........", "..#...#.",
          "........"}},
    };
    for (const Case& k : cases) {
        Canvas c(26, 26);
        c.g.SetFillStyle(k.pattern, 13);
        c.g.SetColour(14);
        const Point corners[4] = {{-1, -1}, {-1, 30}, {30, 30}, {30, -1}};
        c.g.FillPolygon(corners, 4);
        for (int y = 0; y < 26; ++y)
            for (int x = 0; x < 26; ++x) {
                const int want = k.rows[y % 8][x % 8] == '#' ? 13 : 0;
                ASSERT_EQ(c.At(x, y), want) << k.name << " at (" << x << ", " << y << ")";
            }
    }
}

TEST(Graphics, LinesRunFromEndToEndWithOnePixelPerStep) {
    struct Case {
        int x1, y1, x2, y2;
    };
    const Case cases[] = {
        {2, 3, 17, 3},  {17, 3, 2, 3}, {5, 1, 5, 18},    {1, 1, 18, 18}, {18, 2, 1, 19},
        {2, 4, 19, 11}, {3, 17, 9, 0}, {10, 10, 10, 10}, {0, 19, 19, 0}, {4, 2, 13, 19},
    };
    for (const Case& k : cases) {
        Canvas c(20, 20);
        c.g.SetColour(9);
        c.g.Line(k.x1, k.y1, k.x2, k.y2);
        const std::string where = "line (" + std::to_string(k.x1) + ", " + std::to_string(k.y1) +
                                  ") - (" + std::to_string(k.x2) + ", " + std::to_string(k.y2) +
                                  ")";
        EXPECT_EQ(c.At(k.x1, k.y1), 9) << where;
        EXPECT_EQ(c.At(k.x2, k.y2), 9) << where;
        const int steps = std::max(std::abs(k.x2 - k.x1), std::abs(k.y2 - k.y1));
        EXPECT_EQ(c.Count(9), steps + 1) << where;
        // Every pixel lies within half a pixel of the true line.
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 20; ++x) {
                if (c.At(x, y) != 9) continue;
                const double dx = k.x2 - k.x1, dy = k.y2 - k.y1;
                const double length = std::hypot(dx, dy);
                if (length == 0) continue;
                const double off = std::abs((x - k.x1) * dy - (y - k.y1) * dx) / length;
                EXPECT_LE(off, 0.75) << where << " strays at (" << x << ", " << y << ")";
            }
    }
}

// A line that starts or ends far beyond the surface sets the same pixels on
// it as the whole line drawn on a surface large enough to hold it.
TEST(Graphics, LinesBeyondTheSurfaceKeepTheirPixelsOnIt) {
    struct Case {
        int x1, y1, x2, y2;
    };
    const Case cases[] = {
        {-40, -25, 50, 30}, {55, -30, -20, 45}, {-60, 7, 70, 9},
        {3, -70, 12, 60},   {40, 40, -45, -38},
    };
    for (const Case& k : cases) {
        Canvas small(16, 16);
        small.g.Line(k.x1, k.y1, k.x2, k.y2);
        Canvas large(400, 400);  // the small surface's (0, 0) at (200, 200)
        large.g.Line(k.x1 + 200, k.y1 + 200, k.x2 + 200, k.y2 + 200);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                ASSERT_EQ(small.At(x, y), large.At(x + 200, y + 200))
                    << "line (" << k.x1 << ", " << k.y1 << ") - (" << k.x2 << ", " << k.y2
                    << ") at (" << x << ", " << y << ")";
    }
    Canvas c(16, 16);
    c.g.Line(-2000000000, 5, 2000000000, 5);
    for (int x = 0; x < 16; ++x) EXPECT_EQ(c.At(x, 5), 15) << x;
    EXPECT_EQ(c.Count(15), 16);
}

TEST(Graphics, PieSliceFillsFromItsStartAngleToItsEndAngleOnly) {
    Canvas c(101, 101);
    c.g.SetFillStyle(platform::kSolidFill, 9);
    c.g.PieSlice(50, 50, 30, 120, 40);
    // Inside, at the middle angle and near both radii: the fill.
    for (double d : {5.0, 20.0, 35.0}) EXPECT_EQ(PixelAtAngle(c, 50, 50, 75, d), 9) << d;
    EXPECT_EQ(PixelAtAngle(c, 50, 50, 35, 30), 9);
    EXPECT_EQ(PixelAtAngle(c, 50, 50, 115, 30), 9);
    // The outline in the drawing colour: the arc and both radii.
    EXPECT_EQ(PixelAtAngle(c, 50, 50, 75, 40), 15);
    EXPECT_EQ(c.At(85, 30), 15);  // 40 at 30 degrees: (84.6, 30)
    EXPECT_EQ(c.At(30, 15), 15);  // 40 at 120 degrees: (30, 15.4)
    EXPECT_EQ(c.At(50, 50), 15);
    // Both radii run unbroken from the centre: the start radius, towards
    // (85, 30), has an outline pixel next to its true course in every
    // column, the end radius, towards (30, 15), in every row.
    auto outlineNear = [&c](int x, int y) {
        return c.At(x, y) == 15 || c.At(x, y - 1) == 15 || c.At(x, y + 1) == 15;
    };
    for (int x = 50; x <= 85; ++x)
        EXPECT_TRUE(outlineNear(x, static_cast<int>(std::lround(50 - (x - 50) * 20.0 / 35.0))))
            << "column " << x;
    for (int y = 15; y <= 50; ++y) {
        const int x = static_cast<int>(std::lround(50 - (50 - y) * 20.0 / 35.0));
        EXPECT_TRUE(c.At(x, y) == 15 || c.At(x - 1, y) == 15 || c.At(x + 1, y) == 15)
            << "row " << y;
    }
    // Nothing beyond the end angle, before the start angle or the radius.
    for (double angle : {125.0, 180.0, 270.0, 0.0, 25.0})
        for (double d : {10.0, 25.0, 38.0})
            EXPECT_EQ(PixelAtAngle(c, 50, 50, angle, d), kUntouched) << angle << " at " << d;
    EXPECT_EQ(PixelAtAngle(c, 50, 50, 75, 42), kUntouched);
    // Counter-clockwise: the slice lies above the centre.
    for (int y = 51; y < 101; ++y)
        for (int x = 0; x < 101; ++x) ASSERT_EQ(c.At(x, y), kUntouched) << x << ", " << y;
}

TEST(Graphics, PieSliceOfAFullTurnIsTheWholeDiscAndWrapsThroughZero) {
    Canvas whole(61, 61);
    whole.g.SetFillStyle(platform::kSolidFill, 10);
    whole.g.PieSlice(30, 30, 0, 360, 20);
    for (int angle = 15; angle < 360; angle += 15)
        EXPECT_EQ(PixelAtAngle(whole, 30, 30, angle, 12), 10) << angle;
    // The arc passes through the four points at the radius.
    EXPECT_EQ(whole.At(50, 30), 15);
    EXPECT_EQ(whole.At(10, 30), 15);
    EXPECT_EQ(whole.At(30, 10), 15);
    EXPECT_EQ(whole.At(30, 50), 15);
    EXPECT_EQ(whole.At(51, 30), kUntouched);
    EXPECT_EQ(whole.At(30, 9), kUntouched);

    Canvas wrap(61, 61);
    wrap.g.SetFillStyle(platform::kSolidFill, 10);
    wrap.g.PieSlice(30, 30, 330, 30, 20);
    EXPECT_EQ(PixelAtAngle(wrap, 30, 30, 0, 12), 10);
    EXPECT_EQ(PixelAtAngle(wrap, 30, 30, 345, 12), 10);
    EXPECT_EQ(PixelAtAngle(wrap, 30, 30, 90, 12), kUntouched);
    EXPECT_EQ(PixelAtAngle(wrap, 30, 30, 180, 12), kUntouched);
}

// The arc lies where a midpoint circle of the radius puts its pixels: for
// radius 5, from 3 o'clock to 12 o'clock, (5, 0) (5, 1) (5, 2) (4, 3)
// (3, 4) (2, 5) (1, 5) (0, 5) relative to the centre.
TEST(Graphics, PieSliceArcFollowsTheMidpointCircle) {
    Canvas c(13, 13);
    c.g.SetFillStyle(platform::kSolidFill, 9);
    c.g.PieSlice(6, 6, 0, 360, 5);
    const char* rows[] = {
        ".............",  // y 0
        "....#####....",  // y 1: dy 5
        "...#99999#...",  // y 2: dy 4
        "..#9999999#..",  // y 3
        ".#999999999#.",  // y 4
        ".#999999999#.",  // y 5
        ".#9999######.",  // y 6: the radius at 0 degrees from the centre
        ".#999999999#.",  // y 7
        ".#999999999#.",  // y 8
        "..#9999999#..",  // y 9
        "...#99999#...",  // y 10
        "....#####....",  // y 11
        ".............",  // y 12
    };
    for (int y = 0; y < 13; ++y)
        for (int x = 0; x < 13; ++x) {
            const char k = rows[y][x];
            const int want = k == '#' ? 15 : k == '9' ? 9 : kUntouched;
            EXPECT_EQ(c.At(x, y), want) << x << ", " << y;
        }
}

TEST(Graphics, PieSliceFillsInTheFillPatternAndClipsAtTheSurface) {
    Canvas c(40, 40);
    c.g.SetFillStyle(platform::kCrossHatchFill, 12);
    c.g.PieSlice(5, 35, 0, 90, 100);  // far larger than the surface
    const std::uint8_t* rows = platform::FillPatternRows(platform::kCrossHatchFill);
    // Pixels well inside the slice (above and right of the centre) follow
    // the pattern; the rest of the surface is untouched.
    for (int y = 0; y < 34; ++y)
        for (int x = 6; x < 40; ++x) {
            const int want = (rows[y & 7] & (0x80 >> (x & 7))) ? 12 : 0;
            ASSERT_EQ(c.At(x, y), want) << x << ", " << y;
        }
    for (int x = 0; x < 5; ++x) EXPECT_EQ(c.At(x, 20), kUntouched) << x;
    EXPECT_EQ(c.At(20, 38), kUntouched);
}

TEST(Graphics, FilledPolygonHasItsOutlineInTheDrawingColourAndThePatternInside) {
    Canvas c(20, 20);
    c.g.SetColour(14);
    c.g.SetFillStyle(platform::kHatchFill, 10);
    const Point square[4] = {{2, 3}, {2, 15}, {14, 15}, {14, 3}};
    c.g.FillPolygon(square, 4);
    const std::uint8_t* rows = platform::FillPatternRows(platform::kHatchFill);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) {
            int want = kUntouched;
            if (x >= 2 && x <= 14 && y >= 3 && y <= 15) {
                const bool edge = x == 2 || x == 14 || y == 3 || y == 15;
                want = edge ? 14 : (rows[y & 7] & (0x80 >> (x & 7))) ? 10 : 0;
            }
            ASSERT_EQ(c.At(x, y), want) << x << ", " << y;
        }

    // A triangle: inside filled, outside left alone, the corners outlined.
    Canvas t(20, 20);
    t.g.SetFillStyle(platform::kSolidFill, 11);
    const Point triangle[3] = {{1, 18}, {10, 1}, {18, 18}};
    t.g.FillPolygon(triangle, 3);
    // Pixels more than a pixel inside every edge are filled; those whose
    // centre lies outside an edge by more than the outline's half pixel
    // are untouched.
    auto side = [&](const Point& a, const Point& b, int x, int y) {
        const double dx = b.x - a.x, dy = b.y - a.y;
        return ((x - a.x) * dy - (y - a.y) * dx) / std::hypot(dx, dy);  // > 0: outside
    };
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) {
            double outside = -1e9;
            for (int i = 0; i < 3; ++i)
                outside = std::max(outside, side(triangle[i], triangle[(i + 1) % 3], x, y));
            if (outside < -1.0) {
                EXPECT_EQ(t.At(x, y), 11) << x << ", " << y;
            } else if (outside > 0.6) {
                EXPECT_EQ(t.At(x, y), kUntouched) << x << ", " << y;
            }
        }
    for (const Point& p : triangle) EXPECT_EQ(t.At(p.x, p.y), 15) << p.x << ", " << p.y;
    EXPECT_EQ(t.At(10, 18), 15);  // the closing edge along the bottom
}

TEST(Graphics, TheProgramsGraphicsDrawOnTheInstalledMachine) {
    platform::Machine machine;
    platform::ScopedMachine scope(machine);
    platform::Graphics& g = platform::TheGraphics();
    const int before = g.GetColour();
    g.SetColour(6);
    g.Line(630, 470, 639, 479);
    EXPECT_EQ(machine.framebuffer.Get(630, 470), 6);
    EXPECT_EQ(machine.framebuffer.Get(639, 479), 6);
    g.SetColour(before);
}

}  // namespace
