#pragma once
// The definitions through which one function's code reaches per-lane
// scratch memory. On the older generations a buffer access goes through the
// scratch resource (four scalar dwords) at the wave's scratch offset; on the
// newest a scratch access takes the flat scratch pair and a zero offset.
// Each definition is an entry pseudo (opcode 297) at the start of the
// function's entry block, made once and found again by its tag.
#include <cstdint>

namespace sc {

class MachineSession;
class SCBlock;
class SCInst;
class SCTargetInfo;

struct SCScratchSetup {
    // Older generations: the scratch resource (tag 1). Newest: the flat
    // scratch definition (a pair of kind 7).
    SCInst* resource = nullptr;
    // Older generations: the wave's scratch offset (tag 2). Newest: the
    // zero-offset definition (tag 3).
    SCInst* offset = nullptr;
};

// The definition kind the entry pseudos of the set-up carry (their first
// argument); the second argument is the tag.
constexpr uint32_t kScratchDefinition = 41;
constexpr uint32_t kScratchResourceTag = 1, kScratchOffsetTag = 2, kScratchZeroOffsetTag = 3;
// A subroutine's stack register as its caller hands it over.
constexpr uint32_t kScratchIncomingStackTag = 5;
constexpr uint32_t kScratchResourceBytes = 16, kScratchOffsetBytes = 4;

// Where the hardware of the older generations writes the wave's scratch
// offset (the register after the stage's inputs, which end at `inputsEnd`)
// and the scratch resource (the next four-register boundary).
struct SCScratchEntryRegisters {
    uint32_t offset;
    uint32_t resource;
    uint32_t End() const { return resource + kScratchResourceBytes / 4; }
};
inline SCScratchEntryRegisters ScratchEntryRegistersAfter(uint32_t inputsEnd) {
    return {inputsEnd, (inputsEnd + 1 + 3) / 4 * 4};
}

// Whether scratch memory is reached through scratch instructions (the
// newest generation) rather than buffer accesses.
bool UsesScratchInstructions(const SCTargetInfo& target);
// The set-up of the function entered at `entry`, made on first need.
SCScratchSetup GetScratchSetup(MachineSession& compiler, SCBlock* entry);
// The set-up already present at `entry` (members null where none is).
SCScratchSetup FindScratchSetup(SCBlock* entry);

} // namespace sc
