/*
 * Walks a hull shader's instructions once, tracking the current phase, and decides whether the
 * control-point phase merely copies its inputs. Run starts from a yes when the two control-point
 * counts agree, and ScanWrite withdraws it at the first output write that is not such a copy. To
 * recognise a copy's index, the scan keeps a list of temporaries that hold the control point id,
 * updated in program order as moves and other writes are met. ScanInput separately collects the
 * patch-constant inputs declared in fork and join phases. Both results land in the stage's
 * declarations, while the list is working state of the scan.
 */
#include "HullPrescan.h"

#include "frontend/CFG.h"
#include "frontend/ILOpcodeTable.h"
#include "frontend/ILReader.h"
#include "frontend/ILToken.h"
#include "frontend/StageDeclarations.h"
#include "ir/MachineSession.h"
#include "session/CompileSession.h"
#include "session/CompilerInterface.h"

namespace sc {

namespace {

constexpr uint32_t kOptionRemoveFactorWrites = 94;
constexpr uint32_t kOptionIdentifyPassThrough = 99;

constexpr uint32_t kDclInput = 126;
constexpr uint32_t kDclNumIcp = 302;
constexpr uint32_t kDclNumOcp = 303;

constexpr uint32_t kTypeTemp = IL_REGTYPE_TEMP;
constexpr uint32_t kTypeInput = IL_REGTYPE_INPUT;
constexpr uint32_t kTypeOutput = IL_REGTYPE_OUTPUT;
constexpr uint32_t kTypePatchConstant = 49;
constexpr uint32_t kTypeControlPointId = 52;

constexpr uint32_t kIdentitySwizzle = 0x3210;
// The selector fields of a source modifier; any other bit changes the value.
constexpr uint32_t kSelectorBits = 0x7777;
// The write states of the four components fill these low eight bits; a destination modifier with a
// bit above them is not accepted as a plain copy.
constexpr uint32_t kDestinationMaskBits = 0xFF;

uint32_t Extension(const uint32_t* operand) { return ILToken::Extended(operand[0]) ? operand[1] : 0; }

// An operand without a modifier word reads its components in place, which is the identity swizzle.
// Such a read selects four different components, so HoldsControlPointId never takes it for the id
// when the register is a temporary.
uint32_t SwizzleOf(const uint32_t* operand) {
    return ILToken::HasModifier(operand[0]) ? ILToken::ModifierWord(operand) : kIdentitySwizzle;
}

// The components a destination writes (bit c for component c).
uint32_t WrittenMask(const uint32_t* destination) {
    uint32_t mask = 0;
    for (unsigned c = 0; c < 4; ++c)
        if (ILToken::ModifierFieldOr1(destination, c) == 1) mask |= 1u << c;
    return mask;
}

} // namespace

HullPrescan::HullPrescan(MachineSession& compiler, StageDeclarations& declarations)
    : compiler_(compiler), declarations_(declarations),
      idRegisters_(compiler.EnsureArena(CompileSession::kArenaScratch)) {}

// All four selects must agree before the list is consulted. With swizzle 0x1111 the component is 1
// (y), so a temporary matches only if an entry of its number has mask bit 1 set. A select above 3
// names no register component and fails.
bool HullPrescan::HoldsControlPointId(uint32_t type, int32_t number, uint32_t swizzle) const {
    const uint32_t component = ILToken::Select(swizzle, 0);
    for (unsigned c = 1; c < 4; ++c)
        if (ILToken::Select(swizzle, c) != component) return false;
    if (component > 3) return false;
    // The id's own register holds the id in whichever component is read.
    if (type == kTypeControlPointId) return true;
    for (uint32_t i = 0; i < idRegisters_.Size(); ++i) {
        const IdRegister& entry = idRegisters_.At(i);
        if (entry.type == type && entry.number == number && (entry.mask & (1u << component)) != 0) return true;
    }
    return false;
}

void HullPrescan::RemoveTempEntry(int32_t number) {
    for (uint32_t i = 0; i < idRegisters_.Size(); ++i) {
        if (idRegisters_.At(i).type != kTypeTemp || idRegisters_.At(i).number != number) continue;
        // Closes the gap by moving the later entries down one place, so their order is kept and
        // the last slot becomes a spare copy to pop.
        for (uint32_t j = i + 1; j < idRegisters_.Size(); ++j) idRegisters_[j - 1] = idRegisters_.At(j);
        idRegisters_.PopBack();
        return;
    }
}

bool HullPrescan::SwizzleIsPassThrough(const uint32_t* destination, const uint32_t* source) {
    for (unsigned c = 0; c < 4; ++c) {
        const uint32_t select = ILToken::ModifierField(source, c);
        if (!ILToken::HasModifier(destination[0])) {
            // A destination without a modifier writes all four components, so each select must be
            // its own component; select 4 is let through as well.
            if (select != c && select != 4) return false;
            continue;
        }
        // State 0 leaves the component alone, so its select does not matter; state 1 writes it and
        // needs the matching select; a higher state does not take the source's component and
        // fails. With x and y written, selects 0x3210 pass, but 0x3201 fails at x, which would
        // receive y.
        const uint32_t write = ILToken::WriteState(ILToken::ModifierWord(destination), c);
        if (write > 1 || (write == 1 && select != c)) return false;
    }
    return true;
}

// Accepts a move such as output register 2 from input [id][2]: the first index must be the id held
// in a register, the second a constant equal to the output's number. The checks follow the
// operand's word order, because each optional word shifts the position of those after it.
bool HullPrescan::MovesOwnControlPoint(const uint32_t* destination, const uint32_t* source) const {
    const uint32_t token = source[0];
    if (ILToken::RegisterType(token) != kTypeInput || !ILToken::TwoDimensional(token) || ILToken::Relative(token) != 2)
        return false;
    if (ILToken::Relative(destination[0]) != 0) return false;
    // The words after the source token as the reader lays them out: its
    // extension and modifier, the index operand (token, modifier,
    // extension), the immediate offset, then the second dimension.
    uint32_t at = 1 + (ILToken::Extended(token) ? 1 : 0) + (ILToken::HasModifier(token) ? 1 : 0);
    const uint32_t* index = source + at;
    const uint32_t indexExtension = ILToken::Extended(index[0]) ? index[2] : 0;
    if (!HoldsControlPointId(ILToken::RegisterType(index[0]), ILToken::RegisterNumberPlain(index[0], indexExtension),
                             index[1]))
        return false;
    at += 2 + (ILToken::Extended(index[0]) ? 1 : 0);
    // A non-zero offset added to the id would read another control point. The increment also steps
    // past the offset word, so that `at` names the second dimension afterwards.
    if (ILToken::HasImmediate(token) && source[at++] != 0) return false;
    const uint32_t* second = source + at;
    if (ILToken::HasModifier(second[0]) || ILToken::Relative(second[0]) != 0) return false;
    if (ILToken::RegisterNumberPlain(second[0], Extension(second)) !=
        ILToken::RegisterNumber(destination[0], Extension(destination)))
        return false;
    if (ILToken::HasModifier(token) && (ILToken::ModifierWord(source) & ~kSelectorBits) != 0) return false;
    if (ILToken::HasModifier(destination[0]) && (ILToken::ModifierWord(destination) & ~kDestinationMaskBits) != 0)
        return false;
    return SwizzleIsPassThrough(destination, source);
}

void HullPrescan::ScanInput(const ILReader& reader) {
    // The declared register may arrive as the single destination or as the first source; with
    // neither there is nothing to record.
    const uint32_t* operand = reader.DestinationCount() == 1 ? reader.Destination(0)
                              : reader.SourceCount() >= 1    ? reader.Source(0)
                                                             : nullptr;
    if (operand == nullptr) return;
    const uint32_t type = ILToken::RegisterType(operand[0]);
    const int32_t number = ILToken::RegisterNumberPlain(operand[0], Extension(operand));
    if ((state_ == 2 || state_ == 3) && type == kTypePatchConstant) {
        // The list is made on the first such declaration, so it stays null when none is met. It
        // comes from the front-end arena rather than the scratch arena of the id list, since the
        // declarations keep it after the scan.
        if (declarations_.hullPhaseInputs == nullptr)
            declarations_.hullPhaseInputs =
                compiler_.EnsureArena(CompileSession::kArenaFrontEnd)
                    ->New<ArenaVector<HullPhaseInput>>(compiler_.EnsureArena(CompileSession::kArenaFrontEnd));
        declarations_.hullPhaseInputs->PushBack({state_, number, WrittenMask(operand)});
    } else if (state_ == 1 && type == kTypeControlPointId && compiler_.TestOption(kOptionIdentifyPassThrough)) {
        // The mask can stay 0, because HoldsControlPointId accepts this register type before it
        // looks at any entry.
        idRegisters_.PushBack({kTypeControlPointId, number, 0});
    }
}

void HullPrescan::ScanWrite(const ILReader& reader, uint32_t opcode) {
    static const uint32_t kMov = static_cast<uint32_t>(ILOpcodeTable::Lookup("mov"));
    const uint32_t* destination = reader.Destination(0);
    const uint32_t type = ILToken::RegisterType(destination[0]);
    const int32_t number = ILToken::RegisterNumber(destination[0], Extension(destination));
    // Anything but a move computes a new value: an output written this way ends the pass-through,
    // and a temporary can no longer be relied on to hold the id.
    if (opcode != kMov || reader.SourceCount() < 1) {
        if (type == kTypeOutput) declarations_.hullPassThrough = false;
        if (type == kTypeTemp) RemoveTempEntry(number);
        return;
    }
    const uint32_t* source = reader.Source(0);
    if (type == kTypeOutput) {
        if (!MovesOwnControlPoint(destination, source)) declarations_.hullPassThrough = false;
    } else if (type == kTypeTemp) {
        const uint32_t sourceType = ILToken::RegisterType(source[0]);
        const bool id = sourceType == kTypeControlPointId ||
                        (sourceType == kTypeTemp &&
                         HoldsControlPointId(kTypeTemp, ILToken::RegisterNumberPlain(source[0], Extension(source)),
                                             SwizzleOf(source)));
        // A move of the id into r3.xy records temporary 3 with mask 3, so later reads of r3.x or
        // r3.y count as the id. A move of anything else into a temporary drops an entry for it
        // instead.
        if (id)
            idRegisters_.PushBack({kTypeTemp, number, WrittenMask(destination)});
        else
            RemoveTempEntry(number);
    }
}

void HullPrescan::Run(ILReader& reader) {
    const bool identify = compiler_.TestOption(kOptionIdentifyPassThrough);
    const bool readAll = compiler_.TestOption(kOptionRemoveFactorWrites);
    while (reader.Advance()) {
        const uint32_t opcode = reader.Opcode();
        switch (opcode) {
        case IL_OP_HS_CP_PHASE:
            // The counts compared are those read so far, so their declarations must come before
            // this phase. Both start at 0 and therefore also compare equal when neither was
            // declared.
            state_ = 1;
            // Without the identification nothing below checks the phase's
            // writes: equal counts alone do not make the copy the program.
            declarations_.hullPassThrough = identify && outputControlPoints_ == inputControlPoints_;
            break;
        case IL_OP_HS_FORK_PHASE: state_ = 2; break;
        case IL_OP_HS_JOIN_PHASE: state_ = 3; break;
        case kDclNumIcp:
        case kDclNumOcp:
            if (reader.TrailingCount() >= 1) {
                const uint32_t value = reader.Tokens()[reader.TrailingIndex()];
                (opcode == kDclNumIcp ? inputControlPoints_ : outputControlPoints_) = value;
            }
            break;
        case kDclInput: ScanInput(reader); break;
        default: {
            // Declarations are told apart by the "dcl" prefix of their table name. They can carry
            // a destination operand without writing it, so they must not reach ScanWrite. An
            // opcode without a name is treated as an ordinary instruction and its write is
            // checked.
            const char* name = ILOpcodeTable::Name(opcode);
            const bool declaration = name != nullptr && name[0] == 'd' && name[1] == 'c' && name[2] == 'l';
            // Only the control-point phase writes control points.
            if (identify && state_ == 1 && !declaration && reader.DestinationCount() > 0) ScanWrite(reader, opcode);
            break;
        }
        }
        // Leaves the loop, not the switch. Inside the control-point phase the answer is settled
        // once a write has failed or the phase has ended. With factor-write removal on, reading
        // goes on, because the fork and join phases' inputs are still to be collected.
        if (!readAll && state_ == 1 && (!declarations_.hullPassThrough || opcode == IL_OP_ENDPHASE)) break;
    }
}

void PrescanHullShaderIL(ILReader* reader, MachineSession* compiler) {
    if (reader == nullptr || compiler == nullptr || compiler->CurrentStage() != kStageHull) return;
    if (!compiler->TestOption(kOptionRemoveFactorWrites) && !compiler->TestOption(kOptionIdentifyPassThrough)) return;
    CFG* cfg = compiler->GetFrontEndCFG();
    if (cfg == nullptr) return;
    HullPrescan prescan(*compiler, cfg->Declarations());
    // The scan advances the caller's own reader and leaves it where it stopped; nothing here
    // rewinds it.
    prescan.Run(*reader);
}

} // namespace sc
