/*
 * Builds buffer loads and stores, and the vector register runs that gather components of a value.
 * UnformattedAccessOpcode picks a one-dword opcode, NewAddressedAccess steps it up to the wanted
 * width and fills in address and descriptor, and NewBufferAccess creates the instruction with its
 * addressing mode. Nothing here places an instruction in a block; that stays with the caller.
 */
#include "BufferAccess.h"

#include "ir/IRContext.h"
#include "ir/MachineSession.h"
#include "ir/SCInstHsaMem.h"
#include "ir/SCOperand.h"
#include "ir/SCTargetInfo.h"

namespace sc {

namespace {

constexpr uint32_t kOpcodeUntypedLoad1 = 10;
constexpr uint32_t kOpcodeUntypedStore1 = 39;
constexpr uint32_t kOpcodeFormatLoad1 = 516;
constexpr uint32_t kOpcodeFormatStore1 = 528;
constexpr uint32_t kOptionUntypedRawAccess = 174;
constexpr uint32_t kOpcodeCombine = 307;

} // namespace

SCInstMemBuf* NewBufferAccess(MachineSession* compiler, uint32_t opcode, bool indexed) {
    auto* access = dynamic_cast<SCInstMemBuf*>(SCInst::Create(*compiler, opcode));
    if (!access) compiler->Fail(CompileSession::kErrorGeneric, static_cast<int32_t>(opcode));
    // Exactly one of the two flags is set, so source 0 is taken either as an element index or as a
    // byte offset.
    access->idxen = indexed ? 1 : 0;
    access->offen = indexed ? 0 : 1;
    return access;
}

uint32_t UnformattedAccessOpcode(MachineSession* compiler, bool store, uint32_t count) {
    const uint32_t untyped = store ? kOpcodeUntypedStore1 : kOpcodeUntypedLoad1;
    const SCTargetInfo* target = compiler->TargetInfo();
    // Opcodes of one family run consecutively by width, so a three-dword store probes 39 + 2 = 41.
    // The one-dword opcode is still what gets returned, because NewAddressedAccess adds count - 1
    // itself.
    if (compiler->TestOption(kOptionUntypedRawAccess) && target && target->HasOpcode(untyped + count - 1))
        return untyped;
    return store ? kOpcodeFormatStore1 : kOpcodeFormatLoad1;
}

SCInstMemBuf* NewAddressedAccess(MachineSession* compiler, uint32_t firstOpcode, uint32_t count, bool indexed,
                                 VRegInfo* address, uint32_t swizzle, SCOperand* descriptor, uint32_t resourceSlot) {
    // The count must be at least 1, since 0 would step below the family's first opcode. Four
    // dwords from 528 give 531.
    SCInstMemBuf* access = NewBufferAccess(compiler, firstOpcode + count - 1, indexed);
    access->SetSrcValue(0, address);
    access->SetSrcSwizzle(0, swizzle);
    access->SetSrcImmed(1, 0);
    access->SetSrcOperand(resourceSlot, descriptor);
    return access;
}

SCInst* NewComponentRun(MachineSession* compiler, VRegInfo* value, uint32_t count) {
    SCInst* run = SCInst::Create(*compiler, kOpcodeCombine);
    if (!run) compiler->Fail(CompileSession::kErrorGeneric, kOpcodeCombine);
    for (uint32_t c = 0; c < count; ++c) {
        run->SetSrcValue(c, value);
        // The multiplication copies the component number into all four swizzle bytes: component 2
        // gives 0x02020202.
        run->SetSrcSwizzle(c, c * 0x01010101u);
    }
    // The size is in bytes, so three components take a 12-byte run.
    run->SetDst(0, OPERAND_VECTOR_TEMP, static_cast<int32_t>(ir::NextRegNumber(*compiler, OPERAND_VECTOR_TEMP)),
                static_cast<int>(4 * count));
    return run;
}

} // namespace sc
