#pragma once
// A hull shader's IL read once before it is expanded: whether the
// control-point phase only passes the input control points through (each
// output control point a copy of the input control point of its own index),
// and which patch-constant inputs the fork and join phases declare. The
// expansion then skips the control points' own writes and copies the inputs
// instead. Nothing is built here; the results go to the stage's
// declarations (`StageDeclarations::hullPassThrough`, `hullPhaseInputs`).
#include "support/ArenaVector.h"

#include <cstdint>

namespace sc {

class ILReader;
class MachineSession;
struct StageDeclarations;

class HullPrescan {
public:
    // A register known to hold the output control point id: the id's own
    // input (type 52) or components of a temporary (type 4) that received
    // an unchanged copy of it.
    struct IdRegister {
        uint32_t type;
        int32_t number;
        uint32_t mask;
    };

    HullPrescan(MachineSession& compiler, StageDeclarations& declarations);

    // Reads the program to its end, or to where nothing later can change
    // the answer.
    void Run(ILReader& reader);

    // Whether `type`/`number` read through `swizzle` (a source modifier
    // word) is the output control point id. Only a swizzle that selects one
    // component can be.
    bool HoldsControlPointId(uint32_t type, int32_t number, uint32_t swizzle) const;
    // Forgets the first record of temporary `number`.
    void RemoveTempEntry(int32_t number);
    // Every component the destination writes is read from the same
    // component of the source (both operands as the reader delivers them).
    static bool SwizzleIsPassThrough(const uint32_t* destination, const uint32_t* source);

    uint32_t State() const { return state_; }
    const ArenaVector<IdRegister>& IdRegisters() const { return idRegisters_; }

private:
    void ScanInput(const ILReader& reader);
    void ScanWrite(const ILReader& reader, uint32_t opcode);
    // A move into an output register keeps the pass-through only when it
    // copies the input control point of the thread's own index, register
    // for register and component for component.
    bool MovesOwnControlPoint(const uint32_t* destination, const uint32_t* source) const;

    MachineSession& compiler_;
    StageDeclarations& declarations_;
    // 0 before any phase, 1 the control-point phase, 2 a fork phase, 3 a
    // join phase.
    uint32_t state_ = 0;
    uint32_t inputControlPoints_ = 0;
    uint32_t outputControlPoints_ = 0;
    ArenaVector<IdRegister> idRegisters_;
};

// Runs the prescan for a hull stage when the client asked for the
// pass-through identification or the removal of factor writes.
void PrescanHullShaderIL(ILReader* reader, MachineSession* compiler);

} // namespace sc
