/*
 * Builds a small shader stage by hand so that tests can examine how interface registers are
 * assigned. The constructor begins the stage, and the builders then put declarations in the entry
 * block and exports in the exit block of that one graph. Assign runs the hardware object's pixel
 * input assignment over it, after which Records, ExitClasses and Place turn the outcome into
 * values a test can compare. Declarations must therefore be added before Assign is called.
 */
#pragma once

#include "FrontEndHarness.h"

#include "frontend/Durnok.h"
#include "frontend/IROpcodes.h"
#include "frontend/OpcodeInfo.h"
#include "frontend/VRegInfo.h"

#include <array>
#include <string>
#include <vector>

namespace sc {

// Packs kind from bit 24, semantic from bit 16 and index from bit 0, so Word(1, 6, 3) is
// 0x01060003. Nothing is masked: an index above 0xFFFF would run into the semantic.
constexpr uint32_t Word(uint32_t kind, uint32_t semantic, uint32_t index) {
    return (kind << 24) | (semantic << 16) | index;
}

// A stage of one kind on one generation, with the input declarations a
// test adds to its entry block and the exports it adds to its exit block,
// in program order.
struct StageInterface {
    explicit StageInterface(uint32_t chip = 11, uint32_t stage = 1) : h(false, chip) { h.BeginStage(stage); }

    // The cast is unchecked, so the chip given to the constructor must be one whose hardware
    // object is a Durnok.
    Durnok* hw() { return static_cast<Durnok*>(h.compiler()->HardwareObject()); }
    CFG* cfg() { return h.cfg(); }

    IRInst* Decl(int32_t type, int32_t number, uint32_t inputType, std::array<uint32_t, 4> words,
                 uint64_t mask = IRInst::kWriteAll, uint8_t flagsA = 0, uint8_t flagsB = 0) {
        IRInst* decl = IRInst::Create(IrLoadInterp, h.compiler(), true);
        VRegInfo* reg = cfg()->FindOrCreateVReg(type, number, 0);
        decl->SetOperandVReg(0, reg, h.compiler());
        decl->SetOperandSwizzle(0, mask);
        for (int32_t k = 0; k < 4; ++k) decl->KindData(k) = words[k];
        decl->KindData(4) = inputType;
        decl->SetInterpFlagsA(flagsA);
        decl->SetInterpFlagsB(flagsB);
        cfg()->EntryBlock()->Append(decl);
        // Append is given just the instruction, so the register's definition is recorded here by
        // hand.
        reg->AddDef(decl);
        return decl;
    }
    // An export of `type` at `location` reading register R `source`.
    IRInst* Export(uint32_t type, uint32_t location, std::array<uint32_t, 4> words, uint64_t mask, int32_t source = 1,
                   uint64_t swizzle = IRInst::kIdentitySwizzle) {
        IRInst* exportInst = IRInst::Create(IrExport, h.compiler(), true);
        VRegInfo* reg = cfg()->FindOrCreateVReg(static_cast<int32_t>(type), static_cast<int32_t>(location), 0);
        exportInst->SetFlags2(IRInst::kFlag2Destination);
        exportInst->SetOperandVReg(0, reg, h.compiler());
        exportInst->SetOperandSwizzle(0, mask);
        exportInst->SetOperandVReg(1, cfg()->FindOrCreateVReg(0, source, 0), h.compiler());
        exportInst->SetOperandSwizzle(1, swizzle);
        for (int32_t k = 0; k < 4; ++k) exportInst->KindData(k) = words[k];
        // The destination's type and number are repeated in the instruction's own data, and must
        // agree with operand 0.
        exportInst->KindData(4) = type;
        exportInst->KindData(5) = location;
        cfg()->AppendInst(exportInst, cfg()->ExitBlock());
        return exportInst;
    }
    template <class Body> int32_t Run(Body&& body) { return h.compiler()->RunGuarded(body); }
    // A plain interpolated input of generic components 0-3 of `index`.
    IRInst* Generic(int32_t number, uint32_t index) {
        // All four components share one word; index 2 gives 0x01060002 four times.
        const uint32_t w = Word(1, 6, index);
        return Decl(23, number, 23, {w, w, w, w});
    }
    int32_t Assign() {
        return h.compiler()->RunGuarded([&] { hw()->AssignPixelInputs(cfg()); });
    }
    // Copies the records in index order, so a list taken before Assign does not follow later
    // changes.
    std::vector<InterfaceRecord> Records(bool pixel) {
        std::vector<InterfaceRecord> out;
        for (uint32_t i = 0; i < hw()->InterfaceRecordCount(pixel); ++i)
            out.push_back(hw()->GetInterfaceRecord(pixel, i));
        return out;
    }

    FrontEndHarness h;
};

// The exit block as descriptor classes (without "Ir"), one per instruction.
inline std::string ExitClasses(CFG* cfg) {
    std::string out;
    Block* exit = cfg->ExitBlock();
    for (IRInst* inst = exit->FirstInstruction(); inst && inst != exit->ExitMarker();
         inst = static_cast<IRInst*>(inst->next))
        out += (out.empty() ? "" : ",") + std::string(inst->Info()->ClassName() + 2);
    return out;
}

// Gives the destination as type:number, such as 23:3, from the operand's own fields rather than
// its register object.
inline std::string Place(const IRInst* inst) {
    const Operand* dst = inst->GetOperand(0);
    return std::to_string(dst->regType) + ":" + std::to_string(dst->regNum);
}

} // namespace sc
