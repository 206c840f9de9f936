#include "core/File.h"

#include <string>

#include <windows.h>

namespace Platform {

namespace {

// The run-time library's mode strings; the trailing "R" of the Windows forms
// (random-access hint) has no meaning to the C library here.
const char16_t* ModeFor(uint32_t access) {
    switch (access) {
    case File::AccessRead: return u"r";
    case File::AccessWrite: return u"w";
    case File::AccessReadWrite: return u"w+";
    case File::AccessAppend: return u"a";
    case File::AccessAppendRead: return u"a+";
    case File::AccessReadBinary: return u"rb";
    case File::AccessWriteBinary: return u"wb";
    case File::AccessWriteReadBinary: return u"wb+";
    case File::AccessAppendReadBinary: return u"ab+";
    default: return nullptr;
    }
}

} // namespace

Result File::Open(File* file, const char* path, uint32_t access) {
    if (path == nullptr || file == nullptr) {
        return ErrorInvalidPointer;
    }
    const char16_t* mode = ModeFor(access);
    if (mode == nullptr) {
        return ErrorInvalidFlags;
    }
    file->Close();
    // Through the wide form, as the run-time library does with an ANSI name;
    // the files it makes are readable by the user alone.
    const int length = MultiByteToWideChar(CP_ACP, 0, path, -1, nullptr, 0);
    if (length <= 0) {
        return ErrorUnknown;
    }
    std::u16string wide(static_cast<size_t>(length), u'\0');
    MultiByteToWideChar(CP_ACP, 0, path, -1, wide.data(), length);
    file->handle_ = _wfopen(wide.c_str(), mode);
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
