#pragma once
// Where a platform image's subresources lie, read from its records as the
// copy splitting wants them: a level starts at its first slice's record and
// slices lie a record apart; swizzled layouts tile in the library's block.
#include "core/Image.h"
#include "gfxip/ImageRegionSplitting.h"

namespace GfxIp {

// False for a subresource the image lacks, no bound memory, or elements
// smaller than a byte.
bool LayoutFromRecords(const ::Platform::Image& image, const Subresource& subresource, SubresourceLayout* layout);

// Any platform image as the splitting's image side.
class RecordLayoutSource final : public ImageLayoutSource {
public:
    explicit RecordLayoutSource(const ::Platform::Image& image) : image_(image) {}
    bool Layout(const Subresource& subresource, SubresourceLayout* layout) const override {
        return LayoutFromRecords(image_, subresource, layout);
    }

private:
    const ::Platform::Image& image_;
};

} // namespace GfxIp
