/*
 * Runs an expansion recipe, a list of action words, for the IL instruction the reader stands on.
 * Run fetches a word and Execute acts on it: an operation code opens an operation, modifier codes
 * prepare the next operand, and operand codes fill the next position. In front-end mode the
 * operation is an IRInst, appended once its expected operands are placed. In machine mode it is
 * gathered in fields and emitted when the next operation or the recipe's end arrives. Conditions
 * select regions of a recipe, and table codes enter sub-recipes through a stack of frames.
 */
#include "RecipeInterpreter.h"

#include "RecipeCodes.h"
#include "frontend/CFG.h"
#include "frontend/ILOpcodeTable.h"
#include "frontend/ILReader.h"
#include "frontend/ILToken.h"
#include "frontend/IRInst.h"
#include "frontend/IROpcodes.h"
#include "frontend/OpcodeInfo.h"
#include "frontend/OpcodeTable.h"
#include "frontend/VRegInfo.h"
#include "ir/MachineSession.h"

#include <bit>

namespace sc {

using namespace recipe;

namespace {

// Swizzles and masks hold one byte per component, x lowest. In a mask 0x77 ('w') writes the
// component and 0x44 ('D') keeps it.
constexpr uint64_t kIdentity = 0x03020100u;
constexpr uint64_t kWriteAll = 0x77777777u;
constexpr uint64_t kWriteNone = 0x44444444u;
constexpr int32_t kTypeKill = 36;

// Selector c of `outer` picks a component of the already swizzled operand.
uint64_t ComposeSwizzle(uint64_t inner, uint64_t outer) {
    // With inner 0x00010203 (x reads w, y reads z, and so on) and outer 0x00000000, each component
    // picks inner's byte 0, giving 0x03030303. Outer selectors of 4 and above name no component
    // and pass through unchanged.
    uint64_t result = 0;
    for (unsigned c = 0; c < 4; ++c) {
        uint64_t select = (outer >> (8 * c)) & 0xFFu;
        uint64_t picked = select < 4 ? (inner >> (8 * select)) & 0xFFu : select;
        result |= picked << (8 * c);
    }
    return result;
}

// A component is written where both masks write it.
uint64_t IntersectMasks(uint64_t a, uint64_t b) {
    // Intersecting 0x44447777 (x and y) with 0x77447744 (y and w) leaves 0x44447744, y alone.
    uint64_t result = 0;
    for (unsigned c = 0; c < 4; ++c) {
        bool written = ((a >> (8 * c)) & 0xFFu) == 'w' && ((b >> (8 * c)) & 0xFFu) == 'w';
        result |= static_cast<uint64_t>(written ? 'w' : 'D') << (8 * c);
    }
    return result;
}

} // namespace

RecipeInterpreter::RecipeInterpreter(ExpansionInfo& expansion, const int32_t* recipe) : x_(expansion), words_(recipe) {
    ResetNext();
}

// Modifiers hold for one operand, so the code that places an operand calls this afterwards.
// destIndex_ is not among them: it stays until another kDestIndex changes it.
void RecipeInterpreter::ResetNext() {
    nextSwizzle_ = kIdentity;
    nextMask_ = kWriteAll;
    nextAbs_ = false;
    nextNegate_ = false;
}

// The loop needs the old operandPos_, so the position is cleared only after it. Pending modifiers
// are cleared too, which means a recipe has to write them after the operation code they belong to.
void RecipeInterpreter::ResetOperation() {
    // Only the sources the operation placed differ from their reset state.
    for (uint32_t i = 0; i + 1 < operandPos_ && i < kMaxSources; ++i) sources_[i] = Source{};
    opcode_ = -1;
    feInst_ = nullptr;
    expected_ = 0;
    operandPos_ = 0;
    clamp_ = false;
    dstValue_ = nullptr;
    dstMask_ = kWriteAll;
    dstKept_ = false;
    dstSlot_ = -1;
    ResetNext();
}

int32_t RecipeInterpreter::Word(uint32_t offset) const { return words_[pc_ + offset]; }

void RecipeInterpreter::Run() {
    ResetOperation();
    while (!stop_) {
        int32_t code = Word(0);
        uint32_t before = pc_;
        const int32_t* recipe = words_;
        Execute(code);
        // operandPos_ counts the destination, so an operation expecting two sources is complete at
        // position 3. The signed subtraction gives -1 before the destination is placed, so even an
        // operation expecting no sources waits for it.
        if (!x_.machineMode_ && feInst_ && static_cast<int32_t>(operandPos_) - 1 == expected_)
            FinishFrontEndOperation();
        // Codes that moved the program counter themselves are already there.
        if (pc_ == before && words_ == recipe && !stop_) pc_ += 1 + OperandWords(pc_);
    }
}

// Run, SkipTo and the return from a sub-recipe all step by this length, so it has to agree with
// the words Execute reads. A code whose length is missing here would have its operand run as an
// action.
uint32_t RecipeInterpreter::OperandWords(uint32_t at) const {
    switch (words_[at]) {
    case kDestIndex:
    case kSwizzle:
    case kMask:
    case kOperation:
    case kFloatLiteral:
    case kIntLiteral:
    case 34: return 1;
    case kCondition: return words_[at + 1] == kCondOption || words_[at + 1] == kCondReplicated ? 2 : 1;
    default: return 0;
    }
}

void RecipeInterpreter::Execute(int32_t code) {
    const uint32_t token = x_.reader_->Tokens()[0];
    switch (code) {
    case 1:
    case kNoAction:
    case 43: return;
    case kDest: PlaceILDestination(); return;
    // Codes 3 to 9 name IL sources 0 to 6.
    case kSrc0:
    case kSrc1:
    case kSrc2:
    case kSrc3:
    case kSrc3 + 1:
    case kSrc3 + 2:
    case kSrc3 + 3: PlaceILSource(static_cast<uint32_t>(code - kSrc0)); return;
    // Codes 60 to 68 name temporaries 0 to 8.
    case kTemp0:
    case kTemp1:
    case kTemp2:
    case kTemp3:
    case kTemp4:
    case kTemp4 + 1:
    case kTemp4 + 2:
    case kTemp4 + 3:
    case kLastTemp: PlaceTemp(static_cast<uint32_t>(code - kTemp0)); return;
    case kKillRegister: PlaceKillRegister(); return;
    case kDestIndex: destIndex_ = static_cast<uint32_t>(Word(1)); return;
    case kAbs: nextAbs_ = true; return;
    case kSwizzle: nextSwizzle_ = static_cast<uint32_t>(Word(1)); return;
    case kMask: nextMask_ = static_cast<uint32_t>(Word(1)); return;
    case kNegate: nextNegate_ = true; return;
    // Has to stand between the operation code, which clears it, and the last operand, since the
    // front-end form is finished as soon as that one is placed.
    case kClamp: clamp_ = true; return;
    case kOperation: BeginOperation(Word(1)); return;
    case kFloatLiteral: PlaceLiteral(true, static_cast<uint32_t>(Word(1))); return;
    case kIntLiteral: PlaceLiteral(false, static_cast<uint32_t>(Word(1))); return;
    // Rounding modes and the compare and derivative variants have no field
    // in either form yet; they change no value of a finite result.
    case kRoundTowardZero:
    case kFractRoundingOption:
    case kDerivativeVariant:
    case kCompareModifier: return;
    case kCondition: {
        if (conditionCount_ == sizeof(conditions_)) x_.compiler_->Fail(CompileSession::kErrorGeneric, code);
        // The result stays on top of the stack while its region runs: kThen and kElse only look at
        // it, and kEndCondition removes it. Nested regions therefore leave the outer result
        // intact.
        conditions_[conditionCount_++] = Condition(Word(1), OperandWords(pc_) == 2 ? Word(2) : 0);
        return;
    }
    case kThen:
        if (conditionCount_ == 0) x_.compiler_->Fail(CompileSession::kErrorGeneric, code);
        if (!conditions_[conditionCount_ - 1]) SkipTo(true);
        return;
    // Reached in sequence after a true branch, the else part is skipped. Reached through SkipTo
    // under a false condition, execution goes on into it.
    case kElse:
        if (conditionCount_ == 0) x_.compiler_->Fail(CompileSession::kErrorGeneric, code);
        if (conditions_[conditionCount_ - 1]) SkipTo(false);
        return;
    case kEndCondition:
        if (conditionCount_ == 0) x_.compiler_->Fail(CompileSession::kErrorGeneric, code);
        --conditionCount_;
        return;
    case kLogTable0:
    case kLogTable0 + 1:
    case kLogTable2:
        EnterTable(Recipes::Table::kLog, static_cast<uint32_t>(code - kLogTable0), ILToken::ControlValue(token));
        return;
    case kCompareTable: EnterTable(Recipes::Table::kCompare, 0, ILToken::Relop(token)); return;
    case kReciprocalRow0:
    case kReciprocalRow1:
        EnterTable(Recipes::Table::kReciprocal, static_cast<uint32_t>(code - kReciprocalRow0),
                   ILToken::ControlValue(token));
        return;
    case kSquareRootRow0:
    case kSquareRootRow0 + 1:
        EnterTable(Recipes::Table::kSquareRoot, static_cast<uint32_t>(code - kSquareRootRow0),
                   ILToken::ControlValue(token));
        return;
    case kSquareRootRow0 + 2:
    case kSquareRootRow3:
        // These two rows are chosen by the low two bits of the control field alone, so the other
        // control bits do not move the index.
        EnterTable(Recipes::Table::kSquareRoot, static_cast<uint32_t>(code - kSquareRootRow0),
                   ILToken::ControlValue(token) & 3u);
        return;
    case kSetTable: EnterTable(Recipes::Table::kSet, 0, ILToken::Relop(token)); return;
    case kDivideTable: EnterTable(Recipes::Table::kDivide, 0, ILToken::ControlValue(token)); return;
    case kUnsupported: x_.compiler_->Fail(CompileSession::kErrorUnsupportedConstruct, -1);
    case kEnd:
        // Machine mode has no operand count that closes an operation, so the last one is still
        // pending here. It is emitted before the saved blocks come back, and so belongs to the
        // block that was current inside the recipe.
        if (x_.machineMode_ && opcode_ >= 0) EmitMachineOperation();
        if (depth_ == 0) {
            stop_ = true;
            return;
        }
        --depth_;
        // The caller's words have to be back before OperandWords runs, because it reads the
        // entering code from them. The saved position is that of the entering code, so execution
        // resumes just past it.
        words_ = frames_[depth_].words;
        pc_ = frames_[depth_].pc + 1 + OperandWords(frames_[depth_].pc);
        // A null block means Enter was told not to save it, and the block current at the end of
        // the sub-recipe stays current.
        if (frames_[depth_].block) x_.current_ = frames_[depth_].block;
        if (frames_[depth_].machineBlock) x_.scCurBlock_ = frames_[depth_].machineBlock;
        return;
    default:
        // A code this interpreter does not know ends the recipe: the
        // expansion of its family is not built, so the compile cannot go on.
        x_.NotSupported();
    }
}

bool RecipeInterpreter::Condition(int32_t condition, int32_t operand) {
    const uint32_t* dst = x_.reader_->DestinationCount() ? x_.reader_->Destination(0) : nullptr;
    switch (condition) {
    case kCondTokenBit18: return ILToken::Bit(x_.reader_->Tokens()[0], 18);
    case kCondOption: return x_.compiler_->TestOption(static_cast<uint32_t>(operand));
    case kCondPixelStage: return x_.compiler_->CurrentStage() == kStagePixel;
    case kCondWriteX:
    case kCondWriteX + 1:
    case kCondWriteX + 2:
    case kCondWriteW: {
        // A destination without a modifier word writes its whole register, so each of the four
        // write conditions holds.
        if (!dst || !ILToken::HasModifier(dst[0])) return true;
        // An extended destination has one more word before its modifier, which moves the modifier
        // from index 1 to 2.
        uint32_t modifier = dst[ILToken::Extended(dst[0]) ? 2 : 1];
        return ILToken::WriteState(modifier, static_cast<unsigned>(condition - kCondWriteX)) == 1;
    }
    case kCondReplicated: {
        // The operand is a source code, so kSrc1 (4) gives index 1. A code below kSrc0 wraps to a
        // large number and fails the range check.
        uint32_t index = static_cast<uint32_t>(operand - kSrc0);
        if (index >= x_.reader_->SourceCount()) return false;
        uint64_t swizzle = x_.DecodeSource(x_.reader_->Source(index)).word;
        // Repeating the low byte four times has to give the swizzle back: 0x02020202 passes, while
        // 0x03020100 yields 0 and fails.
        return swizzle == (swizzle & 0xFFu) * 0x01010101u;
    }
    default: return false;
    }
}

// Moves to the else or the end that belongs to the current region. `level` counts regions opened
// on the way, so their own else and end codes are passed over. Stepping by whole codes keeps a
// literal that happens to equal a code from being taken for one.
void RecipeInterpreter::SkipTo(bool elseStops) {
    uint32_t level = 0;
    for (uint32_t at = pc_ + 1 + OperandWords(pc_);; at += 1 + OperandWords(at)) {
        int32_t code = words_[at];
        // A region left open by the recipe is a fault of the recipe.
        if (code == kEnd && level == 0) x_.compiler_->Fail(CompileSession::kErrorGeneric, code);
        if (code == kCondition) ++level;
        if (level == 0 && (code == kEndCondition || (elseStops && code == kElse))) {
            // The code found runs next: an else under a false condition goes
            // on into its branch, an end closes the region.
            pc_ = at;
            Execute(code);
            // Execute leaves the position on the else or end it ran, so this steps past it. Run
            // then sees a changed position and does not step again.
            if (words_[pc_] == code) pc_ += 1 + OperandWords(pc_);
            return;
        }
        // Lowered only after the test above; otherwise the end of a nested region would pass for
        // the end of this one.
        if (code == kEndCondition) --level;
    }
}

void RecipeInterpreter::EnterTable(Recipes::Table table, uint32_t row, uint32_t index) {
    // Valid IL stays within the row; anything past it is a malformed
    // program, never a read beyond the table.
    if (index >= Recipes::RowWidth(table)) x_.compiler_->Fail(CompileSession::kErrorUnsupportedConstruct, -1);
    const int32_t* sub = Recipes::SubRecipe(table, row, index);
    if (!sub) x_.NotSupported();
    Enter(sub);
}

// Stores the position of the entering code, not of the one after it; kEnd works out the step. The
// pending operation and the temporaries are not saved, so a sub-recipe shares them with its
// caller.
void RecipeInterpreter::Enter(const int32_t* words, bool saveBlocks) {
    if (depth_ == kMaxDepth) x_.compiler_->Fail(CompileSession::kErrorGeneric, -1);
    frames_[depth_++] = Frame{words_, pc_, saveBlocks ? x_.current_ : nullptr, saveBlocks ? x_.scCurBlock_ : nullptr};
    words_ = words;
    pc_ = 0;
}

// Made at first use and kept across operations and sub-recipes, so a value written in one step can
// be read in a later one.
VRegInfo* RecipeInterpreter::Temp(uint32_t index) {
    if (!temps_[index]) temps_[index] = x_.NewTempValue();
    return temps_[index];
}

void RecipeInterpreter::BeginOperation(int32_t opcode) {
    // An instruction with control bits asks for the IEEE forms (nrm's
    // multiplies excepted).
    static const int32_t kNrm = ILOpcodeTable::Lookup("nrm");
    const uint32_t token = x_.reader_->Tokens()[0];
    if (ILToken::ControlValue(token) != 0 && x_.IeeeFormsAsked() &&
        !(opcode == IrMulFloat && static_cast<int32_t>(ILToken::Opcode(token)) == kNrm))
        opcode = ExpansionInfo::IeeeForm(opcode);
    // The start of an operation closes the one before it in machine mode. The emission has to come
    // before the reset, which would discard the gathered operands.
    if (x_.machineMode_) {
        if (opcode_ >= 0) EmitMachineOperation();
        ResetOperation();
        opcode_ = opcode;
        operandPos_ = 0;
        return;
    }
    ResetOperation();
    // An operation whose front-end form is not built yet: the rest of the
    // program is still read, so a malformed one says so first.
    if (!OpcodeTable::Find(static_cast<uint32_t>(opcode))) x_.NotSupported();
    opcode_ = opcode;
    feInst_ = IRInst::Create(opcode, x_.compiler_, false);
    // This count tells Run when the operation is complete, so an opcode without operand
    // information cannot be expanded and fails here.
    expected_ = feInst_->Info() ? feInst_->Info()->GetOperandCount(feInst_) : -1;
    if (expected_ < 0) x_.compiler_->Fail(CompileSession::kErrorGeneric, opcode);
}

void RecipeInterpreter::FinishFrontEndOperation() {
    // An operation whose destination writes no component is dropped, as on
    // the direct path: its register keeps what it held. Its sources are
    // still judged as an appended operation's.
    feInst_->SetOperandCount(expected_);
    if (dstMask_ == kWriteNone && !dstKept_) {
        x_.cfg_->JudgeSources(feInst_);
        ResetOperation();
        return;
    }
    // The flag is set this late because either a recipe code or the IL destination may have asked
    // for the clamp.
    if (clamp_) feInst_->SetFlags(IRInst::kFlagClamp);
    feInst_->SetILPosition(static_cast<int32_t>(x_.reader_->CurrentPosition()));
    x_.cfg_->AppendInst(feInst_, x_.current_);
    ResetOperation();
}

void RecipeInterpreter::EmitMachineOperation() {
    // The destination holds position 0, so three placed operands mean two sources.
    uint32_t count = operandPos_ > 0 ? operandPos_ - 1 : 0;
    int32_t opcode = opcode_;
    VRegInfo* dst = dstValue_;
    uint64_t mask = dstMask_;
    int32_t slot = dstSlot_;
    bool clamp = clamp_;
    Source sources[kMaxSources];
    for (uint32_t i = 0; i < count && i < kMaxSources; ++i) sources[i] = sources_[i];
    // The fields are copied out and cleared first, so both the early return and the full path
    // leave nothing pending. With opcode_ back at -1, the kEnd of an enclosing recipe does not
    // emit the operation again.
    ResetOperation();
    // An operation that writes nothing is dropped.
    if (!dst || mask == kWriteNone) return;
    x_.EmitMachine(opcode, dst, mask, sources, count, clamp);
    // A slot of -1 means the destination is no recorded output. For others the write is noted
    // after the emission, with the mask that was emitted.
    if (slot >= 0) x_.RecordOutputWrite(static_cast<uint32_t>(slot), dst, mask);
}

void RecipeInterpreter::PlaceILDestination() {
    if (destIndex_ >= x_.reader_->DestinationCount()) x_.Malformed();
    ExpansionInfo::Operand operand = x_.DecodeDestination(x_.reader_->Destination(destIndex_));
    if (operandPos_ > 0) {
        // Read back as a source: the whole register, unmodified.
        operand.word = kIdentity;
        AdvanceToSource();
        if (x_.machineMode_) {
            sources_[operandPos_ - 2] = x_.MachineSource(operand, opcode_);
        } else {
            operand.negate = nextNegate_;
            operand.absolute = nextAbs_;
            operand.word = nextSwizzle_;
            x_.BindSource(feInst_, static_cast<int32_t>(operandPos_ - 1), operand);
        }
        ResetNext();
        return;
    }
    // The recipe's mask can only narrow what the IL destination writes. If the two share no
    // component, the result is kWriteNone and the operation is dropped when it closes.
    operand.word = IntersectMasks(operand.word, nextMask_);
    if (operand.clamp) clamp_ = true;
    if (x_.machineMode_) {
        dstValue_ = x_.MachineDestination(operand, opcode_, &dstSlot_);
        dstMask_ = operand.word;
    } else {
        x_.BindDestination(feInst_, operand);
        dstMask_ = operand.word;
        // Keeps FinishFrontEndOperation from dropping the operation for an empty mask when the
        // destination lies past the color targets.
        dstKept_ = x_.PastTheColorTargets(operand);
    }
    ++operandPos_;
    ResetNext();
}

// Sources come after a destination, so position 0 is an error. The first source moves the position
// from 1 to 2, which makes it front-end operand operandPos_ - 1 = 1 and sources_[operandPos_ - 2]
// = sources_[0]. The upper test keeps that index below kMaxSources.
void RecipeInterpreter::AdvanceToSource() {
    if (operandPos_ == 0 || operandPos_ > kMaxSources) x_.compiler_->Fail(CompileSession::kErrorGeneric, opcode_);
    ++operandPos_;
}

void RecipeInterpreter::PlaceILSource(uint32_t index) {
    if (index >= x_.reader_->SourceCount()) x_.Malformed();
    ExpansionInfo::Operand operand = x_.DecodeSource(x_.reader_->Source(index));
    // The recipe's swizzle selects from what the IL swizzle already delivers, so a recipe asking
    // for x reads whichever component the IL put there.
    operand.word = ComposeSwizzle(operand.word, nextSwizzle_);
    // The recipe's abs takes the magnitude of the operand as the IL
    // modifiers leave it; its negate applies last.
    if (nextAbs_) {
        // A magnitude makes the IL's own sign irrelevant, so its negate is replaced and not
        // combined: -v under abs and negate becomes -|v|.
        operand.absolute = true;
        operand.negate = nextNegate_;
    } else {
        // Two negations cancel: an IL operand that is already negated, negated again by the
        // recipe, is read plain.
        operand.negate = operand.negate != nextNegate_;
    }
    AdvanceToSource();
    if (x_.machineMode_)
        sources_[operandPos_ - 2] = x_.MachineSource(operand, opcode_);
    else
        x_.BindSource(feInst_, static_cast<int32_t>(operandPos_ - 1), operand);
    ResetNext();
}

void RecipeInterpreter::PlaceKillRegister() {
    VRegInfo* kill = x_.cfg_->FindOrCreateVReg(kTypeKill, 0, 0);
    if (x_.machineMode_) {
        // The operation's destination, whatever its position; the mask
        // stays.
        dstValue_ = kill;
        // Advances only from position 0, so sources placed earlier keep their places and the next
        // one still finds a destination before it.
        if (operandPos_ == 0) ++operandPos_;
        return;
    }
    feInst_->SetOperandVReg(static_cast<int32_t>(operandPos_), kill, x_.compiler_);
    if (operandPos_ == 0) feInst_->SetOperandSwizzle(0, nextMask_);
    ++operandPos_;
}

// The position decides the role: the first operand is written under the pending mask, later ones
// are read through the pending swizzle, negate and abs.
void RecipeInterpreter::PlaceTemp(uint32_t index) {
    VRegInfo* temp = Temp(index);
    if (operandPos_ == 0) {
        if (x_.machineMode_) {
            dstValue_ = temp;
            dstMask_ = nextMask_;
        } else {
            feInst_->SetOperandVReg(0, temp, x_.compiler_);
            feInst_->SetOperandSwizzle(0, nextMask_);
        }
        ++operandPos_;
        ResetNext();
        return;
    }
    AdvanceToSource();
    if (x_.machineMode_) {
        Source& source = sources_[operandPos_ - 2];
        source.value = temp;
        source.swizzle = nextSwizzle_;
        source.negate = nextNegate_;
        source.absolute = nextAbs_;
    } else {
        int32_t n = static_cast<int32_t>(operandPos_ - 1);
        feInst_->SetOperandVReg(n, temp, x_.compiler_);
        feInst_->SetOperandSwizzle(n, nextSwizzle_);
        feInst_->SetSrcNegate(n, nextNegate_);
        if (nextAbs_) feInst_->GetOperand(n)->modifiers |= 2u;
    }
    ResetNext();
}

// A literal can only be a source; AdvanceToSource fails if no destination is placed. Pending
// negate, abs and swizzle are dropped without effect, so a recipe writes the sign into the bits,
// as in 0xBF800000 for -1.0.
void RecipeInterpreter::PlaceLiteral(bool isFloat, uint32_t bits) {
    AdvanceToSource();
    if (x_.machineMode_) {
        Source& source = sources_[operandPos_ - 2];
        source.immediate = true;
        source.bits = bits;
    } else {
        int32_t n = static_cast<int32_t>(operandPos_ - 1);
        // The value fills all four components, so the identity swizzle reads it in each of them.
        feInst_->SetOperandSwizzle(n, kIdentity);
        if (isFloat) {
            const float value = std::bit_cast<float>(bits);
            const float values[4] = {value, value, value, value};
            feInst_->SetSrcLiteralFloat4(x_.cfg_, n, values);
        } else {
            const uint32_t values[4] = {bits, bits, bits, bits};
            feInst_->SetSrcLiteralInt4(x_.cfg_, n, values);
        }
    }
    ResetNext();
}

} // namespace sc
