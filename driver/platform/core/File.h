/*
 * Wraps one C stream that Open fills, Write appends to and Close or the destructor releases.
 */
#pragma once
#include "core/Result.h"

#include <cstddef>
#include <cstdio>

namespace Platform {

// Thin buffered file for dump and log files.
class File {
public:
    // Binary forms are the text value plus 8: AccessRead 1 becomes 9. No mode has the value 12, so
    // Open rejects it.
    enum Access : uint32_t {
        AccessRead = 1,
        AccessWrite = 2,
        AccessReadWrite = 3,
        AccessAppend = 4,
        AccessAppendRead = 5,
        AccessReadBinary = 9,
        AccessWriteBinary = 10,
        AccessWriteReadBinary = 11,
        AccessAppendReadBinary = 13,
    };

    File() = default;
    // A copy would close the same stream twice.
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    ~File() { Close(); }

    static Result Open(File* file, const char* path, uint32_t access);
    static Result Write(File* file, const void* data, size_t size);
    void Close();
    bool IsOpen() const { return handle_ != nullptr; }

private:
    std::FILE* handle_ = nullptr;
};

} // namespace Platform
