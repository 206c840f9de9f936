#pragma once
#include <cstddef>
#include <cstdint>

namespace Platform {

// The published MetroHash128 hash, incremental and one-shot; pipeline and
// shader caches key their entries by it.
class MetroHash128 {
public:
    static constexpr size_t HashBytes = 16;

    explicit MetroHash128(uint64_t seed = 0) { Initialize(seed); }
    void Initialize(uint64_t seed);
    void Update(const void* bytes, size_t length);
    // Writes the 16-byte hash and clears the byte count.
    void Finalize(uint8_t* hash);
    static void Hash(const void* bytes, size_t length, uint8_t* hash, uint64_t seed = 0);

private:
    uint64_t v_[4];
    uint8_t input_[32];
    uint64_t bytes_;
};

} // namespace Platform
