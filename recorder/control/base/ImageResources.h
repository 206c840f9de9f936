#pragma once
// The pictures the toolbar, the recording indicator and the chat panel draw:
// PNG resources 103 to 158 of the image resource library
// "kinrecres_image.dll" in the install folder the settings application
// records, or of the recording host itself when there is no such library.
#include <cstdint>
#include <string>

#include "gfx/gdiplus.h"

// Owned by the caller. A bitmap made without error holds its own copy of the
// stream's bytes and the stream is null; a bitmap whose creation failed
// carries its status and the stream is kept; both null when the resource is
// missing.
struct PngResource {
    Gdiplus::Bitmap* bitmap = nullptr;
    IStream* stream = nullptr;
};

// Deletes both and empties the pair.
inline void FreePngResource(PngResource& pair) {
    delete pair.bitmap;
    if (pair.stream) pair.stream->Release();
    pair = PngResource{};
}

// The library from the install folder of the recorder's configuration.
PngResource LoadPngResource(uint16_t id);
// The library from installFolder (none when empty).
PngResource LoadPngResource(uint16_t id, const std::u16string& installFolder);
