#pragma once
// The start-up and environment errors that decide whether pages can be shown.
// Flags 0 to 8 block showing pages; flag 9 marks a driver of another version.
#include <memory>

#include "RecursiveLock.h"

namespace Core {

class ErrorFlags {
public:
    static constexpr int kCount = 16;

    ErrorFlags();
    ~ErrorFlags();
    ErrorFlags(const ErrorFlags&) = delete;
    ErrorFlags& operator=(const ErrorFlags&) = delete;

    void Set(int n);
    void Clear(int n);
    bool IsSet(int n);
    bool HasAnyBlockingError();
    bool IsDriverVersionMismatch();

private:
    std::unique_ptr<RecursiveLock> lock_;
    unsigned char flags_[kCount];
};

} // namespace Core
