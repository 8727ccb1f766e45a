/*
 * Turns a screen of palette indexes into a PNG file in two stages: the cursor is composed into a
 * temporary copy, then libpng encodes that copy with the fixed palette. Callers that already hold
 * a composed screen enter at the second stage. A failure to open, encode or close the file comes
 * back as false.
 */
#include "platform/Png.h"

#include <png.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "platform/Palette.h"

namespace platform {

namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// libpng reports errors by longjmp; everything that needs cleaning up lives
// outside the function that sets the jump point.
bool WriteRows(std::FILE* file, const std::uint8_t* pixels) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    std::vector<png_bytep> rows(kScreenHeight);
    for (int y = 0; y < kScreenHeight; ++y)
        rows[y] = const_cast<png_bytep>(pixels + y * kScreenWidth);
    png_color palette[16];
    for (int i = 0; i < 16; ++i) {
        // The casts keep the low byte: 0xAA5500 gives 0xAA, then 0xAA55 cut to 0x55, then 0x00.
        palette[i].red = static_cast<png_byte>(kEgaPalette[i] >> 16);
        palette[i].green = static_cast<png_byte>(kEgaPalette[i] >> 8);
        palette[i].blue = static_cast<png_byte>(kEgaPalette[i]);
    }
    // A libpng error in the calls below lands here with a nonzero value; png and info are not
    // changed after this point, so both can still be destroyed.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    // Screens are large flat areas: the fastest level already packs them well,
    // and a run may write a frame for every key.
    png_set_compression_level(png, 1);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_IHDR(png, info, kScreenWidth, kScreenHeight, 8, PNG_COLOR_TYPE_PALETTE,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_PLTE(png, info, palette, 16);
    png_set_rows(png, info, rows.data());
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

bool WritePng(const std::string& path, const Framebuffer& framebuffer,
              const CursorOverlay& cursor) {
    std::vector<std::uint8_t> pixels(kScreenPixels);
    ComposeScreen(framebuffer, cursor, pixels.data());
    return WriteComposedPng(path, pixels.data());
}

bool WriteComposedPng(const std::string& path, const std::uint8_t* pixels) {
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
    if (!file) return false;
    if (!WriteRows(file.get(), pixels)) return false;
    // Buffered bytes may reach the disk only at the close, so its result counts too; release keeps
    // the deleter from closing a second time.
    std::FILE* raw = file.release();
    return std::fclose(raw) == 0;
}

}  // namespace platform
