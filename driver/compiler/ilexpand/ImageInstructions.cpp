// The image instructions both paths make of a sampling or texel-load
// instruction: the row of the sampling opcode table, the machine opcode,
// the address combine and the image instruction itself. The direct path's
// expansion and the front-end path's translator gather the operands their
// own way and hand them here, so one program gets one machine form.
#include "BufferAccess.h"
#include "ImageInstructions.h"

#include "frontend/ComponentMasks.h"
#include "ir/IRContext.h"
#include "ir/MachineSession.h"
#include "ir/SCInst.h"
#include "ir/SCInstHsaMem.h"
#include "ir/SCInstImage.h"
#include "ir/SCOperand.h"

#include <array>
#include <iterator>

namespace sc {

namespace {

// The sampling opcode table: IL opcode, flags, the front-end opcodes of the
// plain, indexed, separate-operand and separate indexed forms (0: none).
constexpr SamplingRow kSamplingRows[] = {
    {138, 0x4, 222, 255, 0, 0},       {785, 0xc, 228, 265, 0, 0},       {137, 0x202, 92, 254, 477, 478},
    {784, 0x20a, 227, 264, 0, 0},     {136, 0x0, 88, 253, 0, 0},        {783, 0x8, 226, 263, 0, 0},
    {139, 0x210, 219, 256, 0, 0},     {786, 0x218, 229, 266, 0, 0},     {140, 0x101, 218, 258, 479, 480},
    {787, 0x109, 230, 267, 0, 0},     {141, 0x101, 221, 259, 484, 486}, {788, 0x109, 231, 268, 0, 0},
    {292, 0x291, 223, 260, 483, 485}, {789, 0x299, 232, 269, 0, 0},     {293, 0x105, 224, 261, 481, 482},
    {790, 0x10d, 233, 270, 0, 0},     {294, 0x283, 225, 262, 487, 488}, {791, 0x28b, 234, 271, 0, 0},
    {199, 0x20, 249, 272, 0, 0},      {320, 0x28, 250, 273, 0, 0},      {319, 0x121, 251, 274, 489, 490},
    {321, 0x129, 252, 275, 493, 494}, {664, 0x222, 675, 681, 497, 498}, {665, 0x22a, 676, 682, 499, 500},
    {666, 0x230, 677, 683, 0, 0},     {667, 0x238, 678, 684, 0, 0},     {668, 0x121, 679, 685, 491, 492},
    {669, 0x129, 680, 686, 495, 496}, {201, 0x0, 284, 285, 0, 0},       {134, 0x40, 216, 217, 0, 0},
    {351, 0x40, 386, 387, 0, 0},      {936, 0x420, 961, 964, 0, 0},     {937, 0x1420, 962, 965, 0, 0},
    {938, 0x1c00, 963, 966, 0, 0},
};

constexpr uint32_t kOpcodeCombine = 307;
constexpr uint32_t kOpcodeResourceInfo = 225;
constexpr uint32_t kOpcodeBufferLoadFormat = 26;
constexpr uint64_t kWriteAll = 0x77777777u; // "wwww"
constexpr uint32_t kDim1D = 1, kDim2D = 2, kDim3D = 3, kDimCube = 4, kDim2DMsaa = 5;
constexpr uint32_t kDim1DArray = 8, kDim2DArray = 9, kDim2DMsaaArray = 10, kDimCubeArray = 13;
// One byte for each component, x in the lowest: 0x77 marks it written and 0x44 left alone, so
// 0x44444477 writes x and nothing else.
constexpr uint64_t kWriteX = 0x44444477u; // "wDDD"
constexpr uint64_t kWriteXY = 0x44447777u; // "wwDD"
constexpr uint64_t kWriteXYZ = 0x44777777u; // "wwwD"

// The image class says so itself: a run-time type search costs more than the
// rest of the instruction's building.
SCInstImage* AsImage(SCInst* inst) { return inst && inst->IsImage() ? static_cast<SCInstImage*>(inst) : nullptr; }

} // namespace

// Each IL opcode's row, by opcode, one past the row's place (0: none): the
// expansion asks for every instruction it reads, most of which have none.
constexpr uint32_t kSamplingIndexSize = 1024;
// Built at compile time from the last row back, so if two rows shared an IL opcode the earlier one
// would win. Row 0 stores 1 at 138 and the last of the 34 rows stores 34 at 938. A row with an
// opcode of 1024 or more would not compile, since constant evaluation cannot index past the array.
constexpr auto kSamplingIndex = [] {
    std::array<uint8_t, kSamplingIndexSize> index{};
    for (size_t i = std::size(kSamplingRows); i-- > 0;) index[kSamplingRows[i].ilOpcode] = static_cast<uint8_t>(i + 1);
    return index;
}();
// The largest entry equals the row count, and 0 is taken for none, so a byte has room for 255
// rows.
static_assert(std::size(kSamplingRows) < 256, "a row's place fits the index");

// The range test has to come before the table is read. Opcode 138 reads entry 1 and gets row 0;
// 135 reads 0 and gets null.
const SamplingRow* FindSamplingRow(uint32_t ilOpcode) {
    if (ilOpcode >= kSamplingIndexSize || kSamplingIndex[ilOpcode] == 0) return nullptr;
    return &kSamplingRows[kSamplingIndex[ilOpcode] - 1];
}

// Searches row by row. 0 must be turned away because it stands for a missing form: the first row
// has no separate form and would otherwise match it. Indexed opcodes are not found here: 222 gives
// the row of IL 138, but 255 does not.
const SamplingRow* FindSamplingRowOfFrontEnd(int32_t frontEnd) {
    for (const SamplingRow& row : kSamplingRows)
        if (frontEnd != 0 && (row.plain == frontEnd || row.separate == frontEnd)) return &row;
    return nullptr;
}

// The indexed counterpart, with the same guard against 0: both 254 and 478 give the row of IL 137.
const SamplingRow* FindSamplingRowOfIndexedFrontEnd(int32_t frontEnd) {
    for (const SamplingRow& row : kSamplingRows)
        if (frontEnd != 0 && (row.indexed == frontEnd || row.separateIndexed == frontEnd)) return &row;
    return nullptr;
}

// A row qualifies by having a separate form, or by taking offsets without being a gather. IL 785
// (flags 0xc) has no separate form but qualifies through its offsets; IL 320 (0x28) is a gather
// with offsets and does not.
bool HasSeparateOperands(const SamplingRow& row) {
    using namespace SamplingFlags;
    return row.separate != 0 || ((row.flags & kOffsets) && !(row.flags & kGather));
}

// Narrower than the set ImageOpcodeOf turns into 222: the explicit-level forms 491, 492, 495 and
// 496 get that opcode too but answer false here.
bool IsLevelZeroGather(int32_t frontEnd) {
    switch (frontEnd) {
    case 249:
    case 250:
    case 272:
    case 273:
    case 489:
    case 490:
    case 493:
    case 494: return true;
    default: return false;
    }
}

// The plain and indexed forms of IL 134 and 351, the two rows flagged kNoSampler.
bool IsLoadOpcode(int32_t frontEnd) { return frontEnd == 216 || frontEnd == 217 || frontEnd == 386 || frontEnd == 387; }

// The machine image opcode of a front-end sampling opcode; -1 for an opcode
// without a machine form here. (Which of them need whole quads the image
// classes say.)
int32_t ImageOpcodeOf(int32_t frontEnd, uint32_t dimension) {
    // Bias, comparison and offsets do not choose a different opcode: 88 (plain), 92 (bias), 226
    // (offsets) and 479 (comparison) all become 228. The difference travels in the flags of
    // ImageForm and in the address dwords.
    switch (frontEnd) {
    case 88:
    case 92:
    case 226:
    case 227:
    case 230:
    case 234:
    case 253:
    case 254:
    case 263:
    case 264:
    case 267:
    case 271:
    case 477:
    case 478:
    case 479:
    case 480:
    case 487:
    case 488: return 228;
    case 222:
    case 224:
    case 228:
    case 233:
    case 255:
    case 261:
    case 265:
    case 270:
    case 481:
    case 482: return 230;
    case 231:
    case 259:
    case 268:
    case 484:
    case 486: return 232;
    case 232:
    case 260:
    case 269:
    case 483:
    case 485: return 231;
    case 284:
    case 285: return 224;
    default: break;
    }
    switch (frontEnd) {
    // Gathers: the level-zero form, unless the bias asks for the implicit one.
    case 249:
    case 250:
    case 272:
    case 273:
    case 489:
    case 490:
    case 491:
    case 492:
    case 493:
    case 494:
    case 495:
    case 496: return 222;
    case 497:
    case 498:
    case 499:
    case 500: return 218;
    case 677:
    case 678:
    case 683:
    case 684: return 221;
    default: break;
    }
    if (frontEnd == 219 || frontEnd == 229 || frontEnd == 256 || frontEnd == 266) return 231;
    // The dimension matters for loads alone: the multisampled dimensions 5 and 10 take 226, the
    // others 227.
    if (IsLoadOpcode(frontEnd)) return dimension == kDim2DMsaa || dimension == kDim2DMsaaArray ? 226 : 227;
    // A row in the table does not promise a machine opcode. FindSamplingRow knows IL 936, for
    // example, but its plain form 961 ends here, so callers have to test for -1.
    return -1;
}

// Offsets u = -1, v = 2, w = 0 are masked to 63, 2, 0; the shifts give 0x200 and 0, and the two
// ors give 0x23f in x. Five instructions are emitted, in the order their results are needed.
VRegInfo* PackTexelOffsets(VRegInfo* offsets, const std::function<VRegInfo*()>& newValue,
                           const OffsetPackingEmit& emit) {
    constexpr int32_t kOpcodeAndInt = 140;
    constexpr int32_t kOpcodeOrInt = 141;
    constexpr int32_t kOpcodeShiftLeft = 195;
    constexpr uint32_t kWriteAll = 0x77777777u;
    constexpr uint32_t kWriteX = 0x44444477u;
    // Without the and, the sign bits of a negative offset would spill into the bytes of its
    // neighbours.
    VRegInfo* bits = newValue();
    OffsetPackingSource masked[2];
    masked[0].value = offsets;
    masked[1].immediate = true;
    masked[1].bits = 63;
    emit(kOpcodeAndInt, bits, kWriteAll, masked, 2);
    auto shifted = [&](uint32_t component, uint32_t amount) {
        VRegInfo* value = newValue();
        OffsetPackingSource shift[2];
        shift[0].value = bits;
        shift[0].swizzle = ComponentMasks::Replicate(component);
        shift[1].immediate = true;
        shift[1].bits = amount;
        emit(kOpcodeShiftLeft, value, kWriteX, shift, 2);
        return value;
    };
    // u needs no shift, as it is already in byte 0 of x of the masked value.
    VRegInfo* v = shifted(1, 8);
    VRegInfo* w = shifted(2, 16);
    VRegInfo* vw = newValue();
    OffsetPackingSource pair[2];
    pair[0].value = v;
    // The shifts wrote x alone, so swizzle 0 reads x for each component.
    pair[0].swizzle = 0;
    pair[1].value = w;
    pair[1].swizzle = 0;
    emit(kOpcodeOrInt, vw, kWriteX, pair, 2);
    VRegInfo* packed = newValue();
    // Both swizzles are still 0 from the first or, so this one joins x of vw with x of the masked
    // value, which is u.
    pair[0].value = vw;
    pair[1].value = bits;
    emit(kOpcodeOrInt, packed, kWriteX, pair, 2);
    return packed;
}

// The order of the add calls below is the order of the dwords, so moving one changes the address
// the hardware reads. A 2D sample with a comparison value and a level but no gradients or offsets
// gets compare, x, y, lod in slots 0 to 3 and a destination of 16 bytes.
SCInst* NewImageAddress(MachineSession* compiler, const ImageAddress& parts) {
    SCInst* address = SCInst::Create(*compiler, kOpcodeCombine);
    if (!address) compiler->Fail(CompileSession::kErrorGeneric, kOpcodeCombine);
    uint32_t slots = 0;
    auto add = [&](VRegInfo* value, uint32_t component) {
        // A missing part takes no slot, and the parts after it move up.
        if (!value) return;
        address->SetSrcValue(slots, value);
        address->SetSrcSwizzle(slots, ComponentMasks::Replicate(component));
        ++slots;
    };
    auto part = [&](const ImageAddressPart& p) { add(p.value, p.component); };
    // Component c of a vector operand, through its swizzle.
    auto addVector = [&](VRegInfo* value, uint32_t swizzle, uint32_t c) { add(value, (swizzle >> (8 * c)) & 0xFFu); };
    part(parts.packedOffsets);
    // The flag decides, not the word, so an immediate word of 0 still takes its dword.
    if (parts.immediateOffsets) address->SetSrcImmed(slots++, parts.immediateWord);
    part(parts.bias);
    part(parts.compare);
    // Dimension 0 is addressed as 3D, with three coordinates.
    const uint32_t dimension = parts.dimension == 0 ? kDim3D : parts.dimension;
    auto coordinate = [&](uint32_t c) { addVector(parts.coordinates, parts.coordinateSwizzle, c); };
    auto ddx = [&](uint32_t c) { addVector(parts.ddx, parts.ddxSwizzle, c); };
    auto ddy = [&](uint32_t c) { addVector(parts.ddy, parts.ddySwizzle, c); };
    // Gradients count only as a pair; if one of the two is null, the other is left out as well.
    const bool gradients = parts.ddx && parts.ddy;
    switch (dimension) {
    case kDim1D:
    case kDim1DArray:
        if (gradients) {
            ddx(0);
            ddy(0);
        }
        coordinate(0);
        // The slice of a one-dimensional array follows the coordinate.
        if (dimension == kDim1DArray) coordinate(1);
        break;
    case kDim2D:
    case kDim2DMsaa:
    case kDim2DArray:
    case kDim2DMsaaArray:
        if (gradients) {
            ddx(0);
            ddx(1);
            ddy(0);
            ddy(1);
        }
        coordinate(0);
        coordinate(1);
        // The slice follows y. A sample index is not added here; it comes last, through appendW.
        if (dimension == kDim2DArray || dimension == kDim2DMsaaArray) coordinate(2);
        break;
    case kDim3D:
    case kDimCube:
    case kDimCubeArray:
        // A cube's face (with a cube array's slice) is its third coordinate.
        if (gradients) {
            // The whole of ddx precedes ddy, so with gradients these dimensions take six dwords
            // before the three coordinates.
            for (uint32_t c = 0; c < 3; ++c) ddx(c);
            for (uint32_t c = 0; c < 3; ++c) ddy(c);
        }
        for (uint32_t c = 0; c < 3; ++c) coordinate(c);
        break;
    // A dimension such as 6 has no layout here, and the caller must test for null before it uses
    // the result.
    default: return nullptr;
    }
    part(parts.lod);
    if (parts.appendW) coordinate(3);
    // Set last because the size depends on the slots filled: four bytes each, so three dwords make
    // 12.
    address->SetDst(0, OPERAND_VECTOR_TEMP, static_cast<int32_t>(ir::NextRegNumber(*compiler, OPERAND_VECTOR_TEMP)),
                    static_cast<int>(4 * slots));
    return address;
}

SCInst* NewTexelOffsets(MachineSession* compiler, uint32_t offsetWord, VRegInfo* value) {
    // Each byte is a signed offset in half texels: (byte << 24) >> 25.
    SCInst* offsets = SCInst::Create(*compiler, kOpcodeCombine);
    if (!offsets) compiler->Fail(CompileSession::kErrorGeneric, kOpcodeCombine);
    // The left shift drops the higher bytes and the arithmetic right shift then halves with the
    // sign kept, rounding down: byte 0x02 gives 1, 0x03 gives 1, 0xFE gives -1 and 0xFF gives -1.
    for (uint32_t c = 0; c < 4; ++c)
        offsets->SetSrcImmed(c, static_cast<uint32_t>(static_cast<int32_t>(offsetWord >> (8 * c) << 24) >> 25));
    offsets->SetDstValue(0, value);
    return offsets;
}

// A 1D array moves x alone, since its y is the slice, and a 2D array keeps its z for the same
// reason. w is in none of the masks, although NewTexelOffsets fills it.
uint64_t TexelOffsetMask(uint32_t dimension) {
    return dimension == kDim1D || dimension == kDim1DArray                              ? kWriteX
           : dimension == kDim3D || dimension == kDimCube || dimension == kDimCubeArray ? kWriteXYZ
                                                                                        : kWriteXY;
}

// The instruction says itself where its resource and sampler sources sit, so this serves opcodes
// with different layouts. A gather component is cut to its low two bits, so 5 would enable
// component 1.
SCInstImage* NewImageInstruction(MachineSession* compiler, int32_t machineOpcode, const ImageForm& form) {
    SCInstImage* image = AsImage(SCInst::Create(*compiler, static_cast<uint32_t>(machineOpcode)));
    // AsImage also gives null for an instruction of another class, so an opcode that is not an
    // image one fails here.
    if (!image) compiler->Fail(CompileSession::kErrorGeneric, machineOpcode);
    image->SetSrcOperand(0, form.address);
    image->SetSrcImmed(1, 0);
    image->SetSrcOperand(static_cast<uint32_t>(image->GetResourceSrcIndex()), form.resource);
    if (form.sampler) {
        // A negative index means the opcode has no sampler source, so a sampler passed with it is
        // an error. Loads pass null and skip this.
        if (image->GetSamplerSrcIndex() < 0) compiler->Fail(CompileSession::kErrorGeneric, machineOpcode);
        image->SetSrcOperand(static_cast<uint32_t>(image->GetSamplerSrcIndex()), form.sampler);
    }
    // A gather returns one component of four texels: the enable names it.
    if (form.gatherComponent >= 0)
        image->channelEnable[form.gatherComponent & 3] = 1;
    else
        for (uint8_t& enable : image->channelEnable) enable = 1;
    // These fields only describe the form. The bias, comparison and offset dwords they announce
    // must already be in the address, in NewImageAddress's order.
    image->dimension = form.dimension;
    image->unorm = form.unorm ? 1 : 0;
    image->biasForm = form.bias ? 1 : 0;
    image->compareForm = form.compare ? 1 : 0;
    image->clampLodForm = form.clampLod ? 1 : 0;
    image->offsetForm = form.offsets ? 1 : 0;
    return image;
}

// The address has one slot, hence a size of four bytes; the replicated swizzle picks the level's
// component whichever one is read.
SCInst* NewLevelAddress(MachineSession* compiler, VRegInfo* level, uint32_t component) {
    SCInst* address = SCInst::Create(*compiler, kOpcodeCombine);
    if (!address) compiler->Fail(CompileSession::kErrorGeneric, kOpcodeCombine);
    address->SetSrcValue(0, level);
    address->SetSrcSwizzle(0, ComponentMasks::Replicate(component));
    address->SetDst(0, OPERAND_VECTOR_TEMP, static_cast<int32_t>(ir::NextRegNumber(*compiler, OPERAND_VECTOR_TEMP)), 4);
    return address;
}

SCInstImage* NewResourceSizeQuery(MachineSession* compiler, SCOperand* address, SCOperand* descriptor,
                                  uint32_t dimension, VRegInfo* result) {
    SCInstImage* query = AsImage(SCInst::Create(*compiler, kOpcodeResourceInfo));
    if (!query) compiler->Fail(CompileSession::kErrorGeneric, kOpcodeResourceInfo);
    query->SetSrcOperand(0, address);
    query->SetSrcImmed(1, 0);
    query->SetSrcOperand(static_cast<uint32_t>(query->GetResourceSrcIndex()), descriptor);
    for (uint8_t& enable : query->channelEnable) enable = 1;
    query->dimension = dimension;
    // The next line puts the write mask in this destination's register number field, which makes
    // the query write all four components.
    query->SetDstValue(0, result);
    *query->GetDstRegNumRef(0) = static_cast<int32_t>(kWriteAll);
    return query;
}

// Dimension 1 gives 1 (y), and 2 and 5 give 2 (z). The array, 3D and cube dimensions give -1.
int32_t SizelessComponent(uint32_t dimension) {
    if (dimension == kDim1D) return 1;
    if (dimension == kDim2D || dimension == kDim2DMsaa) return 2;
    return -1;
}

SCInst* NewBufferTexelLoad(MachineSession* compiler, VRegInfo* index, SCOperand* descriptor, VRegInfo* result) {
    SCInstMemBuf* load = NewBufferAccess(compiler, kOpcodeBufferLoadFormat, true);
    load->SetSrcValue(0, index);
    load->SetSrcSwizzle(0, 0);
    load->SetSrcImmed(1, 0);
    load->SetSrcOperand(2, descriptor);
    // This returns before the write mask is set as well, so a caller that passes null has to
    // supply both the destination and its mask.
    if (!result) return load;
    load->SetDstValue(0, result);
    *load->GetDstRegNumRef(0) = static_cast<int32_t>(kWriteAll);
    return load;
}

} // namespace sc
