/*
 * Wraps the whole body of a shader graph in an if that skips it for culled patches.
 * CullPatchByLdsWord puts a test block behind the entry, which reads one word of the local data
 * share at an address built from internal constants and the patch's index. An if header then leads
 * either to a small block that writes a NaN position or to the old body, and both arms join in a
 * footer before the exit. ComputePatchLdsAddress supplies the patch's base address, and Emitter
 * builds the instructions of both functions.
 */
#include "Durnok.h"

#include "CFG.h"
#include "FrontEndSession.h"
#include "IRInst.h"
#include "IROpcodes.h"
#include "VRegInfo.h"

namespace sc {

namespace {

constexpr int32_t kTypeR = 0;
constexpr int32_t kTypeEP = 6;
constexpr int32_t kTypeSystemInput = 34;
constexpr int32_t kTypeConstantBuffer = 63;
// One byte per component, x lowest: 0x77 writes x and 0x44 leaves y, z and w as they were.
constexpr uint64_t kFirstOnly = 0x44444477u;
// The kind-data word of a constant-buffer load that names its buffer.
constexpr int32_t kBufferNumberWord = 8;
// The zero test of a conditional branch on a value.
constexpr uint32_t kRelationZero = 6;
// A position write the compiler added itself.
constexpr uint32_t kFlagAddedWrite = 1u << 1;
// A floating-point NaN pattern.
constexpr uint32_t kNaN = 0xFFE00000u;

// Repeats the component number in all four bytes, so component 2 gives 0x02020202 and every
// channel reads z.
uint64_t Replicate(int32_t component) { return 0x01010101u * static_cast<uint32_t>(component); }

// Builds the instructions of one block, each new temporary from the
// descending counter.
struct Emitter {
    CFG* cfg;
    FrontEndSession* compiler;
    Block* block;

    VRegInfo* Temp() const { return cfg->FindOrCreateVReg(kTypeR, compiler->NextDescendingId(), 0); }
    // The instruction belongs to no block until Append, so its sources are filled in first. Append
    // adds at the end, which makes the order of the calls the order of execution.
    IRInst* New(int32_t opcode, VRegInfo* dst, uint64_t mask) const {
        IRInst* inst = IRInst::Create(opcode, compiler, false);
        inst->SetOperandVReg(0, dst, compiler);
        inst->SetOperandSwizzle(0, mask);
        return inst;
    }
    void Source(IRInst* inst, int32_t i, VRegInfo* reg, int32_t component) const {
        inst->SetOperandVReg(i, reg, compiler);
        inst->SetOperandSwizzle(i, Replicate(component));
    }
    void Literal(IRInst* inst, int32_t i, uint32_t value) const {
        // All four words are equal, so it does not matter which component the reader picks. The
        // bits go in as an integer, which lets a float pattern such as the NaN through unchanged.
        const uint32_t values[4] = {value, value, value, value};
        inst->SetSrcLiteralInt4(cfg, i, values);
    }
    IRInst* Append(IRInst* inst) const {
        cfg->AppendInst(inst, block);
        return inst;
    }
    // A temporary holding constant vector `index` of the internal buffer.
    VRegInfo* LoadConstants(int32_t buffer, int32_t index) const {
        VRegInfo* temp = Temp();
        IRInst* load = New(IrCbLoad, temp, IRInst::kWriteAll);
        load->SetOperandVReg(1, cfg->FindOrCreateVReg(kTypeConstantBuffer, buffer, 0), compiler);
        load->SetOperandSwizzle(1, IRInst::kIdentitySwizzle);
        Literal(load, 2, static_cast<uint32_t>(index));
        // The buffer's number is given twice, as the register of source 1 and in the kind data,
        // and the two must agree.
        load->KindData(kBufferNumberWord) = static_cast<uint32_t>(buffer);
        Append(load);
        return temp;
    }
};

} // namespace

// Appends index * stride + base to the block and returns the register holding the result in x.
// Index 3, stride 64 and base 256 give 448. The other components of that register still hold
// loaded constants.
VRegInfo* Durnok::ComputePatchLdsAddress(FrontEndSession* compiler, Block* block) {
    CFG* cfg = compiler->GetFrontEndCFG();
    const Emitter e{cfg, compiler, block};
    const int32_t buffer = InternalConstantBuffer();
    VRegInfo* patch = e.Temp();
    VRegInfo* system = cfg->FindOrCreateVReg(kTypeSystemInput, 0, 0);
    IRInst* index = e.New(RecordModeBits() != 0 ? IrAndInt : IrMovFloat, patch, kFirstOnly);
    e.Source(index, 1, system, 2);
    // The mask clears the top bit, so 0x80000005 becomes 5. Without record mode bits the
    // instruction is a plain move and has no second source.
    if (index->Opcode() == IrAndInt) e.Literal(index, 2, 0x7FFFFFFFu);
    e.Append(index);

    VRegInfo* stride = e.LoadConstants(buffer, InternalEntryVector(6));
    // The product overwrites x of the register the constants were loaded into. That loses nothing
    // needed later, as the stride is read by this same instruction and entry 7 gets a load of its
    // own below.
    IRInst* scaled = e.New(IrMulInt24, stride, kFirstOnly);
    e.Source(scaled, 1, patch, 0);
    e.Source(scaled, 2, stride, InternalEntryComponent(6));
    e.Append(scaled);
    VRegInfo* address = e.LoadConstants(buffer, InternalEntryVector(7));
    IRInst* sum = e.New(IrAddInt, address, kFirstOnly);
    e.Source(sum, 1, address, InternalEntryComponent(7));
    e.Source(sum, 2, stride, 0);
    e.Append(sum);
    return address;
}

// Only the first edge out of the entry and the first into the exit are moved, so the graph must
// have one way into the body and one way out; another would bypass the guard.
void Durnok::CullPatchByLdsWord(FrontEndSession* compiler) {
    CFG* cfg = compiler->GetFrontEndCFG();
    Block* entry = cfg->EntryBlock();
    Block* exit = cfg->ExitBlock();
    Block* body = entry->SuccessorCount() ? entry->Successor(0) : nullptr;
    Block* last = exit->PredecessorCount() ? exit->Predecessor(0) : nullptr;
    // A graph without a body between its entry and exit has nothing to
    // guard, and no block to hang the guard on.
    if (!body || !last || body == exit || last == entry) compiler->Fail(CompileSession::kErrorGeneric, -1);
    // The footer takes over this edge to the exit once both arms are joined.
    last->RemoveSuccessor(exit);

    Block* test = Block::Create(Block::Kind::kSimple, cfg, compiler);
    entry->RemoveSuccessor(body);
    entry->AddSuccessor(test);
    cfg->InsertBlockAfter(entry, test);
    Block* culled = Block::Create(Block::Kind::kSimple, cfg, compiler);
    cfg->InsertBlockAfter(test, culled);

    // The culled patch's position: every component a NaN.
    if (IRInst* position = cfg->Export(CFG::kPositionExport)) {
        const Emitter e{cfg, compiler, culled};
        // Writing the register of the existing export means the export finds a position there
        // whichever arm ran.
        IRInst* nan = e.New(IrMovFloat, position->GetOperand(0)->vreg, IRInst::kWriteAll);
        e.Literal(nan, 1, kNaN);
        e.Append(nan);
    } else {
        const Emitter e{cfg, compiler, last};
        IRInst* nan = e.New(IrMovFloat, cfg->FindOrCreateVReg(kTypeEP, 0, 0), IRInst::kWriteAll);
        e.Literal(nan, 1, kNaN);
        e.Append(nan);
        // The write makes the position's export; a graph that cannot take
        // one keeps the write itself as its position.
        if (!cfg->Export(CFG::kPositionExport)) cfg->SetExport(CFG::kPositionExport, nan);
        nan->SetFlags(kFlagAddedWrite);
    }

    const Emitter e{cfg, compiler, test};
    VRegInfo* control = e.LoadConstants(InternalConstantBuffer(), ConstantN());
    // Moves the selected constant into x of its own register, where the address computation below
    // reads it.
    IRInst* word = e.New(IrMovFloat, control, kFirstOnly);
    e.Source(word, 1, control, ConstantO());
    e.Append(word);
    VRegInfo* base = ComputePatchLdsAddress(compiler, test);
    VRegInfo* address = e.Temp();
    // The constant counts in steps of 16 from the patch's base: a constant of 3 and a base of 448
    // give 496.
    IRInst* offset = e.New(IrMulAddInt24, address, kFirstOnly);
    e.Source(offset, 1, control, 0);
    e.Literal(offset, 2, 16);
    e.Source(offset, 3, base, 0);
    e.Append(offset);
    VRegInfo* value = e.Temp();
    IRInst* read = e.New(IrLDSRead, value, kFirstOnly);
    e.Source(read, 1, address, 0);
    e.Append(read);
    VRegInfo* flag = e.Temp();
    IRInst* nonZero = e.New(IrSetNEInt, flag, kFirstOnly);
    e.Source(nonZero, 1, value, 0);
    e.Literal(nonZero, 2, 0);
    e.Append(nonZero);

    IRInst* condition = IRInst::Create(IrCmp1D, compiler, false);
    condition->SetOperandVReg(1, flag, compiler);
    condition->SetOperandSwizzle(1, 0);
    condition->SetOperandCount(1);
    // A word of 0 makes the flag 0, the zero test holds and the culled arm is taken; any other
    // word leads to the body.
    condition->KindData(0) = kRelationZero;
    Block* header = Block::CreateIfHeader(cfg, compiler, condition, culled, false);
    // The condition hangs on the header and never goes through Append, so its operands are
    // registered here.
    cfg->RegisterInstOperands(condition);
    header->SetElseBlock(body);
    header->SetNestingLevel(0);
    // The culled block already follows the test, so the header slips in between: entry, test,
    // header, culled, body.
    cfg->InsertBlockAfter(test, header);
    test->AddSuccessor(header);
    header->AddSuccessor(culled);
    header->AddSuccessor(body);

    Block* footer = header->Footer();
    Block* thenEnd = header->WalkToConstructEnd();
    Block* elseEnd = header->WalkToConstructEndFromBody(body);
    cfg->InsertBlockAfter(elseEnd, footer);
    for (Block* end : {thenEnd, elseEnd})
        if (!end->IsBreak() && !end->IsContinue()) end->AddSuccessor(footer);
    footer->AddSuccessor(exit);
}

} // namespace sc
