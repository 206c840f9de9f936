// Sampling and texel loads on the direct path: one machine image instruction
// per IL instruction. The IL sources are copied into temporaries first (their
// swizzles and modifiers applied), the address is one combine of the dwords
// the hardware reads in its fixed order (offsets, bias, comparison value,
// gradients, coordinates, level of detail), and the descriptors are interface
// reads of the resource (eight dwords) and the sampler (four):
//
//   c   = op824 v0.xyxx                       (the coordinates)
//   a   = op307 c.x, c.y                      (the address, eight bytes)
//   res = op280 #0, #resource, #0;  smp = op280 #1, #sampler, #0
//   t   = op228 a, #0, res, smp               (all four channels)
//   r0  = op824 t                             (the IL destination)
//
// Gathers take the same steps, with one component enabled. An offsets
// operand becomes the first address dword (six bits of u, v and w in its
// bytes 0-2). A load from a typed buffer is a buffer load of the element
// the coordinates' x indexes. Immediate offsets and the control word's
// gather component, coordinate mode, level-of-detail clamp and
// implicit-level gathers are read from the words after the token. An
// indexed resource (a range of resources and samplers picked by two more
// sources) reads its descriptors by index where the sample is, the index
// word giving the range's dimension (a range has no return type, so its
// gathers take the texels as floats). The half-precision gathers and the
// control word's other forms are not built yet: they end the compile as not
// supported, never as an instruction of another meaning. Cube maps are addressed by face (the cube
// coordinates).
#include "ExpansionInfo.h"
#include "ImageInstructions.h"
#include "SamplingDescriptors.h"

#include "frontend/CFG.h"
#include "frontend/ComponentMasks.h"
#include "frontend/HwLimits.h"
#include "frontend/ILReader.h"
#include "frontend/ILToken.h"
#include "frontend/IRInst.h"
#include "frontend/StageDeclarations.h"
#include "frontend/VRegInfo.h"
#include "ir/IRContext.h"
#include "ir/MachineSession.h"
#include "ir/SCBlock.h"
#include "ir/SCInst.h"
#include "ir/SCInstHsaMem.h"
#include "ir/SCInstImage.h"
#include "ir/SCInterfaceDescriptors.h"
#include "ir/SCInterfaceTable.h"

namespace sc {

namespace {

constexpr uint32_t kTokenIndexed = 1u << 28;
constexpr uint32_t kControlComponent = 0x3;
constexpr uint32_t kControlCoordinateMode = 0xC;
constexpr uint32_t kControlLodClamp = 1u << 6;
constexpr uint32_t kControlImplicitGather = 1u << 12;
constexpr int32_t kOpcodeSample = 228, kOpcodeSampleGradients = 230, kOpcodeGather = 218;
constexpr int32_t kOpcodeGatherLevelZero = 222;
constexpr int32_t kOpcodeAddInt = 144;
constexpr uint32_t kOpcodeMulHigh = 836, kOpcodeShiftRight = 748;
constexpr uint32_t kSixth = 0xAAAAAAABu;

constexpr int32_t kOpcodeMovFloat = 40;
constexpr int32_t kOpcodeRoundNearestEven = 138;
constexpr uint32_t kOpcodeCombine = 307;
constexpr uint32_t kOpcodeInterfaceRead = 280;
constexpr uint32_t kKindResource = 0;
constexpr uint32_t kKindSampler = 1;
constexpr uint32_t kResourceBytes = 32;
constexpr uint32_t kSamplerBytes = 16;
constexpr uint32_t kBufferDescriptorBytes = 16;
constexpr uint32_t kOpcodeResourceInfo = 225;
constexpr int32_t kFrontEndResourceInfo = 245;
constexpr int32_t kOpcodeIntToFloat = 191;
constexpr int32_t kOpcodeAddFloat = 17;
constexpr int32_t kOpcodeMulAddFloat = 19;
constexpr int32_t kOpcodeRecipIEEE = 58;
constexpr uint32_t kMinusHalf = 0xBF000000u;
constexpr uint32_t kOpcodeBufferLoadFormat = 26;
constexpr int32_t kFrontEndBufferLoad = 216;
constexpr uint32_t kOptionZeroUndeclaredResources = 78;
constexpr uint32_t kOptionGatherDx9Rule = 165;
constexpr int32_t kErrorResourceId = 5;

constexpr uint32_t kILTypeTemp = 4;
constexpr uint32_t kILOpLoad = 134;
constexpr uint32_t kILOpGetLod = 201;
constexpr uint32_t kILOpLoadPointer = 351;

// Resource dimensions.
constexpr uint32_t kDim1D = 1, kDim2D = 2, kDim3D = 3, kDimCube = 4, kDim2DMsaa = 5, kDimBuffer = 7;
constexpr uint32_t kDim1DArray = 8, kDim2DArray = 9, kDim2DMsaaArray = 10, kDimCubeArray = 13;

constexpr uint64_t kWriteX = 0x44444477u; // "wDDD"
constexpr uint64_t kWriteY = 0x44447744u; // "DwDD"
constexpr uint64_t kWriteXY = 0x44447777u; // "wwDD"
constexpr uint64_t kWriteZ = 0x44774444u; // "DDwD"
constexpr uint64_t kWriteXYZ = 0x44777777u; // "wwwD"

} // namespace

VRegInfo* ExpansionInfo::CopySource(const Operand& operand, int32_t frontEndOpcode) {
    VRegInfo* copy = NewTempValue();
    Source source = MachineSource(operand, frontEndOpcode);
    EmitMachine(kOpcodeMovFloat, copy, IRInst::kWriteAll, &source, 1, false);
    return copy;
}

SCOperand* ExpansionInfo::EmitInterfaceRead(uint32_t kind, uint32_t id, uint32_t bytes) {
    for (uint32_t i = 0; i < descriptorReads_.Size(); ++i) {
        SCInst* held = descriptorReads_.At(i);
        if (held->GetSrcOperand(0)->payload == kind && held->GetSrcOperand(1)->payload == id &&
            held->GetDst(0)->size == bytes)
            return held->GetDst(0);
    }
    SCInst* read = NewDescriptorRead(compiler_, kind, id, bytes);
    read->SetDst(0, OPERAND_SCALAR_TEMP, static_cast<int32_t>(ir::NextRegNumber(*compiler_, OPERAND_SCALAR_TEMP)),
                 static_cast<int>(bytes));
    PlaceMachineInst(read, scEntryBlock_);
    descriptorReads_.PushBack(read);
    return read->GetDst(0);
}

void ExpansionInfo::MarkSampledRegisters(bool range, uint32_t resource, int32_t sampler) {
    // The stage's record names the resources and samplers it reads; any of
    // a range can be read: all 256 resource bits of the record, the 16
    // samplers the hardware has.
    HwLimits* hw = compiler_->HardwareObject();
    if (range) {
        for (uint32_t r = 0; r < 256; ++r) hw->MarkRegisterUsed(r);
        for (uint32_t r = 0; r < 16; ++r) hw->MarkRegisterUsedC(r);
        return;
    }
    hw->MarkRegisterUsed(resource);
    if (sampler >= 0) hw->MarkRegisterUsedC(static_cast<uint32_t>(sampler));
}

SCOperand* ExpansionInfo::EmitIndexedInterfaceRead(uint32_t kind, uint32_t id, uint32_t bytes, VRegInfo* index) {
    SCInst* read = NewIndexedDescriptorRead(compiler_, kind, id, bytes, index);
    PlaceMachineInst(read, scCurBlock_);
    return read->GetDst(0);
}

VRegInfo* ExpansionInfo::PackTexelOffsets(VRegInfo* offsets) {
    return sc::PackTexelOffsets(
        offsets, [this] { return NewTempValue(); },
        [this](int32_t opcode, VRegInfo* dst, uint32_t mask, const OffsetPackingSource* sources, uint32_t count) {
            Source made[2];
            for (uint32_t i = 0; i < count; ++i) {
                made[i].value = sources[i].value;
                made[i].swizzle = sources[i].swizzle;
                made[i].immediate = sources[i].immediate;
                made[i].bits = sources[i].bits;
            }
            EmitMachine(opcode, dst, mask, made, count, false);
        });
}

SCOperand* ExpansionInfo::BuildImageAddress(uint32_t dimension, VRegInfo* coordinates, VRegInfo* offsets,
                                            VRegInfo* bias, VRegInfo* compare, VRegInfo* ddx, VRegInfo* ddy,
                                            VRegInfo* lod, bool appendW, const ImmediateOffsets& immediate) {
    ImageAddress parts;
    parts.dimension = dimension;
    parts.packedOffsets.value = offsets ? PackTexelOffsets(offsets) : nullptr;
    parts.immediateOffsets = immediate.present;
    parts.immediateWord = immediate.word;
    parts.bias.value = bias;
    parts.compare.value = compare;
    parts.ddx = ddx;
    parts.ddy = ddy;
    parts.coordinates = coordinates;
    parts.lod.value = lod;
    parts.appendW = appendW;
    SCInst* address = NewImageAddress(compiler_, parts);
    if (!address) NotSupported();
    PlaceMachineInst(address, scCurBlock_);
    return address->GetDst(0);
}

void ExpansionInfo::PlaceWithILResult(SCInst* inst, const Operand& destination, int32_t frontEndOpcode) {
    // A temporary written whole, without a clamp, takes the result itself;
    // any other destination is written from a temporary by a move.
    const bool direct =
        destination.ilType == kILTypeTemp && destination.word == IRInst::kWriteAll && !destination.clamp;
    VRegInfo* result = direct ? ValueOf(destination) : NewTempValue();
    inst->SetDstValue(0, result);
    *inst->GetDstRegNumRef(0) = static_cast<int32_t>(IRInst::kWriteAll);
    PlaceMachineInst(inst, scCurBlock_);
    if (direct) return;
    Source moved;
    moved.value = result;
    MoveValueToILDest(destination, moved, frontEndOpcode);
}

void ExpansionInfo::MoveValueToILDest(const Operand& destination, const Source& source, int32_t frontEndOpcode) {
    int32_t slot = -1;
    VRegInfo* value = MachineDestination(destination, frontEndOpcode, &slot);
    EmitMachine(kOpcodeMovFloat, value, destination.word, &source, 1, destination.clamp);
    if (slot >= 0) RecordOutputWrite(static_cast<uint32_t>(slot), value, destination.word);
}

SCInst* ExpansionInfo::EmitResourceSize(VRegInfo* result, uint32_t resource, uint32_t dimension, const Source& level,
                                        VRegInfo* index) {
    // The level in one address dword. An immediate level is moved into a
    // register first: the address is always a vector register.
    VRegInfo* value = level.value;
    uint32_t select = static_cast<uint32_t>(level.swizzle & 0xFFu);
    if (level.immediate) {
        value = NewTempValue();
        EmitMachine(kOpcodeMovFloat, value, kWriteX, &level, 1, false);
        select = 0;
    }
    SCInst* address = NewLevelAddress(compiler_, value, select);
    PlaceMachineInst(address, scCurBlock_);
    SCOperand* descriptor = index != nullptr ? EmitIndexedInterfaceRead(kKindResource, resource, kResourceBytes, index)
                                             : EmitInterfaceRead(kKindResource, resource, kResourceBytes);
    SCInstImage* query = NewResourceSizeQuery(compiler_, address->GetDst(0), descriptor, dimension, result);
    PlaceMachineInst(query, scCurBlock_);
    return query;
}

// resinfo: width, height, depth or slices, and the mip-level count of the
// level the source's x names; converted to floats unless the instruction
// asks for unsigned integers. A component the dimension does not have is 0.
void ExpansionInfo::ExpandResourceInfo() {
    if (!machineMode_) {
        FrontEndResourceInfo();
        return;
    }
    const uint32_t token = reader_->Tokens()[0];
    // The extended control word and the word of bit 30 are not built. An
    // indexed range (bit 28) has its index word next and two more sources,
    // the resource and the sampler index.
    if (token >> 29) NotSupported();
    const bool indexed = token & kTokenIndexed;
    const uint32_t indexWord = indexed ? reader_->Tokens()[1] : 0;
    if (reader_->DestinationCount() != 1 || reader_->SourceCount() != (indexed ? 3u : 1u)) Malformed();
    const uint32_t resource = (token >> 16) & 0xFFu;
    const bool unsignedResult = ((token >> 24) & 0xFu) == 1;
    const Operand destination = DecodeDestination(reader_->Destination(0));
    const StageDeclarations& decl = cfg_->Declarations();
    if (resource >= StageDeclarations::kResourceLimit)
        compiler_->Fail(kErrorResourceId, static_cast<int32_t>(resource));
    VRegInfo* result = NewTempValue();
    if (!indexed && !decl.resourceDeclared[resource]) {
        // An undeclared resource answers zeros.
        Source zero;
        zero.immediate = true;
        EmitMachine(kOpcodeMovFloat, result, IRInst::kWriteAll, &zero, 1, false);
    } else {
        const uint32_t dimension = indexed ? indexWord & 0x3Fu : decl.resources[resource].dimension;
        // Buffers answer through bufinfo.
        if (dimension == kDimBuffer) NotSupported();
        Source level;
        level.value = CopySource(DecodeSource(reader_->Source(0)), kFrontEndResourceInfo);
        level.swizzle = 0;
        VRegInfo* index = indexed ? CopySource(DecodeSource(reader_->Source(1)), kFrontEndResourceInfo) : nullptr;
        EmitResourceSize(result, resource, dimension, level, index);
        Source zero;
        zero.immediate = true;
        if (dimension == kDim1D) EmitMachine(kOpcodeMovFloat, result, kWriteY, &zero, 1, false);
        if (dimension == kDim2D || dimension == kDim2DMsaa)
            EmitMachine(kOpcodeMovFloat, result, kWriteZ, &zero, 1, false);
        if (dimension == kDimCubeArray) {
            // A cube array reports its faces: six a cube. The high half of
            // the product with ceil(2^34 / 6), shifted by 2, is the quotient
            // of every 32-bit count.
            const Source product[2] = {ValueSource(result, ComponentMasks::Replicate(2)), Immediate(kSixth)};
            EmitMachineOpcode(kOpcodeMulHigh, kFrontEndResourceInfo, result, kWriteZ, product, 2, false);
            const Source quotient[2] = {ValueSource(result, ComponentMasks::Replicate(2)), Immediate(2)};
            EmitMachineOpcode(kOpcodeShiftRight, kFrontEndResourceInfo, result, kWriteZ, quotient, 2, false);
        }
        if (!unsignedResult) {
            // The components the dimension has, and the level count.
            const uint32_t count = dimension == kDim1D                                                          ? 1u
                                   : dimension == kDim2D || dimension == kDim2DMsaa || dimension == kDim1DArray ? 2u
                                                                                                                : 3u;
            for (uint32_t c = 0; c < 4; ++c) {
                if (c >= count && c != 3) continue;
                Source component;
                component.value = result;
                component.swizzle = ComponentMasks::Replicate(c);
                EmitMachine(kOpcodeIntToFloat, result, ComponentMasks::OneComponentMask(c), &component, 1, false);
            }
        }
    }
    Source moved;
    moved.value = result;
    MoveValueToILDest(destination, moved, kFrontEndResourceInfo);
}

void ExpansionInfo::OffsetIntegerGather(VRegInfo* coordinates, uint32_t resource, uint32_t dimension,
                                        uint32_t coordinateMode, VRegInfo* rangeIndex) {
    Source coordinate;
    coordinate.value = coordinates;
    Source half;
    half.immediate = true;
    half.bits = kMinusHalf;
    if (coordinateMode == 2) {
        Source sum[2] = {coordinate, half};
        EmitMachine(kOpcodeAddFloat, coordinates, kWriteXY, sum, 2, false);
        return;
    }
    if (coordinateMode != 1) return;
    VRegInfo* size = NewTempValue();
    Source levelZero;
    levelZero.immediate = true;
    EmitResourceSize(size, resource, dimension, levelZero, rangeIndex);
    Source texels;
    texels.value = size;
    EmitMachine(kOpcodeIntToFloat, size, kWriteXY, &texels, 1, false);
    EmitMachine(kOpcodeRecipIEEE, size, kWriteXY, &texels, 1, false);
    Source step[3] = {texels, half, coordinate};
    EmitMachine(kOpcodeMulAddFloat, coordinates, kWriteXY, step, 3, false);
}

// A texel of a typed buffer: the element index in the coordinates' x, the
// buffer's four-dword descriptor, the format the descriptor gives.
void ExpansionInfo::LoadBufferTexel(uint32_t resource, const Operand& destination, VRegInfo* rangeIndex) {
    // Only the index's x is read.
    VRegInfo* index = NewTempValue();
    Source element = MachineSource(DecodeSource(reader_->Source(0)), kFrontEndBufferLoad);
    EmitMachine(kOpcodeMovFloat, index, kWriteX, &element, 1, false);
    SCOperand* descriptor = rangeIndex != nullptr
                                ? EmitIndexedInterfaceRead(kKindResource, resource, kBufferDescriptorBytes, rangeIndex)
                                : EmitInterfaceRead(kKindResource, resource, kBufferDescriptorBytes);
    SCInst* load = NewBufferTexelLoad(compiler_, index, descriptor, nullptr);
    PlaceWithILResult(load, destination, kFrontEndBufferLoad);
}

void ExpansionInfo::OffsetTexelAddress(VRegInfo* coordinates, uint32_t offsetWord, uint32_t dimension) {
    VRegInfo* value = NewTempValue();
    PlaceMachineInst(NewTexelOffsets(compiler_, offsetWord, value), scCurBlock_);
    Source sum[2];
    sum[0].value = coordinates;
    sum[1].value = value;
    EmitMachine(kOpcodeAddInt, coordinates, TexelOffsetMask(dimension), sum, 2, false);
}

void ExpansionInfo::ExpandSample(const SamplingRow& row) {
    using namespace SamplingFlags;
    // The half-precision, packed and eight-texel gathers have no machine
    // form; the front-end path has its own form of the others.
    if (row.flags & (kHalfGather | kGather8 | kPackedGather)) NotSupported();
    if (!machineMode_) {
        FrontEndSample(row);
        return;
    }
    const bool gather = row.flags & kGather;
    // The old gather rule (unnormalized coordinates at the sampled level,
    // the components reordered) is not built.
    if (gather && compiler_->TestOption(kOptionGatherDx9Rule)) NotSupported();
    const uint32_t op = reader_->Opcode();
    const SamplingWords words = ReadSamplingWords();
    const uint32_t resource = words.resource;
    const uint32_t sampler = words.sampler;
    const uint32_t control = words.control;
    const bool immediateOffsets = words.offsets;
    const uint32_t offsetWord = words.offsetWord;
    const bool indexed = words.indexed;
    const uint32_t indexWord = words.indexWord;
    const bool load = op == kILOpLoad || op == kILOpLoadPointer;
    if (op == kILOpLoadPointer) NotSupported();
    // The clamp of the level of detail is the coordinates' w: a load has
    // none, and a cube array's w is its slice.
    const bool lodClamp = control & kControlLodClamp;
    if (lodClamp && load) NotSupported();

    uint32_t extras = 0;
    if (row.flags & kCompare) ++extras;
    if (row.flags & (kBias | kLod)) ++extras;
    if (row.flags & kGradients) extras += 2;
    if (row.flags & kOffsets) ++extras;
    if (reader_->DestinationCount() != 1 || reader_->SourceCount() != 1 + extras + (indexed ? 2 : 0)) Malformed();

    const StageDeclarations& decl = cfg_->Declarations();
    if (resource >= StageDeclarations::kResourceLimit)
        compiler_->Fail(kErrorResourceId, static_cast<int32_t>(resource));
    const Operand destination = DecodeDestination(reader_->Destination(0));
    const int32_t plain = row.plain;
    // An indexed range is not declared resource by resource: its record is
    // the reserved one, of the index word's dimension.
    ResourceRecord rangeRecord{};
    if (indexed) {
        rangeRecord.dimension = indexWord & 0x3Fu;
        rangeRecord.returnType = (indexWord >> 6) & 0xFu;
        rangeRecord.coordinateMode = 1;
    }
    if (!indexed && !decl.resourceDeclared[resource]) {
        // Reading a resource the program never declared: zeros where the
        // option asks for them, else the program is malformed (the resource
        // has no dimension to address it by).
        if (!compiler_->TestOption(kOptionZeroUndeclaredResources))
            reader_->RefuseDelivered(CompileSession::kErrorUnsupportedConstruct,
                                     "a sample or load of a resource not declared before it",
                                     static_cast<int32_t>(resource));
        Source zero;
        zero.immediate = true;
        MoveValueToILDest(destination, zero, plain);
        return;
    }
    const ResourceRecord& record = indexed ? rangeRecord : decl.resources[resource];
    const uint32_t dimension = record.dimension;
    if (lodClamp && dimension == kDimCubeArray) NotSupported();
    // The control word's coordinate mode, else the resource's.
    const uint32_t coordinateMode =
        (control & kControlCoordinateMode) ? (control & kControlCoordinateMode) >> 2 : record.coordinateMode;
    // Buffer loads have an expansion of their own.
    if (dimension == kDimBuffer) {
        if (op != kILOpLoad) NotSupported();
        // A range's buffer: the resource index is the source after the
        // element index.
        LoadBufferTexel(resource, destination,
                        indexed ? CopySource(DecodeSource(reader_->Source(1)), kFrontEndBufferLoad) : nullptr);
        return;
    }
    if (dimension == 6 || dimension == 11 || dimension == 12) RequireFrontEndMode(plain);
    MarkSampledRegisters(indexed, resource, (row.flags & kNoSampler) ? -1 : static_cast<int32_t>(sampler));

    // The sources, each copied with its swizzle and modifiers.
    VRegInfo* coordinates = CopySource(DecodeSource(reader_->Source(0)), plain);
    uint32_t source = 1;
    auto extra = [&](uint32_t flags) -> VRegInfo* {
        if (!(row.flags & flags)) return nullptr;
        return CopySource(DecodeSource(reader_->Source(source++)), plain);
    };
    VRegInfo* compare = extra(kCompare);
    VRegInfo* biasOrLod = extra(kBias | kLod);
    VRegInfo* ddx = extra(kGradients);
    VRegInfo* ddy = extra(kGradients);
    VRegInfo* offsets = extra(kOffsets);
    // The range's resource index, then its sampler index.
    VRegInfo* resourceIndex = indexed ? CopySource(DecodeSource(reader_->Source(source++)), plain) : nullptr;
    VRegInfo* samplerIndex = indexed ? CopySource(DecodeSource(reader_->Source(source++)), plain) : nullptr;

    // A cube is addressed by face; a cube array's slice joins the face.
    if ((dimension == kDimCube || dimension == kDimCubeArray) && !load)
        ExpandCubeCoordinates(op, coordinates, ddx, ddy);
    if (dimension == kDimCubeArray) {
        if (load)
            EmitCubeArrayLoadLayer(coordinates);
        else
            EmitCubeArraySampleLayer(coordinates);
    }

    // The slice of an array is rounded to the nearest layer (loads take it
    // as an integer).
    if (!load && (dimension == kDim1DArray || dimension == kDim2DArray || dimension == kDim2DMsaaArray)) {
        Source slice;
        slice.value = coordinates;
        slice.swizzle = ComponentMasks::Replicate(dimension == kDim1DArray ? 1u : 2u);
        EmitMachine(kOpcodeRoundNearestEven, coordinates, dimension == kDim1DArray ? kWriteY : kWriteZ, &slice, 1,
                    false);
    }

    // Integer texels are gathered from the texel below and left of the
    // coordinates: half a texel back, in texels for unnormalized
    // coordinates, by the reciprocal of level 0's size for normalized ones.
    if (gather && (record.returnType == 3 || record.returnType == 4) &&
        (dimension == kDim2D || dimension == kDim2DArray))
        OffsetIntegerGather(coordinates, resource, dimension, coordinateMode, resourceIndex);

    const int32_t frontEnd = row.separate != 0 ? row.separate : plain;
    int32_t machineOpcode = ImageOpcodeOf(frontEnd, dimension);
    if (machineOpcode < 0) NotSupported();
    // A gather at level 0 takes the implicit level when clamped or when the
    // control word asks for it.
    if (machineOpcode == kOpcodeGatherLevelZero && IsLevelZeroGather(frontEnd) &&
        (lodClamp || (control & kControlImplicitGather)))
        machineOpcode = kOpcodeGather;
    // A level given or fixed at 0 has nothing to clamp: those forms have no
    // clamped variant.
    if (lodClamp && machineOpcode != kOpcodeSample && machineOpcode != kOpcodeSampleGradients &&
        machineOpcode != kOpcodeGather)
        NotSupported();

    VRegInfo* bias = (row.flags & kBias) ? biasOrLod : nullptr;
    VRegInfo* lod = (row.flags & kLod) ? biasOrLod : nullptr;
    // A load's w is its mip level, or the sample index of a multisampled one.
    // Immediate offsets move a load's texel address (the slices stay); a
    // sample takes them in its first address dword, in half texels.
    if (immediateOffsets && load) OffsetTexelAddress(coordinates, offsetWord, dimension);
    const ImmediateOffsets packed{immediateOffsets && !load, (offsetWord >> 1) & 0x7F7F7Fu};
    SCOperand* address =
        BuildImageAddress(dimension, coordinates, offsets, bias, compare, ddx, ddy, lod, load || lodClamp, packed);
    SCOperand* resourceDescriptor =
        indexed ? EmitIndexedInterfaceRead(kKindResource, resource, kResourceBytes, resourceIndex)
                : EmitInterfaceRead(kKindResource, resource, kResourceBytes);
    SCOperand* samplerDescriptor = nullptr;
    if (!(row.flags & kNoSampler))
        samplerDescriptor = indexed ? EmitIndexedInterfaceRead(kKindSampler, sampler, kSamplerBytes, samplerIndex)
                                    : EmitInterfaceRead(kKindSampler, sampler, kSamplerBytes);

    ImageForm form;
    form.address = address;
    form.resource = resourceDescriptor;
    form.sampler = samplerDescriptor;
    form.dimension = dimension;
    // A gather names its component in the control word (x by default).
    form.gatherComponent = gather ? static_cast<int32_t>(control & kControlComponent) : -1;
    form.unorm = load || coordinateMode == 2;
    form.bias = bias != nullptr;
    form.compare = compare != nullptr;
    form.clampLod = lodClamp;
    // The offsets form reads the first address dword: a load's immediate
    // offsets are in its address already.
    form.offsets = offsets || packed.present;
    SCInstImage* image = NewImageInstruction(compiler_, machineOpcode, form);
    PlaceWithILResult(image, destination, plain);
}

} // namespace sc
