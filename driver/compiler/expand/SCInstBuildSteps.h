#pragma once
// The steps every builder is made of: a destination form, then sources
// appended in slot order, then the fields. Shared by the builder families;
// not for expansions, which call the builders.
#include "SCInstBuilders.h"

namespace sc::build {

SCInst* WithTemp(MachineSession& c, uint32_t opc, uint32_t kind, uint16_t dwords);
SCInst* Vector(MachineSession& c, uint32_t opc, uint16_t n);
SCInst* Scalar(MachineSession& c, uint32_t opc, uint16_t n);
SCInst* Mask(MachineSession& c, uint32_t opc);
SCInst* To(MachineSession& c, uint32_t opc, SCOperand* dst);
SCInst* Tmpl(MachineSession& c, uint32_t opc, SCRegTemplate t);
SCInst* Reg(MachineSession& c, uint32_t opc, int32_t reg, int size);

SCInst* Src(SCInst* inst, SCInst* a);
SCInst* Imm(SCInst* inst, uint32_t k);
SCInst* Ref(MachineSession& c, SCInst* inst, SCOperandRef r);
SCInst* Copy(MachineSession& c, SCInst* inst, SCSrcRef s);
SCInst* Opnd(SCInst* inst, SCOperand* o);
SCInst* Imm64(SCInst* inst, uint64_t q);
// Slot bindings fill the slot they name, whatever was set before.
void Bind(SCInst* inst, SCSlotInst b);
void Bind(MachineSession& c, SCInst* inst, SCSlotRef b);
void Bind(SCInst* inst, SCSlotImm k);
SCInst* Cond(SCInst* inst, uint32_t cc);
// A negative value leaves the field as the constructor set it.
SCInst* Modes(SCInst* inst, int rm, int fm, int ie);
// Kind, direction (null leaves it), bounds flag and applied opcode of a DPP
// instruction; other classes are left alone.
void SetDppFields(SCInst* inst, uint32_t kind, const uint32_t* direction, uint8_t boundsOff, uint32_t op);

} // namespace sc::build
