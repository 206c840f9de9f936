#include "core/DVRSharedMemory.h"

#include <windows.h>

namespace Core {

DVRSharedMemory::~DVRSharedMemory() {
    if (view_) UnmapViewOfFile(view_);
}

} // namespace Core
