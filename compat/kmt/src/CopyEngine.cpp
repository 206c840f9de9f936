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

uint64_t Address(const uint32_t* p) { return uint64_t{p[0]} | uint64_t{p[1]} << 32; }

} // namespace

uint32_t CopyEngine::Length(const uint32_t* p, uint32_t available) {
    const uint32_t opcode = p[0] & 0xFFu;
    const uint32_t sub = (p[0] >> 8) & 0xFFu;
    switch (opcode) {
    case OpNop: return ((p[0] >> 16) & 0x3FFFu) + 1;
    case OpCopy: return sub == 0 ? 7 : sub == 4 ? 13 : sub == 5 ? 14 : sub == 6 ? 15 : 0;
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

void CopyEngine::Run(uint64_t address, uint64_t bytes) {
    const uint64_t dwords = bytes / 4;
    const auto* memory = reinterpret_cast<const uint8_t*>(reach_(address, dwords * 4));
    if (memory == nullptr) {
        ++skipped_;
        return;
    }
    // The buffer as the engine fetched it.
    std::vector<uint32_t> buffer(dwords);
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
        if ((sub == 0 && (p[0] & (1u << 30)) != 0) || sub == 5 || sub == 6) {
            ++skipped_; // decryption and tiled layouts are not simulated
        } else if (sub == 0) {
            LinearCopy(p);
        } else {
            SubWindowCopy(p);
        }
        return true;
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
    const auto side = [](const uint32_t* s) {
        return Side{Address(s),
                    s[2] & 0x3FFFu,
                    (s[2] >> 16) & 0x3FFFu,
                    s[3] & 0x7FFu,
                    (s[3] >> 13) + uint64_t{1},
                    (s[4] & 0xFFFFFFFu) + uint64_t{1}};
    };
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
                return s.address + (((s.z + z) * s.slicePitch + (s.y + y) * s.pitch + s.x) * bytes);
            };
            const uint8_t* from = reach_(at(src), width * bytes);
            uint8_t* to = reach_(at(dst), width * bytes);
            if (from == nullptr || to == nullptr) {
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
        std::memcpy(dst + at, &p[3], bytes - at < 4 ? bytes - at : 4);
    }
    ++executed_;
}

} // namespace kmt
