#pragma once

#include "support/ArenaVector.h"

#include <cstdint>

namespace sc {

class MachineSession;
class SCBlock;
class SCInst;
class VRegInfo;

// Where a stage's input definitions go, as both paths make them at the start
// of the program: the entry block, the list of the definitions made so far
// (one per hardware-given value, found again by what it defines) and the
// pixel stage's primitive mask, made at its first read.
struct InputDefinitionPlace {
    MachineSession* compiler;
    SCBlock* entry;
    ArenaVector<SCInst*>* definitions;
    SCInst** primitiveMask;
};

// A new definition of a value the hardware hands the program over:
// a system value or barycentric pair (`kind` 38, keyed by its code) or one
// component of an attribute's parameters (`kind` 40).
SCInst* NewInputDefinition(const InputDefinitionPlace& place, uint32_t kind, uint32_t key, uint32_t operandKind,
                           int32_t number, int32_t bytes);
// The barycentric pair or system value of `code`, made once; a later read
// of more of it widens it to `bytes`.
SCInst* BarycentricInput(const InputDefinitionPlace& place, uint32_t code, uint32_t bytes);
// Component `component` of the parameters of the attribute in input slot
// `slot` (input register `number`).
SCInst* AttributeInput(const InputDefinitionPlace& place, uint32_t slot, uint32_t number, uint32_t component);
// The primitive mask in M0, which every interpolation reads.
SCInst* PrimitiveMask(const InputDefinitionPlace& place);

// The barycentric pair an interpolation record reads.
uint32_t BarycentricCode(uint8_t record);
// The code of the input definition that carries a pixel system value of
// semantic kind `kind`.
uint32_t SystemInputCode(uint32_t kind);
// Whether a pixel input of semantic kind `kind` is a system value the
// hardware gives in vector registers (the position, the facing, the sample
// index), read as it is.
bool IsVectorSystemInput(uint32_t kind);
// Such a value where it is declared: its definition, of as many dwords as
// the declaration has components, and the stage record's flags.
SCInst* DeclarePixelSystemInput(const InputDefinitionPlace& place, uint32_t kind, uint8_t components, uint8_t record,
                                uint32_t flagBits);
// A read of it: one move per dword of the definition into `value`, at the
// end of `block` (before the reading instruction).
void ReadSystemInput(MachineSession* compiler, SCInst* definition, VRegInfo* value, SCBlock* block);
// The front face or the coverage mask read without a declaration: the
// definition a declared input of the meaning reads, the stage record's flag,
// and a move of its dword into component `component` of `value` at the end
// of the entry block, made once for the program by the caller.
void ReadUndeclaredPixelSystemValue(const InputDefinitionPlace& place, bool frontFace, VRegInfo* value,
                                    uint32_t component = 0);

// A pixel stage's interpolated attribute where it is declared: its
// parameters per component, the barycentric pair its record reads, its
// entry in the stage's input table (`tableNumber`) and its interpolation
// mode. The record's bits are the expansion's interpolation bits.
void DeclareInterpolatedAttribute(const InputDefinitionPlace& place, uint32_t slot, int32_t number, uint32_t usage,
                                  uint32_t tableNumber, uint8_t record, bool custom);
// The attribute of input slot `slot` interpolated into `value` in the entry
// block: per component the provoking vertex's parameter of a flat input, or
// the two interpolation steps over the barycentric pair, gathered by one
// combine, which it returns; null when the slot's parameters were never
// declared (nothing is made then).
SCInst* InterpolateAttribute(const InputDefinitionPlace& place, uint32_t slot, uint8_t record, VRegInfo* value);

} // namespace sc
