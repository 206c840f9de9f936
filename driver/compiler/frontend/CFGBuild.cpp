/*
 * Builds the control flow graph of one stage from its IL and shapes the exports that leave it.
 * Build drives the work: PrepareBuild resets the per-build state, the session expands the IL, and
 * a fixed series of passes rewrites the graph with CheckGraph run between them. RecordExport keeps
 * the first export to certain targets in exports_, which later steps read to complete a position
 * export or to decide whether a pixel stage needs a default one. SplitExports walks the exit block
 * afterwards, so it also sees an export added by default.
 */
#include "ComponentMasks.h"
#include "CFG.h"

#include "support/BitVector.h"

#include "FrontEndSession.h"
#include "HwLimits.h"
#include "IRInst.h"
#include "IROpcodes.h"
#include "Literals.h"
#include "OpcodeInfo.h"
#include "VRegInfo.h"

namespace sc {

namespace {

constexpr int32_t kTypeEP = 6;
constexpr int32_t kTypeES = 7;
constexpr int32_t kTypeEZ = 8;
constexpr int32_t kTypeEZS = 9;
constexpr int32_t kTypeEC = 10;
constexpr int32_t kTypeKN = 36;
constexpr int32_t kTypeMEM = 48;
constexpr int32_t kTypeOMSK = 76;

// A component mask holds one letter per byte, lowest byte first. 0x77444444 therefore writes the
// fourth component alone.
constexpr uint8_t kWritten = 'w';
constexpr uint8_t kNotWritten = 'D';

uint8_t MaskLetter(uint64_t mask, int component) { return static_cast<uint8_t>(mask >> (8 * component)); }

// Clears the old byte before setting the new one, since OR-ing 'w' onto 'D' would leave a mix of
// both letters.
uint64_t WithLetter(uint64_t mask, int component, uint8_t letter) {
    mask &= ~(uint64_t{0xFF} << (8 * component));
    return mask | (uint64_t{letter} << (8 * component));
}

using ComponentMasks::OneComponentMask;

bool IsExport(const IRInst* inst) {
    const OpcodeInfo* info = inst->Info();
    return info && (info->Flag(1, 4) || info->Flag(1, 5));
}

// The hardware's per-opcode export word; no generation keeps one yet, so
// every entry reads as zero.
bool ExportKeepsComponentsTogether(const IRInst*) { return false; }

} // namespace

// Keeps the first export seen for a target; later ones leave the record as it is. Instructions
// without a destination and targets outside the switch are ignored.
void CFG::RecordExport(IRInst* inst) {
    if (!inst->HasDestination()) return;
    const Operand* dst = inst->GetOperand(0);
    switch (dst->regType) {
    case kTypeEC:
        // Only colour target 0 is recorded, so a stage that writes just other colour targets
        // leaves this entry empty.
        if (dst->regNum == 0 && !exports_[kColourExport]) exports_[kColourExport] = inst;
        break;
    case kTypeEZ:
        if (!exports_[kDepthExport]) exports_[kDepthExport] = inst;
        break;
    case kTypeOMSK:
        if (!exports_[kSampleMaskExport]) exports_[kSampleMaskExport] = inst;
        break;
    case kTypeEZS:
        if (!exports_[kStencilExport]) exports_[kStencilExport] = inst;
        break;
    case kTypeEP:
        if (!exports_[kPositionExport]) exports_[kPositionExport] = inst;
        break;
    default: break;
    }
}

void CFG::PrepareBuild() {
    CreateFreeRegs();
    tempBits_ = BitVector::Create(32, compiler_->EnsureArena(CompileSession::kArenaFrontEnd));
    LiteralIndex();
    rangeFlags_ = 0;
    interfaceRange_ = kEmptyRange;
    vRange_ = kEmptyRange;
}

void CFG::Build(ILReader* reader) {
    PrepareBuild();
    // reading_ is set only for the length of the expansion and is cleared before the first check.
    reading_ = reader;
    compiler_->ExpandILProgram(reader);
    reading_ = nullptr;
    CheckGraph();
    HwLimits* hw = compiler_->HardwareObject();
    const bool frontEndPath = (compiler_->Control()->modeFlags & kModeFrontEnd) != 0;
    if (frontEndPath) CompleteCountedLoopControls(reader);
    if (hw) {
        hw->FinalizeStage(this, stageKind_);
        // The direct path exports positions in the machine IR itself; the
        // stage graph has no export records to complete there.
        if (frontEndPath && (stageKind_ == 0 || stageKind_ == 5 || stageKind_ == 2))
            hw->EnsurePositionExport(exports_[kPositionExport], this, compiler_);
    }
    // Has to come before SplitExports, which can then split the default export as well: in
    // fourth-apart mode a default colour export with all four components becomes two instructions.
    if (frontEndPath && stageKind_ == 1) AddDefaultPixelExport();
    SplitExports(ExportSplitMode());
    CheckGraph();
    LowerControlTransfers();
    CheckGraph();
    InlineSubroutines();
    CheckGraph();
    // Follows inlining, so that a guard is built only around the calls still in the graph.
    GuardCalls();
    CheckGraph();
    if (compiler_->TestOption(73)) RestructureContinues();
    if (compiler_->TestOption(72)) RestructureLoopBreaks();
    CheckGraph();
    UnwrapSingleIterationLoops();
    CheckGraph();
    if (frontEndPath) {
        ExpandInterfaceAccesses();
        PlacePixelInputs();
        PlaceVertexInputs();
        ShiftInterfaceSlots();
    }
    if (frontEndPath && stageKind_ == 1 && hw) hw->InterpolatePixelInputs(this, compiler_);
    if (frontEndPath) LinkInterfaceMerges();
    CheckGraph();
}

void CFG::CheckGraph() {
    if (!compiler_->ChecksGraphs()) return;
    // A phase that leaves the graph broken is a compiler fault; it stops the
    // compile here rather than in whatever reads the graph next.
    if (!Verify()) compiler_->Fail(CompileSession::kErrorGeneric, -1);
    // The value form is checked only once values are linked; before that, only the graph itself is
    // verified.
    if (valuesLinked_ && !VerifyValueForm()) compiler_->Fail(CompileSession::kErrorGeneric, -1);
}

void HwLimits::FinalizeStage(CFG*, int32_t) {}

void HwLimits::EnsurePositionExport(IRInst* positionExport, CFG*, FrontEndSession* compiler) {
    if (!positionExport) compiler->Fail(CompileSession::kErrorNoPositionExport, -1);
    positionExport->CompletePositionExport(compiler);
}

// Fills in the position components that the export leaves unwritten. A new move to the same
// register writes them from the default (0, 0, 0, 1), and the export's mask is then widened to all
// four. A full mask needs no work and returns at once.
void IRInst::CompletePositionExport(FrontEndSession* compiler) {
    uint64_t mask = body_->operands[0].component;
    if (mask == kWriteAll) return;
    uint64_t rest = 0;
    // Inverts the mask letter by letter. An export of the first three components gives a move that
    // writes only the fourth, with 1.0.
    for (int c = 0; c < 4; ++c) rest = WithLetter(rest, c, MaskLetter(mask, c) == kWritten ? kNotWritten : kWritten);
    CFG* cfg = compiler->GetFrontEndCFG();
    IRInst* move = Create(IrMovFloat, compiler, true);
    move->SetOperandVReg(0, body_->operands[0].vreg, compiler);
    move->SetOperandSwizzle(0, rest);
    static const float kDefaultPosition[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    move->SetSrcLiteralFloat4(cfg, 1, kDefaultPosition);
    // The start of the export's own block places the move ahead of the export.
    block_->InsertAtStart(move);
    cfg->RegisterInstOperands(move);
    OwnBody()->operands[0].component = kWriteAll;
}

// Gives a pixel stage an export of zeros when none of the five records is set; a single recorded
// export of any of these kinds is enough to skip it. The new export is recorded in exports_ like
// one from the program and goes at the end of the exit block.
void CFG::AddDefaultPixelExport() {
    for (ExportRecord record : {kColourExport, kExtraExport, kDepthExport, kSampleMaskExport, kStencilExport})
        if (exports_[record]) return;
    HwLimits* hw = compiler_->HardwareObject();
    // Depth is chosen only when the hardware object exists, its LimitB is above zero and resource
    // 0 is declared with a nonzero class. Every other case falls back to colour target 0.
    const bool depth =
        hw && hw->LimitB() > 0 && declarations_.resourceDeclared[0] && declarations_.resources[0].resourceClass != 0;
    IRInst* exportInst = IRInst::Create(IrExportFloat, compiler_, true);
    VRegInfo* target = FindOrCreateVReg(depth ? kTypeEZ : kTypeEC, 0, 0);
    exportInst->SetFlags2(IRInst::kFlag2Destination);
    exportInst->SetOperandVReg(0, target, compiler_);
    // A depth export writes the first component only, a colour export all four.
    exportInst->SetOperandSwizzle(0, depth ? OneComponentMask(0) : IRInst::kWriteAll);
    static const float kZero[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    exportInst->SetSrcLiteralFloat4(this, 1, kZero);
    if (exportInst->OperandCount() < 1) exportInst->SetOperandCount(1);
    exportInst->KindData(0) = depth ? 8u : 10u;
    if (depth) {
        exports_[kDepthExport] = exportInst;
        defaultDepthExportMade_ = true;
    } else {
        exports_[kColourExport] = exportInst;
        if (hw) hw->RecordColorExport(exportInst);
    }
    // If the stage already has this register, the export takes it as one more source. FindVReg is
    // used rather than FindOrCreateVReg, so the register is not created just for this.
    if (VRegInfo* kill = FindVReg(kTypeKN, 0)) exportInst->AppendSrcVReg(kill, compiler_);
    AppendInst(exportInst, exitBlock_);
}

CFG::ExportSplit CFG::ExportSplitMode() const {
    // Option 151 takes precedence when both options are on.
    if (compiler_->TestOption(151)) return ExportSplit::kFourthApart;
    return compiler_->TestOption(153) ? ExportSplit::kEachComponent : ExportSplit::kNone;
}

// Splits each live export in the exit block according to the mode. Clones go in front of the
// original, which keeps the last part, so the walk moves on without meeting the clones and a
// pointer in exports_ still names an instruction in the block.
void CFG::SplitExports(ExportSplit mode) {
    if (mode == ExportSplit::kNone) return;
    const bool splitLast = mode == ExportSplit::kFourthApart;
    for (IRInst* inst = exitBlock_->FirstInstruction(); inst && inst != exitBlock_->ExitMarker();
         inst = static_cast<IRInst*>(inst->next)) {
        if (!(inst->Flags() & IRInst::kFlagLive) || !IsExport(inst) || ExportKeepsComponentsTogether(inst)) continue;
        const int32_t type = inst->GetOperand(0)->regType;
        const uint64_t mask = inst->GetOperand(0)->component;
        int written = 0;
        for (int c = 0; c < 4; ++c) written += MaskLetter(mask, c) == kWritten;
        if (splitLast) {
            if (type == kTypeEP || type == kTypeES || type == kTypeMEM) continue;
            // With fewer than two components written, or the fourth unwritten, there is nothing to
            // set apart.
            if (MaskLetter(mask, 3) != kWritten || written < 2) continue;
            IRInst* first = inst->Clone(compiler_);
            // For a mask that writes all four components, the clone takes the first three and the
            // original is cut down to the fourth.
            first->SetOperandSwizzle(0, WithLetter(mask, 3, kNotWritten));
            exitBlock_->InsertBefore(inst, first);
            RegisterInstOperands(first);
            if (inst->Flags() & IRInst::kFlagMarked) MarkInst(first);
            inst->SetOperandSwizzle(0, OneComponentMask(3));
            continue;
        }
        if (type == kTypeES || written < 2) continue;
        // At least two components are written here, so the downward search is sure to stop. A mask
        // writing components 0, 2 and 3 gives last = 3, clones for 0 and 2, and leaves 3 to the
        // original.
        int last = 3;
        while (MaskLetter(mask, last) != kWritten) --last;
        for (int c = 0; c < last; ++c) {
            if (MaskLetter(mask, c) != kWritten) continue;
            IRInst* part = inst->Clone(compiler_);
            part->SetOperandSwizzle(0, OneComponentMask(c));
            exitBlock_->InsertBefore(inst, part);
            RegisterInstOperands(part);
            MarkInst(part);
        }
        inst->SetOperandSwizzle(0, OneComponentMask(last));
    }
}

} // namespace sc
