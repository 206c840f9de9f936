#include "FrameChecks.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>

namespace capturetest {

void ExpectTimestampsOnTheGrid(const std::vector<ReceivedFrame>& frames, int64_t period) {
    for (size_t i = 1; i < frames.size(); ++i) {
        const int64_t gap = frames[i].pts - frames[i - 1].pts;
        const bool onGrid = gap >= period && gap % period == 0;
        const bool early = gap < period && gap >= period - 10000;
        EXPECT_TRUE(onGrid || early) << "frame " << i << " gap " << gap;
    }
}

void WriteLumaPng(const ReceivedFrame& frame, const std::filesystem::path& path) {
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_TRUE(file);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        FAIL() << "PNG not written";
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, png_uint_32(frame.width), png_uint_32(frame.height), 8, PNG_COLOR_TYPE_GRAY,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < frame.height; ++y)
        png_write_row(png, const_cast<png_bytep>(frame.nv12.data() + size_t(y) * size_t(frame.width)));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
}

} // namespace capturetest
