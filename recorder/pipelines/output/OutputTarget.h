/*
 * A plain record passed to Configure; a fresh one has kind None and so names no destination yet.
 */
#pragma once
// Where a capture goes.
#include <cstdint>
#include <string>

namespace Core {

struct OutputTarget {
    enum Kind : int32_t { None = -1, File = 0, InstantReplay = 1, Stream = 2 };
    int32_t kind = None;
    std::u16string streamAddress;
    std::u16string filePath;
    std::u16string secondFilePath;
    int32_t serviceId = 0;
};

} // namespace Core
