// The target description's plain facts as the oldest generation answers
// them, and the compare tables every generation reads through its blocks.
#include "SCTargetInfo.h"

#include <string>
#include <vector>

namespace sc {

namespace {

const char* const kFloatConditions[16] = {"f", "lt",  "eq",  "le",  "gt",  "lg",  "ge",  "o",
                                          "u", "nge", "nlg", "ngt", "nle", "neq", "nlt", "tru"};
const char* const kIntConditions[8] = {"f", "lt", "eq", "le", "gt", "ne", "ge", "t"};
// Hardware offsets in a block for conditions 1-12.
const int32_t kFloatOffsets[12] = {2, 13, 4, 6, 1, 3, 5, 11, 9, 14, 12, 10};
const int32_t kIntOffsets[6] = {2, 5, 4, 6, 1, 3};

const char* const kTypeNames[7] = {"f16", "f32", "f64", "i32", "u32", "i64", "u64"};

// Every mnemonic a record can name, made once: by form (compare, compare
// writing the execution mask), type and position in the block.
const char* Mnemonic(bool exec, uint32_t type, uint32_t position) {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> all(2 * 7 * 16);
        for (uint32_t x = 0; x < 2; ++x)
            for (uint32_t t = 0; t < 7; ++t)
                for (uint32_t p = 0; p < 16; ++p) {
                    const bool floatType = t < 3;
                    if (!floatType && p >= 8) continue;
                    all[(x * 7 + t) * 16 + p] = std::string(x ? "v_cmpx_" : "v_cmp_") +
                                                (floatType ? kFloatConditions[p] : kIntConditions[p]) + "_" +
                                                kTypeNames[t];
                }
        return all;
    }();
    return names[((exec ? 7u : 0u) + type) * 16 + position].c_str();
}

// The compare with its operands exchanged, by position in the block.
uint32_t SwappedPosition(uint32_t position, bool floatBlock) {
    if (floatBlock) {
        switch (position) {
        case 1: return 4; // lt <-> gt
        case 4: return 1;
        case 3: return 6; // le <-> ge
        case 6: return 3;
        case 9: return 12; // nge <-> nle
        case 12: return 9;
        case 11: return 14; // ngt <-> nlt
        case 14: return 11;
        default: return position;
        }
    }
    switch (position) {
    case 1: return 4;
    case 4: return 1;
    case 3: return 6;
    case 6: return 3;
    default: return position;
    }
}

} // namespace

bool SCTargetInfo::FeatureFlag(Feature f) const {
    switch (f) {
    case kFeatureC:
    case kFeatureD:
    case kFeatureF:
    case kFeatureQ:
    case kFeatureS:
    case kFeatureV:
    case kFeatureY:
    case kFeatureAB:
    case kFeatureAC: return true;
    default: return false;
    }
}

uint32_t SCTargetInfo::HazardWait(char which) const {
    switch (which) {
    case 'A': return 12;
    case 'B': return 8;
    case 'C': return 20;
    default: return 0;
    }
}

const SCTargetInfo::CompareBlocks& SCTargetInfo::Blocks() const {
    static const CompareBlocks kOldest = {-1, 0, 32, -1, -1, 128, 192, 160, 224, -1, 136, 168, 16, false};
    return kOldest;
}

void SCTargetInfo::InitCompareTable() {
    const CompareBlocks& b = Blocks();
    const int32_t firsts[7] = {b.f16, b.f32, b.f64, b.i32, b.u32, b.i64, b.u64};
    for (uint32_t type = 0; type < 7; ++type) {
        if (firsts[type] < 0) continue;
        const bool floatBlock = type < 3;
        const uint32_t size = floatBlock ? 16 : 8;
        for (uint32_t exec = 0; exec < 2; ++exec) {
            const uint32_t base = static_cast<uint32_t>(firsts[type]) + 16 * exec;
            for (uint32_t i = 0; i < size; ++i) {
                CompareRecord& r = compareRecords_[(base + i) & 255u];
                r.opcode = static_cast<uint16_t>(base + i);
                r.swapped = static_cast<uint16_t>(base + SwappedPosition(i, floatBlock));
                r.mnemonic = Mnemonic(exec != 0, type, i);
            }
        }
    }
}

int32_t SCTargetInfo::HardwareCompareOpcode(uint32_t opcode, uint32_t condition) const {
    const CompareBlocks& b = Blocks();
    auto classCompare = [&](int32_t block, bool exec) -> int32_t {
        if (block < 0) return -1;
        return block + (exec ? b.classExecStep : 0);
    };
    // A class test's form does not depend on its condition (it carries 13,
    // the class test); in every other compare condition 13 names no compare:
    // answering an opcode for it would emit the generation's first compare
    // (or hardware opcode 0) for a test the program never asked for.
    switch (opcode) {
    case 598: return classCompare(b.classF32, false);
    case 586: return classCompare(b.classF32, true);
    case 599: return classCompare(b.classF64, false);
    case 587: return classCompare(b.classF64, true);
    case 597: return classCompare(b.classF16, false);
    case 585: return classCompare(b.classF16, true);
    default: break;
    }
    if (condition == 0 || condition >= 13) return -1;
    auto vector = [&](int32_t block, bool exec, bool floatBlock) -> int32_t {
        if (block < 0) return -1;
        const int32_t first = block + (exec ? 16 : 0);
        if (floatBlock) return first + kFloatOffsets[condition - 1];
        return condition <= 6 ? first + kIntOffsets[condition - 1] : -1;
    };
    switch (opcode) {
    case 384:
    case 385:
    case 390: return condition <= 6 ? static_cast<int32_t>(condition) - 1 : -1;
    case 386:
    case 387:
    case 391:
    case 583: return condition <= 6 ? static_cast<int32_t>(condition) + 5 : -1;
    case 388:
    case 389:
    case 392: return b.scalar64 && condition <= 2 ? static_cast<int32_t>(condition) + 17 : -1;
    case 600: return vector(b.f16, false, true);
    case 588: return vector(b.f16, true, true);
    case 601: return vector(b.f32, false, true);
    case 589: return vector(b.f32, true, true);
    case 602: return vector(b.f64, false, true);
    case 590: return vector(b.f64, true, true);
    case 603: return vector(b.i16, false, false);
    case 591: return vector(b.i16, true, false);
    case 606: return vector(b.u16, false, false);
    case 594: return vector(b.u16, true, false);
    case 604: return vector(b.i32, false, false);
    case 592: return vector(b.i32, true, false);
    case 607: return vector(b.u32, false, false);
    case 595: return vector(b.u32, true, false);
    case 605: return vector(b.i64, false, false);
    case 593: return vector(b.i64, true, false);
    case 608: return vector(b.u64, false, false);
    case 596: return vector(b.u64, true, false);
    default: return -1;
    }
}

// The miscellaneous vector: point size, edge flag, layer, viewport index;
// the newest generation packs the viewport index into the layer's source.
int32_t SCTargetInfo::ExportSourceIndex(uint32_t target) {
    switch (target) {
    case 1: return 0;
    case 17:
    case 27: return 2;
    case 18: return 3;
    default: return -1;
    }
}

// The packed half-precision opcodes and the one-half opcodes they pair
// with; the back ends before the two newest pack nothing.
uint32_t SCTargetInfo::UnpackedOpcode(uint32_t opcode) const {
    constexpr uint32_t kNone = 999;
    struct Pair {
        uint32_t packed;
        uint32_t unpacked;
    };
    static constexpr Pair kPairs[] = {
        {897, 831}, {858, 539}, {892, 806}, {885, 783}, {905, 943}, {865, 612}, {864, 580}, {873, 697},
        {912, 971}, {903, 925}, {875, 704}, {907, 947}, {904, 930}, {874, 700}, {881, 757},
    };
    if (family_ < 6) return kNone;
    for (const Pair& p : kPairs)
        if (p.packed == opcode) return p.unpacked;
    return kNone;
}

} // namespace sc
