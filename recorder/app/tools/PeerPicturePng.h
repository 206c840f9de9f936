#pragma once
// A peer picture written as a PNG file, so tests and people can look at what
// the overlay program shows.
#include <cstdint>
#include <filesystem>

// Rows of stride bytes, 32-bit pixels in blue-green-red-alpha order. Written
// beside the path and renamed over it, so a reader never sees half a file.
bool WritePeerPicturePng(const std::filesystem::path& path, const uint8_t* pixels, int32_t width, int32_t height,
                         int32_t stride);
