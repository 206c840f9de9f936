#include "core/MetroHash64.h"

#include <cstring>

namespace Platform {

namespace {

constexpr uint64_t K0 = 0xD6D018F5;
constexpr uint64_t K1 = 0xA2AA033B;
constexpr uint64_t K2 = 0x62992FC1;
constexpr uint64_t K3 = 0x30BC5B29;

uint64_t RotateRight(uint64_t v, unsigned k) { return (v >> k) | (v << (64 - k)); }

template <typename T> uint64_t Read(const uint8_t* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

void Stripe(uint64_t* v, const uint8_t* p) {
    v[0] += Read<uint64_t>(p) * K0;
    v[0] = RotateRight(v[0], 29) + v[2];
    v[1] += Read<uint64_t>(p + 8) * K1;
    v[1] = RotateRight(v[1], 29) + v[3];
    v[2] += Read<uint64_t>(p + 16) * K2;
    v[2] = RotateRight(v[2], 29) + v[0];
    v[3] += Read<uint64_t>(p + 24) * K3;
    v[3] = RotateRight(v[3], 29) + v[1];
}

} // namespace

void MetroHash64::Initialize(uint64_t seed) {
    vseed_ = (seed + K2) * K0;
    v_[0] = v_[1] = v_[2] = v_[3] = vseed_;
    bytes_ = 0;
}

void MetroHash64::Update(const void* bytes, size_t length) {
    const auto* p = static_cast<const uint8_t*>(bytes);
    const uint8_t* const end = p + length;
    if (bytes_ % 32 != 0) {
        size_t fill = 32 - bytes_ % 32;
        fill = fill > length ? length : fill;
        std::memcpy(input_ + bytes_ % 32, p, fill);
        p += fill;
        bytes_ += fill;
        if (bytes_ % 32 != 0) {
            return;
        }
        Stripe(v_, input_);
    }
    bytes_ += static_cast<uint64_t>(end - p);
    while (end - p >= 32) {
        Stripe(v_, p);
        p += 32;
    }
    std::memcpy(input_, p, static_cast<size_t>(end - p));
}

void MetroHash64::Finalize(uint8_t* hash) {
    uint64_t* v = v_;
    if (bytes_ >= 32) {
        v[2] ^= RotateRight(((v[0] + v[3]) * K0) + v[1], 37) * K1;
        v[3] ^= RotateRight(((v[1] + v[2]) * K1) + v[0], 37) * K0;
        v[0] ^= RotateRight(((v[0] + v[2]) * K0) + v[3], 37) * K1;
        v[1] ^= RotateRight(((v[1] + v[3]) * K1) + v[2], 37) * K0;
        v[0] = vseed_ + (v[0] ^ v[1]);
    }
    const uint8_t* p = input_;
    const uint8_t* const end = p + bytes_ % 32;
    if (end - p >= 16) {
        v[1] = v[0] + Read<uint64_t>(p) * K2;
        v[1] = RotateRight(v[1], 29) * K3;
        v[2] = v[0] + Read<uint64_t>(p + 8) * K2;
        v[2] = RotateRight(v[2], 29) * K3;
        v[1] ^= RotateRight(v[1] * K0, 21) + v[2];
        v[2] ^= RotateRight(v[2] * K3, 21) + v[1];
        v[0] += v[2];
        p += 16;
    }
    if (end - p >= 8) {
        v[0] += Read<uint64_t>(p) * K3;
        v[0] ^= RotateRight(v[0], 55) * K1;
        p += 8;
    }
    if (end - p >= 4) {
        v[0] += Read<uint32_t>(p) * K3;
        v[0] ^= RotateRight(v[0], 26) * K1;
        p += 4;
    }
    if (end - p >= 2) {
        v[0] += Read<uint16_t>(p) * K3;
        v[0] ^= RotateRight(v[0], 48) * K1;
        p += 2;
    }
    if (end - p >= 1) {
        v[0] += Read<uint8_t>(p) * K3;
        v[0] ^= RotateRight(v[0], 37) * K1;
    }
    v[0] ^= RotateRight(v[0], 28);
    v[0] *= K0;
    v[0] ^= RotateRight(v[0], 29);
    std::memcpy(hash, &v[0], HashBytes);
    const uint64_t seedBase = vseed_;
    v_[0] = v_[1] = v_[2] = v_[3] = seedBase;
    bytes_ = 0;
}

void MetroHash64::Hash(const void* bytes, size_t length, uint8_t* hash, uint64_t seed) {
    MetroHash64 h(seed);
    h.Update(bytes, length);
    h.Finalize(hash);
}

uint64_t MetroHash64::Hash64(const void* bytes, size_t length, uint64_t seed) {
    uint8_t hash[HashBytes];
    Hash(bytes, length, hash, seed);
    uint64_t value;
    std::memcpy(&value, hash, sizeof value);
    return value;
}

} // namespace Platform
