#include "core/Formats.h"
#include "core/Image.h"
#include "core/SurfaceLayoutManager.h"

#include <algorithm>
#include <bit>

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

// Where an equation puts element (x, y) of bytes bytes.
uint64_t EquationOffset(const SurfaceAddr::ElementEquation& e, uint32_t x, uint32_t y, uint32_t bytes) {
    const uint64_t xBytes = uint64_t{x} * bytes;
    uint64_t inBlock = e.xorValue;
    for (uint32_t k = 0; k < e.blockLog2 && k < 32; ++k) {
        const uint32_t parity =
            std::popcount(static_cast<uint32_t>(xBytes) & e.xMask[k]) + std::popcount(y & e.yMask[k]);
        inBlock ^= uint64_t{parity & 1u} << k;
    }
    const uint64_t block = uint64_t{y / e.blockHeight} * e.pitchInBlocks + x / e.blockWidth;
    return (block << e.blockLog2) + (inBlock & ((uint64_t{1} << e.blockLog2) - 1));
}

// The checks of an equation's subresource: -2 for a linear one (its
// elements lie in its rows) or one no library laid out.
Result CheckEquationRequest(const Image& image, uint32_t subresIndex, const SurfaceAddr::ElementEquation* equation,
                            bool library) {
    const Result checked = CheckElement(image, subresIndex, 0, 0);
    if (checked != Success) {
        return checked;
    }
    if (equation == nullptr) {
        return ErrorInvalidValue;
    }
    if (image.IsSubresourceLinear(subresIndex) || !library || image.AddrRecords() == nullptr) {
        return ErrorUnavailable;
    }
    return Success;
}

// The checks of an element, and the answer of a linear subresource: true
// when *result is the answer, false when the library is to be asked.
bool AnsweredWithoutLibrary(const Image& image, uint32_t subresIndex, uint32_t x, uint32_t y, bool library,
                            uint64_t* offset, Result* result) {
    *result = CheckElement(image, subresIndex, x, y);
    if (*result != Success || RowOffset(image, subresIndex, x, y, offset)) {
        return true;
    }
    if (!library || image.AddrRecords() == nullptr) {
        *result = ErrorUnavailable;
        return true;
    }
    return false;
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
    Result answer = Success;
    if (AnsweredWithoutLibrary(image, subresIndex, x, y, library_ != nullptr, offset, &answer)) {
        return answer;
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
    const Result checked = CheckEquationRequest(image, subresIndex, equation, library_ != nullptr);
    if (checked != Success) {
        return checked;
    }
    return library_->ComputeElementEquation(ElementInputOf(image, subresIndex), equation) == 0 ? Success
                                                                                               : ErrorUnavailable;
}

// Each level was laid out as a surface of all its slices, whose records lie
// one slice apart; the level is asked of the library again with the row and
// mode its records hold, so the library addresses the surface it laid out.
bool TileLayoutManager::TiledElementInput(const Image& image, uint32_t subresIndex,
                                          SurfaceAddr::TileSurfaceInput* level,
                                          SurfaceAddr::ElementInput* input) const {
    const ImageCreateInfo& info = image.CreateInfo();
    const SubresourceRecord* records = image.Subresources();
    const auto* addr = static_cast<const TileAddrRecord*>(image.AddrRecords());
    const SubresourceRecord& record = records[subresIndex];
    const uint32_t plane = subresIndex / (info.mipLevels * info.arraySize);
    const uint32_t levelIndex = image.SubresourceIndex(plane, record.mipLevel, 0);
    const uint32_t levelZero = image.SubresourceIndex(plane, 0, 0);
    if (levelIndex >= image.SubresourceCount() || levelZero >= image.SubresourceCount()) {
        return false;
    }
    const TileAddrRecord& own = addr[subresIndex];
    // Level 0 continues its own row, as the later levels do.
    *level = LevelInput(image, records[levelIndex], record.mipLevel, record.mipLevel == 0 ? &own : &addr[levelZero]);
    *input = {};
    input->bitsPerElement = record.bitsPerElement;
    input->width = record.width;
    input->height = record.height;
    input->tiling = 1;
    input->tiledSurface = level;
    input->slice = info.imageType == ImageType3d ? 0 : record.arraySlice;
    input->bankSwizzle = own.bankValue;
    input->pipeSwizzle = own.pipeValue;
    return true;
}

Result TileLayoutManager::ElementOffset(const Image& image, uint32_t subresIndex, uint32_t x, uint32_t y,
                                        uint64_t* offset) const {
    Result answer = Success;
    if (AnsweredWithoutLibrary(image, subresIndex, x, y, library_ != nullptr, offset, &answer)) {
        return answer;
    }
    SurfaceAddr::TileSurfaceInput level{};
    SurfaceAddr::ElementInput input{};
    if (!TiledElementInput(image, subresIndex, &level, &input)) {
        return ErrorUnavailable;
    }
    input.x = x;
    input.y = y;
    uint64_t found = 0;
    if (library_->ComputeElementOffset(input, &found) != 0) {
        return ErrorUnavailable;
    }
    // The answer counts from the level's first slice; it must lie inside
    // this subresource.
    const SubresourceRecord& record = image.Subresources()[subresIndex];
    const uint64_t start = uint64_t{input.slice} * record.size;
    if (found < start || found - start + record.bitsPerElement / 8 > record.size) {
        return ErrorUnknown;
    }
    *offset = found - start;
    return Success;
}

Result TileLayoutManager::GetElementEquation(const Image& image, uint32_t subresIndex,
                                             SurfaceAddr::ElementEquation* equation) const {
    const Result checked = CheckEquationRequest(image, subresIndex, equation, library_ != nullptr);
    if (checked != Success) {
        return checked;
    }
    SurfaceAddr::TileSurfaceInput level{};
    SurfaceAddr::ElementInput input{};
    if (!TiledElementInput(image, subresIndex, &level, &input) ||
        library_->ComputeElementEquation(input, equation) != 0) {
        return ErrorUnavailable;
    }
    // The equation holds no slice rotation and no swizzle: for the slices
    // and swizzles the library turns into one XOR over the block's bits,
    // that value is where element (0, 0) lies in the first block.
    uint64_t first = 0;
    if (ElementOffset(image, subresIndex, 0, 0, &first) != Success || first >= (uint64_t{1} << equation->blockLog2)) {
        return ErrorUnavailable;
    }
    equation->xorValue ^= static_cast<uint32_t>(first);
    // Where that does not hold the library's answers differ from the
    // equation's; the corners and the next block's first element are
    // checked, and a mismatch leaves the reads element by element.
    const SubresourceRecord& record = image.Subresources()[subresIndex];
    const uint32_t bytes = record.bitsPerElement / 8;
    const uint32_t w = record.width - 1;
    const uint32_t h = record.height - 1;
    const uint32_t points[5][2] = {
        {w, 0}, {0, h}, {w, h}, {std::min(w, equation->blockWidth), 0}, {0, std::min(h, equation->blockHeight)}};
    for (const auto& p : points) {
        uint64_t offset = 0;
        if (ElementOffset(image, subresIndex, p[0], p[1], &offset) != Success ||
            EquationOffset(*equation, p[0], p[1], bytes) != offset) {
            return ErrorUnavailable;
        }
    }
    return Success;
}

} // namespace Platform
