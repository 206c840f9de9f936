#pragma once
// The 64-bit scalar operations wave control flow and the EXEC passes make
// on lane masks, found by their generic operation: one table, so that every
// pass builds the same instruction for the same operation. An operation no
// row has answers the no-opcode 310, whose factory makes nothing.
#include <cstdint>

namespace sc::lanemask {

enum Generic : uint32_t {
    kOrNot = 3,
    kNot = 4,
    kMove = 6,
    kAndSaveExec = 9,
    kOrSaveExec = 11,
    kWholeQuad = 14,
    kOr = 16,
    kAnd = 17,
    kAndNot = 18,
    kXor = 19,
};

constexpr uint32_t kNoOpcode = 310;

constexpr uint32_t Opcode(uint32_t generic) {
    switch (generic) {
    case kOrNot: return 465;
    case kNot: return 462;
    case kMove: return 448;
    case kAndSaveExec: return 340;
    case kOrSaveExec: return 469;
    case kWholeQuad: return 501;
    case kOr: return 468;
    case kAnd: return 339;
    case kAndNot: return 335;
    case kXor: return 506;
    default: return kNoOpcode;
    }
}

} // namespace sc::lanemask
