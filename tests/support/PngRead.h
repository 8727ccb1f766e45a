// Reading back the PNG files the system writes (frames, shots): size, bit
// depth, colour type, palette and, for 8-bit images, the pixels row after
// row. Header only; the test links libpng.
#pragma once

#include <png.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace testing_support {

struct PngImage {
    png_uint_32 width = 0, height = 0;
    int bitDepth = 0, colourType = 0;
    std::vector<png_color> palette;
    std::vector<std::uint8_t> pixels;  // 8-bit images only
};

// False when the file cannot be opened or is not a PNG libpng reads.
inline bool ReadPng(const std::string& path, PngImage& image) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_read_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    image.width = png_get_image_width(png, info);
    image.height = png_get_image_height(png, info);
    image.bitDepth = png_get_bit_depth(png, info);
    image.colourType = png_get_color_type(png, info);
    png_colorp palette = nullptr;
    int entries = 0;
    if (png_get_PLTE(png, info, &palette, &entries))
        image.palette.assign(palette, palette + entries);
    png_bytepp rows = png_get_rows(png, info);
    if (image.bitDepth == 8)
        for (png_uint_32 y = 0; y < image.height; ++y)
            image.pixels.insert(image.pixels.end(), rows[y], rows[y] + image.width);
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return true;
}

// The palette indexes of an 8-bit image, row after row; empty when it
// cannot be read.
inline std::vector<std::uint8_t> PngPixels(const std::string& path) {
    PngImage image;
    if (!ReadPng(path, image)) return {};
    return image.pixels;
}

}  // namespace testing_support
