#include "core/File.h"

namespace Platform {

namespace {

// The run-time library's mode strings; the trailing "R" of the Windows forms
// (random-access hint) has no meaning to the C library here.
const char* ModeFor(uint32_t access) {
    switch (access) {
    case File::AccessRead: return "r";
    case File::AccessWrite: return "w";
    case File::AccessReadWrite: return "w+";
    case File::AccessAppend: return "a";
    case File::AccessAppendRead: return "a+";
    case File::AccessReadBinary: return "rb";
    case File::AccessWriteBinary: return "wb";
    case File::AccessWriteReadBinary: return "wb+";
    case File::AccessAppendReadBinary: return "ab+";
    default: return nullptr;
    }
}

} // namespace

Result File::Open(File* file, const char* path, uint32_t access) {
    if (path == nullptr || file == nullptr) {
        return ErrorInvalidPointer;
    }
    const char* mode = ModeFor(access);
    if (mode == nullptr) {
        return ErrorInvalidFlags;
    }
    file->Close();
    file->handle_ = std::fopen(path, mode);
    return file->handle_ != nullptr ? Success : ErrorUnknown;
}

Result File::Write(File* file, const void* data, size_t size) {
    if (data == nullptr) {
        return ErrorInvalidPointer;
    }
    if (size == 0) {
        return ErrorInvalidValue;
    }
    if (file == nullptr || file->handle_ == nullptr) {
        return ErrorUnknown;
    }
    return std::fwrite(data, 1, size, file->handle_) == size ? Success : ErrorUnknown;
}

void File::Close() {
    if (handle_ != nullptr) {
        std::fclose(handle_);
        handle_ = nullptr;
    }
}

} // namespace Platform
