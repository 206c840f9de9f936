/*
 * Rewrites the emits and ring exports of a geometry program so that counters held in registers
 * decide where a vertex lands and when vertices stop. FinishGeometryStage makes the counters in
 * the entry block and then walks the block list once: a ring export gets its stream's counter as a
 * source, and an emit gets, behind it, the code that steps the counters and spoils them at the
 * emit limit. CounterBuilder makes the single instructions, and GuardEmitWithReturn splits the
 * block where a return is wanted too. Exports need their stream words before this runs, since the
 * word picks the counter.
 */
#include "Durnok.h"

#include "Block.h"
#include "CFG.h"
#include "FrontEndSession.h"
#include "IRInst.h"
#include "IROpcodes.h"
#include "VRegInfo.h"

namespace sc {

namespace {

constexpr int32_t kTypeR = 0;
constexpr uint64_t kFirstOnly = 0x44444477u;
constexpr uint64_t kReadX = 0x00000000u;
constexpr uint64_t kReadAll = 0x03020100u;
constexpr int32_t kTypeRingHandle = 48;
constexpr int32_t kMaxStreams = 4;
// A vertex counter with this value makes the ring writes of the vertex
// land outside the ring: the vertex is dropped.
constexpr uint32_t kDiscardCounter = 0xFFF00000u;
// Each emit is guarded by a return once the emits reach the limit.
constexpr uint32_t kOptionReturnPastLimit = 170;
// The zero test of an if's condition.
constexpr uint32_t kRunsWhereZero = 6;

struct CounterBuilder {
    CFG* cfg;
    FrontEndSession* compiler;

    VRegInfo* Temp() const { return cfg->FindOrCreateVReg(kTypeR, compiler->NextDescendingId(), 0); }
    IRInst* New(int32_t opcode, VRegInfo* dst) const {
        IRInst* inst = IRInst::Create(opcode, compiler, false);
        inst->SetOperandVReg(0, dst, compiler);
        inst->SetOperandSwizzle(0, kFirstOnly);
        return inst;
    }
    void Read(IRInst* inst, int32_t i, VRegInfo* reg) const {
        inst->SetOperandVReg(i, reg, compiler);
        inst->SetOperandSwizzle(i, kReadX);
    }
    void Literal(IRInst* inst, int32_t i, uint32_t value) const {
        const uint32_t values[4] = {value, value, value, value};
        inst->SetSrcLiteralInt4(cfg, i, values);
    }
    // counter := 0.0, at the end of the entry block.
    VRegInfo* Counter() const {
        // The bits of 0.0f are all zero, so the integer add and the unsigned compare that read
        // this register start from 0 although a float move fills it.
        VRegInfo* counter = Temp();
        IRInst* zero = New(IrMovFloat, counter);
        static const float kZero[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        zero->SetSrcLiteralFloat4(cfg, 1, kZero);
        cfg->AppendInst(zero, cfg->EntryBlock());
        return counter;
    }
    // limit > counter, into a new temporary.
    IRInst* Below(uint32_t limit, VRegInfo* counter) const {
        // The result is nonzero while the counter is below the limit: with a limit of 4, counts 0
        // to 3 pass and 4 gives 0.
        IRInst* test = New(IrSetGTUint, Temp());
        Literal(test, 1, limit);
        Read(test, 2, counter);
        return test;
    }
    // Source and destination are one register, so the place of this instruction decides whether a
    // reader sees the count with or without the current emit.
    IRInst* Increment(VRegInfo* counter) const {
        IRInst* add = New(IrAddInt, counter);
        Read(add, 1, counter);
        Literal(add, 2, 1);
        return add;
    }
};

// Splits `block` in front of `emit` and puts between the halves an if
// whose then arm returns when the emits counted in `emitted` reached the
// limit; answers the block that now holds the emit.
Block* GuardEmitWithReturn(IRInst* emit, Block* block, VRegInfo* emitted, uint32_t limit, const CounterBuilder& b) {
    CFG* cfg = b.cfg;
    FrontEndSession* compiler = b.compiler;
    Block* rest = Block::Create(Block::Kind::kSimple, cfg, compiler);
    // Live instructions from the emit on move over in their order; the next one is read before
    // Unlink takes the node out of the list.
    for (IRInst* inst = emit; inst && inst != block->ExitMarker();) {
        IRInst* next = static_cast<IRInst*>(inst->next);
        if (inst->Flags() & IRInst::kFlagLive) {
            inst->Unlink();
            rest->Append(inst);
        }
        inst = next;
    }
    // The edges out belong to the second half now; the first half gets its single edge, to the
    // test, further down.
    while (block->SuccessorCount() > 0) {
        Block* to = block->Successor(0);
        block->RemoveSuccessor(to);
        if (to) rest->AddSuccessor(to);
    }
    Block* test = Block::Create(Block::Kind::kSimple, cfg, compiler);
    IRInst* room = b.Below(limit, emitted);
    cfg->AppendInst(room, test);
    // The condition has no destination and reads the compare's result. With a limit of 4 the first
    // four emits find 0 to 3 in the counter and pass; a fifth finds 4, the compare gives 0 and the
    // then arm returns.
    IRInst* condition = IRInst::Create(IrCmp1D, compiler, false);
    b.Read(condition, 1, room->GetOperand(0)->vreg);
    condition->SetOperandCount(1);
    condition->KindData(0) = kRunsWhereZero;
    Block* header = Block::CreateIfHeader(cfg, compiler, condition, nullptr, false);
    cfg->RegisterInstOperands(condition);
    Block* thenArm = header->ThenBlock();
    IRInst* ret = IRInst::Create(IrDynamicReturn, compiler, false);
    ret->KindData(0) = emit->KindData(0);
    cfg->AppendInst(ret, thenArm);
    cfg->AddPendingTransfer(ret);
    Block* elseArm = Block::Create(Block::Kind::kSimple, cfg, compiler);
    header->SetElseBlock(elseArm);
    Block* footer = header->Footer();
    Block* where = block;
    // Each block goes behind the one before, so the construct lies in one stretch of the block
    // list, in the order test, header, arms, footer, rest.
    for (Block* made : {test, header, thenArm, elseArm, footer, rest}) {
        made->SetLoopDepth(block->LoopDepth());
        cfg->InsertBlockAfter(where, made);
        where = made;
    }
    block->AddSuccessor(test);
    test->AddSuccessor(header);
    header->AddSuccessor(thenArm);
    header->AddSuccessor(elseArm);
    thenArm->AddSuccessor(footer);
    elseArm->AddSuccessor(footer);
    footer->AddSuccessor(rest);
    return rest;
}

} // namespace

void Durnok::FinishGeometryStage(FrontEndSession* compiler) {
    CFG* cfg = compiler->GetFrontEndCFG();
    const CounterBuilder b{cfg, compiler};
    const bool limited = (cfg->Flags() & (CFG::kFlagLimitEmits | CFG::kFlagLimitEmitsToo)) != 0;
    const bool returnPastLimit = limited && compiler->TestOption(kOptionReturnPastLimit);
    // SingleActiveStream answers -1 for two or more active streams and also for none, so both
    // cases count as several here.
    const bool several = SingleActiveStream(compiler) == -1;
    const uint32_t limit = static_cast<uint32_t>(cfg->EmitLimit());
    const int32_t streams = ConstantH() < kMaxStreams ? ConstantH() : kMaxStreams;

    // With a single stream its own counter already counts the emits, so a total across streams is
    // needed only for several.
    VRegInfo* total = limited && several ? b.Counter() : nullptr;
    VRegInfo* emitted = returnPastLimit ? b.Counter() : nullptr;
    VRegInfo* counters[kMaxStreams] = {};
    for (int32_t s = 0; s < streams; ++s) counters[s] = b.Counter();
    // A stream word comes from the program; one past the streams has no
    // counter to read.
    auto counterOf = [&](const IRInst* inst) {
        const uint32_t s = inst->StreamWord();
        if (s >= static_cast<uint32_t>(streams)) compiler->Fail(CompileSession::kErrorGeneric, static_cast<int32_t>(s));
        return counters[s];
    };

    for (Block* block = cfg->FirstBlock(); block;) {
        // Taken before any split, so the blocks a guard adds are not walked from the list; the
        // inner loop goes on in the half that holds the emit.
        Block* following = cfg->NextBlock(block);
        for (IRInst* inst = block->FirstInstruction(); inst && inst != block->ExitMarker();) {
            if (inst->Opcode() == IrExportRingYB) {
                VRegInfo* counter = counterOf(inst);
                // Operand 3 becomes the counter and operand 4 the ring handle. Their uses are
                // added by hand because this instruction is in the graph already.
                inst->SetOperandCount(4);
                b.Read(inst, 3, counter);
                counter->AddUse(3, inst);
                // The export is a link of the ring handle's chain: it reads
                // the link before it, so the message that ends its vertex
                // keeps it and what it writes.
                VRegInfo* ring = cfg->FindOrCreateVReg(kTypeRingHandle, 0, 0);
                inst->SetOperandVReg(4, ring, compiler);
                inst->SetOperandSwizzle(4, kReadAll);
                ring->AddUse(4, inst);
            }
            if (inst->Opcode() != IrEmit && inst->Opcode() != IrEmitThenCut) {
                inst = static_cast<IRInst*>(inst->next);
                continue;
            }
            VRegInfo* own = counterOf(inst);
            // The guard's answer replaces `block`, which the inner loop's end test and `place`
            // both read, so the counter code lands behind the emit in the new half.
            if (returnPastLimit) block = GuardEmitWithReturn(inst, block, emitted, limit, b);
            IRInst* last = inst;
            auto place = [&](IRInst* made) {
                block->InsertInstAfter(last, made);
                cfg->RegisterInstOperands(made);
                last = made;
            };
            if (limited) {
                VRegInfo* compared = own;
                if (several) {
                    // This compare stands in front of the emit and becomes its last source; the
                    // total does not yet include the emit.
                    IRInst* room = b.Below(limit, total);
                    block->InsertBefore(inst, room);
                    cfg->RegisterInstOperands(room);
                    VRegInfo* roomReg = room->GetOperand(0)->vreg;
                    inst->AppendSrcVReg(roomReg, compiler);
                    inst->SetOperandSwizzle(inst->OperandCount(), kReadX);
                    roomReg->AddUse(inst->OperandCount(), inst);
                    compared = total;
                }
                // The test comes before the increments, hence limit - 1. With a limit of 4, emits
                // that find 0, 1 or 2 leave the counters alone; the fourth finds 3, the compare
                // gives 0, and what is written after it is dropped.
                IRInst* keep = b.Below(limit - 1, compared);
                place(keep);
                VRegInfo* keepReg = keep->GetOperand(0)->vreg;
                // The counters of all streams are overwritten, not just the emit's own, because
                // the limit covers the emits of the streams together.
                for (int32_t t = 0; t < streams; ++t) {
                    IRInst* select = b.New(IrCndEInt, counters[t]);
                    b.Read(select, 1, keepReg);
                    b.Literal(select, 2, kDiscardCounter);
                    b.Read(select, 3, counters[t]);
                    place(select);
                }
                if (several) place(b.Increment(total));
                if (returnPastLimit) place(b.Increment(emitted));
            }
            // Must stay behind the compare and the selects, which work on the count before this
            // emit. A spoiled counter becomes 0xFFF00001 here; with one stream the next emit
            // compares that value, finds it past the limit and sets it back to 0xFFF00000.
            place(b.Increment(own));
            inst = static_cast<IRInst*>(last->next);
        }
        block = following;
    }
}

} // namespace sc
