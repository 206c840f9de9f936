#include "core/TiledRows.h"

#include "core/ElementTables.h"
#include "core/Image.h"
#include "core/SurfaceLayoutManager.h"

#include <cstring>

namespace Platform {

namespace {

void SwapRedAndBlue(uint8_t* row, uint32_t elements) {
    for (uint32_t x = 0; x < elements; ++x, row += 4) {
        uint32_t v;
        std::memcpy(&v, row, 4);
        v = (v & 0xFF00FF00u) | ((v >> 16) & 0xFFu) | ((v & 0xFFu) << 16);
        std::memcpy(row, &v, 4);
    }
}

// Moves Bytes bytes; with Swap, four-byte elements have their first and
// third bytes exchanged on the way.
template <uint32_t Bytes, bool Swap> inline void MoveUnit(uint8_t* out, const uint8_t* in) {
    if constexpr (Swap) {
        static_assert(Bytes % 4 == 0);
        uint32_t v[Bytes / 4];
        std::memcpy(v, in, Bytes);
        for (uint32_t& e : v) {
            e = (e & 0xFF00FF00u) | ((e >> 16) & 0xFFu) | ((e & 0xFFu) << 16);
        }
        std::memcpy(out, v, Bytes);
    } else {
        std::memcpy(out, in, Bytes);
    }
}

// Offsets past the last whole element of the copied bytes are refused.
bool LastPlace(const TiledRowsCopy& copy, uint32_t bytes, uint64_t* last) {
    if (copy.tiledBytes < bytes) {
        return false;
    }
    *last = copy.tiledBytes - bytes;
    return true;
}

// Every element asked of the layout, for subresources it has no equation
// for.
Result ReadElementByElement(const SurfaceLayoutManager& layout, const Image& image, uint32_t subresIndex,
                            const TiledRowsCopy& copy, uint32_t bytes) {
    const SubresourceRecord& record = image.Subresources()[subresIndex];
    uint64_t last = 0;
    const bool any = LastPlace(copy, bytes, &last);
    for (uint32_t y = 0; y < record.height; ++y) {
        uint8_t* out = copy.rows + uint64_t(y) * copy.rowPitch;
        for (uint32_t x = 0; x < record.width; ++x, out += bytes) {
            uint64_t offset = 0;
            const Result found = layout.ElementOffset(image, subresIndex, x, y, &offset);
            if (found != Success) {
                return found;
            }
            if (!any || offset > last) {
                return ErrorInvalidValue;
            }
            std::memcpy(out, copy.tiled + offset, bytes);
        }
    }
    return Success;
}

// A linear subresource's rows are copied whole.
Result ReadLinearRows(const SubresourceRecord& record, const TiledRowsCopy& copy, uint32_t bytes) {
    const uint64_t rowBytes = uint64_t(record.width) * bytes;
    if (record.height == 0) {
        return Success;
    }
    const uint64_t lastRow = uint64_t(record.height - 1) * record.rowPitch;
    if (record.rowPitch < rowBytes || copy.tiledBytes < rowBytes || lastRow > copy.tiledBytes - rowBytes) {
        return ErrorInvalidValue;
    }
    for (uint32_t y = 0; y < record.height; ++y) {
        std::memcpy(copy.rows + uint64_t(y) * copy.rowPitch, copy.tiled + uint64_t(y) * record.rowPitch, rowBytes);
    }
    return Success;
}

// Elements of one size placed through the subresource's equation tables,
// a block at a time: the reads stay within one block of the copied bytes
// while its rows are filled, and the columns' address bits are worked out
// once for all of the block's rows. Unit bytes of a row lie side by side
// in the block (Bytes, or more where the equation keeps a run of elements
// together), so they are moved at once.
template <uint32_t Bytes, uint32_t Unit, bool Swap>
Result ReadThroughTables(const ElementTables& tables, const SubresourceRecord& record, const TiledRowsCopy& copy) {
    static_assert(Unit % Bytes == 0 && Unit <= ElementTables::MaxBlockWidth);
    constexpr uint32_t PerUnit = Unit / Bytes;
    uint64_t last = 0;
    if (!LastPlace(copy, Bytes, &last)) {
        return ErrorInvalidValue;
    }
    const uint32_t blockWidth = tables.BlockWidth();
    const uint32_t blockHeight = tables.BlockHeight();
    uint32_t unitBits[ElementTables::MaxBlockWidth];
    for (uint32_t top = 0; top < record.height; top += blockHeight) {
        const uint32_t bottom = record.height - top < blockHeight ? record.height : top + blockHeight;
        const uint64_t rowStart = tables.RowStart(top);
        for (uint32_t left = 0; left < record.width; left += blockWidth) {
            const uint32_t columns = record.width - left < blockWidth ? record.width - left : blockWidth;
            const uint32_t units = columns / PerUnit;
            for (uint32_t u = 0; u < units; ++u) {
                unitBits[u] = tables.ColumnBits((left + u * PerUnit) * Bytes);
            }
            const uint64_t blockStart = rowStart + tables.ColumnStart(left);
            // A block that may reach past the copied bytes is checked
            // element by element.
            const bool inside = blockStart <= last && last - blockStart >= tables.BlockBytes() - 1;
            for (uint32_t y = top; y < bottom; ++y) {
                uint8_t* const out = copy.rows + uint64_t(y) * copy.rowPitch + uint64_t(left) * Bytes;
                const uint32_t rowBits = tables.RowBits(y);
                uint32_t c = 0;
                if (inside) {
                    const uint8_t* const block = copy.tiled + blockStart;
                    for (uint32_t u = 0; u < units; ++u) {
                        MoveUnit<Unit, Swap>(out + u * Unit, block + (rowBits ^ unitBits[u]));
                    }
                    c = units * PerUnit;
                }
                for (; c < columns; ++c) {
                    const uint64_t offset = blockStart + (rowBits ^ tables.ColumnBits((left + c) * Bytes));
                    if (offset > last) {
                        return ErrorInvalidValue;
                    }
                    MoveUnit<Bytes, Swap>(out + c * Bytes, copy.tiled + offset);
                }
            }
        }
    }
    return Success;
}

// Sixteen bytes at once where the equation keeps them together.
template <uint32_t Bytes, bool Swap>
Result ReadInUnits(const ElementTables& tables, const SubresourceRecord& record, const TiledRowsCopy& copy) {
    if constexpr (Bytes < 16) {
        if (tables.RunBytes() >= 16) {
            return ReadThroughTables<Bytes, 16, Swap>(tables, record, copy);
        }
    }
    return ReadThroughTables<Bytes, Bytes, Swap>(tables, record, copy);
}

template <uint32_t Bytes>
Result ReadElements(const ElementTables& tables, const SubresourceRecord& record, const TiledRowsCopy& copy) {
    if constexpr (Bytes == 4) {
        if (copy.swapRedAndBlue) {
            return ReadInUnits<4, true>(tables, record, copy);
        }
    }
    return ReadInUnits<Bytes, false>(tables, record, copy);
}

// Whether the subresource could be read through the equation; result
// holds the outcome when it was.
bool ReadThroughEquation(const SubresourceRecord& record, const SurfaceAddr::ElementEquation& equation,
                         const TiledRowsCopy& copy, uint32_t bytes, Result* result) {
    ElementTables tables;
    if (uint64_t(record.width) * bytes > UINT32_MAX || !tables.Init(equation) ||
        tables.BlockWidth() > ElementTables::MaxBlockWidth) {
        return false;
    }
    switch (bytes) {
    case 1: *result = ReadElements<1>(tables, record, copy); return true;
    case 2: *result = ReadElements<2>(tables, record, copy); return true;
    case 4: *result = ReadElements<4>(tables, record, copy); return true;
    case 8: *result = ReadElements<8>(tables, record, copy); return true;
    case 16: *result = ReadElements<16>(tables, record, copy); return true;
    default: return false;
    }
}

bool ReadByEquation(const SurfaceLayoutManager& layout, const Image& image, uint32_t subresIndex,
                    const TiledRowsCopy& copy, uint32_t bytes, Result* result) {
    SurfaceAddr::ElementEquation equation{};
    return layout.GetElementEquation(image, subresIndex, &equation) == Success &&
           ReadThroughEquation(image.Subresources()[subresIndex], equation, copy, bytes, result);
}

// The checks every read starts with: the copy's pointers and a row long
// enough for the subresource's elements.
Result CheckCopy(const SubresourceRecord& record, const TiledRowsCopy& copy, uint32_t* bytes) {
    *bytes = record.bitsPerElement / 8;
    if (copy.tiled == nullptr || copy.rows == nullptr || *bytes == 0 ||
        uint64_t(record.width) * *bytes > copy.rowPitch) {
        return ErrorInvalidValue;
    }
    return Success;
}

void SwapRows(const SubresourceRecord& record, const TiledRowsCopy& copy, uint32_t bytes) {
    if (copy.swapRedAndBlue && bytes == 4) {
        for (uint32_t y = 0; y < record.height; ++y) {
            SwapRedAndBlue(copy.rows + uint64_t(y) * copy.rowPitch, record.width);
        }
    }
}

} // namespace

Result DescribeRowsSource(const SurfaceLayoutManager& layout, const Image& image, uint32_t subresIndex,
                          RowsSource* source) {
    if (source == nullptr || subresIndex >= image.SubresourceCount()) {
        return ErrorInvalidValue;
    }
    uint64_t first = 0;
    const Result addressed = layout.ElementOffset(image, subresIndex, 0, 0, &first);
    if (addressed != Success) {
        return addressed;
    }
    *source = {};
    source->record = image.Subresources()[subresIndex];
    source->linear = image.IsSubresourceLinear(subresIndex);
    if (!source->linear && layout.GetElementEquation(image, subresIndex, &source->equation) != Success) {
        return ErrorUnavailable;
    }
    return Success;
}

Result ReadRows(const RowsSource& source, const TiledRowsCopy& copy) {
    uint32_t bytes = 0;
    Result result = CheckCopy(source.record, copy, &bytes);
    if (result != Success) {
        return result;
    }
    if (!source.linear) {
        return ReadThroughEquation(source.record, source.equation, copy, bytes, &result) ? result : ErrorUnavailable;
    }
    result = ReadLinearRows(source.record, copy, bytes);
    if (result == Success) {
        SwapRows(source.record, copy, bytes);
    }
    return result;
}

Result ReadTiledRows(const SurfaceLayoutManager& layout, const Image& image, uint32_t subresIndex,
                     const TiledRowsCopy& copy) {
    if (subresIndex >= image.SubresourceCount()) {
        return ErrorInvalidValue;
    }
    const SubresourceRecord& record = image.Subresources()[subresIndex];
    uint32_t bytes = 0;
    const Result checked = CheckCopy(record, copy, &bytes);
    if (checked != Success) {
        return checked;
    }
    // The element check first: a subresource the layout cannot address
    // answers as it would element by element.
    uint64_t first = 0;
    Result result = layout.ElementOffset(image, subresIndex, 0, 0, &first);
    if (result != Success) {
        return result;
    }
    if (!image.IsSubresourceLinear(subresIndex) && ReadByEquation(layout, image, subresIndex, copy, bytes, &result)) {
        return result;
    }
    result = image.IsSubresourceLinear(subresIndex) ? ReadLinearRows(record, copy, bytes)
                                                    : ReadElementByElement(layout, image, subresIndex, copy, bytes);
    if (result == Success) {
        SwapRows(record, copy, bytes);
    }
    return result;
}

} // namespace Platform
