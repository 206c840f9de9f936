#pragma once
// Mutation of fixed-layout records for the library's bounded fuzzing: a
// few words of a record take values worth trying, and every answer must be
// one of the library's result codes.
#include "addr/Result.h"

#include <cstdint>
#include <cstring>
#include <iterator>
#include <random>

namespace SurfaceAddr::Testing {

inline bool KnownResult(Result r) {
    switch (r) {
    case Result::Ok:
    case Result::Failed:
    case Result::InvalidInput:
    case Result::Unsupported:
    case Result::NotAvailable:
    case Result::RecordSizeMismatch:
    case Result::BadConfiguration: return true;
    }
    return false;
}

// A field value worth trying: small, a power of two, near a limit, or any.
inline uint32_t Pick(std::mt19937& rng) {
    static constexpr uint32_t kEdges[] = {
        0,  1,   2,   3,   4,   7,   8,    16,    24,     25,      26,         32,         33,         64,
        96, 128, 129, 255, 256, 512, 4096, 16384, 0xFFFF, 0x10000, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFE, 0xFFFFFFFF};
    switch (rng() % 4) {
    case 0: return kEdges[rng() % std::size(kEdges)];
    case 1: return rng() % 40;
    case 2: return rng() % 2048;
    default: return static_cast<uint32_t>(rng());
    }
}

// Sets 1-6 random words of the record; the size word stays right unless
// the caller wants it mutated too. Records with pointers must have them put
// back by the caller.
template <class Record> void Randomize(std::mt19937& rng, Record* record, bool keepSize) {
    static_assert(sizeof(Record) % 4 == 0);
    uint32_t words[sizeof(Record) / 4];
    std::memcpy(words, record, sizeof(Record));
    const uint32_t edits = 1 + rng() % 6;
    for (uint32_t e = 0; e < edits; ++e) {
        words[rng() % std::size(words)] = Pick(rng);
    }
    if (keepSize) {
        words[0] = sizeof(Record);
    }
    std::memcpy(record, words, sizeof(Record));
}

} // namespace SurfaceAddr::Testing
