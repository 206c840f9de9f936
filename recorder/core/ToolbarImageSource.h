#pragma once
// What the full-screen link needs of the in-game toolbar: its current
// picture, readable as 32-bit ARGB rows, with its screen position and size.
#include <cstdint>

#include <windows.h>

namespace Core {

class ToolbarImage {
public:
    // Locks the whole picture for reading as 32-bit ARGB; 0 on success, else
    // the failure status. Rows run top to bottom, stride bytes apart.
    virtual int LockArgb(int32_t width, int32_t height, const uint8_t** rows, int32_t* stride) = 0;
    virtual void Unlock() = 0;
    // The status of the last failed lock, kept for the toolbar.
    int lastStatus = 0;

protected:
    ~ToolbarImage() = default;
};

class ToolbarImageSource {
public:
    // Redraws when needed; null when there is no picture.
    virtual ToolbarImage* GetBitmap(POINT* position, SIZE* size) = 0;

protected:
    ~ToolbarImageSource() = default;
};

} // namespace Core
