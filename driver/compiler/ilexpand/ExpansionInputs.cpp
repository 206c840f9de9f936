/*
 * Turns the input declarations of a shader, and later reads of those inputs, into machine
 * instructions or into notes for the front end. ExpandInputDeclaration picks a handler by opcode;
 * the handler unpacks the token's bit fields and hands register, components, usage and
 * interpolation to DeclareInterpolatedInput or DeclareVertexInput. Those fill an InputState per
 * register in inputs_, which InputValue later looks up, so a declaration has to come before its
 * first read. Outside machine mode the register ranges and tables in the stage declarations are
 * still updated, but no instruction is built.
 */
#include "ExpansionInfo.h"
#include "PixelInputInterpolation.h"
#include "Semantics.h"
#include "VertexAttributeFetch.h"

#include "frontend/CFG.h"
#include "frontend/HwLimits.h"
#include "frontend/ILReader.h"
#include "frontend/ILToken.h"
#include "frontend/StageDeclarations.h"
#include "frontend/VRegInfo.h"
#include "ir/MachineSession.h"
#include "ir/SCBlock.h"
#include "ir/SCCFG.h"
#include "ir/SCInst.h"
#include "ir/SCInstInternal.h"
#include "ir/SCInterfaceTable.h"
#include "ir/SCShaderInfoPS.h"
#include "ir/SCShaderInfoVS.h"
#include "ir/SCTargetInfo.h"

#include <algorithm>
#include <bit>

namespace sc {

namespace {

// These are declaration opcodes. The 126 of kDclInput is unrelated to the 126 of kTypeInputArray,
// which is a register table type.
enum : uint32_t {
    kDclArray = 20,
    kDclDefault = 21,
    kDclPixelInput = 22,
    kDclPixelInputRange = 23,
    kDclPixelPosition = 24,
    kDclTexture = 25,
    kDclVertexInput = 26,
    kDclInput = 126,
    kDclCustomInput = 633,
    kDclInterpolantFirst = 634,
    kDclInterpolantLast = 640,
};

constexpr uint32_t kILTypeInput = 33;
// The register table type of the indexed input arrays.
constexpr int32_t kTypeInputArray = 126;
// The register table type of the interpolated inputs.
constexpr int32_t kTypeInterpolated = 41;
// Legacy pixel inputs have a kind for the IL register types 0-67 only.
constexpr uint32_t kLegacyTypes = 68;

// Only 297, 307 and 572 are built here. 721 and 724 are just looked up in the target, and 320, 723
// and 734 are just passed to RequireFrontEndMode.
constexpr uint32_t kOpcodeFetchInput = 297;
constexpr uint32_t kOpcodeCombine = 307;
constexpr uint32_t kOpcodeInputDefinition = 320;
constexpr uint32_t kOpcodeBitFieldExtract = 572;
constexpr uint32_t kOpcodeInterpFirst16 = 721;
constexpr uint32_t kOpcodeInterpFirst = 723;
constexpr uint32_t kOpcodeInterpSecond16 = 724;
constexpr int32_t kOpcodeInterpCustom = 734;
constexpr int32_t kErrorUnsupported16Bit = 33;

constexpr uint32_t kUsageVertexId = 10;
constexpr uint32_t kUsageInstanceId = 11;

// The semantic kind of a legacy pixel input, by IL register type.
uint32_t LegacyInputKind(uint32_t ilType) {
    switch (ilType) {
    case 7: return 21;
    case 13: return 1;
    case 14: return 0;
    case 16: return 4;
    case 18: return 7;
    case 19: return 8;
    case 20: return 10;
    case 21: return 9;
    case 22: return 10;
    case 23: return 19;
    case 24: return 20;
    case 55: return 28;
    case 60: return 22;
    // Types below 68 without a case of their own share kind 6; the caller turns away types from 68
    // on before it asks.
    default: return 6;
    }
}

// The declared components of an input operand: a component whose write
// state is 1, all four without a modifier token.
uint8_t DeclaredComponents(const uint32_t* words) {
    uint8_t mask = 0;
    for (unsigned c = 0; c < 4; ++c)
        mask |= static_cast<uint8_t>(ILToken::ModifierFieldOr1(words, c) == 1 ? 1u << c : 0);
    return mask;
}

} // namespace

// Some declarations carry their register as a destination, others as the first source, so the
// handlers read it through here. With several destinations, or with no operand at all, the
// declaration is malformed.
const uint32_t* ExpansionInfo::DeclaredOperand() const {
    if (reader_->DestinationCount() == 1) return reader_->Destination(0);
    if (reader_->DestinationCount() == 0 && reader_->SourceCount() >= 1) return reader_->Source(0);
    Malformed();
}

// Slots are handed out in declaration order from one counter, which interpolated pixel attributes
// and fetched vertex attributes both use. The last slot given is kMaxInputs - 1; the request after
// it fails before the counter moves.
uint32_t ExpansionInfo::NextAttributeSlot() {
    // The input table holds as many attributes as the hardware passes; one
    // more would be lost from it.
    if (attributeSlots_ >= SCShaderInfo::kMaxInputs)
        compiler_->Fail(CompileSession::kErrorUnsupportedConstruct, static_cast<int32_t>(attributeSlots_));
    return attributeSlots_++;
}

// The sign is tested before the cast, and both bounds before the array is indexed. For pixel
// inputs the number is the one PixelInputKind has already moved, not the one in the token.
ExpansionInfo::InputState& ExpansionInfo::InputOf(int32_t number) {
    if (number < 0 || static_cast<uint32_t>(number) >= kInputStates)
        reader_->RefuseDelivered(CompileSession::kErrorUnsupportedConstruct,
                                 "an input register beyond the stage's inputs", number);
    return inputs_[number];
}

// True means the declaration is dealt with, even where nothing was recorded for it. False leaves
// it to the caller: an unknown opcode, or an array whose first source has register type 48, 49 or
// 51.
bool ExpansionInfo::ExpandInputDeclaration(uint32_t op) {
    switch (op) {
    case kDclInput: DeclareInput(); return true;
    case kDclCustomInput: DeclareCustomInput(); return true;
    case kDclInterpolantFirst:
    case kDclInterpolantFirst + 1:
    case kDclInterpolantFirst + 2:
    case kDclInterpolantFirst + 3:
    case kDclInterpolantFirst + 4:
    case kDclInterpolantFirst + 5:
    case kDclInterpolantLast:
        // Inputs the shader interpolates itself from an interpolant it
        // declares: built by the front end.
        if (machineMode_) RequireFrontEndMode(kOpcodeInterpCustom);
        return true;
    case kDclPixelInput:
    case kDclPixelPosition: DeclareLegacyPixelInput(op); return true;
    case kDclTexture: DeclareTexture(); return true;
    case kDclVertexInput: {
        const Operand operand = DecodeDestination(DeclaredOperand());
        NoteVertexInput(operand.number);
        // The register range is noted in every stage, the input itself only in the vertex stage.
        // Usage 6 is neither an id (10, 11) nor one of the skipped usages (28, 29), so in machine
        // mode this form becomes a fetched attribute.
        if (compiler_->CurrentStage() == kStageVertex) DeclareVertexInput(operand, 6);
        return true;
    }
    case kDclArray:
        // Arrays of the hull stage's control points are not declared here.
        if (reader_->SourceCount() < 2) Malformed();
        switch (ILToken::RegisterType(reader_->Source(0)[0])) {
        case 48:
        case 49:
        case 51: return false;
        default: break;
        }
        DeclareRegisterRange();
        return true;
    case kDclDefault: {
        // Each component's default: kinds 0-2 are values, 3 leaves it.
        StageDeclarations& decl = cfg_->Declarations();
        const uint32_t token = reader_->Tokens()[0];
        const uint32_t ilType = ILToken::RegisterType(DeclaredOperand()[0]);
        uint32_t* defaults = ilType == IL_REGTYPE_TEMP ? decl.tempDefaults : decl.otherDefaults;
        for (unsigned c = 0; c < 4; ++c) {
            // Two bits per component from bit 16 up. If bits 16-23 hold 0xE4, x gets 0, y gets 1,
            // z gets 2, and w has kind 3 and keeps what an earlier declaration gave it.
            const uint32_t kind = (token >> (16 + 2 * c)) & 3u;
            if (kind != 3) defaults[c] = kind;
        }
        return true;
    }
    case kDclPixelInputRange: DeclareLegacyInputRange(); return true;
    default: return false;
    }
}

// Widens the range of input registers seen so far; the style is simply that of the latest
// declaration. Callers pass the number as decoded, before PixelInputKind moves it.
void ExpansionInfo::NoteInput(int32_t number, uint32_t style) {
    StageDeclarations& decl = cfg_->Declarations();
    decl.ioStyle = style;
    if (number < decl.lowestInput) decl.lowestInput = number;
    if (number > decl.highestInput) decl.highestInput = number;
}

void ExpansionInfo::NoteVertexInput(int32_t number) {
    StageDeclarations& decl = cfg_->Declarations();
    if (number < decl.lowestVertexInput) decl.lowestVertexInput = number;
    if (number > decl.highestVertexInput) decl.highestVertexInput = number;
}

// The two sources are the first and last register, both included, and the type is taken from the
// first alone. Input arrays are kept one by one in a list; the other types are merged into a
// single input or output range.
void ExpansionInfo::DeclareRegisterRange() {
    StageDeclarations& decl = cfg_->Declarations();
    const Operand first = DecodeSource(reader_->Source(0));
    const Operand last = DecodeSource(reader_->Source(1));
    if (last.number < first.number) Malformed();
    const uint32_t stage = compiler_->CurrentStage();
    RegisterRange* range = nullptr;
    switch (first.type) {
    case kTypeInputArray: {
        Arena* arena = compiler_->EnsureArena(CompileSession::kArenaFrontEnd);
        // The list is made on the first array declaration and lives in the front-end arena, as do
        // its entries.
        if (!decl.inputArrays) decl.inputArrays = arena->New<ArenaVector<RegisterRange>>(arena);
        decl.inputArrays->PushBack(RegisterRange{first.number, last.number, first.type, 0});
        decl.inputArrayDeclared = true;
        return;
    }
    case 24:
    case kTypeInterpolated: range = &decl.inputRange; break;
    case 23:
    // Types 23 and 29 are inputs in the pixel stage and outputs in the others, so the same
    // declaration widens a different range by stage.
    case 29: range = stage == kStagePixel ? &decl.inputRange : &decl.outputRange; break;
    // Other register types are accepted without a record; the caller still reports the declaration
    // as handled.
    default: return;
    }
    // The merged range also covers gaps: 2-5 followed by 8-9 becomes 2-9. Type and flag are those
    // of the latest declaration, with flag 1 for inputs and 2 for outputs.
    if (first.number < range->first) range->first = first.number;
    if (last.number > range->last) range->last = last.number;
    range->type = first.type;
    range->flag = range == &decl.inputRange ? 1 : 2;
}

void ExpansionInfo::DeclareLegacyInputRange() {
    // A legacy pixel input with its meaning in the token: all components
    // at the centre, or the components and interpolation of the word after
    // the token.
    const uint32_t* words = DeclaredOperand();
    const uint32_t token = reader_->Tokens()[0];
    if (ILToken::Relative(words[0]) != 0 || ILToken::HasImmediate(words[0])) Malformed();
    const uint32_t extension = ILToken::Extended(words[0]) ? words[1] : 0;
    const int32_t number = ILToken::RegisterNumberPlain(words[0], extension);
    NoteInput(number, 2);
    cfg_->Declarations().ioClass = kTypeInterpolated;
    uint8_t components = 0xF;
    uint8_t interpolation = kInterpCenter;
    // Bit 31 announces a second token word, so the token count is checked before that word is
    // read.
    if (ILToken::Bit(token, 31)) {
        if (reader_->TokenCount() < 2) Malformed();
        const uint32_t word = reader_->Tokens()[1];
        components = 0;
        // Any non-zero two-bit field declares its component. A word of 0x205 has 1 in the fields
        // of x and y, giving mask 3; bit 8 is clear and bit 9 set, giving centre plus flat.
        for (unsigned c = 0; c < 4; ++c) components |= static_cast<uint8_t>(((word >> (2 * c)) & 3u) ? 1u << c : 0);
        interpolation = 0;
        // This bit is inverted against the two below it: set, it takes the pixel centre away.
        if (!ILToken::Bit(word, 8)) interpolation |= kInterpCenter;
        if (ILToken::Bit(word, 9)) interpolation |= kInterpFlat;
        if (ILToken::Bit(word, 10)) interpolation |= kInterpNoPerspective;
    }
    const uint32_t usage = (token >> 16) & 31u;
    // Eight bits, so never negative: DeclareInterpolatedInput therefore puts this number in the
    // input table in place of the register number.
    const int32_t tableNumber = static_cast<int32_t>((token >> 21) & 0xFFu);
    DeclareInterpolatedInput(FrontEndType(ILToken::RegisterType(words[0])), number, components, usage, interpolation, 0,
                             tableNumber);
}

// Usage and stage decide the route: an instance id of a later stage names a carrier register, a
// pixel input goes to DeclareInterpolatedInput, a vertex input to DeclareVertexInput. The instance
// id test comes first because its operand has a form of its own, with further tokens. In the
// remaining stages other usages leave no record.
void ExpansionInfo::DeclareInput() {
    const uint32_t* words = DeclaredOperand();
    const uint32_t token = reader_->Tokens()[0];
    const uint32_t usage = (token >> 16) & 31u;
    const uint32_t stage = compiler_->CurrentStage();
    if (stage != kStagePixel && stage != kStageVertex && usage == kUsageInstanceId) {
        DeclareInstanceIdInput();
        return;
    }
    if (ILToken::Relative(words[0]) != 0 || ILToken::HasImmediate(words[0])) Malformed();
    if (stage == kStagePixel) {
        const uint32_t extension = ILToken::Extended(words[0]) ? words[1] : 0;
        const int32_t type = FrontEndType(ILToken::RegisterType(words[0]));
        const int32_t number = ILToken::RegisterNumberPlain(words[0], extension);
        // Checked before NoteInput, so that a refused register does not widen the range of inputs.
        RefuseInputPastTheLast(ILToken::RegisterType(words[0]), number);
        NoteInput(number, 3);
        uint8_t interpolation = 0;
        if (type == kTypeInterpolated) {
            // Interpolation modes 1-7: constant, linear, centroid,
            // no perspective, both, sample, no-perspective sample.
            static constexpr uint8_t kModes[8] = {
                kInterpCenter,
                kInterpFlat | kInterpCenter,
                kInterpCenter,
                0,
                kInterpNoPerspective | kInterpCenter,
                kInterpNoPerspective,
                kInterpSample | kInterpCenter,
                kInterpNoPerspective | kInterpSample | kInterpCenter,
            };
            // The mode is in bits 21-23: a token with 0x00A00000 set has mode 5, no perspective
            // without the centre flag. Modes 0 and 2 give the same flags. Register types other
            // than kTypeInterpolated keep 0.
            interpolation = kModes[(token >> 21) & 7u];
        }
        // Token bits 24-27 become flag bits 0-3; flag bit 0 asks for a 16-bit input.
        DeclareInterpolatedInput(type, number, DeclaredComponents(words), usage, interpolation, (token >> 24) & 0xFu);
        return;
    }
    if ((stage == kStageVertex || stage == kStageDomain) && (usage == 28 || usage == 29)) {
        // The stage's special inputs are loaded by the front end.
        if (machineMode_) RequireFrontEndMode(kOpcodeFetchInput);
        return;
    }
    if (stage == kStageVertex) {
        const Operand operand = DecodeDestination(words);
        RefuseInputPastTheLast(operand.ilType, operand.number);
        NoteVertexInput(operand.number);
        DeclareVertexInput(operand, usage);
    }
}

void ExpansionInfo::DeclareCustomInput() {
    // An attribute the application lays out itself: interpolated at the
    // pixel centre and listed as custom in the input table.
    const uint32_t* words = DeclaredOperand();
    if (ILToken::Relative(words[0]) != 0 || ILToken::HasImmediate(words[0])) Malformed();
    const uint32_t token = reader_->Tokens()[0];
    const uint32_t extension = ILToken::Extended(words[0]) ? words[1] : 0;
    const int32_t type = FrontEndType(ILToken::RegisterType(words[0]));
    const int32_t number = ILToken::RegisterNumberPlain(words[0], extension);
    NoteInput(number, 3);
    // DeclareInterpolatedInput reads this member when it lists the attribute, so it is set for
    // that one call. Left on, it would mark later attributes as custom too.
    customInput_ = true;
    DeclareInterpolatedInput(type, number, DeclaredComponents(words), (token >> 16) & 31u, kInterpCenter,
                             (token >> 24) & 1u);
    customInput_ = false;
}

void ExpansionInfo::DeclareInstanceIdInput() {
    // The instance id of a later stage names, in a further operand token
    // after its modifier, the register that carries it, and in its modifier
    // the component: a declaration without either says nothing usable.
    const uint32_t* words = DeclaredOperand();
    const uint32_t operand = words[0];
    if (!ILToken::HasModifier(operand) || !ILToken::TwoDimensional(operand) ||
        ILToken::RegisterType(operand) != kILTypeInput)
        compiler_->Fail(CompileSession::kErrorUnsupportedConstruct, -1);
    // An extended operand has its extension word between itself and the modifier, so the modifier
    // is word 2 and the further token word 3; otherwise they are words 1 and 2.
    const uint32_t modifierIndex = ILToken::Extended(operand) ? 2 : 1;
    const uint32_t modifier = words[modifierIndex];
    const uint32_t further = words[modifierIndex + 1];
    instanceIdInputReg_ = ILToken::RegisterNumberPlain(further & ~(1u << 31), 0);
    // One byte per component, 0x77 for the written one and 0x44 for the rest. This starting value
    // selects x and stays if the loop finds nothing.
    instanceIdMask_ = 0x44444477u; // "wDDD"
    // Runs from w down to y and stops at the first component with state 1, so the highest one
    // wins. For z, c is 2 and the mask becomes 0x44774444.
    for (unsigned c = 3; c >= 1; --c) {
        if (ILToken::WriteState(modifier, c) == 1) {
            instanceIdMask_ = (0x44444444u & ~(0xFFu << (8 * c))) | (0x77u << (8 * c));
            break;
        }
    }
}

void ExpansionInfo::DeclareLegacyPixelInput(uint32_t op) {
    const uint32_t* words = DeclaredOperand();
    const uint32_t ilType = ILToken::RegisterType(words[0]);
    // An extended register type has no legacy input kind.
    if (ilType >= kLegacyTypes) compiler_->Fail(CompileSession::kErrorUnsupportedConstruct, static_cast<int32_t>(op));
    // Other stages accept the declaration and ignore it, but only after the type check, which
    // fails for types from 68 on in every stage.
    if (compiler_->CurrentStage() != kStagePixel) return;
    const uint32_t token = reader_->Tokens()[0];
    const uint32_t extension = ILToken::Extended(words[0]) ? words[1] : 0;
    uint8_t components = 0;
    for (unsigned c = 0; c < 4; ++c) components |= static_cast<uint8_t>(((token >> (16 + 2 * c)) & 3u) ? 1u << c : 0);
    // The kind is turned into a usage here because DeclareInterpolatedInput takes usages;
    // PixelInputKind looks up a kind from it again.
    const uint32_t usage = kSemanticExportCode[LegacyInputKind(ilType)];
    // Bit 24 asks for the pixel centre; without it the input is sampled at
    // the centroid.
    const uint8_t interpolation = ILToken::Bit(token, 24) ? kInterpCenter : 0;
    // The mask 0xE drops token bit 24, which here means the pixel centre. Passed on as flag bit 0
    // it would be taken as a request for a 16-bit input.
    DeclareInterpolatedInput(FrontEndType(ilType), ILToken::RegisterNumberPlain(words[0], extension), components, usage,
                             interpolation, (token >> 24) & 0xEu);
}

void ExpansionInfo::DeclareTexture() {
    StageDeclarations& decl = cfg_->Declarations();
    const uint32_t token = reader_->Tokens()[0];
    const uint32_t id = (token >> 16) & 0xFFu;
    const uint32_t limit = static_cast<uint32_t>(compiler_->HardwareObject()->LimitB());
    // The first bound is what the hardware offers, the second the size of the tables in the stage
    // declarations; the id indexes both tables below and has to meet both.
    if (id >= limit || id >= StageDeclarations::kResourceLimit) compiler_->Fail(5, static_cast<int32_t>(id));
    decl.resourceDeclared[id] = true;
    ResourceRecord& record = decl.resources[id];
    record.coordinateMode = (token >> 27) & 3u;
    record.resourceClass = 3;
    const uint32_t dimension = (token >> 24) & 7u;
    // A dimension of 0 means none is given, so one recorded earlier survives a repeated
    // declaration. Coordinate mode and class are overwritten each time.
    if (dimension != 0) record.dimension = dimension;
}

// Hands out the addresses of the definition list and the primitive mask, so what the free helpers
// add there is still known to the next call.
InputDefinitionPlace ExpansionInfo::InputDefinitions() {
    return {compiler_, scEntryBlock_, &inputDefinitions_, &primitiveMask_};
}

SCInst* ExpansionInfo::NewInputDefinition(uint32_t kind, uint32_t key, uint32_t operandKind, int32_t number,
                                          int32_t bytes) {
    // The qualifier is needed: inside the class the bare name finds this member and hides the free
    // function. The wrappers below need it for the same reason.
    return sc::NewInputDefinition(InputDefinitions(), kind, key, operandKind, number, bytes);
}

SCInst* ExpansionInfo::BarycentricInput(uint32_t code, uint32_t bytes) {
    return sc::BarycentricInput(InputDefinitions(), code, bytes);
}

SCInst* ExpansionInfo::AttributeInput(uint32_t slot, uint32_t number, uint32_t component) {
    return sc::AttributeInput(InputDefinitions(), slot, number, component);
}

SCInst* ExpansionInfo::PrimitiveMask() { return sc::PrimitiveMask(InputDefinitions()); }

// Gives the semantic kind and moves the register number, through the reference, to a range for its
// register type. Register 0 of types 23, 24 and 26 would otherwise share one InputState; after the
// move they are 0, 8 and 4. Types without a case keep their number and take the kind of their
// usage.
uint32_t ExpansionInfo::PixelInputKind(int32_t type, int32_t& number, uint32_t usage) {
    uint32_t kind = kUsageSemanticKind[usage];
    switch (type) {
    case 30:
    // No value at all: the caller returns before it marks an InputState as declared.
    case 108: return kNoInputValue;
    case 23: kind = 6; break;
    case 24:
        number += 8;
        kind = 6;
        break;
    case 25: kind = 2; break;
    case 26:
        number += 4;
        kind = 3;
        break;
    case 27:
        number += 24;
        kind = 6;
        break;
    case 39:
        number += 26;
        kind = 19;
        break;
    case 38:
        number += 25;
        kind = 10;
        break;
    case 40:
        number += 27;
        kind = 20;
        break;
    default: break;
    }
    return kind;
}

bool ExpansionInfo::IsPixelSystemValue(uint32_t kind) {
    return kind == 0 || kind == 10 || kind == 17 || kind == 22 || kind == 18 || kind == 20 || kind == 21;
}

// Outside machine mode the input is only noted. In machine mode a system value gets its definition
// at once, in the entry block, while an ordinary attribute gets a slot and its interpolation mode
// and stays without a definition until InterpolatePixelInput first reads it.
void ExpansionInfo::DeclareInterpolatedInput(int32_t type, int32_t number, uint8_t components, uint32_t usage,
                                             uint8_t interpolation, uint32_t flagBits, int32_t tableNumber) {
    if (!machineMode_)
        return NoteFrontEndPixelInput(type, number, components, usage, interpolation, flagBits, tableNumber);
    if (compiler_->CurrentStage() != kStagePixel) RequireFrontEndMode(kOpcodeInputDefinition);
    // A stream's inputs are copied into the stream's own block, which only
    // the front end builds.
    if (cfg_->Declarations().currentStream >= 0) RequireFrontEndMode(kOpcodeInputDefinition);
    // A 16-bit input is interpolated at 16 bits where the hardware can, else
    // at 32 bits when the program allows it (global flag bit 4).
    bool half = flagBits & 1u;
    // Comes before the target check, so a program that allows 32 bits does not fail on hardware
    // without the 16-bit opcodes. Where 16 bits are kept, both opcodes must exist, and a missing
    // target counts as lacking them.
    if (half && (cfg_->Declarations().globalFlags & 0x10u)) half = false;
    const SCTargetInfo* target = compiler_->TargetInfo();
    if (half && !(target && target->HasOpcode(kOpcodeInterpFirst16) && target->HasOpcode(kOpcodeInterpSecond16)))
        compiler_->Fail(kErrorUnsupported16Bit, number);
    // From here on the number may be a moved one; the failure above still reports the declared
    // register.
    const uint32_t kind = PixelInputKind(type, number, usage);
    if (kind == kNoInputValue) return;
    InputState& input = InputOf(number);
    input.declared = true;
    // The cast relies on the pixel stage having been required above.
    auto* info = static_cast<SCShaderInfoPS*>(compiler_->ShaderInfo());
    if (IsVectorSystemInput(kind)) {
        input.definition = DeclarePixelSystemInput(InputDefinitions(), kind, components, interpolation, flagBits);
        return;
    }
    if (kind == 18 || kind == 20 || kind == 21) {
        // Bit fields of the ancillary value: sample index, and the two of
        // the kinds the legacy registers name.
        SCInst* source = BarycentricInput(SystemInputCode(kind), 4);
        SCInst* extract = SCInst::Create(*compiler_, kOpcodeBitFieldExtract);
        if (!extract) compiler_->Fail(CompileSession::kErrorGeneric, kOpcodeBitFieldExtract);
        // Kind 18 is bits 8-11, kind 21 bits 16-26 and kind 20 bits 0-1. A source value of
        // 0x00050300 gives 3, 5 and 0 for them.
        const uint32_t offset = kind == 18 ? 8 : kind == 21 ? 16 : 0;
        const uint32_t width = kind == 18 ? 4 : kind == 21 ? 11 : 2;
        extract->SetSrcOperandSub(0, source->GetDst(0), 0, 4, *compiler_, 0);
        extract->SetSrcImmed(1, offset);
        extract->SetSrcImmed(2, width);
        // The result is a fresh vector temp and not a value reference, which is what makes
        // InterpolatePixelInput copy it with ReadSystemInput on each read.
        extract->SetDst(0, OPERAND_VECTOR_TEMP, static_cast<int32_t>(compiler_->RegisterCounter(OPERAND_VECTOR_TEMP)++),
                        4);
        PlaceMachineInst(extract, scEntryBlock_);
        input.definition = extract;
        if (kind == 18) info->sampleIndex = true;
        info->systemValues = true;
        return;
    }
    // An interpolated attribute: parameters per component, the barycentric
    // pair its mode reads, and its place in the input table.
    const uint32_t slot = NextAttributeSlot();
    // Slot and mode are stored because the interpolating instructions are built only at the first
    // read. The slot is used up even if no read follows.
    input.attributeSlot = static_cast<int32_t>(slot);
    if (half) interpolation |= kInterp16Bit;
    input.interpolation = interpolation;
    DeclareInterpolatedAttribute(InputDefinitions(), slot, number, usage,
                                 static_cast<uint32_t>(tableNumber < 0 ? number : tableNumber), interpolation,
                                 customInput_);
}

// Gives the value a read of an input should use. A vertex input already has one, written in the
// entry block by DeclareVertexInput, so ValueOf is enough; a pixel input may still have to be
// interpolated or moved out of its registers.
VRegInfo* ExpansionInfo::InputValue(const Operand& operand, int32_t frontEndOpcode) {
    const uint32_t stage = compiler_->CurrentStage();
    if (stage != kStagePixel && stage != kStageVertex) RequireFrontEndMode(frontEndOpcode);
    InputState& input = InputOf(operand.number);
    // An input the program never declared has no value to read.
    if (!input.declared)
        reader_->RefuseDelivered(CompileSession::kErrorUnsupportedConstruct,
                                 "a read of an input not declared before it", operand.number);
    if (stage == kStageVertex) return ValueOf(operand);
    return InterpolatePixelInput(input);
}

VRegInfo* ExpansionInfo::InterpolatePixelInput(InputState& input) {
    if (input.definition) {
        SCOperand* dst = input.definition->GetDst(0);
        // Here the definition already writes a value, for example an attribute interpolated by an
        // earlier read, and that value is shared.
        if (dst->kind == OPERAND_VALUE_REF) return reinterpret_cast<VRegInfo*>(dst->payload);
        // A system value in hardware registers: one move per dword, before
        // the instruction that reads it. A kept subroutine's read moves it
        // in the main program's entry, while the registers still hold it;
        // the calls pass the value as an argument.
        SCBlock* at = entryRegion_ ? scEntryBlock_ : scCurBlock_;
        // The definition is left as it is on this path, so each read gets a new value and moves of
        // its own.
        VRegInfo* value = NewTempValue();
        ReadSystemInput(compiler_, input.definition, value, at);
        return value;
    }
    // Interpolated once, in the entry block, for every read.
    VRegInfo* value = NewTempValue();
    SCInst* combine = InterpolateAttribute(InputDefinitions(), static_cast<uint32_t>(input.attributeSlot),
                                           input.interpolation, value);
    if (!combine) RequireFrontEndMode(kOpcodeInterpFirst);
    // Recording the combine sends the next read of this input to the value reference case above,
    // so no second interpolation is built.
    input.definition = combine;
    return value;
}

// Builds a pair of entry-block instructions: a fetch that defines the raw data, and a gather that
// combines it into the four-component value later reads get. Usages 28 and 29 are left out before
// any state is touched.
void ExpansionInfo::DeclareVertexInput(const Operand& operand, uint32_t usage) {
    if (usage == 28 || usage == 29) return;
    if (!machineMode_) return NoteFrontEndVertexInput(operand.number, usage);
    InputState& input = InputOf(operand.number);
    input.declared = true;
    VRegInfo* value = ValueOf(operand);
    SCInst* gather = SCInst::Create(*compiler_, kOpcodeCombine);
    SCInst* fetch = SCInst::Create(*compiler_, kOpcodeFetchInput);
    if (!gather || !fetch) compiler_->Fail(CompileSession::kErrorGeneric, kOpcodeFetchInput);
    // The hardware hands the ids over in fixed registers, the vertex id in
    // the first and the instance id in the fourth.
    const SCTargetInfo* target = compiler_->TargetInfo();
    if (usage == kUsageVertexId || usage == kUsageInstanceId) {
        const int32_t instanceId = target ? target->SystemValueInputSlot(6, target->CurrentEntryStage()).input : -1;
        // The target's slot for the instance id is used if it is 0 or above; without a target, or
        // with a negative slot, register 3 is taken.
        const int32_t reg = usage == kUsageVertexId ? VertexIdRegister(compiler_) : instanceId >= 0 ? instanceId : 3;
        fetch->SetDst(0, OPERAND_VECTOR_REG, reg, 4);
        (usage == kUsageVertexId ? compiler_->ShaderInfo()->usesVertexId : compiler_->ShaderInfo()->usesInstanceId) =
            true;
        // All four components take the same dword, so a read of y, z or w gives the id just as x
        // does. No attribute slot is used for an id.
        for (uint32_t c = 0; c < 4; ++c) gather->SetSrcOperandSub(c, fetch->GetDst(0), 0, 4, *compiler_, 0);
    } else {
        FetchVertexAttribute(compiler_, fetch, gather, NextAttributeSlot(), operand.number);
    }
    gather->SetDstValue(0, value);
    // The fetch goes in first because the gather reads what it defines. Both are in the entry
    // block, ahead of reads in later blocks.
    PlaceMachineInst(fetch, scEntryBlock_);
    PlaceMachineInst(gather, scEntryBlock_);
    input.definition = gather;
}

} // namespace sc
