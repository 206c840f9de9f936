#pragma once
// The pictures the overlay program writes for each peer frame it shows, read
// back as RGBA rows.
#include <png.h>

#include <cstdio>
#include <filesystem>
#include <vector>

namespace recordertest {

// Empty when the file is missing or not an 8-bit RGBA PNG.
inline std::vector<uint8_t> ReadPeerPng(const std::filesystem::path& path, uint32_t* width, uint32_t* height) {
    std::vector<uint8_t> rgba;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return rgba;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, file);
        png_read_info(png, info);
        *width = png_get_image_width(png, info);
        *height = png_get_image_height(png, info);
        if (png_get_color_type(png, info) == PNG_COLOR_TYPE_RGBA && png_get_bit_depth(png, info) == 8) {
            rgba.resize(size_t(*width) * *height * 4);
            for (uint32_t y = 0; y < *height; ++y) png_read_row(png, rgba.data() + size_t(y) * *width * 4, nullptr);
        }
    } else {
        rgba.clear();
    }
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return rgba;
}

} // namespace recordertest
