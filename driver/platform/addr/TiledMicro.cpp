// The element order inside an 8 x 8 (x thickness) micro tile, by micro kind
// and element size, in both directions.
#include "TiledLib.h"

#include <algorithm>

namespace SurfaceAddr {
inline namespace Lib {

namespace {

// Element size index of 8, 16, 32, 64 and 128 bits; -1 otherwise.
int32_t SizeIndexOf(uint32_t bits) {
    switch (bits) {
    case 8: return 0;
    case 16: return 1;
    case 32: return 2;
    case 64: return 3;
    case 128: return 4;
    default: return -1;
    }
}

// Coordinate bits of the index positions, lowest first, as "x0y0...".
const char* OrderRow(uint32_t kind, int32_t size) {
    static const char* const kDisplay[5] = {"x0x1x2y1y0y2", "x0x1x2y0y1y2", "x0x1y0x2y1y2", "x0y0x1x2y1y2",
                                            "y0x0x1x2y1y2"};
    static const char* const kRotated[4] = {"y0y1y2x1x0x2", "y0y1y2x0x1x2", "y0y1x0y2x1x2", "y0x0y1x1x2y2"};
    static const char* const kThick[5] = {"x0y0x1y1z0z1x2y2", "x0y0x1y1z0z1x2y2", "x0y0x1z0y1z1x2y2",
                                          "x0y0z0x1y1z1x2y2", "x0y0z0x1y1z1x2y2"};
    switch (static_cast<MicroKind>(kind)) {
    case MicroKind::Display: return size >= 0 ? kDisplay[size] : "";
    case MicroKind::Thin:
    case MicroKind::Depth: return "x0y0x1y1x2y2";
    case MicroKind::Rotated: return size >= 0 && size < 4 ? kRotated[size] : "";
    case MicroKind::Thick: return size >= 0 ? kThick[size] : "";
    default: return "";
    }
}

} // namespace

uint32_t TiledLib::MicroOrder(uint32_t kind, uint32_t bits, uint32_t thickness, MicroBit* order) {
    uint32_t count = 0;
    auto put = [&](uint32_t position, char channel, uint32_t index) {
        order[position] = {channel, static_cast<uint8_t>(index)};
        count = std::max(count, position + 1);
    };
    for (uint32_t i = 0; i < 9; ++i) {
        order[i] = {0, 0};
    }
    const int32_t size = SizeIndexOf(bits);
    // A thick order on a one-slice tile would place x2 and y2 past the 64
    // elements of the tile, over the next one: such a tile is ordered thin.
    if (kind == uint32_t(MicroKind::Thick) && thickness == 1) {
        kind = uint32_t(MicroKind::Thin);
    }
    const char* row = OrderRow(kind, size);
    uint32_t position = 0;
    for (const char* c = row; c[0] != '\0'; c += 2) {
        put(position++, c[0], static_cast<uint32_t>(c[1] - '0'));
    }
    if (kind == uint32_t(MicroKind::Thick)) {
        if (size < 0) {
            // Only the top bit of each coordinate keeps its place.
            put(6, 'x', 2);
            put(7, 'y', 2);
        }
        if (thickness == 8 || size < 0) {
            put(8, 'z', 2);
        }
    } else if (thickness > 1) {
        put(6, 'z', 0);
        put(7, 'z', 1);
        if (thickness == 8) {
            put(8, 'z', 2);
        }
    }
    return count;
}

namespace {

// Every order, worked out once: by kind (0-4, 5 for the unknown ones),
// element size (8-128 bits, then any other) and thickness (1, 4, 8). Each
// index bit comes from one coordinate bit, so the index is also kept as the
// index bits that each value 0-7 of x, y and z sets, to be ORed together.
struct OrderTable {
    MicroBit bits[6][6][3][9];
    uint8_t count[6][6][3];
    uint16_t part[6][6][3][3][8];
};

uint32_t ThicknessSlot(uint32_t thickness) { return thickness >= 8 ? 2 : thickness >= 4 ? 1 : 0; }

const OrderTable& Orders() {
    static const OrderTable table = [] {
        OrderTable t{};
        constexpr uint32_t kBits[6] = {8, 16, 32, 64, 128, 24};
        constexpr uint32_t kThickness[3] = {1, 4, 8};
        for (uint32_t kind = 0; kind < 6; ++kind) {
            for (uint32_t size = 0; size < 6; ++size) {
                for (uint32_t th = 0; th < 3; ++th) {
                    const MicroBit* order = t.bits[kind][size][th];
                    t.count[kind][size][th] =
                        uint8_t(TiledLib::MicroOrder(kind, kBits[size], kThickness[th], t.bits[kind][size][th]));
                    for (uint32_t i = 0; i < t.count[kind][size][th]; ++i) {
                        const char c = order[i].channel;
                        const uint32_t channel = c == 'x' ? 0 : c == 'y' ? 1 : c == 'z' ? 2 : 3;
                        for (uint32_t v = 0; channel < 3 && v < 8; ++v) {
                            if (((v >> order[i].index) & 1u) != 0) {
                                t.part[kind][size][th][channel][v] |= uint16_t(1u << i);
                            }
                        }
                    }
                }
            }
        }
        return t;
    }();
    return table;
}

} // namespace

uint32_t TiledLib::MicroElementIndex(uint32_t x, uint32_t y, uint32_t z, uint32_t bits, int32_t mode, uint32_t kind) {
    const int32_t size = SizeIndexOf(bits);
    const OrderTable& t = Orders();
    const uint32_t k = std::min(kind, 5u);
    const uint32_t e = size < 0 ? 5 : uint32_t(size);
    const uint32_t th = ThicknessSlot(Thickness(mode));
    // Orders read coordinate bits 0-2 only.
    const uint16_t(&part)[3][8] = t.part[k][e][th];
    return uint32_t(part[0][x & 7] | part[1][y & 7] | part[2][z & 7]);
}

const uint16_t (*TiledLib::MicroOrderParts(uint32_t bits, int32_t mode, uint32_t kind))[8] {
    const int32_t size = SizeIndexOf(bits);
    const uint32_t e = size < 0 ? 5 : uint32_t(size);
    return Orders().part[std::min(kind, 5u)][e][ThicknessSlot(Thickness(mode))];
}

void TiledLib::MicroTileCoord(uint32_t offset, uint32_t bits, uint32_t samples, int32_t mode, uint32_t componentOffset,
                              uint32_t componentBits, uint32_t kind, bool interleaved, MicroCoord* out) {
    uint32_t e = bits;
    if (componentBits != bits && componentBits != 0 && interleaved) {
        e = componentBits;
        offset -= std::min(offset, componentOffset);
    }
    const uint32_t t = std::max(Thickness(mode), 1u);
    e = std::max(e, 1u);
    samples = std::max(samples, 1u);
    uint32_t k = 0;
    if (interleaved) {
        out->sample = (offset % (samples * e)) / e;
        k = offset / (samples * e);
    } else {
        out->sample = offset / (t * e * 64);
        k = (offset % (t * e * 64)) / e;
    }
    MicroBit order[9];
    const uint32_t count = MicroOrder(kind, e, t, order);
    out->x = out->y = out->z = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t bit = ((k >> i) & 1u) << order[i].index;
        switch (order[i].channel) {
        case 'x': out->x |= bit; break;
        case 'y': out->y |= bit; break;
        case 'z': out->z |= bit; break;
        default: break;
        }
    }
}

uint32_t PackBits(uint32_t n, const uint32_t* values) {
    uint32_t packed = 0;
    for (uint32_t i = 0; i < n; ++i) {
        packed |= n - 1 - i < 32 ? values[i] << (n - 1 - i) : 0;
    }
    return packed & 0x7FFFFFFFu;
}

} // namespace Lib
} // namespace SurfaceAddr
