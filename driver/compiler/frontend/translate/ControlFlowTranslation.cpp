// The graph's ifs and loops become the machine regions the direct path
// builds for them: an if a machine if-then-else with its branch in the
// region's header, a loop a while loop entered at its body, a break at the
// end of an if arm an edge from that arm to the loop's exit. What the
// joins merge is settled beforehand (MergedValues.cpp).
#include "IRTranslator.h"

#include "frontend/Block.h"
#include "frontend/CFG.h"
#include "frontend/IRInst.h"
#include "frontend/IROpcodes.h"
#include "frontend/VRegInfo.h"
#include "ilexpand/MachineOpcodeMap.h"
#include "ir/CFRegion.h"
#include "ir/IRContext.h"
#include "ir/LoopBreakEdges.h"
#include "ir/MachineSession.h"
#include "ir/SCBlock.h"
#include "ir/SCCFG.h"
#include "ir/SCInst.h"
#include "ir/SCTargetInfo.h"
#include "support/Arena.h"

namespace sc {

namespace {

// The machine branches of an if: the then arm runs where the tested
// component is zero, or where it is not.
constexpr uint32_t kMachineIfZero = 283;
constexpr uint32_t kMachineIfNonZero = 284;
// The relations of a single-source test.
constexpr uint32_t kRelationZero = 6;
constexpr uint32_t kRelationNonZero = 7;
constexpr uint32_t kWriteW = 0x77444444u;
constexpr uint32_t kSelectW = 0x03030303u;
constexpr uint32_t kMinusOne = 0xFFFFFFFFu;

// The component a swizzle selects at `channel`, in every channel.
uint32_t Broadcast(uint32_t swizzle, uint32_t channel) { return ((swizzle >> (8 * channel)) & 0xFFu) * 0x01010101u; }

} // namespace

struct IRTranslator::FlowConstruct {
    Block* header = nullptr;
    CFRegion* region = nullptr;
    bool loop = false;
    // A break ended the arm being built.
    bool broken = false;
    // The then arm left the loop and the else arm follows the if.
    bool closed = false;
    // A counted loop: what is left of its count, the loop register and the
    // constant's value with the swizzle of its step.
    VRegInfo* remaining = nullptr;
    VRegInfo* loopIndex = nullptr;
    VRegInfo* constant = nullptr;
    uint32_t stepSwizzle = 0;
    // Continues: a loop's flag of the lanes that continued; an if a
    // continue left from; a guard skipping the rest of `owner` for those
    // lanes.
    VRegInfo* continueFlag = nullptr;
    bool continued = false;
    bool guard = false;
    FlowConstruct* owner = nullptr;
};

uint32_t IRTranslator::MoveOpcode() const {
    int32_t move = MachineOpcodeOf(IrMovFloat);
    const int32_t alternate = AlternateMachineOpcodeOf(IrMovFloat);
    const SCTargetInfo* target = Machine()->TargetInfo();
    if (alternate >= 0 && target && target->IsOpcodeSupported(static_cast<uint32_t>(alternate))) move = alternate;
    if (move < 0) Unsupported(IrMovFloat);
    return static_cast<uint32_t>(move);
}

SCInst* IRTranslator::EmitMapped(int32_t opcode, VRegInfo* dst, uint32_t mask, const AluSource* sources,
                                 int32_t count) {
    uint32_t condition = 0;
    int32_t machine = MachineOpcodeOf(opcode, &condition);
    const int32_t alternate = AlternateMachineOpcodeOf(opcode);
    const SCTargetInfo* target = Machine()->TargetInfo();
    if (alternate >= 0 && target && target->IsOpcodeSupported(static_cast<uint32_t>(alternate))) machine = alternate;
    if (machine < 0) Unsupported(opcode);
    SCInst* emitted = EmitAlu(static_cast<uint32_t>(machine), opcode, dst, mask, sources, count, false);
    if (condition != 0) SetCondition(emitted, condition, opcode);
    return emitted;
}

bool IRTranslator::IsCountedLoopExit(const Block* block) const {
    if (!constructs_ || constructs_->Empty()) return false;
    const FlowConstruct* top = constructs_->Back();
    return top->loop && top->remaining && top->header->SuccessorCount() > 1 && top->header->Successor(1) == block &&
           block != top->header->PostLoopFooter();
}

void IRTranslator::EnterFlowBlock(Block* block) {
    if (!constructs_ || constructs_->Empty()) return;
    CloseGuardsAt(block);
    FlowConstruct* top = constructs_->Back();
    // The way out of a counted loop was taken at its test; anything placed
    // on it would run on no lane.
    if (IsCountedLoopExit(block)) {
        if (block->LastInstruction() != nullptr || block->SuccessorCount() != 1 ||
            block->Successor(0) != top->header->PostLoopFooter())
            Unsupported(IrLoopStart);
        return;
    }
    if (top->loop || top->closed || block != top->header->ElseBlock() || block == top->header->Footer()) return;
    if (top->broken) {
        // The then arm's lanes have left the loop: the else arm is what
        // follows the if for the lanes still in it.
        ContinueAfter(top->region);
        top->closed = true;
        top->broken = false;
        return;
    }
    current_ = top->region->header->Successor(1);
}

void IRTranslator::LeaveFlowBlock(Block* block) {
    if (copiesPlaced_) {
        copiesPlaced_ = false;
        return;
    }
    if (IsCountedLoopExit(block)) return;
    // An if header without an else arm leads to its footer through the
    // machine if's else block.
    SCBlock* where = current_;
    if (block->IsIfHeader() && constructs_ && !constructs_->Empty() && constructs_->Back()->header == block &&
        block->ElseBlock() == nullptr) {
        SCBlock* header = constructs_->Back()->region->header;
        where = header->SuccessorCount() > 1 ? header->Successor(1) : nullptr;
    }
    EmitCopiesAtEndOf(block, where);
}

void IRTranslator::ContinueAfter(CFRegion* region) {
    SCBlock* closing = region->closing;
    SCBlock* next = closing->SplitEdgeTo(closing->Successor(0), false);
    next->region = region->parent;
    current_ = next;
}

IRTranslator::FlowConstruct* IRTranslator::PushConstruct(Block* header, CFRegion* region, bool loop) {
    Arena* arena = Compiler()->EnsureArena(CompileSession::kArenaTranslation);
    if (!constructs_) constructs_ = arena->New<ArenaVector<FlowConstruct*>>(arena);
    auto* record = arena->New<FlowConstruct>();
    record->header = header;
    record->region = region;
    record->loop = loop;
    constructs_->PushBack(record);
    return record;
}

IRTranslator::FlowConstruct* IRTranslator::OpenIfOn(Block* header, VRegInfo* tested, uint32_t swizzle, bool zero) {
    SCCFG* graph = Machine()->MachineCFG();
    IfThenElse* region = graph->InsertIfThenElse(current_, nullptr);
    const uint32_t opcode = zero ? kMachineIfZero : kMachineIfNonZero;
    SCInst* branch = SCInst::Create(*Machine(), opcode);
    if (!branch) Compiler()->Fail(CompileSession::kErrorGeneric, static_cast<int32_t>(opcode));
    branch->SetSrcValue(0, tested);
    branch->SetSrcSwizzle(0, swizzle);
    region->header->Append(branch);
    graph->FindOrAddInstById(branch);
    current_ = region->header->Successor(0);
    return PushConstruct(header, region, false);
}

void IRTranslator::TranslateIfHeader(Block* header, FrontEndSession*) {
    // The condition goes last, after the header's other instructions, and
    // the branch reads it.
    IRInst* condition = header->Condition();
    if (condition != nullptr && condition->IsLinked()) condition->Remove();
    TranslateBlockBody(header);
    if (condition != nullptr) header->Append(condition);
    if (!condition) Unsupported(-1);
    const int32_t opcode = condition->Opcode();
    // Outside a translation there is no block to branch from.
    if (!CurrentBlock()) Unsupported(opcode);
    const uint32_t relation = condition->KindData(0);
    // The test reads the integer bits of one component: a modifier on a
    // float would change which values are zero.
    if (opcode != IrCmp1D || condition->OperandCount() != 1 ||
        (relation != kRelationZero && relation != kRelationNonZero) || condition->SrcHasNegate(1) ||
        condition->SrcHasAbs(1))
        Unsupported(opcode);
    VRegInfo* tested = SourceValue(condition, 1);
    if (!tested) Unsupported(opcode);
    const auto swizzle = static_cast<uint32_t>(condition->GetOperand(1)->component);
    OpenIfOn(header, tested, swizzle, relation == kRelationZero);
}

void IRTranslator::TranslateStaticIfHeader(Block* header, FrontEndSession*) {
    // An if the driver decides through a constant has no machine branch
    // here; translating both arms in a row would run both.
    IRInst* condition = header->Condition();
    Unsupported(condition ? condition->Opcode() : -1);
}

void IRTranslator::TranslateIfFooter(Block* block, FrontEndSession*) {
    if (constructs_ && !constructs_->Empty()) {
        FlowConstruct* top = constructs_->Back();
        if (!top->loop && !top->guard && top->header->Footer() == block) {
            constructs_->PopBack();
            // A closed if has no region left to leave: its else arm ran
            // after it.
            if (!top->closed) ContinueAfter(top->region);
            // The lanes that continued inside skip the rest of the loop
            // body, the footer's instructions first.
            if (top->continued) OpenGuard();
            TranslateBlockBody(block);
            return;
        }
    }
    Unsupported(-1);
}

void IRTranslator::TranslateLoopHeader(Block* header, FrontEndSession*) {
    if (!CurrentBlock()) {
        IRInst* control = header->LastInstruction();
        Unsupported(control ? control->Opcode() : -1);
    }
    if (!header->IsWhile()) {
        OpenCountedLoop(header);
        return;
    }
    WhileLoop* region = Machine()->MachineCFG()->InsertWhileLoop(current_, nullptr, false);
    PushConstruct(header, region, true);
    current_ = region->header->Successor(0);
    TranslateBlockBody(header);
}

void IRTranslator::TranslateLoopFooter(Block* block, FrontEndSession*) {
    FlowConstruct* top = constructs_ && !constructs_->Empty() ? constructs_->Back() : nullptr;
    if (!top || !top->loop || top->header->Footer() != block) Unsupported(-1);
    TranslateBlockBody(block);
    if (top->remaining) CountIteration(top);
}

// As the direct path builds a loop over an integer constant: the count
// (the constant's x) and the loop register (its y) start in front of the
// loop; at the top of every iteration the lanes leave once no count is
// left (a count of 0 runs no iteration), and at its end the count goes
// down by one and the loop register up by the constant's z:
//   remaining.w = i.x; index.w = i.y; whileloop; if remaining.w == 0 break;
//   body; remaining.w -= 1; index.w += i.z; endloop
// The count is the same in every lane, so all lanes leave together.
void IRTranslator::OpenCountedLoop(Block* header) {
    IRInst* control = header->LoopControl();
    // Without the constant's words (one the program does not define and
    // the application does not supply) the count would have to be loaded
    // from the constant table, which is not built.
    VRegInfo* constant = control && control->GetOperandRegister(1) ? SourceValue(control, 1) : nullptr;
    Block* way = header->SuccessorCount() == 2 ? header->Successor(1) : nullptr;
    if (!constant || !way) Unsupported(IrLoopStart);
    const auto words = static_cast<uint32_t>(control->GetOperand(1)->component);
    AluSource count;
    count.value = constant;
    count.swizzle = Broadcast(words, 0);
    VRegInfo* remaining = NewMachineTemp();
    EmitAlu(MoveOpcode(), IrMovFloat, remaining, kWriteW, &count, 1, false);
    AluSource start = count;
    start.swizzle = Broadcast(words, 1);
    VRegInfo* loopIndex = NewMachineTemp();
    EmitAlu(MoveOpcode(), IrMovFloat, loopIndex, kWriteW, &start, 1, false);

    WhileLoop* region = Machine()->MachineCFG()->InsertWhileLoop(current_, nullptr, false);
    FlowConstruct* loop = PushConstruct(header, region, true);
    loop->remaining = remaining;
    loop->loopIndex = loopIndex;
    loop->constant = constant;
    loop->stepSwizzle = Broadcast(words, 2);
    current_ = region->header->Successor(0);
    // The control is built above; the header's other instructions (its
    // phis) go first.
    if (control->IsLinked()) control->Remove();
    TranslateBlockBody(header);
    header->Append(control);

    AluSource test[2];
    test[0].value = remaining;
    test[0].swizzle = kSelectW;
    test[1].immediate = true;
    VRegInfo* done = NewMachineTemp();
    EmitMapped(IrSetEInt, done, kWriteW, test, 2);
    FlowConstruct* leave = OpenIfOn(header, done, kSelectW, false);
    // What the way out carries into the phis after the loop, before it
    // leaves; with the exit block gone the way starts at the header.
    EmitCopiesAtEndOf(way == header->PostLoopFooter() ? header : way, current_);
    copiesPlaced_ = true;
    BreakFromArm(constructs_->Size() - 2);
    constructs_->PopBack();
    ContinueAfter(leave->region);
}

void IRTranslator::CountIteration(const FlowConstruct* loop) {
    AluSource down[2];
    down[0].value = loop->remaining;
    down[0].swizzle = kSelectW;
    down[1].immediate = true;
    down[1].bits = kMinusOne;
    EmitMapped(IrAddInt, loop->remaining, kWriteW, down, 2);
    AluSource step[2];
    step[0].value = loop->loopIndex;
    step[0].swizzle = kSelectW;
    step[1].value = loop->constant;
    step[1].swizzle = loop->stepSwizzle;
    EmitMapped(IrAddInt, loop->loopIndex, kWriteW, step, 2);
}

void IRTranslator::TranslatePostLoopFooter(Block* block, FrontEndSession*) {
    FlowConstruct* top = constructs_ && !constructs_->Empty() ? constructs_->Back() : nullptr;
    if (!top || !top->loop || top->header->PostLoopFooter() != block) Unsupported(-1);
    constructs_->PopBack();
    // The block after the loop hangs off the loop's exit block, which the
    // breaks alone reach.
    ContinueAfter(top->region);
    TranslateBlockBody(block);
}

// A continue sets its loop's flag for the lanes that take it; from there to
// the end of each construct that holds it, up to the loop body's end, the
// code is guarded by the flag, which the loop's header clears again:
//   whileloop; flag.w = 0; ...; if c; flag.w = 1; endif; if !flag; rest; endif;
//   endloop
void IRTranslator::TranslateContinue(Block* block, FrontEndSession*) {
    TranslateBlockBody(block);
    // What the way to the loop's footer carries into its phis.
    EmitCopiesAtEndOf(block, current_);
    copiesPlaced_ = true;
    uint32_t at = constructs_ ? constructs_->Size() : 0;
    while (at > 0 && !constructs_->At(at - 1)->loop) --at;
    // Between the loop and the continue only ifs and guards, and an if the
    // continue ends an arm of.
    if (at == 0 || at == constructs_->Size() || constructs_->At(at - 1)->header != block->Header() ||
        constructs_->Back()->guard)
        Unsupported(-1);
    FlowConstruct* loop = constructs_->At(at - 1);
    for (uint32_t i = at; i < constructs_->Size(); ++i) {
        FlowConstruct* record = constructs_->At(i);
        if (record->closed) Unsupported(-1);
        if (!record->guard) record->continued = true;
    }
    AluSource value;
    value.immediate = true;
    if (!loop->continueFlag) {
        loop->continueFlag = NewMachineTemp();
        SCBlock* here = current_;
        current_ = loop->region->header;
        EmitAlu(MoveOpcode(), IrMovFloat, loop->continueFlag, kWriteW, &value, 1, false);
        current_ = here;
    }
    value.bits = 1;
    EmitAlu(MoveOpcode(), IrMovFloat, loop->continueFlag, kWriteW, &value, 1, false);
    OpenGuard();
}

IRTranslator::FlowConstruct* IRTranslator::InnermostLoop() const {
    for (uint32_t i = constructs_ ? constructs_->Size() : 0; i > 0; --i)
        if (constructs_->At(i - 1)->loop) return constructs_->At(i - 1);
    return nullptr;
}

// The rest of the innermost construct runs for the lanes that did not
// continue.
void IRTranslator::OpenGuard() {
    FlowConstruct* loop = InnermostLoop();
    if (!loop || !loop->continueFlag) Unsupported(-1);
    FlowConstruct* owner = constructs_->Back();
    FlowConstruct* guard = OpenIfOn(owner->header, loop->continueFlag, kSelectW, true);
    guard->guard = true;
    guard->owner = owner;
}

// A guard ends where its construct's arm or body does: at the else arm or
// the footer of its if, at the footer of its loop.
void IRTranslator::CloseGuardsAt(Block* block) {
    while (!constructs_->Empty() && constructs_->Back()->guard) {
        FlowConstruct* guard = constructs_->Back();
        Block* owner = guard->owner->header;
        const bool ends = block == owner->Footer() || (!guard->owner->loop && block == owner->ElseBlock());
        if (!ends) return;
        constructs_->PopBack();
        ContinueAfter(guard->region);
    }
}

void IRTranslator::TranslateBreak(Block* block, FrontEndSession*) {
    TranslateBlockBody(block);
    // What the way out carries into the phis after the loop, before it
    // leaves.
    EmitCopiesAtEndOf(block, current_);
    copiesPlaced_ = true;
    // The break leaves the innermost loop being built, through ifs alone.
    uint32_t at = constructs_ ? constructs_->Size() : 0;
    while (at > 0 && !constructs_->At(at - 1)->loop) --at;
    if (at == 0 || constructs_->At(at - 1)->header != block->Header()) Unsupported(-1);
    if (constructs_->Back()->loop || constructs_->Back()->closed || constructs_->Back()->guard) {
        // A break directly in the body (under a continue's guard too) leaves on every lane that runs it:
        // the then arm of an if on a value that is never zero, so every
        // exit of the loop keeps one form.
        VRegInfo* always = NewMachineTemp();
        AluSource one;
        one.immediate = true;
        one.bits = 1;
        EmitAlu(MoveOpcode(), IrMovFloat, always, kWriteW, &one, 1, false);
        FlowConstruct* guard = OpenIfOn(constructs_->At(at - 1)->header, always, kSelectW, false);
        BreakFromArm(at - 1);
        constructs_->PopBack();
        ContinueAfter(guard->region);
        return;
    }
    BreakFromArm(at - 1);
}

// The break ends the then or else arm of the innermost if; each if between
// it and the loop may now leave the loop, so their joins keep only the
// lanes still in it.
void IRTranslator::BreakFromArm(uint32_t loopAt) {
    FlowConstruct* top = constructs_->Back();
    FlowConstruct* loop = constructs_->At(loopAt);
    if (top->loop || top->broken) Unsupported(-1);
    for (uint32_t i = loopAt + 1; i + 1 < constructs_->Size(); ++i)
        if (!constructs_->At(i)->closed) MarkMayBreak(constructs_->At(i));
    const bool elseSeen = top->header->ElseBlock() != nullptr;
    CFRegion* region = LeaveLoopFromIfArm(*Machine(), top->region, current_, elseSeen, loop->region->closing);
    if (!region) Unsupported(-1);
    top->region = region;
    top->broken = true;
}

// The if's region becomes one that may leave its loop, over the same
// blocks and inner regions.
void IRTranslator::MarkMayBreak(FlowConstruct* record) { record->region = MarkIfMayBreak(*Machine(), record->region); }

VRegInfo* IRTranslator::InnermostLoopIndex() const {
    for (uint32_t i = constructs_ ? constructs_->Size() : 0; i > 0; --i)
        if (VRegInfo* index = constructs_->At(i - 1)->loopIndex) return index;
    return nullptr;
}

} // namespace sc
