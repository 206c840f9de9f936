#pragma once
// The published MetroHash64 hash, incremental and one-shot. Pipelines,
// register images and user-data layouts are keyed by it with seed 0, so
// equal hashes let binding skip work.
#include <cstddef>
#include <cstdint>

namespace Platform {

class MetroHash64 {
public:
    static constexpr size_t HashBytes = 8;

    explicit MetroHash64(uint64_t seed = 0) { Initialize(seed); }
    void Initialize(uint64_t seed);
    void Update(const void* bytes, size_t length);
    // Writes the 8-byte hash (the digest's bytes, lowest first) and starts
    // over with the same seed.
    void Finalize(uint8_t* hash);
    static void Hash(const void* bytes, size_t length, uint8_t* hash, uint64_t seed = 0);
    // The digest as a number, the form hashes are compared in.
    static uint64_t Hash64(const void* bytes, size_t length, uint64_t seed = 0);

private:
    uint64_t v_[4];
    uint64_t vseed_;
    uint8_t input_[32];
    uint64_t bytes_;
};

} // namespace Platform
