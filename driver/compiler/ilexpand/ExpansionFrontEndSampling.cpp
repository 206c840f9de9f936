// Sampling and texel loads on the front-end path: one front-end texture
// instruction per IL instruction, of the sampling row's opcode (its
// separate-operand form where the row has one):
//
//   t0 = mov v0.xyxx                     (each source copied)
//   t1 = mov v0.xxxx                     (an extra operand)
//   b  = meminit                         (the descriptor tables' address,
//   s  = meminit                          once, in the entry block)
//   rd = cbload b, l(3: resource)        (the descriptors, once per block)
//   sd = cbload s, l(3: sampler)
//   t2 = sample_c_yb t0, t1, rd, sd      (all four components)
//   r0 = mov t2                          (the IL destination, its mask)
//
// Without a separate-operand form the comparison value, bias or level of
// detail travels in the coordinates (the row's packing flags), and an
// array's slice is rounded to the nearest layer first. A cube is addressed
// by face as on the direct path:
//
//   t    = cube c.zzxy                   (x: t, y: s, z: 2 major, w: face)
//   t.z  = rcp_ieee |t.z|
//   t.xy = mad_ieee t, t.z, 1.5
//   c.xyz = mov t.yxw                    (s, t, face; a cube array's face
//                                         then takes 8 x its rounded slice)
//
// The control word's gathered component, coordinate mode and level-of-detail
// clamp go into the instruction's sampling controls, the immediate texel
// offsets and the implicit-level gather into its sampling state. A cube's
// load reads the face's texel at integer coordinates (a cube array's layer
// w x 6 + z). An indexed range's form reads its resource and sampler index
// operands in the last slots, in place of the descriptors, and carries the
// index word's dimension; a range's buffer load reads its resource index in
// place of the descriptor. Samples of
// buffers, the cube gradients of option 157 and the control word's other
// bits have no form here yet: they end the compile as not supported, never
// as an instruction of another meaning.
#include "ExpansionInfo.h"
#include "ImageInstructions.h"

#include "frontend/CFG.h"
#include "frontend/ComponentMasks.h"
#include "frontend/HwLimits.h"
#include "frontend/ILReader.h"
#include "frontend/IRInst.h"
#include "frontend/IROpcodes.h"
#include "frontend/OpcodeInfo.h"
#include "frontend/OpcodeTable.h"
#include "frontend/StageDeclarations.h"
#include "frontend/VRegInfo.h"
#include "ir/MachineSession.h"
#include "support/Arena.h"

namespace sc {

namespace {

constexpr int32_t kTypeTemp = 0;
constexpr int32_t kTypeConstantBuffer = 63;
// The registers of the resource and sampler descriptor tables.
constexpr int32_t kResourceTable = 4096;
constexpr int32_t kSamplerTable = 4097;
constexpr uint32_t kSamplerSlot = 2;
constexpr int32_t kOpcodeRoundNearestEven = 138;
constexpr int32_t kOpcodeCube = 25;
constexpr int32_t kOpcodeMulAddUint24 = 363;
constexpr int32_t kOpcodeLoadBufferRange = 236;
constexpr int32_t kOpcodeGetResourceRange = 246;
// A range's index operands read x (x, y, y, y); the control word's bits of
// its other access modes (descriptors given directly, 10; the modes of bits
// 14, 19 and 20); the word of an indexed form's dimension.
constexpr uint64_t kIndexSwizzle = 0x01010100u;
constexpr uint32_t kControlIndexedModes = (1u << 10) | (1u << 14) | (1u << 19) | (1u << 20);
constexpr int32_t kIndexedDimensionWord = 1;
constexpr int32_t kOpcodeRecipIEEE = 58;
constexpr int32_t kOpcodeMulIEEE = 130;
constexpr int32_t kOpcodeMulAddIEEE = 209;
constexpr uint32_t kOptionCubeGradients = 157;
constexpr uint32_t kOptionArraySizeFixup = 156;
constexpr int32_t kOpcodeGetResource = 245;
constexpr int32_t kOpcodeLoadBuffer = 235;
constexpr int32_t kOpcodeIntToFloat = 191;
constexpr int32_t kOpcodeMulAddFloat = 19;
constexpr uint32_t kResultSelectorNone = 5;
constexpr uint64_t kSwizzleZZXY = 0x01000202u;
constexpr uint64_t kSwizzleYXWW = 0x03030001u;
constexpr uint64_t kWriteXY = 0x44447777u; // "wwDD"
constexpr uint64_t kWriteXYZ = 0x44777777u; // "wwwD"
constexpr int32_t kErrorResourceId = 5;
constexpr uint32_t kOptionZeroUndeclaredResources = 78;

constexpr uint32_t kControlComponent = 0x3;
constexpr uint32_t kControlCoordinateMode = 0xC;
constexpr uint32_t kControlLodClamp = 1u << 6;
constexpr uint32_t kControlImplicitGather = 1u << 12;

constexpr uint32_t kDim1D = 1, kDim2D = 2, kDim2DMsaa = 5;
constexpr uint32_t kDimCube = 4, kDimBuffer = 7, kDim1DArray = 8, kDim2DArray = 9, kDim2DMsaaArray = 10;
constexpr uint32_t kDimCubeArray = 13;
constexpr uint32_t kILOpLoad = 134;
constexpr uint32_t kILOpSampleG = 138;
constexpr uint32_t kILOpSampleCG = 293;
constexpr uint32_t kILOpLoadPointer = 351;

using ComponentMasks::OneComponentMask;
using ComponentMasks::Replicate;

} // namespace

VRegInfo* ExpansionInfo::FrontEndCopy(const Operand& operand) {
    IRInst* move = IRInst::Create(IrMovFloat, compiler_, false);
    move->SetOperandRegister(0, compiler_->NextDescendingId(), kTypeTemp, compiler_);
    move->SetOperandSwizzle(0, IRInst::kWriteAll);
    BindSource(move, 1, operand);
    move->SetOperandCount(1);
    move->SetILPosition(static_cast<int32_t>(reader_->CurrentPosition()));
    cfg_->AppendInst(move, current_);
    return move->GetDstValue();
}

void ExpansionInfo::FrontEndMoveToDestination(const Operand& destination, VRegInfo* value, uint64_t swizzle) {
    IRInst* move = IRInst::Create(IrMovFloat, compiler_, false);
    BindDestination(move, destination);
    if (value) {
        move->SetOperandVReg(1, value, compiler_);
        move->SetOperandSwizzle(1, swizzle);
    } else {
        static const float kZero[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        move->SetSrcLiteralFloat4(cfg_, 1, kZero);
    }
    move->SetOperandCount(1);
    move->SetILPosition(static_cast<int32_t>(reader_->CurrentPosition()));
    cfg_->AppendInst(move, current_);
}

IRInst* ExpansionInfo::FrontEndEmit(int32_t opcode, VRegInfo* dst, uint64_t mask,
                                    std::initializer_list<FrontEndSource> sources) {
    IRInst* inst = IRInst::Create(opcode, compiler_, false);
    if (dst)
        inst->SetOperandVReg(0, dst, compiler_);
    else
        inst->SetOperandRegister(0, compiler_->NextDescendingId(), kTypeTemp, compiler_);
    inst->SetOperandSwizzle(0, mask);
    int32_t n = 1;
    for (const FrontEndSource& source : sources) {
        if (source.value) {
            inst->SetOperandVReg(n, source.value, compiler_);
            inst->SetOperandSwizzle(n, source.swizzle);
            if (source.absolute) inst->GetOperand(n)->modifiers |= 2u;
        } else if (source.integer) {
            const uint32_t values[4] = {source.integerValue, source.integerValue, source.integerValue,
                                        source.integerValue};
            inst->SetOperandSwizzle(n, IRInst::kIdentitySwizzle);
            inst->SetSrcLiteralInt4(cfg_, n, values);
        } else {
            const float values[4] = {source.literal, source.literal, source.literal, source.literal};
            inst->SetOperandSwizzle(n, IRInst::kIdentitySwizzle);
            inst->SetSrcLiteralFloat4(cfg_, n, values);
        }
        ++n;
    }
    inst->SetOperandCount(n - 1);
    inst->SetILPosition(static_cast<int32_t>(reader_->CurrentPosition()));
    cfg_->AppendInst(inst, current_);
    return inst;
}

void ExpansionInfo::FrontEndCubeCoordinates(VRegInfo* coordinates, bool array) {
    const uint64_t identity = IRInst::kIdentitySwizzle;
    IRInst* cube = FrontEndEmit(kOpcodeCube, nullptr, IRInst::kWriteAll, {{coordinates, kSwizzleZZXY}});
    VRegInfo* face = cube->GetDstValue();
    FrontEndEmit(kOpcodeRecipIEEE, face, OneComponentMask(2), {{face, Replicate(2), true}});
    FrontEndEmit(kOpcodeMulAddIEEE, face, kWriteXY,
                 {{face, identity}, {face, Replicate(2)}, {nullptr, 0, false, 1.5f}});
    FrontEndEmit(IrMovFloat, coordinates, kWriteXYZ, {{face, kSwizzleYXWW}});
    if (!array) return;
    // face + 8 x the slice rounded to the nearest layer.
    FrontEndEmit(kOpcodeRoundNearestEven, coordinates, OneComponentMask(3), {{coordinates, Replicate(3)}});
    FrontEndEmit(kOpcodeMulIEEE, coordinates, OneComponentMask(3),
                 {{coordinates, Replicate(3)}, {nullptr, 0, false, 8.0f}});
    FrontEndEmit(IrAddFloat, coordinates, OneComponentMask(2),
                 {{coordinates, Replicate(2)}, {coordinates, Replicate(3)}});
}

VRegInfo* ExpansionInfo::FrontEndDescriptorTable(uint32_t slot) {
    if (descriptorTables_[slot]) return descriptorTables_[slot];
    VRegInfo* table =
        cfg_->FindOrCreateVReg(kTypeConstantBuffer, slot == kSamplerSlot ? kSamplerTable : kResourceTable, 0);
    descriptorTables_[slot] = table;
    // Defined elsewhere already: the definition stands.
    if (table->DefinitionCount() == 0) AppendMemInit(table, 0);
    return table;
}

VRegInfo* ExpansionInfo::FrontEndDescriptor(uint32_t index, bool sampler) {
    VRegInfo* table = FrontEndDescriptorTable(sampler ? kSamplerSlot : 0);
    Arena* scratch = compiler_->EnsureArena(CompileSession::kArenaScratch);
    if (!frontEndDescriptorLoads_) {
        frontEndDescriptorLoads_ = scratch->New<ArenaVector<IRInst*>>(scratch);
        frontEndDescriptorIndexes_ = scratch->New<ArenaVector<uint32_t>>(scratch);
    }
    // A load of the same descriptor in this block serves again. The
    // expansion never returns to a block it left, so the loads of earlier
    // blocks are forgotten, where the walk would grow with the program.
    if (!frontEndDescriptorLoads_->Empty() && frontEndDescriptorLoads_->At(0)->GetBlock() != current_) {
        frontEndDescriptorLoads_->Clear();
        frontEndDescriptorIndexes_->Clear();
    }
    for (uint32_t i = 0; i < frontEndDescriptorLoads_->Size(); ++i) {
        IRInst* load = frontEndDescriptorLoads_->At(i);
        if (load->GetBlock() == current_ && load->GetOperand(1)->vreg == table &&
            frontEndDescriptorIndexes_->At(i) == index)
            return load->GetDstValue();
    }
    IRInst* load = IRInst::Create(IrCbLoad, compiler_, false);
    load->SetOperandRegister(0, compiler_->NextDescendingId(), kTypeTemp, compiler_);
    load->SetOperandSwizzle(0, IRInst::kWriteAll);
    load->SetOperandVReg(1, table, compiler_);
    load->SetOperandSwizzle(1, IRInst::kIdentitySwizzle);
    load->SetOperandSwizzle(2, IRInst::kIdentitySwizzle);
    const uint32_t words[4] = {index, index, index, index};
    load->SetSrcLiteralInt4(cfg_, 2, words);
    load->SetOperandCount(2);
    load->SetILPosition(static_cast<int32_t>(reader_->CurrentPosition()));
    cfg_->AppendInst(load, current_);
    frontEndDescriptorLoads_->PushBack(load);
    frontEndDescriptorIndexes_->PushBack(index);
    return load->GetDstValue();
}

void ExpansionInfo::FrontEndSample(const SamplingRow& row) {
    using namespace SamplingFlags;
    const uint32_t op = reader_->Opcode();
    const SamplingWords words = ReadSamplingWords();
    const bool indexed = words.indexed;
    // A range's descriptors given by the index operands themselves, and its
    // other access modes, have no form here yet.
    if (indexed && (words.control & kControlIndexedModes)) NotSupported();
    const uint32_t resource = words.resource;
    const uint32_t sampler = words.sampler;
    uint32_t extras = 0;
    if (row.flags & kCompare) ++extras;
    if (row.flags & (kBias | kLod)) ++extras;
    if (row.flags & kGradients) extras += 2;
    if (row.flags & kOffsets) ++extras;
    if (reader_->DestinationCount() != 1 || reader_->SourceCount() != 1 + extras + (indexed ? 2 : 0)) Malformed();
    if (resource >= StageDeclarations::kResourceLimit)
        compiler_->Fail(kErrorResourceId, static_cast<int32_t>(resource));
    const Operand destination = DecodeDestination(reader_->Destination(0));
    const StageDeclarations& decl = cfg_->Declarations();
    // A range is not declared resource by resource: its record is the index
    // word's dimension (and return type), its coordinates normalized.
    ResourceRecord rangeRecord{};
    if (indexed) {
        rangeRecord.dimension = words.indexWord & 0x3Fu;
        rangeRecord.returnType = (words.indexWord >> 6) & 0xFu;
        rangeRecord.coordinateMode = 1;
    }
    if (!indexed && !decl.resourceDeclared[resource]) {
        // As on the direct path: zeros where the option asks for them.
        if (!compiler_->TestOption(kOptionZeroUndeclaredResources))
            reader_->RefuseDelivered(CompileSession::kErrorUnsupportedConstruct,
                                     "a sample or load of a resource not declared before it",
                                     static_cast<int32_t>(resource));
        FrontEndMoveToDestination(destination, nullptr);
        return;
    }
    const ResourceRecord& record = indexed ? rangeRecord : decl.resources[resource];
    const uint32_t dimension = record.dimension;
    const bool load = op == kILOpLoad;
    const bool cube = dimension == kDimCube || dimension == kDimCubeArray;
    if (dimension == kDimBuffer && load) {
        FrontEndBufferLoad(resource, destination, indexed);
        return;
    }
    if (dimension == kDimBuffer || dimension == 6 || dimension == 11 || dimension == 12) NotSupported();
    if (cube && (op == kILOpSampleG || op == kILOpSampleCG) && compiler_->TestOption(kOptionCubeGradients))
        NotSupported();
    // Loads through a pointer have no form here.
    if (op == kILOpLoadPointer) NotSupported();
    const int32_t opcode = indexed ? (row.separate != 0 ? row.separateIndexed : row.indexed)
                                   : (row.separate != 0 ? row.separate : row.plain);
    if (!OpcodeTable::Find(static_cast<uint32_t>(opcode))) NotSupported();

    MarkSampledRegisters(indexed, resource, (row.flags & kNoSampler) ? -1 : static_cast<int32_t>(sampler));

    VRegInfo* coordinates = FrontEndCopy(DecodeSource(reader_->Source(0)));
    uint32_t next = 1;
    auto extra = [&](uint32_t flags) -> VRegInfo* {
        return (row.flags & flags) ? FrontEndCopy(DecodeSource(reader_->Source(next++))) : nullptr;
    };
    VRegInfo* compare = extra(kCompare);
    VRegInfo* biasOrLod = extra(kBias | kLod);
    VRegInfo* ddx = extra(kGradients);
    VRegInfo* ddy = extra(kGradients);
    VRegInfo* offsets = extra(kOffsets);
    // A range's resource index, then its sampler index.
    VRegInfo* resourceIndex = indexed ? FrontEndCopy(DecodeSource(reader_->Source(next++))) : nullptr;
    VRegInfo* samplerIndex = indexed ? FrontEndCopy(DecodeSource(reader_->Source(next++))) : nullptr;

    // In place on the copied coordinates: component `component` written
    // from x of `from`.
    auto writeComponent = [&](uint32_t component, VRegInfo* from) {
        FrontEndEmit(IrMovFloat, coordinates, OneComponentMask(static_cast<int>(component)), {{from, Replicate(0)}});
    };
    if (cube && !load) FrontEndCubeCoordinates(coordinates, dimension == kDimCubeArray);
    // A cube's texel is loaded at its face's integer coordinates; a cube
    // array's face is the layer w x 6 + z, its w then 0.
    if (load && dimension == kDimCubeArray) {
        FrontEndEmit(kOpcodeMulAddUint24, coordinates, OneComponentMask(2),
                     {{coordinates, Replicate(3)}, {nullptr, 0, false, 0.0f, true, 6}, {coordinates, Replicate(2)}});
        FrontEndEmit(IrMovFloat, coordinates, OneComponentMask(3), {{nullptr, 0, false, 0.0f, true, 0}});
    }
    if (!load && (dimension == kDim1DArray || dimension == kDim2DArray || dimension == kDim2DMsaaArray))
        FrontEndEmit(kOpcodeRoundNearestEven, coordinates, OneComponentMask(dimension == kDim1DArray ? 1 : 2),
                     {{coordinates, Replicate(dimension == kDim1DArray ? 1u : 2u)}});
    // Integer texels are gathered from the texel below and left of the
    // coordinates: half a texel back, in texels for unnormalized
    // coordinates, by the reciprocal of level 0's size for normalized ones.
    const uint32_t mode = (words.control & kControlCoordinateMode) ? (words.control & kControlCoordinateMode) >> 2
                                                                   : record.coordinateMode;
    if ((row.flags & kGather) && (record.returnType == 3 || record.returnType == 4) &&
        (dimension == kDim2D || dimension == kDimCube || dimension == kDim2DArray || dimension == kDimCubeArray)) {
        if (mode == 2) {
            FrontEndEmit(IrAddFloat, coordinates, kWriteXY,
                         {{coordinates, IRInst::kIdentitySwizzle}, {nullptr, 0, false, -0.5f}});
        } else if (mode == 1) {
            VRegInfo* size = FrontEndResourceSize(resource, nullptr, resourceIndex, dimension);
            // x and y converted by one instruction, as the direct path
            // converts them: the back end orders the pair's conversions
            // itself.
            FrontEndEmit(kOpcodeIntToFloat, size, kWriteXY, {{size, IRInst::kIdentitySwizzle}});
            FrontEndEmit(kOpcodeRecipIEEE, size, kWriteXY, {{size, IRInst::kIdentitySwizzle}});
            FrontEndEmit(kOpcodeMulAddFloat, coordinates, kWriteXY,
                         {{size, IRInst::kIdentitySwizzle},
                          {nullptr, 0, false, -0.5f},
                          {coordinates, IRInst::kIdentitySwizzle}});
        }
    }
    // Without operands of their own the comparison value, bias and level of
    // detail travel in the coordinates.
    const bool separate = HasSeparateOperands(row);
    if (!separate) {
        if (compare && (row.flags & kCompareInZ)) writeComponent(2, compare);
        if (compare && (row.flags & kCompareInW)) writeComponent(3, compare);
        if (biasOrLod && (row.flags & kLevelInW)) writeComponent(3, biasOrLod);
    }

    IRInst* inst = IRInst::Create(opcode, compiler_, false);
    inst->SetCountField(resource);
    // The indexed forms carry their resource's dimension themselves.
    if (indexed) inst->KindData(kIndexedDimensionWord) = dimension;
    // The sampler the instruction reads, beside its resource.
    const bool samplerRead = !(row.flags & kNoSampler);
    inst->KindData(3) = samplerRead ? sampler : 0xFFFFFFFFu;
    // The coordinate mode (the control word's, else the resource's) as its
    // code; loads address texels.
    const uint32_t modeCode = load ? 1 : mode == 1 ? 0 : mode == 2 ? 1 : 2;
    inst->SetSamplingControl((words.control & (kControlComponent | kControlLodClamp)) | (modeCode << 2));
    // The sampling state: the immediate texel offsets (u, v, w: bytes 0-2
    // of their word), the implicit-level gather in the spare byte after the
    // bias flag, the sampler, and the descriptors read below.
    const uint8_t state[8] = {1,
                              1,
                              static_cast<uint8_t>((row.flags & kBias) ? 1 : 0),
                              static_cast<uint8_t>((words.control & kControlImplicitGather) ? 1 : 0),
                              static_cast<uint8_t>(words.offsetWord),
                              static_cast<uint8_t>(words.offsetWord >> 8),
                              static_cast<uint8_t>(words.offsetWord >> 16),
                              0};
    if (!OpcodeInfo::SetSamplingState(inst, state, sampler, !indexed, samplerRead && !indexed))
        compiler_->Fail(CompileSession::kErrorGeneric, opcode);
    int32_t operand = 1;
    auto read = [&](VRegInfo* value, uint64_t swizzle) {
        if (!value) return;
        inst->SetOperandVReg(operand, value, compiler_);
        inst->SetOperandSwizzle(operand, swizzle);
        ++operand;
    };
    read(coordinates, IRInst::kIdentitySwizzle);
    if (separate) {
        read(biasOrLod, Replicate(0));
        read(compare, Replicate(0));
    }
    read(ddx, IRInst::kIdentitySwizzle);
    read(ddy, IRInst::kIdentitySwizzle);
    read(offsets, IRInst::kIdentitySwizzle);
    if (indexed) {
        // The index operands in the last slots, the sampler's last.
        read(resourceIndex, kIndexSwizzle);
        if (samplerRead) read(samplerIndex, kIndexSwizzle);
    } else {
        read(FrontEndDescriptor(resource, false), IRInst::kIdentitySwizzle);
        if (samplerRead) read(FrontEndDescriptor(sampler, true), IRInst::kIdentitySwizzle);
    }
    inst->SetOperandCount(operand - 1);
    inst->SetILPosition(static_cast<int32_t>(reader_->CurrentPosition()));
    // The instruction writes all four components; the IL destination takes
    // what its mask names (and its clamp) from there.
    if (destination.word == IRInst::kWriteAll && !destination.clamp) {
        BindDestination(inst, destination);
        cfg_->AppendInst(inst, current_);
        return;
    }
    inst->SetOperandRegister(0, compiler_->NextDescendingId(), kTypeTemp, compiler_);
    inst->SetOperandSwizzle(0, IRInst::kWriteAll);
    cfg_->AppendInst(inst, current_);
    FrontEndMoveToDestination(destination, inst->GetDstValue());
}

VRegInfo* ExpansionInfo::FrontEndResourceSize(uint32_t resource, VRegInfo* level, VRegInfo* rangeIndex,
                                              uint32_t rangeDimension) {
    FrontEndDescriptorTable(0);
    const int32_t opcode = rangeIndex ? kOpcodeGetResourceRange : kOpcodeGetResource;
    IRInst* query = level ? FrontEndEmit(opcode, nullptr, IRInst::kWriteAll, {{level, Replicate(0)}})
                          : FrontEndEmit(opcode, nullptr, IRInst::kWriteAll, {{nullptr, 0, false, 0.0f}});
    query->SetCountField(resource);
    // A range's: its resource index after the level, its dimension carried.
    if (rangeIndex) {
        query->SetOperandVReg(2, rangeIndex, compiler_);
        query->SetOperandSwizzle(2, kIndexSwizzle);
        query->SetOperandCount(2);
        query->KindData(kIndexedDimensionWord) = rangeDimension;
    }
    // A component the resource has no size in answers nothing.
    const uint32_t dimension = rangeIndex ? rangeDimension : cfg_->Declarations().resources[resource].dimension;
    const int32_t none = dimension == kDim1D ? 1 : (dimension == kDim2D || dimension == kDim2DMsaa) ? 2 : -1;
    if (none >= 0) {
        query->KindData(8) &= ~(0xFFu << (8 * none));
        query->KindData(8) |= kResultSelectorNone << (8 * none);
    }
    return query->GetDstValue();
}

void ExpansionInfo::FrontEndResourceInfo() {
    const uint32_t token = reader_->Tokens()[0];
    // The extended control word, the word of bit 30 and indexed ranges have
    // no form here yet.
    if (token >> 28) NotSupported();
    if (reader_->DestinationCount() != 1 || reader_->SourceCount() != 1) Malformed();
    const uint32_t resource = (token >> 16) & 0xFFu;
    const bool unsignedResult = ((token >> 24) & 0xFu) == 1;
    if (resource >= StageDeclarations::kResourceLimit)
        compiler_->Fail(kErrorResourceId, static_cast<int32_t>(resource));
    const Operand destination = DecodeDestination(reader_->Destination(0));
    const StageDeclarations& decl = cfg_->Declarations();
    if (!decl.resourceDeclared[resource]) {
        // An undeclared resource answers zeros.
        FrontEndMoveToDestination(destination, nullptr);
        return;
    }
    const uint32_t dimension = decl.resources[resource].dimension;
    // Buffers answer through bufinfo; a cube array's cubes and the array
    // size fix-up have no form here yet.
    if (dimension == kDimBuffer || dimension == kDimCubeArray) NotSupported();
    if (compiler_->TestOption(kOptionArraySizeFixup) &&
        (dimension == kDim1DArray || dimension == kDim2DArray || dimension == kDim2DMsaaArray))
        NotSupported();
    VRegInfo* level = FrontEndCopy(DecodeSource(reader_->Source(0)));
    VRegInfo* size = FrontEndResourceSize(resource, level);
    if (!unsignedResult) {
        // The sizes the resource has, and its level count in w, as floats.
        const uint32_t sizes = dimension == kDim1D                                                          ? 1
                               : dimension == kDim2D || dimension == kDim2DMsaa || dimension == kDim1DArray ? 2
                                                                                                            : 3;
        for (uint32_t c = 0; c < 4; ++c)
            if (c < sizes || c == 3)
                FrontEndEmit(kOpcodeIntToFloat, size, OneComponentMask(static_cast<int>(c)), {{size, Replicate(c)}});
    }
    FrontEndMoveToDestination(destination, size);
}

// A range's buffer is read at the resource index in the last operand, copied
// first as the direct path copies it.
void ExpansionInfo::FrontEndBufferLoad(uint32_t resource, const Operand& destination, bool range) {
    VRegInfo* rangeIndex = range ? FrontEndCopy(DecodeSource(reader_->Source(1))) : nullptr;
    VRegInfo* element = FrontEndCopy(DecodeSource(reader_->Source(0)));
    IRInst* load = IRInst::Create(range ? kOpcodeLoadBufferRange : kOpcodeLoadBuffer, compiler_, false);
    load->SetCountField(resource);
    load->SetOperandVReg(1, element, compiler_);
    load->SetOperandSwizzle(1, IRInst::kIdentitySwizzle);
    load->SetOperandVReg(2, range ? rangeIndex : FrontEndDescriptor(resource, false), compiler_);
    load->SetOperandSwizzle(2, range ? kIndexSwizzle : IRInst::kIdentitySwizzle);
    load->SetOperandCount(2);
    load->SetILPosition(static_cast<int32_t>(reader_->CurrentPosition()));
    load->SetOperandRegister(0, compiler_->NextDescendingId(), kTypeTemp, compiler_);
    load->SetOperandSwizzle(0, IRInst::kWriteAll);
    cfg_->AppendInst(load, current_);
    FrontEndMoveToDestination(destination, load->GetDstValue());
}

} // namespace sc
