#pragma once

#include <cstdint>
#include <functional>

namespace sc {

class MachineSession;
class SCInst;
class SCInstMemBuf;
class SCInstImage;
class SCOperand;
class VRegInfo;

// One row of the sampling opcode table: the IL opcode, its flags and the
// front-end opcodes of its plain, indexed, separate-operand and separate
// indexed forms (0 where it has none).
struct SamplingRow {
    uint32_t ilOpcode;
    uint32_t flags;
    int32_t plain;
    int32_t indexed;
    int32_t separate;
    int32_t separateIndexed;
};

// The row flags: the operands after the coordinates and the packing of the
// forms without operands of their own.
namespace SamplingFlags {
constexpr uint32_t kCompare = 0x1;
constexpr uint32_t kBias = 0x2;
constexpr uint32_t kGradients = 0x4;
constexpr uint32_t kOffsets = 0x8;
constexpr uint32_t kLod = 0x10;
constexpr uint32_t kGather = 0x20;
constexpr uint32_t kNoSampler = 0x40;
constexpr uint32_t kCompareInZ = 0x80;
constexpr uint32_t kCompareInW = 0x100;
constexpr uint32_t kLevelInW = 0x200;
// The half-precision, eight-texel and packed gathers, which have no machine
// form.
constexpr uint32_t kHalfGather = 0x400;
constexpr uint32_t kGather8 = 0x800;
constexpr uint32_t kPackedGather = 0x1000;
} // namespace SamplingFlags

const SamplingRow* FindSamplingRow(uint32_t ilOpcode);
// The row whose plain or separate-operand form is `frontEnd`; null for none.
const SamplingRow* FindSamplingRowOfFrontEnd(int32_t frontEnd);
// The row whose indexed form (plain or separate-operand) is `frontEnd`; null
// for none.
const SamplingRow* FindSamplingRowOfIndexedFrontEnd(int32_t frontEnd);
// Whether the row's forms read the comparison value, bias and level of
// detail as operands of their own (else they travel in the coordinates).
bool HasSeparateOperands(const SamplingRow& row);

// The machine image opcode of a front-end sampling opcode on a resource of
// `dimension`; -1 for an opcode without a machine form.
int32_t ImageOpcodeOf(int32_t frontEnd, uint32_t dimension);
// The gathers whose level is 0 unless clamped or asked for the implicit one
// (the plain, comparison and offset forms; not the explicit-level ones).
bool IsLevelZeroGather(int32_t frontEnd);
// The implicit-level gather the level-zero one becomes.
constexpr int32_t kImageGather = 218;
constexpr int32_t kImageGatherLevelZero = 222;

// The dwords of an image address, each one component of a value, in the
// hardware's fixed order: packed offsets, the immediate offsets word, bias,
// comparison value, gradients, coordinates, level of detail, and the
// coordinates' w where asked (a load's level or sample, a clamp).
struct ImageAddressPart {
    VRegInfo* value = nullptr;
    uint32_t component = 0;
};
struct ImageAddress {
    static constexpr uint32_t kIdentitySwizzle = 0x03020100u;
    uint32_t dimension = 0;
    ImageAddressPart packedOffsets;
    bool immediateOffsets = false;
    uint32_t immediateWord = 0;
    ImageAddressPart bias;
    ImageAddressPart compare;
    VRegInfo* ddx = nullptr;
    VRegInfo* ddy = nullptr;
    VRegInfo* coordinates = nullptr;
    // The component of each value its x, y, z and w read (a byte each).
    uint32_t ddxSwizzle = kIdentitySwizzle;
    uint32_t ddySwizzle = kIdentitySwizzle;
    uint32_t coordinateSwizzle = kIdentitySwizzle;
    ImageAddressPart lod;
    bool appendW = false;
};
// The combine of the address's dwords into a new vector temporary; null for
// a dimension the hardware does not address. The caller places it.
SCInst* NewImageAddress(MachineSession* compiler, const ImageAddress& address);

// The immediate texel offsets of a load (signed half texels in bytes 0-2 of
// `offsetWord`) as a combine of four whole texel offsets into `value`, and
// the components of the address they move (not a slice).
SCInst* NewTexelOffsets(MachineSession* compiler, uint32_t offsetWord, VRegInfo* value);
uint64_t TexelOffsetMask(uint32_t dimension);

// An offsets operand's u, v and w (six bits each) packed into bytes 0, 1
// and 2 of x of a new value, the address's first dword, as both paths pack
// them: the and with 63, v and w shifted by 8 and 16, two ors. Each step is
// one machine instruction of a front-end opcode's form, which `emit` makes
// and places; `newValue` gives the values.
struct OffsetPackingSource {
    VRegInfo* value = nullptr;
    uint32_t swizzle = 0x03020100u;
    bool immediate = false;
    uint32_t bits = 0;
};
using OffsetPackingEmit = std::function<void(int32_t frontEndOpcode, VRegInfo* dst, uint32_t mask,
                                             const OffsetPackingSource* sources, uint32_t count)>;
VRegInfo* PackTexelOffsets(VRegInfo* offsets, const std::function<VRegInfo*()>& newValue,
                           const OffsetPackingEmit& emit);

// What an image instruction reads and how.
struct ImageForm {
    SCOperand* address = nullptr;
    SCOperand* resource = nullptr;
    SCOperand* sampler = nullptr;
    uint32_t dimension = 0;
    // A gather's one component; -1 for all four.
    int32_t gatherComponent = -1;
    bool unorm = false;
    bool bias = false;
    bool compare = false;
    bool clampLod = false;
    bool offsets = false;
};
// The image instruction of `machineOpcode` reading `form`; the caller gives
// it its destination and places it.
SCInstImage* NewImageInstruction(MachineSession* compiler, int32_t machineOpcode, const ImageForm& form);

// A resource's size query at a level: the level, component `component`
// of `level`, is the address's one dword; the query writes all four
// components of `result`. The caller places both, the address first.
SCInst* NewLevelAddress(MachineSession* compiler, VRegInfo* level, uint32_t component);
SCInstImage* NewResourceSizeQuery(MachineSession* compiler, SCOperand* address, SCOperand* descriptor,
                                  uint32_t dimension, VRegInfo* result);
// The components of a size query a resource of `dimension` has no size in
// (one of them at most: -1 for none), which read 0.
int32_t SizelessComponent(uint32_t dimension);

// A texel of a typed buffer: the format load of the element x of `index`
// indexes, through the buffer's four-dword descriptor, into `result` (null:
// the caller gives the destination).
SCInst* NewBufferTexelLoad(MachineSession* compiler, VRegInfo* index, SCOperand* descriptor, VRegInfo* result);

} // namespace sc
