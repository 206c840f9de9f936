#include "ToolInput.h"

#include <cstdio>

namespace sc {

// Read through the C library: a stream iterator over a file buffer throws
// where the read fails, which a tool would end on.
bool ReadToolInput(const char* path, std::string& bytes) {
    bytes.clear();
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) return false;
    char buffer[1 << 16];
    for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;) bytes.append(buffer, got);
    const bool read = std::ferror(file) == 0;
    std::fclose(file);
    return read;
}

} // namespace sc
