#pragma once

#include <cstdint>

namespace sc {

// One row of the front-end opcode descriptor table: what the factory of an
// opcode puts into its descriptor.
struct OpcodeRow {
    // How a new instruction of the opcode is initialised.
    enum class Init : uint8_t {
        kDefault, // no destination, no sources
        kPlain, // destination flag and source count as given
        kTexture,
        kBuffer,
        kGradient,
        kQuad,
        kLoadConst,
        kLoad,
        kLoadInterp,
        kPhi,
        kScratchLoad,
        kExport,
        kRing, // an export to the geometry ring: as kExport, with a destination
        kUavLoad, // as kPlain, with the address's and the data's identity swizzle words
        kUavReadXchg, // as kPlain, its flag word marking the returned value
    };
    // What the descriptor answers as its source count.
    enum class Sources : uint8_t {
        kDefault, // -1: the instruction's own count applies
        kFixed,
        kCount,
        kExtra,
        kTexture,
        kBuffer,
        kGradient,
        kQuad,
    };

    // Which emitter of the machine assembler receives an instruction of the
    // opcode.
    enum class Translate : uint8_t {
        kNone, // handled by its block or another phase
        kGeneric,
        kTexture,
        kQuad,
        kBuffer,
        kKill,
        kCompareKill,
        kMove,
        kIndexedMove,
        kExport,
        kScratchLoad,
        kScratchStore,
        kCalleeDef,
        kUavLoad,
        kUavAtomic, // unordered-access stores and atomics
    };

    uint16_t opcode;
    const char* className;
    const char* baseName;
    int8_t operandClass;
    uint32_t propertyWord;
    uint8_t flags[10];
    Init init;
    int8_t destination; // 1 destination, 0 none, -1 default
    int8_t initSources;
    bool marks;
    Sources sources;
    int8_t sourceCount;
    bool folds;
    int32_t extra;
    Translate translate;
};

// The descriptor rows of the front-end opcodes. Opcodes without a row (0-12,
// 276, 277 and those whose descriptors are not built yet) have no
// descriptor.
class OpcodeTable {
public:
    static constexpr uint32_t kOpcodeCount = 986;

    static const OpcodeRow* Find(uint32_t opcode);
    // Numbers that never have a descriptor (0-12, 276, 277); any other
    // number of the table without a row is one whose row is not built.
    static bool IsEmptyEntry(uint32_t opcode) { return opcode <= 12 || opcode == 276 || opcode == 277; }
};

} // namespace sc
