/*
 * Computes a 128-bit hash over input that may arrive in pieces. Initialize sets four 64-bit lanes
 * from the seed, Update feeds data through the shared steps, and Finalize mixes in the tail left
 * in input_ and writes 16 bytes. Finalize uses up the lanes and resets only the byte count, so
 * Initialize must run before the object hashes another message.
 */
#include "core/MetroHash128.h"

#include <cstring>

#include "core/MetroHashSteps.h"

namespace Platform {

namespace {

constexpr uint64_t K0 = 0xC83A91E1;
constexpr uint64_t K1 = 0x8648DBDB;
constexpr uint64_t K2 = 0x7BDEC03B;
constexpr uint64_t K3 = 0x2F5870A5;

constexpr MetroHashSteps::Constants K = {K0, K1, K2, K3};

using MetroHashSteps::Read;
using MetroHashSteps::RotateRight;

} // namespace

void MetroHash128::Initialize(uint64_t seed) {
    v_[0] = (seed - K0) * K3;
    v_[1] = (seed + K1) * K2;
    v_[2] = (seed + K0) * K2;
    v_[3] = (seed - K1) * K3;
    bytes_ = 0;
}

void MetroHash128::Update(const void* bytes, size_t length) {
    MetroHashSteps::Update(v_, input_, bytes_, bytes, length, K);
}

void MetroHash128::Finalize(uint8_t* hash) {
    uint64_t* v = v_;
    // Below 32 bytes no full block has gone through the lanes, so there is nothing to fold, and
    // v[2] and v[3] do not affect the hash.
    if (bytes_ >= 32) {
        v[2] ^= RotateRight(((v[0] + v[3]) * K0) + v[1], 21) * K1;
        v[3] ^= RotateRight(((v[1] + v[2]) * K1) + v[0], 21) * K0;
        v[0] ^= RotateRight(((v[0] + v[2]) * K0) + v[3], 21) * K1;
        v[1] ^= RotateRight(((v[1] + v[3]) * K1) + v[2], 21) * K0;
    }
    const uint8_t* p = input_;
    // The steps below take the tail from the largest piece to the smallest: 45 bytes leave 13,
    // read as 8, 4 and 1.
    const uint8_t* const end = p + bytes_ % 32;
    if (end - p >= 16) {
        v[0] += Read<uint64_t>(p) * K2;
        p += 8;
        v[0] = RotateRight(v[0], 33) * K3;
        v[1] += Read<uint64_t>(p) * K2;
        p += 8;
        v[1] = RotateRight(v[1], 33) * K3;
        v[0] ^= RotateRight((v[0] * K2) + v[1], 45) * K1;
        v[1] ^= RotateRight((v[1] * K3) + v[0], 45) * K0;
    }
    if (end - p >= 8) {
        v[0] += Read<uint64_t>(p) * K2;
        p += 8;
        v[0] = RotateRight(v[0], 33) * K3;
        v[0] ^= RotateRight((v[0] * K2) + v[1], 27) * K1;
    }
    if (end - p >= 4) {
        v[1] += Read<uint32_t>(p) * K2;
        p += 4;
        v[1] = RotateRight(v[1], 33) * K3;
        v[1] ^= RotateRight((v[1] * K3) + v[0], 46) * K0;
    }
    if (end - p >= 2) {
        v[0] += Read<uint16_t>(p) * K2;
        p += 2;
        v[0] = RotateRight(v[0], 33) * K3;
        v[0] ^= RotateRight((v[0] * K2) + v[1], 22) * K1;
    }
    if (end - p >= 1) {
        v[1] += Read<uint8_t>(p) * K2;
        v[1] = RotateRight(v[1], 33) * K3;
        v[1] ^= RotateRight((v[1] * K3) + v[0], 58) * K0;
    }
    v[0] += RotateRight((v[0] * K0) + v[1], 13);
    v[1] += RotateRight((v[1] * K1) + v[0], 37);
    v[0] += RotateRight((v[0] * K2) + v[1], 13);
    v[1] += RotateRight((v[1] * K3) + v[0], 37);
    bytes_ = 0;
    // The lanes take 32 bytes and HashBytes is 16, so only v[0] and v[1] are copied.
    std::memcpy(hash, v, HashBytes);
}

void MetroHash128::Hash(const void* bytes, size_t length, uint8_t* hash, uint64_t seed) {
    MetroHash128 h(seed);
    h.Update(bytes, length);
    h.Finalize(hash);
}

} // namespace Platform
