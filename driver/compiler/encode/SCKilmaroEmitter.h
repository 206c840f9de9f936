/*
 * Extends SCDurnokEmitter with flat instructions and a changed set of atomics, and is itself the
 * base that SCLostramEmitter refines.
 */
#pragma once
#include "SCDurnokEmitter.h"

namespace sc {

// Compiler families 2 and 3: the flat encoding arrives, and the atomics lose
// the reverse subtract.
class SCKilmaroEmitter : public SCDurnokEmitter {
public:
    using SCDurnokEmitter::SCDurnokEmitter;

    void EncodeFLAT(uint32_t op, uint32_t ignored, uint32_t glc, uint32_t slc, uint32_t vdst, uint32_t addr,
                    uint32_t tfe, uint32_t nv, uint32_t lds, uint32_t offset, uint32_t data) override;
    uint32_t GetImageAtomicOpcode(uint32_t kind, bool isSigned, bool isFloat) const override;
    uint32_t GetBufferAtomicOpcode(uint32_t kind, bool isSigned, bool isFloat, bool is64) const override;
    // The call is virtual, so a derived class that renumbers the buffer atomics changes the flat
    // ones too unless it overrides this as well. Kind 6 yields 0 here through the same path.
    uint32_t GetFlatAtomicOpcode(uint32_t kind, bool isSigned, bool isFloat, bool is64) const override {
        return GetBufferAtomicOpcode(kind, isSigned, isFloat, is64);
    }
    uint32_t GetFlatScratchLoCode() const override { return 104; }
    uint32_t GetFlatScratchHiCode() const override { return 105; }

protected:
    int OpcodeTable() const override { return 1; }
};

} // namespace sc
