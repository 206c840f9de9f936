/*
 * Turns the declaration instructions at the head of a shader program into entries of the graph's
 * StageDeclarations, checking each against token bounds and hardware limits on the way.
 * ExpandDeclaration picks the handler by opcode, and the handlers read the current instruction
 * through reader_ and DataToken. Under machineMode_ they also create machine objects such as
 * scratch descriptors and wave values; otherwise several leave a memory-init instruction in the
 * entry block. Declarations may depend on earlier ones: the data share total needs both the dwords
 * per thread and the thread count, in either order, and a stream must be selected before the first
 * output is declared.
 */
#include "ExpansionInfo.h"

#include "frontend/CFG.h"
#include "frontend/HwLimits.h"
#include "frontend/ILOpcodeTable.h"
#include "frontend/ILReader.h"
#include "frontend/ILToken.h"
#include "frontend/IRInst.h"
#include "frontend/StageDeclarations.h"
#include "frontend/VRegInfo.h"
#include "ir/MachineSession.h"
#include "ir/SCShaderInfoCS.h"
#include "ir/ObjectDescriptor.h"
#include "ir/SCCFG.h"
#include "ir/SCInst.h"
#include "ir/SCShaderInfo.h"
#include "session/CompilerInterface.h"

#include <bit>

namespace sc {

namespace {

// Opcode numbers that ExpandDeclaration switches on; output declarations use IL_OP_DCL_OUTPUT,
// which is not defined here.
enum : uint32_t {
    kDclConstantBuffer = 118,
    kDclIndexedTempArray = 119,
    kDclInputPrimitive = 120,
    kDclMaxOutputVertexCount = 122,
    kDclOutputTopology = 124,
    kDclResource = 128,
    kDclNumThreadPerGroup = 212,
    kDclTotalNumThreadGroup = 213,
    kDclLdsSizePerThread = 214,
    kDclUav = 221,
    kDclRawUav = 222,
    kDclStructUav = 223,
    kDclArenaUav = 230,
    kDclRawSrv = 258,
    kDclStructSrv = 259,
    kDclLds = 262,
    kDclStructLds = 263,
    kDclNumIcp = 302,
    kDclNumOcp = 303,
    kDclTsDomain = 309,
    kDclTsPartition = 310,
    kDclTsOutputPrimitive = 311,
    kDclMaxTessFactor = 312,
    kDclStream = 348,
    kDclGlobalFlags = 349,
    kDclMaxThreadPerGroup = 352,
    kDclGds = 354,
    kDclStructGds = 355,
    kDclTypedUav = 423,
    kDclTypelessUav = 424,
    kDclWaveSize = 703,
    kDclWaveValue = 809,
};

// The two IL register types DeclareIndexedSize accepts; it treats an operand of another type as
// malformed.
constexpr uint32_t kILTypeIndexedTemp = 30;
constexpr uint32_t kILTypeConstantBuffer = 31;
// Indexed arrays a program may declare: their numbers index the graph's
// register maps and the scratch array table.
constexpr int32_t kArrayNumberLimit = 4096;
// The definition a wave value starts from.
constexpr uint32_t kOpcodeWaveValueInit = 297;

// Front-end path: what the declarations leave in the entry block for the
// phases that size the graph's memory.
constexpr int32_t kOpcodeMemInit = 128;
// The register type of the per-thread data share.
constexpr int32_t kTypeLdsPerThread = 85;

// Codes handed to Fail. The second argument carries the detail: the resource or UAV id, the data
// share's total bytes or region id, or the requested wave size; the late-stream error passes -1.
constexpr int32_t kErrorResourceId = 5;
constexpr int32_t kErrorLdsLimit = 20;
constexpr int32_t kErrorStreamTooLate = 22;
constexpr int32_t kErrorGdsLimit = 29;
constexpr int32_t kErrorWaveSize = 38;

} // namespace

// Reads a word that follows the instruction's operands, index 0 being the first after them. The
// bound is checked before the read, so a truncated declaration ends in Malformed instead of
// reading into the next instruction. The check relies on Malformed not returning.
uint32_t ExpansionInfo::DataToken(uint32_t index) const {
    if (index >= static_cast<uint32_t>(reader_->TrailingCount())) Malformed();
    return reader_->Tokens()[static_cast<uint32_t>(reader_->TrailingIndex()) + index];
}

// Returns true when the declaration was dealt with here and false when it was not. An immediate
// constant buffer returns false even though its values are recorded, so false does not mean that
// nothing changed. Simple declarations keep their value in the token's control field, others in
// the data words.
bool ExpansionInfo::ExpandDeclaration(uint32_t op) {
    StageDeclarations& decl = cfg_->Declarations();
    const uint32_t token = reader_->Tokens()[0];
    const uint32_t control = ILToken::ControlValue(token);
    HwLimits* hw = compiler_->HardwareObject();
    switch (op) {
    case kDclInputPrimitive: decl.inputPrimitive = control; return true;
    case kDclMaxOutputVertexCount:
        decl.maxOutputVertices = control;
        // The front end bounds the emits by the graph's emit limit, the
        // direct path by this count: a program declaring none keeps the
        // limit of one vertex, as the direct path's bound of zero.
        if (control != 0) cfg_->SetEmitLimit(static_cast<int32_t>(control));
        return true;
    case kDclOutputTopology:
        // A negative currentStream means no stream has been selected, so the topology applies to
        // each of them. After a stream declaration only that stream's entry changes, and the mask
        // keeps the index within 0 to 3.
        if (decl.currentStream < 0) {
            for (uint32_t& topology : decl.outputTopology) topology = control;
        } else {
            decl.outputTopology[decl.currentStream & 3] = control;
        }
        return true;
    case kDclResource:
    case kDclRawSrv:
    case kDclStructSrv: DeclareResource(op); return true;
    case kDclNumThreadPerGroup:
    case kDclTotalNumThreadGroup: {
        // One to three dimensions; the declaration has no room for more.
        const uint32_t count = static_cast<uint32_t>(reader_->TrailingCount());
        if (control < 1 || control > 3 || count != control)
            compiler_->Fail(CompileSession::kErrorUnsupportedConstruct, -1);
        uint32_t* dims = op == kDclNumThreadPerGroup ? decl.groupDims : decl.totalGroupDims;
        uint64_t product = 1;
        for (uint32_t i = 0; i < 3; ++i) {
            // Dimensions left out count as 1, so a two-dimensional 8 by 8 group is stored as 8, 8,
            // 1 with a product of 64. The count test above ensures each DataToken read here is in
            // range.
            dims[i] = i < count ? DataToken(i) : 1;
            product *= dims[i];
        }
        if (product > UINT32_MAX) compiler_->Fail(CompileSession::kErrorUnsupportedConstruct, -1);
        if (op == kDclTotalNumThreadGroup) {
            decl.totalGroups = static_cast<uint32_t>(product);
            return true;
        }
        decl.threadsPerGroup = static_cast<uint32_t>(product);
        // The stage test also guards the cast below, since the shader info is taken as the compute
        // form only for the compute stage.
        if (machineMode_ && compiler_->CurrentStage() == kStageCompute) {
            // The group's shape goes with the stage to the driver, which
            // dispatches by it.
            auto* info = static_cast<SCShaderInfoCS*>(compiler_->ShaderInfo());
            info->numThreadX = dims[0];
            info->numThreadY = dims[1];
            info->numThreadZ = dims[2];
        }
        // The per-thread data share, declared first, now has its total.
        if (decl.ldsDwordsPerThread != 0 && decl.ldsBytes <= 0) {
            uint64_t bytes = uint64_t{decl.ldsDwordsPerThread} * 4 * decl.threadsPerGroup;
            decl.ldsBytes = static_cast<int64_t>(bytes);
            decl.lds.Add(0, static_cast<uint32_t>(bytes), decl.ldsDwordsPerThread * 4);
            CheckDataShareTotal(decl.ldsBytes, kErrorLdsLimit);
        }
        return true;
    }
    case kDclLdsSizePerThread: {
        decl.ldsDwordsPerThread = control;
        if (!machineMode_) AppendMemInit(cfg_->FindOrCreateVReg(kTypeLdsPerThread, 0, 0), 0);
        // When the thread count is not known yet, only the dwords per thread are kept, and the
        // thread group declaration works out the bytes once it arrives.
        if (decl.threadsPerGroup != 0) {
            uint64_t bytes = uint64_t{control} * 4 * decl.threadsPerGroup;
            decl.lds.Add(0, static_cast<uint32_t>(bytes), control * 4);
            decl.ldsBytes += static_cast<int64_t>(bytes);
            CheckDataShareTotal(decl.ldsBytes, kErrorLdsLimit);
        }
        return true;
    }
    case kDclLds:
    case kDclStructLds:
    case kDclGds:
    case kDclStructGds: DeclareDataShare(op); return true;
    case kDclUav:
    case kDclRawUav:
    case kDclStructUav:
    case kDclTypedUav:
    case kDclTypelessUav: DeclareUav(op); return true;
    case kDclConstantBuffer:
        // The immediate form is recorded but counts as not handled.
        if (ILToken::Bit(token, 31)) {
            DeclareImmediateConstants();
            return false;
        }
        DeclareIndexedSize();
        return true;
    case kDclIndexedTempArray: DeclareIndexedSize(); return true;
    case kDclWaveValue: DeclareWaveValue(); return true;
    case kDclArenaUav: return true;
    case kDclNumIcp: decl.inputControlPoints = DataToken(0); return true;
    case kDclNumOcp: decl.outputControlPoints = DataToken(0); return true;
    case kDclTsDomain: decl.tessDomain = control; return true;
    case kDclTsPartition: decl.tessPartitioning = control; return true;
    case kDclTsOutputPrimitive: decl.tessOutputPrimitive = control; return true;
    // The data word holds the bits of a float, not an integer to convert: 0x42800000 becomes 64.0.
    case kDclMaxTessFactor: decl.maxTessFactor = std::bit_cast<float>(DataToken(0)); return true;
    case kDclGlobalFlags:
        decl.globalFlags = control;
        // Bit 0 allows refactoring, which lets the non-IEEE forms stand
        // under internal option 59.
        if (control & 1u) cfg_->SetFlags(1u << 25);
        if (control & 0x10u) cfg_->SetFlags2(CFG::kFlag2HalfFallback);
        return true;
    case kDclMaxThreadPerGroup: {
        const uint64_t wave = hw->WaveSize();
        // Rounds the thread count up to a multiple of the wave size: 100 threads with waves of 64
        // give (100 + 63) & ~63 = 128. The mask works only for a wave size that is a power of two.
        // The sum is made in 64 bits so that it cannot wrap before the mask.
        decl.threadsPerGroup = static_cast<uint32_t>((uint64_t{DataToken(0)} + wave - 1) & ~(wave - 1));
        return true;
    }
    case kDclStream:
        if (compiler_->CurrentStage() != kStageGeometry) {
            // The pixel stage's stream selection builds a conditional block
            // per stream, which is not built yet.
            if (compiler_->CurrentStage() == kStagePixel) NotSupported();
            compiler_->Fail(CompileSession::kErrorUnsupportedConstruct, -1);
        }
        // An output declared before any stream was selected belongs to no particular stream, so
        // the first selection may not come after it. Once a stream is selected, switching to
        // another stays allowed between outputs.
        if (decl.outputDeclared && decl.currentStream < 0) compiler_->Fail(kErrorStreamTooLate, -1);
        decl.currentStream = static_cast<int32_t>(control);
        return true;
    case kDclWaveSize:
        // The wave size is not adjustable here: a program asking for anything but the hardware's
        // own size fails.
        if (control != hw->WaveSize()) compiler_->Fail(kErrorWaveSize, static_cast<int32_t>(control));
        decl.laneFlag = true;
        return true;
    case IL_OP_DCL_OUTPUT:
        // Set on both paths, because the stream declaration tests it to reject a selection that
        // comes too late.
        decl.outputDeclared = true;
        if (machineMode_)
            DeclareMachineOutput();
        else
            DeclareFrontEndOutput();
        return true;
    default: return false;
    }
}

// Records a read-only resource. The plain form has its id in bits 16 to 23 of the token, the raw
// and structured forms in the control field.
void ExpansionInfo::DeclareResource(uint32_t op) {
    StageDeclarations& decl = cfg_->Declarations();
    const uint32_t token = reader_->Tokens()[0];
    const uint32_t id = op == kDclResource ? (token >> 16) & 0xFFu : ILToken::ControlValue(token);
    const uint32_t limit = static_cast<uint32_t>(compiler_->HardwareObject()->LimitB());
    // The id must pass the hardware's limit and also the size of the record table, which it
    // indexes directly below.
    if (id >= limit || id >= StageDeclarations::kResourceLimit)
        compiler_->Fail(kErrorResourceId, static_cast<int32_t>(id));
    decl.resourceDeclared[id] = true;
    ResourceRecord& record = decl.resources[id];
    if (op == kDclResource) {
        record.coordinateMode = ILToken::Bit(token, 31) ? 2 : 1;
        record.resourceClass = 3;
        record.returnType = (DataToken(0) >> 20) & 7u;
        const uint32_t dimension = (token >> 24) & 0xFu;
        // A zero dimension leaves the record's earlier value in place; the record is not cleared
        // on redeclaration, unlike a UAV's.
        if (dimension != 0) record.dimension = dimension;
        return;
    }
    record.dimension = 7;
    record.coordinateMode = 1;
    record.resourceClass = op == kDclRawSrv ? 1 : 2;
    // The stride arrives in bytes and is kept in dwords, so 48 becomes 12.
    if (op == kDclStructSrv) record.strideDwords = static_cast<uint32_t>(static_cast<int32_t>(DataToken(0)) >> 2);
}

// Records a writable resource from one of five encodings. The id is 4 bits wide in the oldest
// form, 10 bits in the typed and typeless forms, and the whole control field in the raw and
// structured ones.
void ExpansionInfo::DeclareUav(uint32_t op) {
    StageDeclarations& decl = cfg_->Declarations();
    const uint32_t token = reader_->Tokens()[0];
    uint32_t id = ILToken::ControlValue(token);
    if (op == kDclUav) id = (token >> 16) & 0xFu;
    if (op == kDclTypedUav || op == kDclTypelessUav) id = (token >> 16) & 0x3FFu;
    if (id >= StageDeclarations::kUavLimit) compiler_->Fail(kErrorResourceId, static_cast<int32_t>(id));
    decl.uavDeclared[id] = true;
    UavRecord& record = decl.uavs[id];
    // Clears whatever an earlier declaration of the same id left, so fields the new form does not
    // set return to their defaults.
    record = UavRecord{};
    // The newer forms carry their format, or stride and maximum, in the
    // words after the instruction token.
    const uint32_t extraWords = op == kDclTypedUav ? 1 : op == kDclTypelessUav ? 2 : 0;
    // Covers the direct reads of words 1 and 2 below, which do not go through DataToken and its
    // bound check.
    if (reader_->TokenCount() < 1 + extraWords) Malformed();
    if (op == kDclTypedUav) {
        const uint32_t format = reader_->Tokens()[1];
        record.kind = 3;
        // A format word of 0x53 gives formatA 5 and formatB 3. The oldest form packs the same two
        // fields into its token instead.
        record.formatA = (format >> 4) & 0x3Fu;
        record.formatB = format & 0xFu;
    } else if (op == kDclTypelessUav) {
        const uint32_t stride = reader_->Tokens()[1];
        // The typeless form does not say whether it is raw or structured, so the stride decides:
        // up to 4 bytes gives the raw form's kind 1, while 16 bytes gives kind 2 with 4 dwords.
        record.kind = stride <= 4 ? 1 : 2;
        record.strideDwords = stride / 4;
        record.extra = (token >> 26) & 3u;
        record.maximum = reader_->Tokens()[2];
    } else if (op == kDclUav) {
        record.kind = 3;
        record.formatA = (token >> 24) & 0x3Fu;
        record.formatB = (token >> 20) & 0xFu;
    } else {
        record.kind = op == kDclRawUav ? 1 : 2;
        if (op == kDclStructUav) record.strideDwords = DataToken(0) / 4;
    }
}

// Records the size of a constant buffer or an indexed temporary array, both given as a single
// source operand whose index is the size. An array declared again returns early, keeping its first
// size and gaining no second scratch descriptor or memory init.
void ExpansionInfo::DeclareIndexedSize() {
    StageDeclarations& decl = cfg_->Declarations();
    if (reader_->SourceCount() != 1) Malformed();
    const uint32_t* words = reader_->Source(0);
    // The size is the operand's index word: after the token, its extension
    // and modifier, without relative addressing.
    if (ILToken::Relative(words[0]) != 0 || ILToken::TwoDimensional(words[0]) || !ILToken::HasImmediate(words[0]))
        Malformed();
    const uint32_t extension = ILToken::Extended(words[0]) ? words[1] : 0;
    // The optional words shift the index: it is words[1] for a bare token, words[2] with either an
    // extension or a modifier, and words[3] with both.
    const uint32_t size = words[1 + (ILToken::Extended(words[0]) ? 1 : 0) + (ILToken::HasModifier(words[0]) ? 1 : 0)];
    const uint32_t ilType = ILToken::RegisterType(words[0]);
    const int32_t number = ILToken::RegisterNumberPlain(words[0], extension);
    if (number < 0) Malformed();
    Arena* arena = compiler_->EnsureArena(CompileSession::kArenaFrontEnd);
    if (ilType == kILTypeConstantBuffer) {
        // The size lists are created on first use, so a null list means that no such declaration
        // was seen.
        if (!decl.constantBufferSizes) decl.constantBufferSizes = arena->New<ArenaVector<DeclaredSize>>(arena);
        decl.constantBufferSizes->PushBack(DeclaredSize{number, size});
    } else if (ilType == kILTypeIndexedTemp) {
        if (!decl.arraySizes) decl.arraySizes = arena->New<ArenaVector<DeclaredSize>>(arena);
        for (uint32_t i = 0; i < decl.arraySizes->Size(); ++i)
            if (decl.arraySizes->At(i).number == number) return;
        // The array's scratch bytes (16 a register) must be countable, and
        // its number must index the register maps.
        if (number >= kArrayNumberLimit || size == 0 || size > UINT32_MAX / 16) Malformed();
        cfg_->GrowRegisterMaps(static_cast<uint32_t>(number));
        decl.arraySizes->PushBack(DeclaredSize{number, size});
        if (machineMode_) {
            ScratchGlobalObjectDescriptor* scratch = compiler_->MachineCFG()->NewScratchGlobalObjectDescriptor();
            scratch->scratchArray = 1;
            scratch->scratchIndex = static_cast<uint32_t>(number);
            scratch->elementDwords = 4;
            // Each register is four dwords, so an array of 10 registers takes 160 bytes.
            scratch->size = uint64_t{size} * 16;
            scratch->alignment = 4;
            // Its place in the lane's scratch memory, after the arrays
            // declared before it.
            compiler_->MachineCFG()->AssignScratchOffset(scratch);
            scratchDescs_[static_cast<uint32_t>(number)] = scratch;
        }
    } else {
        // Only constant buffers and indexed arrays have a size to declare.
        Malformed();
    }
    if (!machineMode_) AppendMemInit(cfg_->FindOrCreateVReg(FrontEndType(ilType), number, 0), size);
}

// Appends an instruction to the entry block that names the register as a full destination, has no
// sources and carries the size as its data. Callers without a declared size, the per-thread share
// and wave values, pass 0.
void ExpansionInfo::AppendMemInit(VRegInfo* reg, uint32_t size) {
    IRInst* init = IRInst::Create(kOpcodeMemInit, compiler_, false);
    init->SetOperandVReg(0, reg, compiler_);
    init->SetOperandSwizzle(0, IRInst::kWriteAll);
    init->SetOperandCount(0);
    init->KindData(0) = size;
    cfg_->AppendInst(init, cfg_->EntryBlock());
}

// Records where the immediate constants lie without copying them, so the input tokens must outlive
// the declarations and the shader info that point into them.
void ExpansionInfo::DeclareImmediateConstants() {
    StageDeclarations& decl = cfg_->Declarations();
    // The values stay in the program: the count word at the offset the
    // data token gives, then the values.
    const ShaderInput* input = compiler_->CurrentInput();
    if (!input || !input->tokens) compiler_->Fail(CompileSession::kErrorGeneric, -1);
    const uint64_t at = DataToken(0);
    if (at >= input->tokenCount) Malformed();
    const uint32_t count = input->tokens[at];
    // Since at is below the token count, the subtraction cannot wrap. With 100 tokens and the
    // count word at 90, at most 9 values may follow.
    if (count > input->tokenCount - at - 1) Malformed();
    decl.immediateConstants = input->tokens + at + 1;
    decl.immediateConstantCount = count;
    if (!machineMode_) return;
    SCShaderInfo* info = compiler_->ShaderInfo();
    // The first block seen stays as the shader's embedded data; a later one replaces only the
    // pointer and count in the declarations.
    if (info->embeddedData) return;
    info->embeddedData = decl.immediateConstants;
    info->embeddedDataBytes = count * 4;
}

// Gives a wave value its starting definition. The front-end path uses a memory init of size 0 in
// the entry block, while the direct path places a machine instruction in the current block.
void ExpansionInfo::DeclareWaveValue() {
    if (reader_->DestinationCount() != 1) Malformed();
    const Operand operand = DecodeDestination(reader_->Destination(0));
    VRegInfo* value = cfg_->FindOrCreateVReg(operand.type, operand.number, 0);
    if (!machineMode_) {
        AppendMemInit(value, 0);
        return;
    }
    SCInst* init = SCInst::Create(*compiler_, kOpcodeWaveValueInit);
    if (!init) compiler_->Fail(CompileSession::kErrorGeneric, kOpcodeWaveValueInit);
    init->SetDstValue(0, value);
    PlaceMachineInst(init, scCurBlock_);
}

// Adds a region to the local or global data share. Raw forms give the size in bytes directly and
// have a stride of 1; structured forms give stride and count, so 16 and 100 make 1600 bytes.
void ExpansionInfo::DeclareDataShare(uint32_t op) {
    StageDeclarations& decl = cfg_->Declarations();
    const int32_t id = static_cast<int32_t>(ILToken::ControlValue(reader_->Tokens()[0]));
    const bool local = op == kDclLds || op == kDclStructLds;
    const bool structured = op == kDclStructLds || op == kDclStructGds;
    const uint32_t stride = structured ? DataToken(0) : 1;
    // Multiplied in 64 bits so that a large stride and count reach the limit test below instead of
    // wrapping to a small size.
    const uint64_t wide = structured ? uint64_t{DataToken(0)} * DataToken(1) : DataToken(0);
    // A region larger than any data share is over the limit whatever came
    // before it.
    if (wide > UINT32_MAX - 7) compiler_->Fail(local ? kErrorLdsLimit : kErrorGdsLimit, id);
    uint32_t size = static_cast<uint32_t>(wide);
    RegisterSetRecord& regions = local ? decl.lds : decl.gds;
    // A region already recorded with this id and size is skipped, so repeating a declaration does
    // not add to the total twice.
    if (regions.Find(id, size)) return;
    regions.Add(id, size, stride);
    int64_t& total = local ? decl.ldsBytes : decl.gdsBytes;
    total += size;
    CheckDataShareTotal(total, local ? kErrorLdsLimit : kErrorGdsLimit);
    // A structured local region also adds its stride to the per-thread figure, in dwords: 16 bytes
    // add 4.
    if (op == kDclStructLds) decl.ldsDwordsPerThread += static_cast<uint32_t>(static_cast<int32_t>(stride) >> 2);
}

// The hardware limit is in dwords and the total in bytes, so a limit of 8192 permits 32768 bytes,
// with an exact fit accepted. The total is clamped to INT32_MAX only for the error argument, which
// is 32 bits wide.
void ExpansionInfo::CheckDataShareTotal(int64_t total, int32_t error) const {
    const int64_t limit = int64_t{compiler_->HardwareObject()->LimitC()} * 4;
    if (total > limit) compiler_->Fail(error, static_cast<int32_t>(total > INT32_MAX ? INT32_MAX : total));
}

} // namespace sc
