#include "ExpansionInfo.h"

#include "frontend/Block.h"
#include "frontend/CFG.h"
#include "frontend/HwLimits.h"
#include "frontend/ILReader.h"
#include "frontend/ILToken.h"
#include "frontend/IRInst.h"
#include "frontend/VRegInfo.h"
#include "ir/CFRegion.h"
#include "ir/IRContext.h"
#include "ir/MachineSession.h"
#include "ir/SCBlock.h"
#include "ir/SCCFG.h"
#include "ir/SCInst.h"
#include "support/Arena.h"

namespace sc {

namespace {

constexpr int32_t kOpcodeCmp1D = 106;
constexpr int32_t kOpcodeSetEInt = 152;
constexpr int32_t kOpcodeAddInt = 144;
constexpr int32_t kOpcodeMovFloat = 40;
constexpr uint64_t kSelectW = 0x03030303u;
constexpr int32_t kOpcodeLoopStart = 98;
constexpr int32_t kTypeTemp = 0;

// Condition relations of a single-source compare: the zero test and its
// inverse.
constexpr uint32_t kRelationZero = 6;
constexpr uint32_t kRelationNonZero = 7;

// The branch of a machine-IR if: the then block runs when the condition is
// zero, or when it is not.
constexpr uint32_t kOpcodeIfZero = 283;
constexpr uint32_t kOpcodeIfNonZero = 284;
constexpr uint64_t kWriteW = 0x77444444u;

} // namespace

void ExpansionInfo::Unmatched() const {
    // Closing a construct the program never opened (or opened as another
    // kind) would pop a record that is not there.
    compiler_->Fail(CompileSession::kErrorUnsupportedConstruct, -1);
}

void ExpansionInfo::SplitArm() const {
    // The structure check has matched every closer with its opener: one
    // that meets another construct here does so because a case or default
    // of a switch stands inside an if or loop of its arms, which the
    // reading turns into ifs of their own.
    reader_->RefuseDelivered(CompileSession::kErrorUnsupportedConstruct,
                             "a case or default inside an if or loop of its switch", -1);
}

ExpansionInfo::Construct* ExpansionInfo::PushConstruct(const Construct& construct) {
    Arena* scratch = compiler_->EnsureArena(CompileSession::kArenaScratch);
    auto* record = static_cast<Construct*>(scratch->Alloc(sizeof(Construct)));
    *record = construct;
    record->openedAt = reader_->DeliveredStart();
    constructs_.PushBack(record);
    return record;
}

void ExpansionInfo::OpenMachineIf(uint32_t ilOpcode) {
    VRegInfo* tested = nullptr;
    uint64_t swizzle = 0;
    if (ilOpcode == IL_OP_IFC) {
        // The compare of the two sources by the relation into the w
        // component of a new value, then an if on it.
        if (reader_->SourceCount() != 2) Malformed();
        bool swap = false;
        int32_t compare =
            compiler_->HardwareObject()->ComparisonOpcode(ILToken::Relop(reader_->Tokens()[0]), false, &swap);
        if (compare == 0) Malformed();
        Source sources[2] = {MachineSource(DecodeSource(reader_->Source(swap ? 1 : 0)), compare),
                             MachineSource(DecodeSource(reader_->Source(swap ? 0 : 1)), compare)};
        tested = NewTempValue();
        EmitMachine(compare, tested, kWriteW, sources, 2, false);
        swizzle = 0x03030303u;
    } else {
        if (reader_->SourceCount() != 1) Malformed();
        Operand condition = DecodeSource(reader_->Source(0));
        // The test is of the integer bits, and neither the negation nor the
        // magnitude of an integer is zero unless the integer is: the
        // modifiers of the condition change nothing, so the test reads the
        // source as it stands.
        condition.negate = false;
        condition.absolute = false;
        // Any operand an instruction can read: temporaries, literals,
        // constants, inputs and constant-buffer elements.
        const Source source = MachineSource(condition, kOpcodeCmp1D);
        tested = source.value;
        // The test reads the first selected component alone (the one value
        // of the front face or the coverage mask whichever it selects).
        swizzle = (source.swizzle & 0xFFu) * 0x01010101u;
    }
    OpenMachineIfOn(tested, swizzle, ilOpcode == IL_OP_IF_LOGICALZ);
}

ExpansionInfo::Construct* ExpansionInfo::OpenMachineIfOn(VRegInfo* tested, uint64_t swizzle, bool zero) {
    SCCFG* graph = compiler_->MachineCFG();
    IfThenElse* region = graph->InsertIfThenElse(scCurBlock_, nullptr);
    const uint32_t opcode = zero ? kOpcodeIfZero : kOpcodeIfNonZero;
    SCInst* branch = SCInst::Create(*compiler_, opcode);
    if (!branch) compiler_->Fail(CompileSession::kErrorGeneric, static_cast<int32_t>(opcode));
    branch->SetSrcValue(0, tested);
    branch->SetSrcSwizzle(0, static_cast<uint32_t>(swizzle));
    PlaceMachineInst(branch, region->header);
    Construct* record = PushConstruct(Construct{ConstructKind::kIf, nullptr, nullptr, nullptr, false, region, false});
    scCurBlock_ = region->header->Successor(0);
    return record;
}

void ExpansionInfo::OpenMachineLoop() {
    SCCFG* graph = compiler_->MachineCFG();
    WhileLoop* region = graph->InsertWhileLoop(scCurBlock_, nullptr, false);
    PushConstruct(Construct{ConstructKind::kLoop, nullptr, nullptr, nullptr, false, region, false});
    scCurBlock_ = region->header->Successor(0);
}

// The loop counts its iterations down from the integer constant's x and
// leaves at the top once none is left (a count of 0 runs no iteration):
//   remaining.w = i.x; whileloop; if remaining.w == 0 break; body;
//   remaining.w = remaining.w - 1; endloop
// The count is the same in every lane, so all lanes leave together.
void ExpansionInfo::OpenMachineLoopWithCounter() {
    Operand constant = DecodeSource(reader_->Source(0));
    // A constant neither the program nor the application gives lives in the
    // constant table, which the direct path does not read yet.
    VRegInfo* defined = ConstantValue(constant);
    if (!defined) RequireFrontEndMode(kOpcodeLoopStart);
    VRegInfo* remaining = NewTempValue();
    Source count;
    count.value = defined;
    count.swizzle = (constant.word & 0xFFu) * 0x01010101u;
    EmitMachine(kOpcodeMovFloat, remaining, kWriteW, &count, 1, false);
    // The loop register (aL) starts at the constant's y and steps by its z
    // at the end of every iteration, continued ones too.
    VRegInfo* loopIndex = NewTempValue();
    Source start = count;
    start.swizzle = ((constant.word >> 8) & 0xFFu) * 0x01010101u;
    EmitMachine(kOpcodeMovFloat, loopIndex, kWriteW, &start, 1, false);
    OpenMachineLoop();
    Source test[2];
    test[0].value = remaining;
    test[0].swizzle = kSelectW;
    test[1].immediate = true;
    VRegInfo* done = NewTempValue();
    EmitMachine(kOpcodeSetEInt, done, kWriteW, test, 2, false);
    OpenMachineIfOn(done, kSelectW, false);
    MachineBreak();
    EndIf();
    Construct* loop = constructs_.Back();
    loop->remaining = remaining;
    loop->loopIndex = loopIndex;
    loop->loopConstant = defined;
    loop->stepSelect = static_cast<uint32_t>((constant.word >> 16) & 0xFFu);
}

void ExpansionInfo::CountDown(VRegInfo* remaining) {
    Source step[2];
    step[0].value = remaining;
    step[0].swizzle = kSelectW;
    step[1].immediate = true;
    step[1].bits = 0xFFFFFFFFu;
    EmitMachine(kOpcodeAddInt, remaining, kWriteW, step, 2, false);
}

void ExpansionInfo::StepLoopIndex(const Construct& loop) {
    Source step[2];
    step[0].value = loop.loopIndex;
    step[0].swizzle = kSelectW;
    step[1].value = loop.loopConstant;
    step[1].swizzle = loop.stepSelect * 0x01010101u;
    EmitMachine(kOpcodeAddInt, loop.loopIndex, kWriteW, step, 2, false);
}

void ExpansionInfo::ContinueAfter(CFRegion* region) {
    SCBlock* closing = region->closing;
    SCBlock* next = closing->SplitEdgeTo(closing->Successor(0), false);
    next->region = region->parent;
    scCurBlock_ = next;
}

IRInst* ExpansionInfo::ZeroTest(IRInst* source, uint32_t sourceIndex, bool zero) {
    IRInst* test = IRInst::Create(kOpcodeCmp1D, compiler_, false);
    if (source) {
        VRegInfo* reg = source->GetOperandRegister(0);
        test->SetOperandVReg(1, reg, compiler_);
        test->SetOperandSwizzle(1, 0);
    } else {
        BindSource(test, 1, DecodeSource(reader_->Source(sourceIndex)));
        // The test reads the first selected component alone.
        uint64_t swizzle = test->GetOperand(1)->component & 0xFFu;
        test->SetOperandSwizzle(1, swizzle * 0x01010101u);
    }
    test->SetOperandCount(1);
    test->KindData(0) = zero ? kRelationZero : kRelationNonZero;
    test->SetILPosition(static_cast<int32_t>(reader_->CurrentPosition()));
    return test;
}

void ExpansionInfo::OpenIf(uint32_t ilOpcode) {
    if (machineMode_) {
        OpenMachineIf(ilOpcode);
        return;
    }
    if (reader_->SourceCount() < 1) Malformed();
    IRInst* condition = nullptr;
    if (ilOpcode == IL_OP_IFC) {
        if (reader_->SourceCount() != 2) Malformed();
        bool swap = false;
        int32_t compare =
            compiler_->HardwareObject()->ComparisonOpcode(ILToken::Relop(reader_->Tokens()[0]), false, &swap);
        if (compare == 0) Malformed();
        IRInst* set = IRInst::Create(compare, compiler_, false);
        set->SetOperandRegister(0, compiler_->NextDescendingId(), kTypeTemp, compiler_);
        set->SetOperandSwizzle(0, 0x44444477u);
        BindSource(set, 1, DecodeSource(reader_->Source(swap ? 1 : 0)));
        BindSource(set, 2, DecodeSource(reader_->Source(swap ? 0 : 1)));
        set->SetOperandCount(2);
        set->SetILPosition(static_cast<int32_t>(reader_->CurrentPosition()));
        cfg_->AppendInst(set, current_);
        condition = ZeroTest(set, 0, false);
    } else {
        condition = ZeroTest(nullptr, 0, ilOpcode == IL_OP_IF_LOGICALZ);
    }
    OpenFrontEndIf(condition, nullptr);
}

void ExpansionInfo::OpenFrontEndIf(IRInst* condition, Construct* caseOf) {
    Block* header = Block::CreateIfHeader(cfg_, compiler_, condition, nullptr, false);
    cfg_->RegisterInstOperands(condition);
    int32_t depth = current_->LoopDepth();
    header->SetLoopDepth(depth);
    header->Footer()->SetLoopDepth(depth);
    cfg_->InsertBlockAfter(current_, header);
    current_->AddSuccessor(header);
    Block* then = header->ThenBlock();
    then->SetLoopDepth(depth);
    cfg_->InsertBlockAfter(header, then);
    header->AddSuccessor(then);
    current_ = then;
    Construct* record =
        PushConstruct(Construct{ConstructKind::kIf, header, header->Footer(), nullptr, false, nullptr, false});
    record->caseOf = caseOf;
    // A case's if is where the flag of a break out of the case is cleared.
    if (caseOf) header->SetSwitchCase(true);
}

void ExpansionInfo::OpenSwitch() {
    if (reader_->SourceCount() != 1) Malformed();
    Operand selector = DecodeSource(reader_->Source(0));
    Construct record{ConstructKind::kSwitch, nullptr, nullptr, nullptr, false, nullptr, false};
    record.selectorNumber = selector.number;
    record.selectorType = selector.type;
    record.selectorIlType = selector.ilType;
    // The selector is the first selected component.
    record.selectorSwizzle = (selector.word & 0xFFu) * 0x01010101u;
    if (selector.negate || selector.absolute) NotSupported();
    PushConstruct(record);
}

void ExpansionInfo::OpenCase() {
    Construct* owner = InnermostBreakable();
    // The reading skips the cases of dead code; the rest meet their switch
    // here or are refused, naming the fault.
    if (!owner || owner->kind != ConstructKind::kSwitch)
        reader_->RefuseDelivered(
            CompileSession::kErrorUnsupportedConstruct,
            InSwitchAroundLoop() ? "a case inside a loop of its switch" : "a case outside any switch", -1);
    if (reader_->TrailingCount() < 1) Unmatched();
    const uint32_t value = reader_->Tokens()[reader_->TrailingIndex()];
    if (machineMode_) {
        // The selector compared with the case's value into w of a new
        // value, then an if on it; the case's break opens its else arm,
        // where the next case is tested.
        Operand selector;
        selector.number = owner->selectorNumber;
        selector.type = owner->selectorType;
        selector.ilType = owner->selectorIlType;
        selector.word = owner->selectorSwizzle;
        Source sources[2] = {MachineSource(selector, kOpcodeSetEInt), Source{}};
        sources[1].immediate = true;
        sources[1].bits = value;
        VRegInfo* tested = NewTempValue();
        EmitMachine(kOpcodeSetEInt, tested, kWriteW, sources, 2, false);
        OpenMachineIfOn(tested, 0x03030303u, false)->caseOf = owner;
        return;
    }
    // temp.x = (selector == value), then an if on it.
    IRInst* set = IRInst::Create(kOpcodeSetEInt, compiler_, false);
    set->SetOperandRegister(0, compiler_->NextDescendingId(), kTypeTemp, compiler_);
    set->SetOperandSwizzle(0, 0x44444477u);
    Operand selector;
    selector.number = owner->selectorNumber;
    selector.type = owner->selectorType;
    selector.ilType = owner->selectorIlType;
    selector.word = owner->selectorSwizzle;
    BindSource(set, 1, selector);
    const uint32_t values[4] = {value, value, value, value};
    set->SetOperandSwizzle(2, IRInst::kIdentitySwizzle);
    set->SetSrcLiteralInt4(cfg_, 2, values);
    set->SetOperandCount(2);
    set->SetILPosition(static_cast<int32_t>(reader_->CurrentPosition()));
    cfg_->AppendInst(set, current_);
    OpenFrontEndIf(ZeroTest(set, 0, false), owner);
}

void ExpansionInfo::EndSwitch() {
    // A default or case inside an if of the switch's arms leaves that if
    // open here.
    constexpr const char* kArmOpen = "an endswitch with an if of its arms open";
    Construct* owner = InnermostBreakable();
    if (!owner || owner->kind != ConstructKind::kSwitch)
        reader_->RefuseDelivered(CompileSession::kErrorUnsupportedConstruct,
                                 "an endswitch with no switch of its own open", -1);
    // Every break opened the else arm of its case; the cases close here,
    // innermost first.
    if (machineMode_) CloseGuards();
    for (; owner->breaks > 0; --owner->breaks) {
        Construct* top = constructs_.Back();
        if (top->kind != ConstructKind::kIf || top->caseOf != owner)
            reader_->RefuseDelivered(CompileSession::kErrorUnsupportedConstruct, kArmOpen, -1);
        EndIf();
    }
    // A guarded continue ahead of the first case left the cases under its
    // guard (the lanes that took it run none of them); it ends with the
    // switch, and the guard after it keeps those lanes out of the rest of
    // the loop body.
    if (machineMode_) CloseGuards();
    if (constructs_.Back() != owner) reader_->RefuseDelivered(CompileSession::kErrorUnsupportedConstruct, kArmOpen, -1);
    constructs_.PopBack();
    // The lanes that continued inside skip the rest of the loop body.
    if (machineMode_ && owner->continued) OpenGuard(InnermostLoop());
    if (machineMode_ && owner->returnedFrom) PassReturnOn(owner->returnedFrom);
}

void ExpansionInfo::OpenLoopWithCounter() {
    if (reader_->SourceCount() < 1) Malformed();
    if (machineMode_) {
        OpenMachineLoopWithCounter();
        return;
    }
    const uint32_t* operand = reader_->Source(0);
    const uint32_t extension = ILToken::Extended(operand[0]) ? operand[1] : 0;
    Block* header =
        Block::CreateLoopHeader(cfg_, compiler_, false, ILToken::RegisterNumberPlain(operand[0], extension));
    int32_t outer = current_->LoopDepth();
    header->SetLoopDepth(outer + 1);
    cfg_->InsertBlockAfter(current_, header);
    current_->AddSuccessor(header);
    current_ = header;
    StartBlock(true);
    Block* footer = header->Footer();
    Block* post = header->PostLoopFooter();
    footer->SetLoopDepth(outer + 1);
    post->SetLoopDepth(outer);
    PushConstruct(Construct{ConstructKind::kLoop, header, footer, post, false, nullptr, false});
}

void ExpansionInfo::GuardedContinue(uint32_t ilOpcode) {
    if (!InnermostLoop()) Malformed();
    OpenIf(ilOpcode == IL_OP_CONTINUEC           ? IL_OP_IFC
           : ilOpcode == IL_OP_CONTINUE_LOGICALZ ? IL_OP_IF_LOGICALZ
                                                 : IL_OP_IF_LOGICALNZ);
    BreakOrContinue(false);
    EndIf();
}

bool ExpansionInfo::InSwitchAroundLoop() const {
    // Out from the innermost loop, up to the function that holds it.
    bool inLoop = false;
    for (uint32_t i = constructs_.Size(); i > 0; --i) {
        const ConstructKind kind = constructs_.At(i - 1)->kind;
        if (kind == ConstructKind::kFunction) return false;
        if (kind == ConstructKind::kLoop) inLoop = true;
        if (kind == ConstructKind::kSwitch) return inLoop;
    }
    return false;
}

ExpansionInfo::Construct* ExpansionInfo::InnermostBreakable() {
    for (uint32_t i = constructs_.Size(); i > 0; --i) {
        Construct* record = constructs_.At(i - 1);
        if (record->kind != ConstructKind::kIf && record->kind != ConstructKind::kGuard) return record;
    }
    return nullptr;
}

void ExpansionInfo::Else() {
    if (machineMode_) CloseGuards();
    if (constructs_.Empty() || constructs_.Back()->kind != ConstructKind::kIf || constructs_.Back()->elseSeen)
        SplitArm();
    Construct* construct = constructs_.Back();
    construct->elseSeen = true;
    if (machineMode_) {
        if (construct->broken) {
            // The then arm's lanes have left the loop: the else arm is what
            // follows the if for the lanes still in it.
            ContinueAfter(construct->region);
            construct->kind = ConstructKind::kClosed;
            construct->broken = false;
            return;
        }
        scCurBlock_ = construct->region->header->Successor(1);
        return;
    }
    current_->AddSuccessor(construct->footer);
    Block* elseBlock = Block::Create(Block::Kind::kSimple, cfg_, compiler_);
    elseBlock->SetLoopDepth(construct->header->LoopDepth());
    cfg_->InsertBlockAfter(current_, elseBlock);
    construct->header->SetElseBlock(elseBlock);
    construct->header->AddSuccessor(elseBlock);
    current_ = elseBlock;
}

void ExpansionInfo::EndIf() {
    if (machineMode_) CloseGuards();
    if (machineMode_ && !constructs_.Empty() && constructs_.Back()->kind == ConstructKind::kClosed) {
        // What follows stays guarded for the lanes that continued inside.
        Construct* closed = constructs_.PopBack();
        if (closed->continued) OpenGuard(InnermostLoop());
        return;
    }
    if (constructs_.Empty() || constructs_.Back()->kind != ConstructKind::kIf) SplitArm();
    Construct* construct = constructs_.PopBack();
    if (machineMode_) {
        ContinueAfter(construct->region);
        // The lanes that continued inside skip the rest of the loop body.
        if (construct->continued) OpenGuard(InnermostLoop());
        if (construct->leftCase) OpenGuard(construct->leftCase);
        if (construct->returnLeft) OpenGuard(construct->returnLeft);
        return;
    }
    if (!construct->elseSeen) construct->header->AddSuccessor(construct->footer);
    current_->AddSuccessor(construct->footer);
    cfg_->InsertBlockAfter(current_, construct->footer);
    current_ = construct->footer;
    StartBlock(true);
}

void ExpansionInfo::OpenLoop() {
    if (machineMode_) {
        OpenMachineLoop();
        return;
    }
    Block* header = Block::Create(Block::Kind::kLoopHeader, cfg_, compiler_);
    int32_t outer = current_->LoopDepth();
    header->SetLoopDepth(outer + 1);
    cfg_->InsertBlockAfter(current_, header);
    current_->AddSuccessor(header);
    current_ = header;
    StartBlock(true);
    Block* footer = Block::Create(Block::Kind::kLoopFooter, cfg_, compiler_);
    Block* post = Block::Create(Block::Kind::kPostLoopFooter, cfg_, compiler_);
    header->SetLoopFooters(footer, post);
    header->SetWhile(true);
    footer->SetLoopDepth(outer + 1);
    post->SetLoopDepth(outer);
    PushConstruct(Construct{ConstructKind::kLoop, header, footer, post, false, nullptr, false});
}

void ExpansionInfo::EndLoop() {
    if (machineMode_) CloseGuards();
    if (constructs_.Empty() || constructs_.Back()->kind != ConstructKind::kLoop) SplitArm();
    Construct* construct = constructs_.PopBack();
    if (machineMode_) {
        if (construct->remaining) CountDown(construct->remaining);
        if (construct->loopIndex) StepLoopIndex(*construct);
        // The block after the loop hangs off the loop's exit block, which
        // dominates it (the exit is reached through breaks alone).
        ContinueAfter(construct->region);
        if (construct->returnedFrom) PassReturnOn(construct->returnedFrom);
        return;
    }
    current_->AddSuccessor(construct->footer);
    cfg_->InsertBlockAfter(current_, construct->footer);
    construct->footer->AddSuccessor(construct->header);
    Block* before = construct->footer;
    if (!construct->header->IsWhile()) {
        // A counted loop also leaves at its header once the count runs out:
        // through an exit block of its own into the post-loop footer.
        Block* exit = Block::Create(Block::Kind::kSimple, cfg_, compiler_);
        exit->SetLoopDepth(construct->post->LoopDepth());
        construct->header->AddSuccessor(exit);
        exit->AddSuccessor(construct->post);
        cfg_->InsertBlockAfter(construct->footer, exit);
        before = exit;
    }
    cfg_->InsertBlockAfter(before, construct->post);
    current_ = construct->post;
    StartBlock(true);
}

ExpansionInfo::Construct* ExpansionInfo::InnermostLoop() {
    for (uint32_t i = constructs_.Size(); i > 0; --i) {
        if (constructs_.At(i - 1)->kind == ConstructKind::kLoop) return constructs_.At(i - 1);
    }
    return nullptr;
}

void ExpansionInfo::BreakOrContinue(bool isBreak) {
    Construct* breakable = InnermostBreakable();
    if (isBreak && breakable && breakable->kind == ConstructKind::kSwitch) {
        // A break ends its case: what follows up to the next case is the
        // case's else arm. The guards of breaks from deeper inside the case
        // end here.
        if (machineMode_) CloseGuards();
        Construct* top = constructs_.Back();
        if (top->kind != ConstructKind::kIf || top->caseOf != breakable || top->elseSeen)
            NotSupportedAt("a case or break inside an if of its switch");
        ++breakable->breaks;
        Else();
        return;
    }
    Construct* loop = InnermostLoop();
    // A function's break or continue is judged here, where it is called.
    if (!loop)
        reader_->RefuseDelivered(CompileSession::kErrorMalformedIL,
                                 isBreak ? "a break outside any loop or switch" : "a continue outside any loop",
                                 static_cast<int32_t>(reader_->Opcode()));
    if (machineMode_) {
        if (isBreak)
            MachineBreak();
        else
            MachineContinue(loop);
        return;
    }
    Block* transfer = Block::Create(isBreak ? Block::Kind::kBreak : Block::Kind::kContinue, cfg_, compiler_);
    transfer->SetHeader(loop->header);
    transfer->SetLoopDepth(current_->LoopDepth());
    cfg_->InsertBlockAfter(current_, transfer);
    current_->AddSuccessor(transfer);
    transfer->AddSuccessor(isBreak ? loop->post : loop->footer);
    current_ = transfer;
    // What follows up to the construct's next arm is unreachable; it still
    // gets a block of its own.
    StartBlock(false);
}

Block* ExpansionInfo::StartBlock(bool linked) {
    Block* block = Block::Create(Block::Kind::kSimple, cfg_, compiler_);
    block->SetLoopDepth(current_->LoopDepth());
    cfg_->InsertBlockAfter(current_, block);
    if (linked) current_->AddSuccessor(block);
    current_ = block;
    return block;
}

} // namespace sc
