#pragma once
// The decisions an image takes from its colour metadata: whether a colour
// target gets colour compression metadata at all, the code a fast clear
// writes into it, the value a fresh fragment mask holds and how far an image
// layout keeps the data compressed.
#include "core/Formats.h"

#include <cstdint>

namespace Ardo4 {

// What the compression decision reads of an image.
struct DccCandidate {
    uint32_t createFlags;
    uint32_t usage;
    uint32_t secondFlags; // the platform image's second flag word
    uint32_t metadataCapable; // the platform image's compression-allowed value
    uint32_t width;
    uint32_t height;
    uint32_t minimumSize; // images of at most this square keep no metadata
    uint32_t swizzleMode; // of the base subresource's plane
    uint32_t numericFormat;
    uint32_t samples;
    uint32_t fragments;
    uint32_t gfxLevel;
};

// dccMask is the colour-compression setting's mask; shaderRead asks for an
// image shaders read through compressed views.
bool UseDcc(const DccCandidate& image, uint32_t dccMask, bool shaderRead);

// The largest raw value of a component of the format (1.0 for floats, in
// the component's own float layout); 0 for numeric formats without one.
uint32_t GetComponentMax(const ::Platform::SwizzledFormat& format, uint32_t component);

// The byte a fast clear writes into the compression metadata: 0x00, 0x40,
// 0x80 or 0xC0 for the clear colours the metadata encodes, 0x20 (with
// slowClear set unless the subresource has no metadata) for any other.
uint8_t GetDccClearCode(const ::Platform::SwizzledFormat& format, bool subresourceHasDcc, uint32_t metadataCapable,
                        const uint32_t color[4], bool* slowClear);

// Each clear-colour component 0 or its maximum, and the colour channels
// equal.
bool IsFastClearColorCompatible(const ::Platform::SwizzledFormat& format, const uint32_t color[4]);

// The fragment mask of a fresh image: every sample in its own fragment.
uint32_t GetFmaskIdentityValue(uint32_t samples, uint32_t fragments);

// A layout's colour compression state under the image's two masks (layouts
// that stay compressed, layouts that allow fast-cleared data): 2, 1, or 0
// when the image must be expanded for it.
uint32_t GetColorCompressionState(const uint32_t masks[2], uint32_t layout);

} // namespace Ardo4
