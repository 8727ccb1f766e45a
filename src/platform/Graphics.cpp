#include "platform/Graphics.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace platform {

namespace {

// The library's standard patterns, top row first, bit 7 leftmost.
const std::uint8_t kFillPatterns[kFillPatternCount][8] = {
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},  // empty
    {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},  // solid
    {0xFF, 0xFF, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00},  // line
    {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80},  // light slash
    {0xE0, 0xC1, 0x83, 0x07, 0x0E, 0x1C, 0x38, 0x70},  // slash
    {0xF0, 0x78, 0x3C, 0x1E, 0x0F, 0x87, 0xC3, 0xE1},  // back slash
    {0xA5, 0xD2, 0x69, 0xB4, 0x5A, 0x2D, 0x96, 0x4B},  // light back slash
    {0xFF, 0x88, 0x88, 0x88, 0xFF, 0x88, 0x88, 0x88},  // hatch
    {0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81},  // cross hatch
    {0xCC, 0x33, 0xCC, 0x33, 0xCC, 0x33, 0xCC, 0x33},  // interleave
    {0x80, 0x00, 0x08, 0x00, 0x80, 0x00, 0x08, 0x00},  // wide dot
    {0x88, 0x00, 0x22, 0x00, 0x88, 0x00, 0x22, 0x00},  // close dot
};

constexpr int kBackgroundColour = 0;
constexpr double kPi = 3.14159265358979323846;

// a mod m in 0..m-1, also for negative a.
std::int64_t Modulo(std::int64_t a, std::int64_t m) {
    const std::int64_t r = a % m;
    return r < 0 ? r + m : r;
}

// The angular extent of a slice: from `start` degrees over `sweep` degrees,
// both normalised (0 <= start < 360, 0 <= sweep <= 360).
struct Sector {
    double start;
    double sweep;

    bool Contains(std::int64_t dx, std::int64_t dy) const {
        if (sweep >= 360.0 || (dx == 0 && dy == 0)) return true;
        double angle = std::atan2(static_cast<double>(dy), static_cast<double>(dx)) * 180.0 / kPi;
        double offset = angle - start;
        while (offset < 0.0) offset += 360.0;
        // Pixels on the bounding radii belong to the slice; atan2 may put
        // them a hair to either side.
        constexpr double kSlack = 1e-9;
        return offset <= sweep + kSlack || offset >= 360.0 - kSlack;
    }
    bool ContainsAngle(double degrees) const {
        double offset = degrees - start;
        while (offset < 0.0) offset += 360.0;
        return sweep >= 360.0 || offset <= sweep;
    }
};

}  // namespace

const std::uint8_t* FillPatternRows(int pattern) { return kFillPatterns[pattern]; }

void Graphics::Defaults() {
    colour_ = 15;
    fillPattern_ = kSolidFill;
    fillColour_ = 15;
}

void Graphics::SetFillStyle(int pattern, int colour) {
    if (pattern < 0 || pattern >= kFillPatternCount) return;
    fillPattern_ = pattern;
    fillColour_ = colour & 0x0F;
}

void Graphics::Plot(int x, int y, int colour) {
    if (x < 0 || y < 0 || x >= surface_.width || y >= surface_.height) return;
    surface_.pixels[static_cast<std::size_t>(y) * surface_.width + x] =
        static_cast<std::uint8_t>(colour & 0x0F);
}

int Graphics::FillPixel(int x, int y) const {
    const std::uint8_t bits = kFillPatterns[fillPattern_][y & 7];
    return (bits & (0x80 >> (x & 7))) ? fillColour_ : kBackgroundColour;
}

void Graphics::FillSpan(int y, int x1, int x2) {
    if (y < 0 || y >= surface_.height) return;
    x1 = std::max(x1, 0);
    x2 = std::min(x2, surface_.width - 1);
    for (int x = x1; x <= x2; ++x) Plot(x, y, FillPixel(x, y));
}

void Graphics::Line(int x1, int y1, int x2, int y2) {
    // Pixel k of the line lies k steps along the major axis from (x1, y1),
    // and round(k * minor / major) along the other (halves away from the
    // start): the pixels of Bresenham's walk, computed directly so that only
    // the steps whose major coordinate is on the surface are taken.
    const std::int64_t dx = std::int64_t{x2} - x1, dy = std::int64_t{y2} - y1;
    const std::int64_t adx = std::llabs(dx), ady = std::llabs(dy);
    const int sx = dx < 0 ? -1 : 1, sy = dy < 0 ? -1 : 1;
    const bool xMajor = adx >= ady;
    const std::int64_t major = xMajor ? adx : ady, minor = xMajor ? ady : adx;
    const std::int64_t majorStart = xMajor ? x1 : y1;
    const int majorSign = xMajor ? sx : sy;
    const std::int64_t limit = xMajor ? surface_.width : surface_.height;
    // Steps k with 0 <= majorStart + majorSign * k < limit.
    std::int64_t kFirst, kLast;
    if (majorSign > 0) {
        kFirst = -majorStart;
        kLast = limit - 1 - majorStart;
    } else {
        kFirst = majorStart - (limit - 1);
        kLast = majorStart;
    }
    kFirst = std::max<std::int64_t>(kFirst, 0);
    kLast = std::min(kLast, major);
    for (std::int64_t k = kFirst; k <= kLast; ++k) {
        const std::int64_t across = major == 0 ? 0 : (2 * k * minor + major) / (2 * major);
        const std::int64_t px = xMajor ? x1 + sx * k : x1 + sx * across;
        const std::int64_t py = xMajor ? y1 + sy * across : y1 + sy * k;
        if (px < 0 || py < 0 || px >= surface_.width || py >= surface_.height) continue;
        Plot(static_cast<int>(px), static_cast<int>(py), colour_);
    }
}

void Graphics::PieSlice(int x, int y, int startAngle, int endAngle, int radius) {
    if (radius < 0) return;
    const std::int64_t span = std::int64_t{endAngle} - startAngle;
    Sector sector;
    sector.start = static_cast<double>(Modulo(startAngle, 360));
    sector.sweep = span >= 360 ? 360.0 : static_cast<double>(Modulo(span, 360));

    const std::int64_t r = radius;
    const std::int64_t inside = r * r + r;  // dx^2 + dy^2 up to this is in the disc
    auto inDisc = [inside](std::int64_t dx, std::int64_t dy) {
        return dx * dx + dy * dy <= inside;
    };

    // The box of the slice: the centre, the two ends of the arc and the
    // points of the arc at 0, 90, 180 and 270 degrees that it passes.
    const double startRadians = sector.start * kPi / 180.0;
    const double endRadians = (sector.start + sector.sweep) * kPi / 180.0;
    double left = 0.0, right = 0.0, top = 0.0, bottom = 0.0;  // dx, dy (dy up)
    auto extend = [&](double ex, double ey) {
        left = std::min(left, ex);
        right = std::max(right, ex);
        bottom = std::min(bottom, ey);
        top = std::max(top, ey);
    };
    extend(r * std::cos(startRadians), r * std::sin(startRadians));
    extend(r * std::cos(endRadians), r * std::sin(endRadians));
    for (int quarter = 0; quarter < 4; ++quarter)
        if (sector.ContainsAngle(90.0 * quarter)) {
            const double ex = quarter == 0 ? r : quarter == 2 ? -r : 0;
            const double ey = quarter == 1 ? r : quarter == 3 ? -r : 0;
            extend(ex, ey);
        }
    const std::int64_t dxFirst =
        std::max<std::int64_t>(static_cast<std::int64_t>(std::floor(left)) - 1, -x);
    const std::int64_t dxLast = std::min<std::int64_t>(
        static_cast<std::int64_t>(std::ceil(right)) + 1, surface_.width - 1 - std::int64_t{x});
    // Rows on the surface: py = y - dy.
    const std::int64_t dyFirst = std::max<std::int64_t>(
        static_cast<std::int64_t>(std::floor(bottom)) - 1, std::int64_t{y} - (surface_.height - 1));
    const std::int64_t dyLast =
        std::min<std::int64_t>(static_cast<std::int64_t>(std::ceil(top)) + 1, y);

    for (std::int64_t dy = dyFirst; dy <= dyLast; ++dy) {
        for (std::int64_t dx = dxFirst; dx <= dxLast; ++dx) {
            if (!inDisc(dx, dy) || !sector.Contains(dx, dy)) continue;
            const int px = static_cast<int>(x + dx), py = static_cast<int>(y - dy);
            const bool onArc = !inDisc(dx + 1, dy) || !inDisc(dx - 1, dy) || !inDisc(dx, dy + 1) ||
                               !inDisc(dx, dy - 1);
            Plot(px, py, onArc ? colour_ : FillPixel(px, py));
        }
    }
    // The radii to the two ends of the arc.
    auto radiusEnd = [&](double radians, int& ex, int& ey) {
        ex = static_cast<int>(std::lround(x + r * std::cos(radians)));
        ey = static_cast<int>(std::lround(y - r * std::sin(radians)));
    };
    int ex, ey;
    radiusEnd(startRadians, ex, ey);
    Line(x, y, ex, ey);
    radiusEnd(endRadians, ex, ey);
    Line(x, y, ex, ey);
}

void Graphics::FillPolygon(const Point* points, int count) {
    if (points == nullptr || count < 2) return;
    int yMin = points[0].y, yMax = points[0].y;
    for (int i = 1; i < count; ++i) {
        yMin = std::min(yMin, points[i].y);
        yMax = std::max(yMax, points[i].y);
    }
    yMin = std::max(yMin, 0);
    yMax = std::min(yMax, surface_.height - 1);
    std::vector<double> crossings;
    for (int row = yMin; row <= yMax; ++row) {
        crossings.clear();
        for (int i = 0; i < count; ++i) {
            const Point& a = points[i];
            const Point& b = points[(i + 1) % count];
            if (a.y == b.y) continue;
            // Each edge counts for rows from its upper end down to just above
            // its lower end, so a corner between two edges counts once.
            const int top = std::min(a.y, b.y), bottom = std::max(a.y, b.y);
            if (row < top || row >= bottom) continue;
            crossings.push_back(a.x + static_cast<double>(row - a.y) * (b.x - a.x) / (b.y - a.y));
        }
        std::sort(crossings.begin(), crossings.end());
        for (std::size_t i = 0; i + 1 < crossings.size(); i += 2) {
            const double from = std::ceil(crossings[i]), to = std::floor(crossings[i + 1]);
            if (from > to) continue;
            const double lo = std::max(from, -1.0), hi = std::min(to, double(surface_.width));
            FillSpan(row, static_cast<int>(lo), static_cast<int>(hi));
        }
    }
    for (int i = 0; i < count; ++i) {
        const Point& a = points[i];
        const Point& b = points[(i + 1) % count];
        Line(a.x, a.y, b.x, b.y);
    }
}

Graphics& TheGraphics() {
    static Graphics graphics(Surface{nullptr, 0, 0});
    graphics.Bind(SurfaceOf(TheMachine().framebuffer));
    return graphics;
}

}  // namespace platform
