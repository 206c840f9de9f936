#include "ExpansionInfo.h"

#include "ExpansionUav.h"
#include "MachineOpcodeMap.h"
#include "RecipeInterpreter.h"
#include "Recipes.h"
#include "frontend/Block.h"
#include "frontend/CFG.h"
#include "frontend/HwLimits.h"
#include "frontend/ILOpcodeTable.h"
#include "frontend/ILReader.h"
#include "frontend/ILToken.h"
#include "frontend/IRInst.h"
#include "frontend/IROpcodes.h"
#include "frontend/OpcodeInfo.h"
#include "frontend/OpcodeTable.h"
#include "frontend/VRegInfo.h"
#include "ir/MachineSession.h"
#include "ir/SCBlock.h"
#include "ir/SCCFG.h"
#include "ir/SCShaderInfo.h"
#include "support/Arena.h"

#include <cstring>

namespace sc {

namespace {

constexpr int32_t kOpcodeMovFloat = 40;
constexpr int32_t kOpcodeMulAddIEEE = 209;
constexpr int32_t kOpcodeWhileStart = 214;
constexpr int32_t kOpcodeLoadConst = 95;
constexpr int32_t kTypeLiteral = 13;
constexpr uint32_t kILTypeLiteral = 32;
constexpr uint32_t kILTypeConstBuffer = 31;
constexpr uint32_t kILTypeIndexedTemp = 30;
constexpr uint32_t kILTypeImmediateConstBuffer = 35;
constexpr uint32_t kILTypeOutputControlPoint = 51;
constexpr uint64_t kWriteNoComponent = 0x44444444u; // "DDDD"
constexpr uint32_t kILTypePatchConstant = 49;
constexpr uint32_t kILTypeOutput = 34;
constexpr uint32_t kILTypeLegacyColour = 25; // oC: the colour targets by their older name
constexpr uint32_t kColourTargets = 8;
constexpr uint32_t kILTypeGeometryInput = 48;
constexpr uint32_t kILTypeInputRegister = 33;
// Attributes a vertex of the previous stage can carry.
constexpr uint32_t kGeometryAttributes = 32;
constexpr uint32_t kLoopRelative = 1;
constexpr uint32_t kIndexedByOperand = 2;
constexpr int32_t kErrorLiteralMismatch = 36;

// Arithmetic IL instructions whose front-end opcode takes the IL operands
// one for one (destination, then sources in order); the others have a
// recipe (Recipes.cpp).
struct ArithmeticRow {
    const char* mnemonic;
    int32_t opcode;
};

const ArithmeticRow kArithmetic[] = {
    {"mov", kOpcodeMovFloat},
    // A move as the IL opcode table gives it; its clamp is the destination's
    // modifier, as on any move.
    {"colorclamp", kOpcodeMovFloat},
    {"add", 17},
    {"mul", 18},
    {"mad", 19},
    {"flr", 20},
    {"max", 22},
    {"min", 23},
    {"trc", 24},
    {"sqrt_vec", 62},
    {"sqrt_precise", 63},
    {"exp_vec", 44},
    {"round_z", 24},
    {"ftoi", 188},
    {"ftou", 244},
    {"itof", 191},
    {"utof", 192},
    {"sin", 64},
    {"cos", 66},
    {"sin_vec", 64},
    {"cos_vec", 66},
    {"round_neginf", 45},
    {"round_plusinf", 137},
    {"round_nearest", 138},
    {"ne", 136},
    {"iand", 140},
    {"ior", 141},
    {"ixor", 142},
    {"inot", 143},
    {"iadd", 144},
    {"uadd", 145},
    {"isub", 150},
    {"usub", 151},
    {"imax", 146},
    {"imin", 147},
    {"umax", 148},
    {"umin", 149},
    {"ieq", 152},
    {"ige", 154},
    {"uge", 156},
    {"ine", 157},
    {"icbits", 170},
    {"log_vec", 48},
    {"rcp_vec", 58},
    {"rsq_vec", 61},
    {"imul", 196},
    // The low 32 bits of a product are the same for unsigned operands.
    {"umul", 196},
    {"udiv", 667},
    {"ushr", 194},
    {"ishl", 195},
    {"fma", 428},
    {"imul24", 431},
    {"imad24", 432},
    {"bfi", 186},
    {"mbcnt", 172},
    {"umul24", 362},
    {"umad24", 363},
    {"f2f16", 204},
};

// Front-end opcode per IL opcode, -1 where the IL opcode has no arithmetic
// form.
struct ArithmeticMap {
    int16_t opcodes[ILOpcodeTable::kEntryCount];

    ArithmeticMap() {
        for (int16_t& opcode : opcodes) opcode = -1;
        for (const ArithmeticRow& row : kArithmetic) {
            int32_t il = ILOpcodeTable::Lookup(row.mnemonic);
            if (il >= 0) opcodes[il] = static_cast<int16_t>(row.opcode);
        }
    }
};

const ArithmeticMap& Map() {
    static const ArithmeticMap map;
    return map;
}

bool IsDeclaration(uint32_t ilOpcode) {
    if (ilOpcode == IL_OP_DEF || ilOpcode == IL_OP_DEFB || ilOpcode == IL_OP_COMMENT) return true;
    const char* name = ILOpcodeTable::Name(ilOpcode);
    return name && std::strncmp(name, "dcl", 3) == 0;
}

} // namespace

ExpansionInfo::ExpansionInfo(ILReader* reader, MachineSession* compiler)
    : reader_(reader), compiler_(compiler), cfg_(compiler->GetFrontEndCFG()),
      machineMode_(!(compiler->Control()->modeFlags & kModeFrontEnd)),
      constructs_(compiler->EnsureArena(CompileSession::kArenaScratch)),
      literals_(compiler->EnsureArena(CompileSession::kArenaScratch), true),
      literalWords_(compiler->EnsureArena(CompileSession::kArenaScratch), true),
      inputDefinitions_(compiler->EnsureArena(CompileSession::kArenaScratch)),
      constants_(compiler->EnsureArena(CompileSession::kArenaScratch)),
      bufferValues_(compiler->EnsureArena(CompileSession::kArenaScratch)),
      descriptorReads_(compiler->EnsureArena(CompileSession::kArenaScratch)),
      memoryReads_(compiler->EnsureArena(CompileSession::kArenaScratch)),
      scratchDescs_(compiler->EnsureArena(CompileSession::kArenaScratch), true),
      arrayReferences_(compiler->EnsureArena(CompileSession::kArenaScratch), true),
      arrayMemories_(compiler->EnsureArena(CompileSession::kArenaScratch), true) {
    std::memset(outputCodes_, kNoOutput, sizeof(outputCodes_));
}

int32_t ExpansionInfo::FrontEndOpcode(uint32_t ilOpcode) {
    return ilOpcode < ILOpcodeTable::kEntryCount ? Map().opcodes[ilOpcode] : -1;
}

int32_t ExpansionInfo::IeeeForm(int32_t frontEndOpcode) {
    switch (frontEndOpcode) {
    case IrMulFloat: return IrMulIEEE;
    case IrMulAddFloat: return kOpcodeMulAddIEEE;
    case IrMaxFloat: return IrMaxDx10;
    case IrMinFloat: return IrMinDx10;
    default: return frontEndOpcode;
    }
}

bool ExpansionInfo::IeeeFormsAsked() const {
    if (compiler_->TestOption(59) && (cfg_->Flags() & (1u << 25))) return false;
    return !compiler_->TestOption(23);
}

VRegInfo* ExpansionInfo::EarlierMemoryRead(uint32_t ilType, int32_t number, uint32_t element, const uint32_t* index,
                                           bool loopRelative) const {
    for (uint32_t i = 0; i < memoryReads_.Size(); ++i) {
        const MemoryRead* read = memoryReads_.At(i);
        // Only where the load is: a recipe may have opened a region since.
        if (read->ilType == ilType && read->number == number && read->element == element && read->index == index &&
            read->loopRelative == loopRelative && read->block == (machineMode_ ? scCurBlock_ : nullptr) &&
            read->frontEndBlock == (machineMode_ ? nullptr : current_))
            return read->value;
    }
    return nullptr;
}

VRegInfo* ExpansionInfo::NoteMemoryRead(uint32_t ilType, int32_t number, uint32_t element, VRegInfo* value,
                                        const uint32_t* index, bool loopRelative) {
    auto* read = compiler_->EnsureArena(CompileSession::kArenaScratch)->New<MemoryRead>();
    read->ilType = ilType;
    read->number = number;
    read->element = element;
    read->index = index;
    read->loopRelative = loopRelative;
    read->block = machineMode_ ? scCurBlock_ : nullptr;
    read->frontEndBlock = machineMode_ ? nullptr : current_;
    read->value = value;
    memoryReads_.PushBack(read);
    return value;
}

void ExpansionInfo::NotSupported() const {
    // A malformed program is reported as such even when an instruction the
    // expansion cannot express comes before the fault.
    int32_t opcode = static_cast<int32_t>(reader_->Opcode());
    while (reader_->Advance()) {
    }
    compiler_->Fail(CompileSession::kErrorNotSupported, opcode);
}

void ExpansionInfo::NotSupportedAt(const char* what) const {
    // The rest is read first, as NotSupported does: a fault the reading
    // meets there keeps its own code.
    const uint32_t start = reader_->DeliveredStart();
    const int32_t opcode = static_cast<int32_t>(reader_->Opcode());
    while (reader_->Advance()) {
    }
    reader_->RefuseAt(CompileSession::kErrorNotSupported, what, start, opcode);
}

void ExpansionInfo::Refuse(const char* what) const {
    // As NotSupported: a malformed rest of the program is reported first.
    while (reader_->Advance()) {
    }
    compiler_->Refuse(what);
}

void ExpansionInfo::RefuseNaming(const char* what) const {
    // As NotSupported, with the instruction's opcode as the error value.
    const int32_t opcode = static_cast<int32_t>(reader_->Opcode());
    while (reader_->Advance()) {
    }
    compiler_->Refuse(what, opcode);
}

void ExpansionInfo::Malformed() const {
    compiler_->Fail(CompileSession::kErrorMalformedIL, static_cast<int32_t>(reader_->Opcode()));
}

void ExpansionInfo::MalformedNaming(const char* what) const {
    reader_->RefuseDelivered(CompileSession::kErrorMalformedIL, what, static_cast<int32_t>(reader_->Opcode()));
}

void ExpansionInfo::RequireFrontEndMode(int32_t frontEndOpcode) const {
    compiler_->RequireFrontEndMode(frontEndOpcode);
    // Already on the front-end path: the request changes nothing, and the
    // construct has no form there either.
    NotSupported();
}

void ExpansionInfo::Run() {
    if (!cfg_) compiler_->Fail(CompileSession::kErrorGeneric, -1);
    if (machineMode_) {
        SCCFG* graph = compiler_->MachineCFG();
        if (!graph || !graph->MainFuncEntry() || graph->MainFuncEntry()->SuccessorCount() == 0)
            compiler_->Fail(CompileSession::kErrorGeneric, -1);
        scEntryBlock_ = graph->MainFuncEntry();
        scExitBlock_ = graph->MainFuncExit();
        scCurBlock_ = scEntryBlock_->Successor(0);
        // The structural builders patch the dominator tree in place: the
        // frame's chain starts it.
        if (!scCurBlock_->Idom()) SCBlock::SetIdom(scEntryBlock_, scCurBlock_);
        if (scCurBlock_->SuccessorCount() == 1 && !scCurBlock_->Successor(0)->Idom())
            SCBlock::SetIdom(scCurBlock_, scCurBlock_->Successor(0));
    } else {
        current_ = cfg_->NewBlockBefore(cfg_->ExitBlock());
        cfg_->EntryBlock()->AddSuccessor(current_);
        if (compiler_->CurrentStage() == kStageGeometry) BeginFrontEndGeometryStreams();
    }
    while (reader_->Advance()) {
        Expand();
        if (hull_.pendingValue) FinishHullOutputWrite();
        if (ringExport_.value) FinishFrontEndRingExport();
        if (arrayWrite_.value) FinishFrontEndArrayWrite();
        if (hullWrite_.value) FinishFrontEndHullOutput();
    }
    if (machineMode_) SyncCallFrames();
    if (machineMode_) FinishKeptCalls();
    // Every construct the program opened must be closed by its end. The
    // guards an early exit left are the expansion's own: the construct of
    // the program under them is named.
    if (!constructs_.Empty()) {
        uint32_t i = constructs_.Size();
        while (i > 1 && constructs_.At(i - 1)->kind == ConstructKind::kGuard) --i;
        reader_->RefuseAt(CompileSession::kErrorMalformedIL, "an if, loop, switch or function never closed",
                          constructs_.At(i - 1)->openedAt, -1);
    }
    FinishProgram();
}

void ExpansionInfo::FinishProgram() {
    // Either path reaches the machine stages, which read the permission from
    // the stage's information.
    if (SCShaderInfo* info = compiler_->ShaderInfo())
        info->halfDataFallback = (cfg_->Flags2() & CFG::kFlag2HalfFallback) != 0;
    if (!machineMode_) {
        if (compiler_->CurrentStage() == kStageHull) FinishFrontEndHullShader();
        current_->AddSuccessor(cfg_->ExitBlock());
        return;
    }
    uint32_t stage = compiler_->CurrentStage();
    if (stage == kStagePixel) FinishColorExports();
    if (stage == kStageVertex || stage == kStageDomain) {
        // The streamed outputs are the exports' before their defaults and
        // order are set.
        if (StreamOutputHere()) {
            BeginStreamOutput();
            QueueStreamOutExports();
        }
        FinishVertexExports();
    }
    if (stage == kStageHull) FinishHullShader();
    if (stage == kStageGeometry) FinishGeometryOutputs();
}

void ExpansionInfo::Expand() {
    uint32_t op = reader_->Opcode();
    memoryReads_.Clear();
    if (machineMode_) {
        if (pendingReturn_ && op != IL_OP_ELSE && op != IL_OP_ENDIF) OpenGuard(pendingReturn_);
        pendingReturn_ = nullptr;
        SyncCallFrames();
    }
    // After a break only its if's else or endif may follow on the direct path.
    if (machineMode_ && !constructs_.Empty() && constructs_.Back()->broken && op != IL_OP_ENDIF && op != IL_OP_ELSE)
        RequireFrontEndMode(kOpcodeWhileStart);
    if (ExpandHullInstruction(op) || ExpandFrontEndHullInstruction(op) || ExpandOrderedMarker(op)) return;
    if (ExpandUavInstruction(*this, op)) return;
    if (ExpandKeptCall(op) || ExpandFunctionTables(op)) return;
    if (const int32_t* recipe = Recipes::Of(op)) {
        RecipeInterpreter(*this, recipe).Run();
        return;
    }
    int32_t direct = FrontEndOpcode(op);
    if (direct >= 0 && ILToken::Bit(reader_->Tokens()[0], 16) && IeeeFormsAsked()) direct = IeeeForm(direct);
    if (direct >= 0) {
        ExpandDirect(direct);
        return;
    }
    // No opcode of the sampling table belongs to a family tried below (each
    // of those claims its opcodes by its own table or names), so asking here
    // changes nothing but the time a sample spends asking the others. What
    // is asked below answers through ClaimAfterSampling (LaterClaims.cpp),
    // which a test holds clear of every sampling opcode.
    if (const SamplingRow* row = FindSamplingRow(op)) {
        ExpandSample(*row);
        return;
    }
    if (ExpandMachineOnlyRow(op) || ExpandNativeTrig(op) || ExpandHalfArithmetic(op) || ExpandNarrowInteger(op) ||
        ExpandFusedInteger(op) || ExpandBallot(op) || ExpandBytePack(op) || ExpandHalfCompare(op) ||
        ExpandHalfFusedMultiplyAdd(op) || ExpandNarrowCompare(op) || ExpandHalfMove(op) || ExpandMixedMultiplyAdd(op) ||
        ExpandNarrowBitCount(op) || ExpandAppendCounter(op))
        return;
    switch (op) {
    case IL_OP_IFC:
    case IL_OP_IF_LOGICALZ:
    case IL_OP_IF_LOGICALNZ: OpenIf(op); return;
    case IL_OP_ELSE: Else(); return;
    case IL_OP_ENDIF: EndIf(); return;
    case IL_OP_WHILELOOP: OpenLoop(); return;
    case IL_OP_LOOP: OpenLoopWithCounter(); return;
    case IL_OP_SWITCH: OpenSwitch(); return;
    case IL_OP_CASE: OpenCase(); return;
    case IL_OP_DEFAULT: return;
    case IL_OP_ENDSWITCH: EndSwitch(); return;
    case IL_OP_ENDLOOP: EndLoop(); return;
    case IL_OP_BREAK: BreakOrContinue(true); return;
    case IL_OP_SWITCH_BREAK: machineMode_ ? SwitchBreak() : FrontEndSwitchBreak(); return;
    case IL_OP_CONTINUE: BreakOrContinue(false); return;
    case IL_OP_CONTINUEC:
    case IL_OP_CONTINUE_LOGICALZ:
    case IL_OP_CONTINUE_LOGICALNZ: GuardedContinue(op); return;
    case IL_OP_ENDMAIN:
    case IL_OP_END: return;
    case IL_OP_RET_DYN: machineMode_ ? MachineReturn() : FrontEndReturn(); return;
    // The end of an inlined body that returned early: its construct closed
    // with the reader's depth.
    case IL_OP_ENDFUNC:
        if (!machineMode_) FrontEndFunctionEnd();
        return;
    default: break;
    }
    static const int32_t kDclLiteral = ILOpcodeTable::Lookup("dcl_literal");
    if (static_cast<int32_t>(op) == kDclLiteral) {
        DeclareLiteral();
        return;
    }
    if (op == IL_OP_DEF || op == IL_OP_DEFB) {
        DefineConstant();
        return;
    }
    // The front-end path writes its own messages below.
    if (machineMode_ && IsGeometryMessage(op)) {
        ExpandGeometryMessage(op);
        return;
    }
    if (op == IL_OP_RESINFO) {
        ExpandResourceInfo();
        return;
    }
    if (op == IL_OP_BUFINFO) {
        ExpandBufferInfo();
        return;
    }
    if (op == IL_OP_SAMPLEINFO) {
        ExpandSampleInfo();
        return;
    }
    if (op == IL_OP_SAMPLEPOS) {
        ExpandSamplePosition();
        return;
    }
    if (ExpandDeclaration(op) || ExpandInputDeclaration(op)) return;
    if (IsDeclaration(op)) return;
    if (!machineMode_ && ExpandFrontEndGeometryMessage(op)) return;
    // A function the reading hands over stands where the main program has
    // not ended: its endmain is missing, or inside the function.
    if (op == IL_OP_FUNC) NotSupportedAt("a function inside the main program");
    NotSupported();
}

int32_t ExpansionInfo::FrontEndType(uint32_t ilType) const {
    // A hull shader's patch constants (vpc) have no register class of their
    // own: the direct path places them as the stage's outputs, and reads
    // them in the domain stage from where the hull stage put them.
    // On the front-end path the domain stage reads them the same way.
    if (ilType == kILTypePatchConstant &&
        ((machineMode_ && compiler_->CurrentStage() == kStageHull) || compiler_->CurrentStage() == kStageDomain))
        ilType = kILTypeOutput;
    int32_t type = compiler_->HardwareObject()->RegisterClass(ilType);
    if (type < 0) Malformed();
    return type;
}

uint32_t ExpansionInfo::DecodeIndexWords(const uint32_t* words, uint32_t after, Operand* operand) const {
    const uint32_t relative = ILToken::Relative(words[0]);
    if (relative == kIndexedByOperand) {
        // The index is a plain register operand of its own, which always
        // carries its modifier word (the reader skips one).
        operand->index = words + after;
        const uint32_t indexToken = operand->index[0];
        if (!ILToken::HasModifier(indexToken)) Malformed();
        if (ILToken::Relative(indexToken) != 0 || ILToken::TwoDimensional(indexToken) ||
            ILToken::HasImmediate(indexToken))
            NotSupported();
        after += 2 + (ILToken::Extended(indexToken) ? 1 : 0);
    }
    if (relative == kLoopRelative) {
        // Relative to the loop register alone; the address registers have
        // no form here.
        if (!ILToken::Bit(words[after], 16)) NotSupported();
        operand->loopRelative = true;
        ++after;
    }
    return after;
}

uint32_t ExpansionInfo::DecodeElementIndex(const uint32_t* words, uint32_t after, Operand* operand) const {
    after = DecodeIndexWords(words, after, operand);
    if (ILToken::HasImmediate(words[0])) operand->element = words[after];
    return after;
}

ExpansionInfo::Operand ExpansionInfo::DecodeDestination(const uint32_t* words) const {
    uint32_t token = words[0];
    // Both paths write elements of indexed arrays, at a fixed index, at one
    // an index register gives or relative to the loop register.
    const bool arrayElement = ILToken::RegisterType(token) == kILTypeIndexedTemp;
    const uint32_t relative = ILToken::Relative(token);
    if (ILToken::TwoDimensional(token) || (!arrayElement && (relative != 0 || ILToken::HasImmediate(token))) ||
        relative > kIndexedByOperand)
        NotSupported();
    uint32_t next = 1;
    uint32_t extension = ILToken::Extended(token) ? words[next++] : 0;
    Operand operand;
    operand.word = IRInst::kWriteAll;
    if (arrayElement) DecodeElementIndex(words, next + (ILToken::HasModifier(token) ? 1 : 0), &operand);
    if (ILToken::HasModifier(token)) {
        uint32_t modifier = words[next];
        // Shift scale, rounding and the other result modifiers have no form
        // yet; saturate (bit 8) has.
        if (modifier & ~0x1FFu) NotSupported();
        operand.clamp = ILToken::Bit(modifier, 8);
        operand.word = 0;
        for (unsigned c = 0; c < 4; ++c) {
            uint32_t state = ILToken::WriteState(modifier, c);
            if (state > 1) NotSupported();
            operand.word |= static_cast<uint64_t>(state ? 'w' : 'D') << (8 * c);
        }
    }
    operand.ilType = ILToken::RegisterType(token);
    operand.type = FrontEndType(operand.ilType);
    operand.number = ILToken::RegisterNumberPlain(token, extension);
    // A pixel shader's outputs are its eight colour targets, o0 to o7 (oC0
    // to oC7 by their older name).
    if ((operand.ilType == kILTypeOutput || operand.ilType == kILTypeLegacyColour) &&
        compiler_->CurrentStage() == kStagePixel &&
        (operand.number < 0 || operand.number >= static_cast<int32_t>(kColourTargets)))
        reader_->RefuseDelivered(CompileSession::kErrorUnsupportedConstruct,
                                 "a write of an output past the pixel shader's eight colour targets (o0-o7)",
                                 operand.number);
    return operand;
}

ExpansionInfo::Operand ExpansionInfo::DecodeSource(const uint32_t* words) const {
    uint32_t token = words[0];
    // The memory operands the direct path reads: an element of a constant
    // buffer, at a fixed index or at one an index register gives, and an
    // element of the immediate constant buffer at a fixed index.
    const uint32_t relative = ILToken::Relative(token);
    const bool memory = ILToken::HasImmediate(token) || relative != 0;
    // Two dimensions: a geometry input of a fixed vertex, read on the
    // direct path (its attribute follows in the second dimension's words).
    // A hull shader's output control points (vocp) are read the same way.
    const bool twoDimensional = ILToken::TwoDimensional(token);
    // The front-end path reads geometry inputs only.
    const bool geometryInput = ILToken::RegisterType(token) == kILTypeGeometryInput;
    const bool hullPoint =
        compiler_->CurrentStage() == kStageHull && (ILToken::RegisterType(token) == kILTypeOutputControlPoint ||
                                                    ILToken::RegisterType(token) == kILTypeInputRegister);
    const bool pointType = geometryInput || hullPoint;
    // A hull shader's control points may be chosen through a register (the
    // thread's own: v[vOutputControlPointID][n]), at an offset from it.
    const bool indexedPoint = twoDimensional && machineMode_ && compiler_->CurrentStage() == kStageHull && pointType &&
                              relative == kIndexedByOperand;
    if (twoDimensional && ((!machineMode_ && !geometryInput) || !pointType ||
                           ((relative != 0 || ILToken::HasImmediate(token)) && !indexedPoint)))
        NotSupported();
    if (relative > kIndexedByOperand) NotSupported();
    const uint32_t memoryType = ILToken::RegisterType(token);
    const bool readable = memoryType == kILTypeConstBuffer || memoryType == kILTypeImmediateConstBuffer ||
                          memoryType == kILTypeIndexedTemp;
    // The front-end path loads elements of constant buffers and of the
    // immediate constant buffer, at fixed indices, at those an index
    // register gives and relative to the loop register.
    const bool frontEndReadable = memoryType == kILTypeConstBuffer || memoryType == kILTypeImmediateConstBuffer ||
                                  memoryType == kILTypeIndexedTemp;
    if (memory && !indexedPoint && !(machineMode_ ? readable : frontEndReadable)) NotSupported();
    uint32_t next = 1;
    uint32_t extension = ILToken::Extended(token) ? words[next++] : 0;
    Operand operand;
    operand.word = IRInst::kIdentitySwizzle;
    uint32_t after = next + (ILToken::HasModifier(token) ? 1 : 0);
    if (indexedPoint) {
        after = DecodeIndexWords(words, after, &operand);
        if (ILToken::HasImmediate(token)) operand.element = words[after++];
    } else {
        after = DecodeElementIndex(words, after, &operand);
    }
    if (ILToken::HasModifier(token)) {
        uint32_t modifier = words[next];
        // Invert, bias, times two, sign, divide and clamp have no form yet;
        // only swizzles, a whole-operand negate and abs do.
        if (modifier & ~0x10FFFFu) NotSupported();
        operand.word = 0;
        uint32_t negated = 0;
        for (unsigned c = 0; c < 4; ++c) {
            uint32_t select = ILToken::Select(modifier, c);
            if (select > 3) NotSupported();
            operand.word |= static_cast<uint64_t>(select) << (8 * c);
            negated += ILToken::Negate(modifier, c) ? 1 : 0;
        }
        if (negated != 0 && negated != 4) NotSupported();
        operand.negate = negated == 4;
        operand.absolute = ILToken::Bit(modifier, 20);
    }
    operand.ilType = ILToken::RegisterType(token);
    // The geometry inputs have no front-end register: the ring holds them.
    operand.type = twoDimensional ? -1 : FrontEndType(operand.ilType);
    operand.number = ILToken::RegisterNumberPlain(token, extension);
    operand.memory = memory && !indexedPoint;
    if (twoDimensional) {
        // The attribute at a fixed index: the second token's number, or the
        // immediate after it.
        const uint32_t second = words[after];
        if (ILToken::Relative(second) != 0) NotSupported();
        const uint32_t secondExtension = ILToken::Extended(second) ? words[after + 1] : 0;
        const uint32_t attribute = ILToken::HasImmediate(second)
                                       ? words[after + 1 + (ILToken::Extended(second) ? 1 : 0)]
                                       : static_cast<uint32_t>(ILToken::RegisterNumberPlain(second, secondExtension));
        if (attribute >= kGeometryAttributes) Malformed();
        operand.attribute = static_cast<int32_t>(attribute);
    } else {
        RefuseInputPastTheLast(operand.ilType, operand.number);
    }
    return operand;
}

void ExpansionInfo::RefuseInputPastTheLast(uint32_t ilType, int32_t number) const {
    const uint32_t stage = compiler_->CurrentStage();
    if (ilType == kILTypeInputRegister && (stage == kStagePixel || stage == kStageVertex) &&
        (number < 0 || static_cast<uint32_t>(number) >= kInputStates))
        reader_->RefuseDelivered(CompileSession::kErrorUnsupportedConstruct,
                                 "an input register beyond the stage's inputs", number);
}

namespace {

// IL register types an instruction can only read: inputs and the system
// values the wave receives, literals and constant buffers. A program that
// writes one is malformed (the stages after the expansion take such a
// register for the hardware's value).
bool ReadOnlyRegisterType(uint32_t ilType) {
    switch (ilType) {
    case 21: // vFace
    case 22: // vWinCoord
    case 23: // vPrimCoord
    case 24: // vPrimType
    case 31: // cb
    case 32: // l
    case 33: // v
    case 35: // icb
    case 41: // vTidInGrp .. vThreadGrpIdFlat
    case 42:
    case 43:
    case 44:
    case 45:
    case 46:
    case 50: // vDomain
    case 52: // vOutputControlPointID
    case 53: // vInstanceID
    case 58: // vCoverageMask
    case 60: // vLineStipple
        return true;
    default: return false;
    }
}

} // namespace

bool ExpansionInfo::WritesNoComponent(const Operand& destination) const {
    // Its register keeps every component as it was: the operation has no
    // effect, but a register no program writes is refused as for any write.
    if (destination.word != kWriteNoComponent || PastTheColorTargets(destination)) return false;
    if (ReadOnlyRegisterType(destination.ilType)) Malformed();
    return true;
}

bool ExpansionInfo::PastTheColorTargets(const Operand& destination) const {
    uint32_t target = 0;
    return IsColorOutput(destination, &target) && target >= kColorTargets;
}

void ExpansionInfo::BindDestination(IRInst* inst, const Operand& operand) {
    if (ReadOnlyRegisterType(operand.ilType)) Malformed();
    if (!machineMode_ && (FrontEndGeometryOutput(inst, operand) || FrontEndHullOutput(inst, operand))) return;
    if (!machineMode_ && FrontEndArrayWrite(inst, operand)) return;
    inst->SetOperandRegister(0, operand.number, operand.type, compiler_);
    inst->SetOperandSwizzle(0, operand.word);
    if (operand.clamp) inst->SetFlags(IRInst::kFlagClamp);
}

void ExpansionInfo::BindSource(IRInst* inst, int32_t index, const Operand& operand) {
    if (!machineMode_) NoteFrontEndHullOutputRead(operand);
    if (operand.memory && !machineMode_) {
        BindSource(inst, index, FrontEndMemoryOperand(operand));
        return;
    }
    if (IsFrontEndPatchRead(operand)) {
        BindSource(inst, index, FrontEndPatchRead(operand));
        return;
    }
    if (operand.attribute >= 0 && !machineMode_) {
        BindSource(inst, index, FrontEndGeometryInput(operand));
        return;
    }
    // A constant register the program defines or the application supplies
    // is declared with its values on its first read.
    if (!machineMode_ && !operand.index && !operand.loopRelative && HoldsLoadedConstant(operand.ilType))
        ConstantValue(operand);
    inst->SetOperandRegister(index, operand.number, operand.type, compiler_);
    inst->SetOperandSwizzle(index, operand.word);
    inst->SetSrcNegate(index, operand.negate);
    if (operand.absolute) inst->GetOperand(index)->modifiers |= 2u;
    uint32_t number = static_cast<uint32_t>(operand.number);
    if (operand.ilType == kILTypeLiteral && operand.number >= 0 && number < literals_.Size() && literals_.At(number))
        inst->SetOperandVReg(index, literals_.At(number), compiler_);
}

void ExpansionInfo::ExpandDirect(int32_t opcode) {
    if (machineMode_) {
        ExpandMachine(opcode);
        return;
    }
    // A form not built yet: the rest of the program is still read first.
    if (!OpcodeTable::Find(static_cast<uint32_t>(opcode))) NotSupported();
    IRInst* inst = IRInst::Create(opcode, compiler_, false);
    int32_t expected = inst->Info() ? inst->Info()->GetOperandCount(inst) : -1;
    if (reader_->DestinationCount() != 1 || expected < 0 || static_cast<uint32_t>(expected) != reader_->SourceCount())
        Malformed();
    const Operand destination = DecodeDestination(reader_->Destination(0));
    const bool dropped = WritesNoComponent(destination);
    if (!dropped) BindDestination(inst, destination);
    // The sources are read as by any operation, so a malformed one is
    // refused even where nothing is written.
    for (uint32_t i = 0; i < reader_->SourceCount(); ++i)
        BindSource(inst, static_cast<int32_t>(i + 1), DecodeSource(reader_->Source(i)));
    inst->SetOperandCount(expected);
    if (dropped) {
        cfg_->JudgeSources(inst);
        return;
    }
    inst->SetILPosition(static_cast<int32_t>(reader_->CurrentPosition()));
    cfg_->AppendInst(inst, current_);
}

void ExpansionInfo::DeclareLiteral() {
    if (reader_->SourceCount() != 1 || reader_->TrailingCount() != 4) Malformed();
    uint32_t token = reader_->Source(0)[0];
    uint32_t extension = ILToken::Extended(token) ? reader_->Source(0)[1] : 0;
    int32_t number = ILToken::RegisterNumberPlain(token, extension);
    // The literal table of the hardware object bounds the numbers a program
    // may declare.
    if (ILToken::RegisterType(token) != kILTypeLiteral || number < 0 ||
        number >= compiler_->HardwareObject()->LiteralTableSize())
        reader_->RefuseDelivered(CompileSession::kErrorMalformedIL, "a literal declaration beyond the literal table",
                                 static_cast<int32_t>(reader_->Opcode()));
    // The four literal words follow the descriptor's own kind words.
    const uint32_t* values = reader_->Tokens() + reader_->TrailingIndex();
    const uint32_t n = static_cast<uint32_t>(number);
    if (n < literals_.Size() && literals_.At(n)) {
        // A literal declared again must say the same.
        for (uint32_t c = 0; c < 4; ++c) {
            if (literalWords_.At(4 * n + c) != values[c])
                reader_->RefuseDelivered(kErrorLiteralMismatch, "a literal declared again with other values", number);
        }
        return;
    }
    for (uint32_t c = 0; c < 4; ++c) literalWords_[4 * n + c] = values[c];
    if (machineMode_) {
        DeclareMachineLiteral(number, values);
        return;
    }
    VRegInfo* reg = cfg_->FindOrCreateVReg(kTypeLiteral, number, 0);
    literals_[static_cast<uint32_t>(number)] = reg;
    DeclareFrontEndConstant(reg, values);
}

void ExpansionInfo::DeclareFrontEndConstant(VRegInfo* reg, const uint32_t values[4]) {
    IRInst* load = IRInst::Create(kOpcodeLoadConst, compiler_, true);
    load->SetOperandVReg(0, reg, compiler_);
    load->SetOperandSwizzle(0, IRInst::kWriteAll);
    for (int32_t c = 0; c < 4; ++c) load->KindData(4 + c) = values[c];
    reg->AddDef(load);
    cfg_->EntryBlock()->InsertDecl(load);
    if (load->GetBlock() != cfg_->EntryBlock()) cfg_->EntryBlock()->Append(load);
}

void ExpandILProgram(ILReader* reader, MachineSession* compiler) {
    Arena* arena = compiler->EnsureArena(CompileSession::kArenaScratch);
    ExpansionInfo* expansion = arena->New<ExpansionInfo>(reader, compiler);
    expansion->Run();
}

} // namespace sc
