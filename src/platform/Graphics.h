// The part of the graphics library the charts draw with: a current drawing
// colour, lines, a fill style of pattern and colour, filled pie slices and
// filled polygons, with the library's conventions.
//
// Conventions kept from the library:
//   - the drawing colour starts as 15 (the highest colour of the 16-colour
//     mode); every outline is drawn in it;
//   - the fill style starts as solid in colour 15; a fill pattern is an 8 x 8
//     cell of bits laid on the screen itself (pixel (x, y) takes bit 7 - x % 8
//     of row y % 8), so neighbouring fills join without seams; a 1 bit takes
//     the fill colour, a 0 bit the background colour 0;
//   - angles are whole degrees counter-clockwise from 3 o'clock (90 is
//     12 o'clock); the 640 x 480 mode has square pixels, so a pie is round;
//   - everything is clipped to the surface, pixel by pixel (the library's
//     default viewport is the whole screen with clipping on).
//
// A Graphics draws on a Surface it is given; TheGraphics() is the one of the
// running program, drawing on TheMachine().framebuffer. Nothing here knows
// the system that uses it.
#pragma once

#include <cstdint>

#include "platform/Machine.h"

namespace platform {

// Pixels a Graphics draws on: width * height bytes, row by row, each holding
// a palette index 0..15. Not owned.
struct Surface {
    std::uint8_t* pixels;
    int width;
    int height;
};

inline Surface SurfaceOf(Framebuffer& framebuffer) {
    return Surface{framebuffer.data(), kScreenWidth, kScreenHeight};
}

struct Point {
    int x;
    int y;
};

// The library's standard fill patterns, by number.
enum FillPatternNumber : int {
    kEmptyFill = 0,  // background colour only
    kSolidFill = 1,
    kLineFill = 2,            // --- (two rows on, two off)
    kLightSlashFill = 3,      // ///
    kSlashFill = 4,           // ///, thick lines
    kBackSlashFill = 5,       // \\\, thick lines
    kLightBackSlashFill = 6,  // \\\ .
    kHatchFill = 7,           // light hatch
    kCrossHatchFill = 8,      // heavy cross hatch
    kInterleaveFill = 9,      // interleaving lines
    kWideDotFill = 10,        // widely spaced dots
    kCloseDotFill = 11,       // closely spaced dots
    kFillPatternCount = 12,
};

// The 8 rows of standard pattern `pattern` (0..11), top row first, bit 7 the
// leftmost pixel. Precondition: 0 <= pattern < kFillPatternCount.
const std::uint8_t* FillPatternRows(int pattern);

class Graphics {
  public:
    explicit Graphics(Surface surface) : surface_(surface) {}

    // Draws on other pixels from now on; the state stays.
    void Bind(Surface surface) { surface_ = surface; }
    // The state entering graphics sets: colour 15, solid fill in colour 15.
    void Defaults();

    int GetColour() const { return colour_; }
    // Colours are palette indexes: only the low four bits count.
    void SetColour(int colour) { colour_ = colour & 0x0F; }

    // A pattern outside 0..11 is refused, as the library refuses it: the
    // fill style stays as it was.
    void SetFillStyle(int pattern, int colour);
    int FillPattern() const { return fillPattern_; }
    int FillColour() const { return fillColour_; }

    // Both end points and every pixel between them (Bresenham), in the
    // drawing colour. Only the pixels on the surface are visited, so a line
    // running far beyond it costs no more than one across it.
    void Line(int x1, int y1, int x2, int y2);

    // The slice of the disc of `radius` around (x, y) between startAngle and
    // endAngle (counter-clockwise; an end below the start goes round through
    // 0, and a sweep of 360 or more is the whole disc), filled in the fill
    // style, then outlined in the drawing colour: the arc and the two radii
    // to its ends. A pixel belongs to the disc when dx^2 + dy^2 <= r^2 + r,
    // which puts the arc where a midpoint circle of that radius lies. A
    // negative radius draws nothing.
    void PieSlice(int x, int y, int startAngle, int endAngle, int radius);

    // The polygon of `count` corners (closed from the last corner back to the
    // first), filled in the fill style (the pixels whose centres lie inside,
    // even-odd), then outlined in the drawing colour. Fewer than 2 corners
    // draw nothing.
    void FillPolygon(const Point* points, int count);

  private:
    void Plot(int x, int y, int colour);
    // The pixel of the fill style at (x, y).
    int FillPixel(int x, int y) const;
    void FillSpan(int y, int x1, int x2);

    Surface surface_;
    int colour_ = 15;
    int fillPattern_ = kSolidFill;
    int fillColour_ = 15;
};

// The graphics library of the running program. Its state lives as long as
// the program (as the library's did); it draws on the framebuffer of the
// machine installed at the time of the call.
Graphics& TheGraphics();

}  // namespace platform
