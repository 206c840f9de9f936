// Sampling on the front-end path. The expansion gives the graph the two
// descriptor tables as buffers of their own registers, each declared once,
// and loads a descriptor from them by the resource's or sampler's number:
//
//   b  = meminit                  (the resource table)
//   rd = cbload b, l(3)           (resource 3's descriptor)
//
// The direct path reads each descriptor once, in the entry block: so does
// the translation, through the same read. A sampling instruction becomes the
// direct path's image instruction through the same address and image code
// (ilexpand/ImageInstructions): its coordinates and separate operands are
// the values the translation made of them, and a comparison value or level
// the front end packed into the coordinates' z or w is read where the
// packing move took it from, as the direct path reads its own copy.
#include "IRTranslator.h"

#include "frontend/CFG.h"
#include "frontend/ComponentMasks.h"
#include "frontend/IRInst.h"
#include "frontend/IROpcodes.h"
#include "frontend/OpcodeInfo.h"
#include "frontend/StageDeclarations.h"
#include "frontend/VRegInfo.h"
#include "ilexpand/ImageInstructions.h"
#include "ilexpand/SamplingDescriptors.h"
#include "ir/MachineSession.h"
#include "ir/IRContext.h"
#include "ir/SCBlock.h"
#include "ir/SCCFG.h"
#include "ir/SCInst.h"
#include "ir/SCInstImage.h"
#include "ir/SCOperand.h"

namespace sc {

namespace {

constexpr int32_t kTypeDescriptorTable = 63;
constexpr int32_t kResourceTable = 4096;
constexpr int32_t kSamplerTable = 4097;
// The samplers the hardware has.
constexpr uint32_t kSamplerLimit = 16;
constexpr uint32_t kControlComponent = 0x3;
constexpr uint32_t kControlLodClamp = 1u << 6;
constexpr uint32_t kModeTexels = 1;
constexpr int32_t kImageSample = 228, kImageSampleGradients = 230;
constexpr int32_t kOpcodeAddInt = 144;
constexpr int32_t kOpcodeGetResource = 245;
constexpr int32_t kOpcodeGetResourceRange = 246;
constexpr int32_t kOpcodeGetSampleInfo = 280;
constexpr uint32_t kOptionOldGatherRule = 165;
constexpr uint32_t kDimCubeArray = 13;
constexpr uint32_t kBufferDescriptorBytes = 16;
// A range's texel load of a buffer.
constexpr int32_t kOpcodeLoadBufferRange = 236;

bool IsTexelLoad(int32_t opcode) { return opcode == 216 || opcode == 217 || opcode == 386 || opcode == 387; }

} // namespace

bool IRTranslator::IsDescriptorTable(const VRegInfo* reg) {
    return reg && reg->RegType() == kTypeDescriptorTable &&
           (reg->RegNum() == kResourceTable || reg->RegNum() == kSamplerTable);
}

// The descriptor a load from a table reads: its kind and id.
void IRTranslator::DescriptorOfLoad(IRInst* inst, uint32_t* kind, uint32_t* id) const {
    const int32_t opcode = inst->Opcode();
    VRegInfo* table = inst->OperandCount() >= 2 ? inst->GetOperand(1)->vreg : nullptr;
    IRInst* index = inst->OperandCount() >= 2 ? inst->GetOperandDef(2) : nullptr;
    if (opcode != IrCbLoad || !IsDescriptorTable(table) || !index || index->Opcode() != IrLoadConst)
        Unsupported(opcode);
    const uint32_t component = static_cast<uint32_t>(inst->GetOperand(2)->component) & 0xFFu;
    if (component > 3) Unsupported(opcode);
    *id = index->KindData(static_cast<int32_t>(4 + component));
    const bool sampler = table->RegNum() == kSamplerTable;
    if (*id >= (sampler ? kSamplerLimit : StageDeclarations::kResourceLimit)) Unsupported(opcode);
    *kind = sampler ? kDescriptorKindSampler : kDescriptorKindResource;
}

SCOperand* IRTranslator::ReadDescriptorOf(IRInst* load, uint32_t bytes) {
    uint32_t kind = 0;
    uint32_t id = 0;
    DescriptorOfLoad(load, &kind, &id);
    return DescriptorRead(kind, id, bytes, load->Opcode());
}

// One read per descriptor and size, made where the first reader of it is
// translated, in the entry block, as the direct path reads it.
SCOperand* IRTranslator::DescriptorRead(uint32_t kind, uint32_t id, uint32_t bytes, int32_t opcode) {
    for (int32_t i = 0; i < descriptorCount_; ++i) {
        SCOperand* held = descriptors_[i].read->GetDst(0);
        if (descriptors_[i].kind == kind && descriptors_[i].id == id && held->size == static_cast<int>(bytes))
            return held;
    }
    if (descriptorCount_ == kMaxDescriptors) Unsupported(opcode);
    SCInst* read = NewDescriptorRead(Machine(), kind, id, bytes);
    read->SetDst(0, OPERAND_SCALAR_TEMP, static_cast<int32_t>(ir::NextRegNumber(*Machine(), OPERAND_SCALAR_TEMP)),
                 static_cast<int>(bytes));
    SCCFG* cfg = Machine()->MachineCFG();
    cfg->FirstBlock()->Append(read);
    cfg->FindOrAddInstById(read);
    descriptors_[descriptorCount_++] = {kind, id, read};
    return read->GetDst(0);
}

// A descriptor's load from its table is checked here and read where its
// readers need it, in the size they read.
void IRTranslator::EmitDescriptorLoad(IRInst* inst) {
    uint32_t kind = 0;
    uint32_t id = 0;
    DescriptorOfLoad(inst, &kind, &id);
    MarkHandled();
}

ImageAddressPart IRTranslator::PackedComponent(IRInst* inst, uint32_t packed) {
    VRegInfo* coordinates = SourceValue(inst, 1);
    const uint32_t component = ComponentByte(static_cast<uint64_t>(inst->GetOperand(1)->component), packed);
    if (component > 3) Unsupported(inst->Opcode());
    for (IRInst* def = inst->GetOperandDef(1); def && def->Opcode() == IrMovFloat && def->OperandCount() == 2 &&
                                               (def->Flags() & IRInst::kFlagExtraLastSource);
         def = def->GetOperandDef(2)) {
        const auto mask = static_cast<uint64_t>(def->GetOperand(0)->component);
        if (ComponentByte(mask, component) != kWrittenLetter) continue;
        // The move that wrote the component alone, from a copy nothing else
        // writes: the copy's component is the value the coordinates carry.
        IRInst* from = def->GetOperandDef(1);
        VRegInfo* value = SourceValue(def, 1);
        const bool alone = mask == ComponentMasks::OneComponentMask(static_cast<int>(component));
        if (!alone || !value || !from || def->SrcHasNegate(1) || def->SrcHasAbs(1) ||
            def->GetOperand(1)->vreg->DefinitionCount() != 1)
            break;
        return {value, ComponentByte(static_cast<uint64_t>(def->GetOperand(1)->component), component)};
    }
    return {coordinates, component};
}

// A sampling or texel-load instruction: the direct path's image
// instruction, its address gathered from the operands in the hardware's
// order and its descriptors the entry block's reads.
void IRTranslator::EmitTextureOp(IRInst* inst, Block*, FrontEndSession*) {
    using namespace SamplingFlags;
    const int32_t opcode = inst->Opcode();
    if (opcode == kOpcodeGetResource || opcode == kOpcodeGetResourceRange) return EmitResourceSize(inst);
    if (opcode == kOpcodeGetSampleInfo) return EmitSampleInfo(inst);
    const SamplingRow* row = FindSamplingRowOfFrontEnd(opcode);
    // A range's form: its resource's dimension carried in the instruction,
    // its descriptors read at the index operands.
    const SamplingRow* rangeRow = row ? nullptr : FindSamplingRowOfIndexedFrontEnd(opcode);
    const bool indexed = rangeRow != nullptr;
    if (indexed) row = rangeRow;
    if (!CurrentBlock() || !inst->HasDestination() || !row) Unsupported(opcode);
    const uint32_t flags = row->flags;
    const bool gather = flags & kGather;
    if (gather && Compiler()->TestOption(kOptionOldGatherRule)) Unsupported(opcode);
    uint32_t dimension = 0;
    const uint32_t resource = indexed ? RangeResource(inst, &dimension) : QueriedResource(inst, &dimension);
    const OpcodeInfo::SamplingState* state = OpcodeInfo::GetSamplingState(inst);
    if (!state) Unsupported(opcode);
    const bool load = IsTexelLoad(opcode);
    const uint32_t control = inst->SamplingControl();
    const bool lodClamp = control & kControlLodClamp;
    if (lodClamp && (load || dimension == kDimCubeArray)) Unsupported(opcode);
    int32_t machineOpcode = ImageOpcodeOf(opcode, dimension);
    if (machineOpcode < 0) Unsupported(opcode);
    if (machineOpcode == kImageGatherLevelZero && IsLevelZeroGather(opcode) && (lodClamp || state->words[3] != 0))
        machineOpcode = kImageGather;
    if (lodClamp && machineOpcode != kImageSample && machineOpcode != kImageSampleGradients &&
        machineOpcode != kImageGather)
        Unsupported(opcode);

    // The coordinates as the value the translation made of them, each
    // component in its place.
    int32_t next = 1;
    auto operand = [&]() {
        VRegInfo* value = next <= inst->OperandCount() ? SourceValue(inst, next) : nullptr;
        if (!value || inst->SrcHasNegate(next) || inst->SrcHasAbs(next)) Unsupported(opcode);
        return value;
    };
    const auto swizzleOf = [&](int32_t i) {
        if (i > inst->OperandCount()) Unsupported(opcode);
        return static_cast<uint32_t>(inst->GetOperand(i)->component);
    };
    const uint32_t coordinateSwizzle = swizzleOf(1);
    VRegInfo* coordinates = operand();
    ++next;
    auto single = [&]() -> ImageAddressPart {
        const uint64_t swizzle = swizzleOf(next);
        VRegInfo* value = operand();
        ++next;
        return {value, ComponentByte(swizzle, 0)};
    };
    ImageAddressPart biasOrLod;
    ImageAddressPart compare;
    if (HasSeparateOperands(*row)) {
        if (flags & (kBias | kLod)) biasOrLod = single();
        if (flags & kCompare) compare = single();
    } else {
        if (flags & kCompare) {
            if (!(flags & (kCompareInZ | kCompareInW))) Unsupported(opcode);
            compare = PackedComponent(inst, (flags & kCompareInZ) ? 2 : 3);
        }
        if (flags & (kBias | kLod)) {
            if (!(flags & kLevelInW)) Unsupported(opcode);
            biasOrLod = PackedComponent(inst, 3);
        }
    }
    VRegInfo* ddx = nullptr;
    VRegInfo* ddy = nullptr;
    uint32_t ddxSwizzle = 0;
    uint32_t ddySwizzle = 0;
    if (flags & kGradients) {
        ddxSwizzle = swizzleOf(next);
        ddx = operand();
        ++next;
        ddySwizzle = swizzleOf(next);
        ddy = operand();
        ++next;
    }
    // An offsets operand: its u, v and w packed into the address's first
    // dword, as the direct path packs them.
    VRegInfo* packedOffsets = nullptr;
    if (flags & kOffsets) {
        AluSource offsets;
        offsets.swizzle = swizzleOf(next);
        offsets.value = operand();
        ++next;
        VRegInfo* copied = offsets.value;
        if (offsets.swizzle != ImageAddress::kIdentitySwizzle) {
            copied = NewMachineTemp();
            EmitAlu(MoveOpcode(), IrMovFloat, copied, static_cast<uint32_t>(IRInst::kWriteAll), &offsets, 1, false);
        }
        packedOffsets = PackTexelOffsets(
            copied, [this] { return NewMachineTemp(); },
            [this](int32_t frontEndOpcode, VRegInfo* dst, uint32_t mask, const OffsetPackingSource* sources,
                   uint32_t count) {
                AluSource made[2];
                for (uint32_t i = 0; i < count; ++i) {
                    made[i].value = sources[i].value;
                    made[i].swizzle = sources[i].swizzle;
                    made[i].immediate = sources[i].immediate;
                    made[i].bits = sources[i].bits;
                }
                EmitMapped(frontEndOpcode, dst, mask, made, static_cast<int32_t>(count));
            });
    }

    // The immediate texel offsets: a load's move its texel address, a
    // sample reads them in half texels in its first address dword.
    const uint32_t offsetWord = static_cast<uint32_t>(state->words[4] & 0xFFu) |
                                static_cast<uint32_t>(state->words[5] & 0xFFu) << 8 |
                                static_cast<uint32_t>(state->words[6] & 0xFFu) << 16;
    uint32_t addressSwizzle = coordinateSwizzle;
    if (offsetWord != 0 && load) {
        // The direct path moves its own copy of the coordinates: so does the
        // translation, in place where the coordinates are a copy nothing
        // else reads, else in a copy of its own.
        IRInst* def = inst->GetOperandDef(1);
        if (coordinateSwizzle != ImageAddress::kIdentitySwizzle || !def || def->Opcode() != IrMovFloat ||
            ReadLater(inst, def)) {
            AluSource source;
            source.value = coordinates;
            source.swizzle = coordinateSwizzle;
            coordinates = NewMachineTemp();
            EmitAlu(MoveOpcode(), IrMovFloat, coordinates, static_cast<uint32_t>(IRInst::kWriteAll), &source, 1, false);
            addressSwizzle = ImageAddress::kIdentitySwizzle;
        }
        VRegInfo* offsets = NewMachineTemp();
        CurrentBlock()->Append(NewTexelOffsets(Machine(), offsetWord, offsets));
        AluSource sum[2];
        sum[0].value = coordinates;
        sum[1].value = offsets;
        EmitMapped(kOpcodeAddInt, coordinates, static_cast<uint32_t>(TexelOffsetMask(dimension)), sum, 2);
    }
    ImageAddress parts;
    parts.dimension = dimension;
    parts.packedOffsets.value = packedOffsets;
    parts.immediateOffsets = offsetWord != 0 && !load;
    parts.immediateWord = (offsetWord >> 1) & 0x7F7F7Fu;
    if (flags & kBias) parts.bias = biasOrLod;
    if (flags & kLod) parts.lod = biasOrLod;
    parts.compare = compare;
    parts.ddx = ddx;
    parts.ddy = ddy;
    parts.ddxSwizzle = ddxSwizzle;
    parts.ddySwizzle = ddySwizzle;
    parts.coordinates = coordinates;
    parts.coordinateSwizzle = addressSwizzle;
    parts.appendW = load || lodClamp;
    SCInst* address = NewImageAddress(Machine(), parts);
    if (!address) Unsupported(opcode);
    CurrentBlock()->Append(address);

    ImageForm form;
    form.address = address->GetDst(0);
    if (indexed) {
        // The range's entries the index operands' x pick, read here.
        form.resource = RangeDescriptorRead(inst, next++, kDescriptorKindResource, resource, kResourceDescriptorBytes);
        if (!(flags & kNoSampler))
            form.sampler = RangeDescriptorRead(inst, next++, kDescriptorKindSampler,
                                               static_cast<uint32_t>(inst->KindData(3)), kSamplerDescriptorBytes);
    } else {
        IRInst* resourceLoad = inst->GetOperandDef(next);
        if (!resourceLoad) Unsupported(opcode);
        // The descriptor read is the resource's the instruction names.
        uint32_t loadedKind = 0;
        uint32_t loadedId = 0;
        DescriptorOfLoad(resourceLoad, &loadedKind, &loadedId);
        if (loadedKind != kDescriptorKindResource || loadedId != resource) Unsupported(opcode);
        form.resource = ReadDescriptorOf(resourceLoad, kResourceDescriptorBytes);
        ++next;
        if (!(flags & kNoSampler)) {
            IRInst* samplerLoad = inst->GetOperandDef(next);
            if (!samplerLoad) Unsupported(opcode);
            form.sampler = ReadDescriptorOf(samplerLoad, kSamplerDescriptorBytes);
            ++next;
        }
    }
    if (next - 1 != inst->OperandCount()) Unsupported(opcode);
    form.dimension = dimension;
    form.gatherComponent = gather ? static_cast<int32_t>(control & kControlComponent) : -1;
    form.unorm = ((control >> 2) & 3u) == kModeTexels;
    form.bias = (flags & kBias) != 0;
    form.compare = (flags & kCompare) != 0;
    form.clampLod = lodClamp;
    form.offsets = parts.immediateOffsets || packedOffsets;
    SCInstImage* image = NewImageInstruction(Machine(), machineOpcode, form);
    VRegInfo* result = DefinitionValue(inst);
    image->SetDstValue(0, result);
    *image->GetDstRegNumRef(0) = static_cast<int32_t>(IRInst::kWriteAll);
    CurrentBlock()->Append(image);
    Machine()->MachineCFG()->FindOrAddInstById(image);
    RecordValue(inst, result);
}

SCOperand* IRTranslator::RangeDescriptorRead(IRInst* inst, int32_t operand, uint32_t kind, uint32_t id,
                                             uint32_t bytes) {
    AluSource index;
    index.value = operand <= inst->OperandCount() ? SourceValue(inst, operand) : nullptr;
    if (!index.value || inst->SrcHasNegate(operand) || inst->SrcHasAbs(operand)) Unsupported(inst->Opcode());
    index.swizzle = static_cast<uint32_t>(inst->GetOperand(operand)->component);
    // The read takes the index's x: another component is copied there first.
    if (ComponentByte(index.swizzle, 0) != 0) {
        VRegInfo* copy = NewMachineTemp();
        EmitAlu(MoveOpcode(), IrMovFloat, copy, static_cast<uint32_t>(IRInst::kWriteAll), &index, 1, false);
        index.value = copy;
    }
    SCInst* read = NewIndexedDescriptorRead(Machine(), kind, id, bytes, index.value);
    CurrentBlock()->Append(read);
    Machine()->MachineCFG()->FindOrAddInstById(read);
    return read->GetDst(0);
}

// A range's resource: the IL's id, which its entries are counted from, and
// the dimension the instruction carries.
uint32_t IRTranslator::RangeResource(IRInst* inst, uint32_t* dimension) const {
    constexpr int32_t kIndexedDimensionWord = 1;
    const int32_t number = inst->CountField();
    if (number < 0 || static_cast<uint32_t>(number) >= StageDeclarations::kResourceLimit) Unsupported(inst->Opcode());
    *dimension = inst->KindData(kIndexedDimensionWord);
    return static_cast<uint32_t>(number);
}

// A texel of a typed buffer: the element the x of the index gives, as the
// direct path copies it, and the format load through the buffer's four-dword
// descriptor. The front end's whole copy of the index just before the load
// has no translation of its own (FoldsIntoElementLoad): the load copies x
// of what it copied.
void IRTranslator::EmitBufferTexelLoad(IRInst* inst) {
    const int32_t opcode = inst->Opcode();
    // A range's buffer: the entry its resource index picks.
    const bool range = opcode == kOpcodeLoadBufferRange;
    uint32_t dimension = 0;
    const uint32_t resource = range ? RangeResource(inst, &dimension) : QueriedResource(inst, &dimension);
    IRInst* copy = inst->OperandCount() == 2 ? inst->GetOperandDef(1) : nullptr;
    IRInst* descriptorLoad = inst->OperandCount() == 2 && !range ? inst->GetOperandDef(2) : nullptr;
    if (!CurrentBlock() || !inst->HasDestination() || !copy || (!descriptorLoad && !range) || inst->SrcHasNegate(1) ||
        inst->SrcHasAbs(1))
        Unsupported(opcode);
    if (!range) {
        uint32_t kind = 0;
        uint32_t id = 0;
        DescriptorOfLoad(descriptorLoad, &kind, &id);
        if (kind != kDescriptorKindResource || id != resource) Unsupported(opcode);
    }
    AluSource element;
    const uint32_t x = ComponentByte(static_cast<uint64_t>(inst->GetOperand(1)->component), 0);
    element.value = SourceValue(inst, 1);
    element.swizzle = ComponentMasks::Replicate(x);
    if (FoldsIntoElementLoad(copy)) {
        element.value = SourceValue(copy, 1);
        element.swizzle =
            ComponentMasks::Replicate(ComponentByte(static_cast<uint64_t>(copy->GetOperand(1)->component), x & 3u));
    }
    if (!element.value || x > 3) Unsupported(opcode);
    VRegInfo* index = NewMachineTemp();
    EmitAlu(MoveOpcode(), IrMovFloat, index, static_cast<uint32_t>(ComponentMasks::OneComponentMask(0)), &element, 1,
            false);
    SCOperand* descriptor =
        range ? RangeDescriptorRead(inst, 2, kDescriptorKindResource, resource, kBufferDescriptorBytes)
              : DescriptorRead(kDescriptorKindResource, resource, kBufferDescriptorBytes, opcode);
    VRegInfo* result = DefinitionValue(inst);
    SCInst* load = NewBufferTexelLoad(Machine(), index, descriptor, result);
    CurrentBlock()->Append(load);
    Machine()->MachineCFG()->FindOrAddInstById(load);
    RecordValue(inst, result);
}

} // namespace sc
