#include "core/Formats.h"
#include "core/Image.h"
#include "core/SurfaceLayoutManager.h"

namespace Platform {

namespace {

// Whether (x, y) of the subresource can be asked for: single sample,
// uncompressed colour, inside the subresource.
Result CheckElement(const Image& image, uint32_t subresIndex, uint32_t x, uint32_t y) {
    if (subresIndex >= image.SubresourceCount() || image.Subresources() == nullptr) {
        return ErrorInvalidValue;
    }
    const SubresourceRecord& record = image.Subresources()[subresIndex];
    const FormatInfo* format = GetFormatInfo(record.format.format);
    if (format == nullptr || (format->properties & FormatBlockCompressed) != 0 || image.IsDepthStencil() ||
        image.CreateInfo().samples > 1 || record.bitsPerElement < 8 || (record.bitsPerElement & 7) != 0) {
        return ErrorUnavailable;
    }
    return x < record.width && y < record.height ? Success : ErrorInvalidValue;
}

// A linear subresource's elements lie in its rows.
bool RowOffset(const Image& image, uint32_t subresIndex, uint32_t x, uint32_t y, uint64_t* offset) {
    if (!image.IsSubresourceLinear(subresIndex)) {
        return false;
    }
    const SubresourceRecord& record = image.Subresources()[subresIndex];
    *offset = y * record.rowPitch + uint64_t(x) * (record.bitsPerElement / 8);
    return true;
}

} // namespace

Result SurfaceLayoutManager::ElementOffset(const Image& image, uint32_t subresIndex, uint32_t x, uint32_t y,
                                           uint64_t* offset) const {
    const Result checked = CheckElement(image, subresIndex, x, y);
    if (checked != Success) {
        return checked;
    }
    return RowOffset(image, subresIndex, x, y, offset) ? Success : ErrorUnavailable;
}

Result SurfaceLayoutManager::GetElementEquation(const Image& image, uint32_t subresIndex,
                                                SurfaceAddr::ElementEquation* equation) const {
    (void)equation;
    const Result checked = CheckElement(image, subresIndex, 0, 0);
    return checked != Success ? checked : ErrorUnavailable;
}

SurfaceAddr::ElementInput SwizzleLayoutManager::ElementInputOf(const Image& image, uint32_t subresIndex) const {
    const SubresourceRecord& record = image.Subresources()[subresIndex];
    const SwizzleAddrRecord& addr = static_cast<const SwizzleAddrRecord*>(image.AddrRecords())[subresIndex];
    const ImageCreateInfo& info = image.CreateInfo();
    SurfaceAddr::ElementInput input{};
    input.bitsPerElement = record.bitsPerElement;
    input.width = record.width;
    input.height = record.height;
    if (info.rowPitch != 0) {
        input.pitchInElements = uint32_t(uint64_t(info.rowPitch) * 8 / record.bitsPerElement);
    }
    input.pipeBankXor = addr.pipeBankXor;
    input.tiling = info.tiling;
    return input;
}

// Each subresource was laid out as a single-level surface of its own, so
// the element is asked of the same surface the layout query described.
Result SwizzleLayoutManager::ElementOffset(const Image& image, uint32_t subresIndex, uint32_t x, uint32_t y,
                                           uint64_t* offset) const {
    const Result checked = CheckElement(image, subresIndex, x, y);
    if (checked != Success || RowOffset(image, subresIndex, x, y, offset)) {
        return checked;
    }
    if (library_ == nullptr || image.AddrRecords() == nullptr) {
        return ErrorUnavailable;
    }
    const SubresourceRecord& record = image.Subresources()[subresIndex];
    SurfaceAddr::ElementInput input = ElementInputOf(image, subresIndex);
    input.x = x;
    input.y = y;
    uint64_t found = 0;
    if (library_->ComputeElementOffset(input, &found) != 0) {
        return ErrorUnavailable;
    }
    // The library's answer must lie inside the subresource it laid out.
    if (found + record.bitsPerElement / 8 > record.size) {
        return ErrorUnknown;
    }
    *offset = found;
    return Success;
}

Result SwizzleLayoutManager::GetElementEquation(const Image& image, uint32_t subresIndex,
                                                SurfaceAddr::ElementEquation* equation) const {
    const Result checked = CheckElement(image, subresIndex, 0, 0);
    if (checked != Success) {
        return checked;
    }
    if (equation == nullptr) {
        return ErrorInvalidValue;
    }
    if (image.IsSubresourceLinear(subresIndex) || library_ == nullptr || image.AddrRecords() == nullptr) {
        return ErrorUnavailable;
    }
    return library_->ComputeElementEquation(ElementInputOf(image, subresIndex), equation) == 0 ? Success
                                                                                               : ErrorUnavailable;
}

} // namespace Platform
