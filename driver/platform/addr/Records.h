#pragma once
// The fixed-layout records that callers hand to the library. Every record
// begins with its own size so that a caller built against another layout is
// caught when the library is asked to check sizes.
#include <cstddef>
#include <cstdint>

namespace SurfaceAddr {
inline namespace Lib {

struct AllocRecord {
    uint32_t size;
    uint32_t flags;
    uint64_t bytes;
    uint64_t client;
};
static_assert(sizeof(AllocRecord) == 24);

struct FreeRecord {
    uint32_t size;
    uint32_t reserved;
    void* memory;
    uint64_t client;
};
static_assert(sizeof(FreeRecord) == 24);

using AllocFunc = void* (*)(const AllocRecord* record);
using FreeFunc = void (*)(const FreeRecord* record);

struct CreateInput {
    uint32_t size;
    uint32_t chipClass;
    uint32_t family;
    uint32_t revision;
    AllocFunc alloc;
    FreeFunc free;
    void* unusedCallback;
    uint32_t flags;
    uint32_t reserved0;
    // The kernel driver's configuration values; only the chosen back end
    // reads them.
    uint32_t config[12];
    uint64_t client;
    uint32_t minPitchAlign;
    uint32_t reserved1;
};
static_assert(sizeof(CreateInput) == 112);
static_assert(offsetof(CreateInput, config) == 48);
static_assert(offsetof(CreateInput, client) == 96);

class Object;
struct Equation;

struct CreateOutput {
    uint32_t size;
    uint32_t reserved0;
    Object* library;
    uint32_t equationCount;
    uint32_t reserved1;
    const Equation* equations;
};
static_assert(sizeof(CreateOutput) == 32);

inline constexpr uint32_t CreateInputSize = sizeof(CreateInput);
inline constexpr uint32_t CreateOutputSize = sizeof(CreateOutput);

// Chip classes of the two generations the library serves.
inline constexpr uint32_t ChipClassOlder = 10;
inline constexpr uint32_t ChipClassOlderB = 11;
inline constexpr uint32_t ChipClassNewest = 13;

// Creation flag bits and the configuration bits they set.
namespace ConfigBit {
inline constexpr uint32_t RoundCubePow2 = 1u << 1;
inline constexpr uint32_t CheckRecordSizes = 1u << 2;
inline constexpr uint32_t UseTileIndex = 1u << 4;
inline constexpr uint32_t OlderBackEnd = 1u << 5;
inline constexpr uint32_t OlderSurfaceInfo = 1u << 6;
inline constexpr uint32_t PadMetaSlices = 1u << 7;
inline constexpr uint32_t KeepThick = 1u << 8;
inline constexpr uint32_t Cleared = 1u << 9;
} // namespace ConfigBit

} // namespace Lib
} // namespace SurfaceAddr
