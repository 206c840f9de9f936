/*
 * Turns a block of 32-bit pixels in memory into an RGBA PNG on disk. The entry point checks the
 * geometry, opens a temporary file and owns the libpng structs and the row buffer, while the
 * helper only encodes, so a libpng jump out of it leaves all cleanup to the caller. An encode,
 * flush or close that fails leaves the target path untouched.
 */
#include "PeerPicturePng.h"

#include <fcntl.h>
#include <png.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

namespace {

// libpng reports errors by a long jump back here: nothing that needs
// destroying lives in this frame.
bool Encode(png_structp png, png_infop info, FILE* file, const uint8_t* pixels, int32_t width, int32_t height,
            int32_t stride, uint8_t* row) {
    if (setjmp(png_jmpbuf(png)) != 0) return false;
    png_init_io(png, file);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* in = pixels + size_t(y) * size_t(stride);
        for (int32_t x = 0; x < width; ++x) {
            // Reorders blue-green-red-alpha into PNG's red-green-blue-alpha: bytes 10 20 30 FF
            // come out as 30 20 10 FF.
            row[size_t(x) * 4 + 0] = in[x * 4 + 2];
            row[size_t(x) * 4 + 1] = in[x * 4 + 1];
            row[size_t(x) * 4 + 2] = in[x * 4 + 0];
            row[size_t(x) * 4 + 3] = in[x * 4 + 3];
        }
        png_write_row(png, row);
    }
    png_write_end(png, nullptr);
    return true;
}

} // namespace

bool WritePeerPicturePng(const std::filesystem::path& path, const uint8_t* pixels, int32_t width, int32_t height,
                         int32_t stride) {
    if (!pixels || width <= 0 || height <= 0 || stride < width * 4) return false;
    const std::filesystem::path temporary = path.string() + ".part";
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    FILE* file = fd >= 0 ? fdopen(fd, "wb") : nullptr;
    if (!file) {
        // When fdopen fails, the descriptor still belongs to this function; once it succeeds,
        // fclose closes both.
        if (fd >= 0) close(fd);
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    std::vector<uint8_t> row(size_t(width) * 4);
    bool written = png && info && Encode(png, info, file, pixels, width, height, stride, row.data());
    png_destroy_write_struct(&png, &info);
    // The call stands left of && so that flush and close run even after a failed encode; errors in
    // buffered writes may show only here.
    written = std::fflush(file) == 0 && written;
    written = std::fclose(file) == 0 && written;
    std::error_code error;
    if (written) std::filesystem::rename(temporary, path, error);
    if (!written || error) std::filesystem::remove(temporary, error);
    return written && !error;
}
