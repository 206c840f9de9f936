/*
 * Computes a 64-bit hash over input that may arrive in pieces, through Initialize, Update and
 * Finalize in that order. Finalize gathers everything in v[0] and writes it out, then sets the
 * lanes and the byte count back, so the object can hash another message with the same seed at
 * once. Hash and Hash64 run the whole sequence on a temporary object.
 */
#include "core/MetroHash64.h"

#include <cstring>

#include "core/MetroHashSteps.h"

namespace Platform {

namespace {

constexpr uint64_t K0 = 0xD6D018F5;
constexpr uint64_t K1 = 0xA2AA033B;
constexpr uint64_t K2 = 0x62992FC1;
constexpr uint64_t K3 = 0x30BC5B29;

constexpr MetroHashSteps::Constants K = {K0, K1, K2, K3};

using MetroHashSteps::Read;
using MetroHashSteps::RotateRight;

} // namespace

void MetroHash64::Initialize(uint64_t seed) {
    // Kept beside the lanes because Finalize needs it twice, for the fold and for the reset.
    vseed_ = (seed + K2) * K0;
    v_[0] = v_[1] = v_[2] = v_[3] = vseed_;
    bytes_ = 0;
}

void MetroHash64::Update(const void* bytes, size_t length) {
    MetroHashSteps::Update(v_, input_, bytes_, bytes, length, K);
}

void MetroHash64::Finalize(uint8_t* hash) {
    uint64_t* v = v_;
    if (bytes_ >= 32) {
        v[2] ^= RotateRight(((v[0] + v[3]) * K0) + v[1], 37) * K1;
        v[3] ^= RotateRight(((v[1] + v[2]) * K1) + v[0], 37) * K0;
        v[0] ^= RotateRight(((v[0] + v[2]) * K0) + v[3], 37) * K1;
        v[1] ^= RotateRight(((v[1] + v[3]) * K1) + v[2], 37) * K0;
        // Input shorter than 32 bytes skips this fold, and v[0] then still holds vseed_ alone.
        v[0] = vseed_ + (v[0] ^ v[1]);
    }
    const uint8_t* p = input_;
    // A tail of 23 bytes is read as 16, 4, 2 and 1.
    const uint8_t* const end = p + bytes_ % 32;
    if (end - p >= 16) {
        // v[1] and v[2] serve as scratch here: both start from v[0], and the mixed result is added
        // back to it.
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
    // The hash has been copied out by now; resetting v[0] any earlier would lose it.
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
