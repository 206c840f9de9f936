/*
 * Decodes the packets of a DMA buffer and carries them out on host memory at once. Run copies the
 * buffer, measures each packet with Length and hands it to Execute, which picks the handler;
 * predicates stay in Run because they move the read position. Handlers turn GPU addresses into
 * host pointers through reach_, and a null pointer makes them count the packet as skipped and go
 * on. Tiled copies open each swizzled side as a TiledSide, which must succeed before its elements
 * can be addressed.
 */
#include "CopyEngine.h"

#include <cstring>
#include <vector>

namespace kmt {

namespace {

constexpr uint32_t OpNop = 0;
constexpr uint32_t OpCopy = 1;
constexpr uint32_t OpWrite = 2;
constexpr uint32_t OpAes = 3;
constexpr uint32_t OpFence = 5;
constexpr uint32_t OpIncrement = 7;
constexpr uint32_t OpPoll = 8;
constexpr uint32_t OpPredicate = 9;
constexpr uint32_t OpFill = 11;
constexpr uint32_t OpTimestamp = 13;

// Joins two dwords, low one first: 0x1000 and 0x1 give 0x100001000.
uint64_t Address(const uint32_t* p) { return uint64_t{p[0]} | uint64_t{p[1]} << 32; }

// The image word's dimension field.
constexpr uint32_t DimensionTwo = 1;
constexpr uint32_t DimensionVolume = 2;

// One swizzled side of a tiled copy, from its six dwords: address, x and y,
// z and width, height and depth, the image word. Each level of an image has
// an address of its own, so the packet's mip fields place nothing here.
// The surface's pipe-bank XOR value rides in the address's bits from 8
// up, inside the block the surface's base is aligned to (a thick block
// spans its slices).
struct TiledSide {
    SwizzledSurface surface;
    // Host address of the surface's first block, without the XOR bits; null until Open succeeds.
    uint8_t* memory = nullptr;
    // Origin of the box inside the surface, in elements.
    uint32_t x = 0, y = 0, z = 0;
    // Log2 of the element size in bytes: 2 means 4-byte elements.
    uint32_t elementLog2 = 0;

    // Reads the side's six dwords and prepares At for a box of the given size. False means the
    // surface cannot be placed, the box does not fit or the memory is not mapped; the caller then
    // skips the packet.
    bool Open(const uint32_t* s, const SwizzleGeometry& geometry, const GpuReach& reach, uint32_t width,
              uint32_t height, uint32_t depth) {
        const uint32_t word = s[5];
        elementLog2 = word & 7u;
        const uint32_t mode = (word >> 3) & 0x1Fu;
        const uint32_t dimension = (word >> 9) & 3u;
        const uint32_t pitch = word >> 16;
        const uint32_t surfaceHeight = ((s[4] & 0x3FFFu) + 1);
        x = s[2] & 0x3FFFu;
        y = (s[2] >> 16) & 0x3FFFu;
        z = s[3] & 0x7FFu;
        const uint64_t address = Address(s);
        // Two-dimensional surfaces and volumes are placed; a volume's z
        // names a slice of the whole volume.
        const auto init = [&](uint32_t xorValue) {
            return dimension == DimensionVolume
                       ? surface.InitVolume(geometry, mode, elementLog2, pitch, surfaceHeight, xorValue)
                       : dimension == DimensionTwo &&
                             surface.Init(geometry, mode, elementLog2, pitch, surfaceHeight, xorValue);
        };
        // The surface is set up twice. The XOR value can only be cut out of the address once the
        // block size is known, and the block size comes from a first setup with an XOR of 0.
        if (!init(0)) {
            return false;
        }
        const uint64_t blockBytes = uint64_t{surface.BlockWidth()} * surface.BlockHeight() * surface.BlockDepth()
                                    << elementLog2;
        // With a block of 64 KiB, address 0x12340300 has 0x0300 inside the block, so the XOR value
        // is 3 and the surface starts at 0x12340000.
        const auto xorValue = static_cast<uint32_t>((address & (blockBytes - 1)) >> 8);
        if (!init(xorValue)) {
            return false;
        }
        // The box lies inside the pitch and the padded height.
        const uint64_t rows =
            (uint64_t{surfaceHeight} + surface.BlockHeight() - 1) / surface.BlockHeight() * surface.BlockHeight();
        // Rows are counted to the end of the last block: height 100 with blocks 128 high gives 227
        // / 128 * 128 = 128. The sums are done in 64 bits so they cannot wrap.
        if (uint64_t{x} + width > pitch || uint64_t{y} + height > rows) {
            return false;
        }
        // Asks for all slices from the first to the end of the box in one piece, since At adds
        // offsets to this one pointer.
        memory = reach(address & ~(blockBytes - 1), surface.BytesOfSlices(uint64_t{z} + depth));
        return memory != nullptr;
    }
    // Checks no bounds: dx, dy and dz must stay below the width, height and depth that Open was
    // given.
    uint8_t* At(uint32_t dx, uint32_t dy, uint32_t dz) const { return memory + surface.Offset(x + dx, y + dy, z + dz); }
};

} // namespace

// Lengths include the header. The handlers index their packets without checks, so a length here
// must cover every dword its handler reads.
uint32_t CopyEngine::Length(const uint32_t* p, uint32_t available) {
    const uint32_t opcode = p[0] & 0xFFu;
    const uint32_t sub = (p[0] >> 8) & 0xFFu;
    switch (opcode) {
    case OpNop: return ((p[0] >> 16) & 0x3FFFu) + 1;
    case OpCopy: return sub == 0 ? 7 : sub == 4 ? 13 : sub == 5 ? 14 : sub == 6 ? 15 : 0;
    // The data count sits in the fourth dword, so it is read only when that dword is in the
    // buffer. It is stored less one: a count of 0 means 5 dwords, one of them data.
    case OpWrite: return available < 4 ? 0 : 4 + (p[3] & 0xFFFFFu) + 1;
    case OpAes: return sub == 1 ? 9 : sub == 2 ? 5 : sub == 5 ? 2 : 0;
    case OpFence: return 4;
    case OpIncrement: return 3;
    case OpPoll: return 6;
    case OpPredicate: return 5;
    case OpFill: return 5;
    case OpTimestamp: return sub == 2 ? 3 : 0;
    default: return 0;
    }
}

// A remainder of bytes short of a whole dword is ignored. The whole buffer must be reachable,
// otherwise it counts as one skip and nothing runs.
void CopyEngine::Run(uint64_t address, uint64_t bytes) {
    const uint64_t dwords = bytes / 4;
    if (dwords == 0) {
        return; // nothing to fetch
    }
    const auto* memory = reinterpret_cast<const uint8_t*>(reach_(address, dwords * 4));
    if (memory == nullptr) {
        ++skipped_;
        return;
    }
    // The buffer as the engine fetched it.
    std::vector<uint32_t> buffer(dwords);
    // Working from a copy means that a packet writing over the submitted buffer does not change
    // the packets still to be read.
    std::memcpy(buffer.data(), memory, dwords * 4);
    for (uint64_t pos = 0; pos < dwords;) {
        const uint32_t* p = buffer.data() + pos;
        const auto available = static_cast<uint32_t>(dwords - pos > UINT32_MAX ? UINT32_MAX : dwords - pos);
        const uint32_t length = Length(p, available);
        if (length == 0 || length > available) {
            return; // not a packet: the engine stops reading this buffer
        }
        if ((p[0] & 0xFFu) == OpPredicate) {
            // The packets that follow run only while the predicate's word
            // holds a non-zero value.
            const uint8_t* word = reach_(Address(p + 1), 4);
            uint32_t value = 0;
            if (word != nullptr) {
                std::memcpy(&value, word, 4);
            }
            // The covered count is in dwords after the predicate. At position 10 with 7 covered,
            // reading goes on at 15 for a non-zero word and at 22 for zero. An unreachable word
            // counts as zero, and a jump past the end simply ends the loop.
            const uint32_t covered = p[4] & 0x3FFFu;
            pos += length + (value == 0 ? covered : 0);
            ++executed_;
            continue;
        }
        if (!Execute(p, length)) {
            return;
        }
        pos += length;
    }
}

// True means the packet was recognised, not that it was carried out: a skipped one also returns
// true, so the packets behind it still run.
bool CopyEngine::Execute(const uint32_t* p, uint32_t length) {
    const uint32_t opcode = p[0] & 0xFFu;
    const uint32_t sub = (p[0] >> 8) & 0xFFu;
    switch (opcode) {
    case OpNop:
    case OpPoll: // work runs at once: the value polled for is there or never comes
        return true;
    case OpCopy:
        // Bit 30 of a linear copy decrypts (the sub-window copies keep
        // their element size there).
        if (sub == 0 && (p[0] & (1u << 30)) != 0) {
            ++skipped_; // decryption is not simulated
        } else if (sub == 0) {
            LinearCopy(p);
        } else if (sub == 5) {
            TiledSubWindowCopy(p);
        } else if (sub == 6) {
            TiledToTiledCopy(p);
        } else {
            // Only sub-opcode 4 gets here, as Length gives 0 for the other copies not handled
            // above.
            SubWindowCopy(p);
        }
        return true;
    // The four dwords before the data are taken off: a length of 6 writes 2 dwords, 8 bytes.
    case OpWrite: Store(Address(p + 1), p + 4, uint64_t{length - 4} * 4); return true;
    case OpAes: return true; // keys and counters for the copies that follow
    case OpFence: Store(Address(p + 1), p + 3, 4); return true;
    case OpIncrement: {
        uint8_t* at = reach_(Address(p + 1), 8);
        if (at == nullptr) {
            ++skipped_;
            return true;
        }
        uint64_t value = 0;
        // Copied in and out with memcpy because the address need not be aligned to 8 bytes. The
        // largest value wraps to 0.
        std::memcpy(&value, at, 8);
        ++value;
        std::memcpy(at, &value, 8);
        ++executed_;
        return true;
    }
    case OpFill: Fill(p); return true;
    case OpTimestamp: {
        const uint64_t clock = CommandProcessor::GpuClock();
        Store(Address(p + 1), &clock, 8);
        return true;
    }
    default: return false;
    }
}

void CopyEngine::Store(uint64_t address, const void* data, uint64_t bytes) {
    uint8_t* dst = reach_(address, bytes);
    if (dst == nullptr) {
        ++skipped_;
        return;
    }
    std::memcpy(dst, data, bytes);
    ++executed_;
}

// The size field holds the byte count less one, so 0 copies one byte and the full field 4 MiB.
// Both ranges are resolved before anything moves, and memmove allows them to overlap.
void CopyEngine::LinearCopy(const uint32_t* p) {
    const uint64_t bytes = uint64_t{p[1] & 0x3FFFFFu} + 1;
    const uint8_t* src = reach_(Address(p + 3), bytes);
    uint8_t* dst = reach_(Address(p + 5), bytes);
    if (src == nullptr || dst == nullptr) {
        ++skipped_;
        return;
    }
    std::memmove(dst, src, bytes);
    ++executed_;
}

void CopyEngine::SubWindowCopy(const uint32_t* p) {
    struct Side {
        uint64_t address;
        uint64_t x, y, z, pitch, slicePitch;
    };
    // Reads one side's five dwords. Origin and pitches are in elements, and the pitches are stored
    // less one.
    const auto side = [](const uint32_t* s) {
        return Side{Address(s),
                    s[2] & 0x3FFFu,
                    (s[2] >> 16) & 0x3FFFu,
                    s[3] & 0x7FFu,
                    (s[3] >> 13) + uint64_t{1},
                    (s[4] & 0xFFFFFFFu) + uint64_t{1}};
    };
    // The header's top three bits are the log2 of the element size.
    const uint64_t bytes = uint64_t{1} << (p[0] >> 29);
    const Side src = side(p + 1);
    const Side dst = side(p + 6);
    const uint64_t width = (p[11] & 0x3FFFu) + 1;
    const uint64_t height = ((p[11] >> 16) & 0x3FFFu) + 1;
    const uint64_t depth = (p[12] & 0x7FFu) + 1;
    // Each side's rows must lie inside their pitches.
    if (src.x + width > src.pitch || dst.x + width > dst.pitch) {
        ++skipped_;
        return;
    }
    for (uint64_t z = 0; z < depth; ++z) {
        for (uint64_t y = 0; y < height; ++y) {
            const auto at = [&](const Side& s) {
                // With 4-byte elements, a pitch of 256 and x 4, y 2, z 0, a row starts at (2 * 256
                // + 4) * 4 = 2064 bytes past the address.
                return s.address + (((s.z + z) * s.slicePitch + (s.y + y) * s.pitch + s.x) * bytes);
            };
            const uint8_t* from = reach_(at(src), width * bytes);
            uint8_t* to = reach_(at(dst), width * bytes);
            if (from == nullptr || to == nullptr) {
                // Memory is resolved row by row, so rows before an unreachable one have already
                // been copied when the packet counts as skipped.
                ++skipped_;
                return;
            }
            std::memmove(to, from, width * bytes);
        }
    }
    ++executed_;
}

void CopyEngine::Fill(const uint32_t* p) {
    const uint64_t bytes = uint64_t{p[4] & 0x3FFFFFu} + 1;
    uint8_t* dst = reach_(Address(p + 1), bytes);
    if (dst == nullptr) {
        ++skipped_;
        return;
    }
    for (uint64_t at = 0; at < bytes; at += 4) {
        // The last step writes only what is left of the pattern: 6 bytes are filled as 4 and then
        // 2.
        std::memcpy(dst + at, &p[3], bytes - at < 4 ? bytes - at : 4);
    }
    ++executed_;
}

} // namespace kmt

namespace kmt {

// The header's top bit gives the direction. The box has one size for both sides, and the element
// size comes from the tiled side's image word.
void CopyEngine::TiledSubWindowCopy(const uint32_t* p) {
    const bool toLinear = (p[0] >> 31) != 0;
    const uint32_t width = (p[12] & 0x3FFFu) + 1;
    const uint32_t height = ((p[12] >> 16) & 0x3FFFu) + 1;
    const uint32_t depth = (p[13] & 0x7FFu) + 1;
    TiledSide tiled;
    if (!tiled.Open(p + 1, geometry_, reach_, width, height, depth)) {
        ++skipped_;
        return;
    }
    const uint64_t bytes = uint64_t{1} << tiled.elementLog2;
    const uint64_t linear = Address(p + 7);
    const uint64_t lx = p[9] & 0x3FFFu;
    const uint64_t ly = (p[9] >> 16) & 0x3FFFu;
    const uint64_t lz = p[10] & 0x7FFu;
    const uint64_t pitch = ((p[10] >> 16) & 0x3FFFu) + uint64_t{1};
    const uint64_t slicePitch = (p[11] & 0xFFFFFFFu) + uint64_t{1};
    if (lx + width > pitch) {
        ++skipped_;
        return;
    }
    for (uint32_t z = 0; z < depth; ++z) {
        for (uint32_t y = 0; y < height; ++y) {
            uint8_t* row = reach_(linear + ((lz + z) * slicePitch + (ly + y) * pitch + lx) * bytes, width * bytes);
            if (row == nullptr) {
                ++skipped_;
                return;
            }
            // A linear row is one run of bytes, but neighbours in a swizzled row need not be
            // adjacent, so each element is placed by itself.
            for (uint32_t x = 0; x < width; ++x) {
                uint8_t* element = tiled.At(x, y, z);
                if (toLinear) {
                    std::memcpy(row + x * bytes, element, bytes);
                } else {
                    std::memcpy(element, row + x * bytes, bytes);
                }
            }
        }
    }
    ++executed_;
}

void CopyEngine::TiledToTiledCopy(const uint32_t* p) {
    const uint32_t width = (p[13] & 0x3FFFu) + 1;
    const uint32_t height = ((p[13] >> 16) & 0x3FFFu) + 1;
    const uint32_t depth = (p[14] & 0x7FFu) + 1;
    TiledSide src;
    TiledSide dst;
    // The element sizes must match because both passes step through the box with the source's
    // size.
    if (!src.Open(p + 1, geometry_, reach_, width, height, depth) ||
        !dst.Open(p + 7, geometry_, reach_, width, height, depth) || src.elementLog2 != dst.elementLog2) {
        ++skipped_;
        return;
    }
    const size_t bytes = size_t{1} << src.elementLog2;
    // Through a copy of the box, so a copy within one surface reads what
    // was there before it.
    std::vector<uint8_t> box(size_t{width} * height * depth * bytes);
    size_t at = 0;
    for (uint32_t z = 0; z < depth; ++z) {
        for (uint32_t y = 0; y < height; ++y) {
            for (uint32_t x = 0; x < width; ++x, at += bytes) {
                std::memcpy(box.data() + at, src.At(x, y, z), bytes);
            }
        }
    }
    // The second pass must walk z, y and x in the same order as the first, since an element's
    // place in the box is known only from that order.
    at = 0;
    for (uint32_t z = 0; z < depth; ++z) {
        for (uint32_t y = 0; y < height; ++y) {
            for (uint32_t x = 0; x < width; ++x, at += bytes) {
                std::memcpy(dst.At(x, y, z), box.data() + at, bytes);
            }
        }
    }
    ++executed_;
}

} // namespace kmt
