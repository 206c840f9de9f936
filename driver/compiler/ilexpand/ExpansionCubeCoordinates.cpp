// Cube-map coordinates. The hardware addresses a cube as six faces: the
// cube operation gives, for a direction (x, y, z), the two face coordinates
// t and s, twice the major axis and the face id. The face coordinates are
// divided by the major axis and moved into [1, 2]:
//
//   t    = IrCube c.zzxy                      (x: t, y: s, z: 2 major, w: face)
//   t.z  = rcp |t.z|
//   t.xy = t.xy * t.z + 1.5
//   c.xyz = t.yxw                             (s, t, face)
//
// A cube array's slice goes into the face coordinate as face + 8 x slice; a
// load from a cube array addresses face + 6 x slice as its layer. The
// explicit gradients of sample_g on a cube (the transform option 157 asks
// for) are not built on the direct path.
#include "ExpansionInfo.h"

#include "frontend/ComponentMasks.h"
#include "frontend/IRInst.h"
#include "ir/MachineSession.h"

namespace sc {

namespace {

constexpr int32_t kOpcodeCube = 25;
constexpr int32_t kOpcodeMovFloat = 40;
constexpr int32_t kOpcodeRecipIEEE = 58;
constexpr int32_t kOpcodeMulAddIEEE = 209;
constexpr int32_t kOpcodeMulIEEE = 130;
constexpr int32_t kOpcodeAddFloat = 17;
constexpr int32_t kOpcodeRoundNearestEven = 138;
constexpr int32_t kOpcodeCmpSelEQ = 31;
constexpr uint32_t kOptionCubeGradients = 157;
constexpr uint32_t kILOpSampleG = 138;
constexpr uint32_t kILOpSampleCG = 293;

constexpr uint32_t kFloatOneAndHalf = 0x3FC00000u;
constexpr uint32_t kFloatEight = 0x41000000u;

// Swizzles: byte k names the component channel k reads.
constexpr uint64_t kSwizzleZZXY = 0x01000202u;
constexpr uint64_t kSwizzleYXWW = 0x03030001u;

constexpr uint64_t kWriteXY = 0x44447777u; // "wwDD"
constexpr uint64_t kWriteXYZ = 0x44777777u; // "wwwD"
constexpr uint64_t kWriteZ = 0x44774444u; // "DDwD"
constexpr uint64_t kWriteW = 0x77444444u; // "DDDw"

} // namespace

void ExpansionInfo::ExpandCubeCoordinates(uint32_t ilOpcode, VRegInfo* coordinates) {
    // The gradient transform is written with selects the direct path has no
    // machine form for: the front-end path builds it.
    if ((ilOpcode == kILOpSampleG || ilOpcode == kILOpSampleCG) && compiler_->TestOption(kOptionCubeGradients))
        RequireFrontEndMode(kOpcodeCmpSelEQ);
    // The cube operation reads the direction from its source's z, w and x
    // (the hardware's x, y and z), so the source is laid out z, z, x, y.
    VRegInfo* direction = NewTempValue();
    const Source laidOut = ValueSource(coordinates, kSwizzleZZXY);
    EmitMachine(kOpcodeMovFloat, direction, IRInst::kWriteAll, &laidOut, 1, false);
    VRegInfo* face = NewTempValue();
    const Source whole = ValueSource(direction, 0x03020100u);
    EmitMachine(kOpcodeCube, face, IRInst::kWriteAll, &whole, 1, false);

    Source major = ValueSource(face, ComponentMasks::Replicate(2));
    major.absolute = true;
    EmitMachine(kOpcodeRecipIEEE, face, kWriteZ, &major, 1, false);
    const Source scaled[3] = {ValueSource(face, 0x03020100u), ValueSource(face, ComponentMasks::Replicate(2)),
                              Immediate(kFloatOneAndHalf)};
    EmitMachine(kOpcodeMulAddIEEE, face, kWriteXY, scaled, 3, false);
    const Source placed = ValueSource(face, kSwizzleYXWW);
    EmitMachine(kOpcodeMovFloat, coordinates, kWriteXYZ, &placed, 1, false);
}

void ExpansionInfo::EmitCubeArraySampleLayer(VRegInfo* coordinates) {
    // face + 8 x the slice rounded to the nearest layer.
    const Source slice = ValueSource(coordinates, ComponentMasks::Replicate(3));
    EmitMachine(kOpcodeRoundNearestEven, coordinates, kWriteW, &slice, 1, false);
    const Source times[2] = {slice, Immediate(kFloatEight)};
    EmitMachine(kOpcodeMulIEEE, coordinates, kWriteW, times, 2, false);
    const Source sum[2] = {ValueSource(coordinates, ComponentMasks::Replicate(2)), slice};
    EmitMachine(kOpcodeAddFloat, coordinates, kWriteZ, sum, 2, false);
}

void ExpansionInfo::EmitCubeArrayLoadLayer(VRegInfo* coordinates) {
    // The layer of face z of cube w: w x 6 + z, then w := 0.
    EmitMulAdd24(coordinates, kWriteZ, ValueSource(coordinates, ComponentMasks::Replicate(3)), Immediate(6),
                 ValueSource(coordinates, ComponentMasks::Replicate(2)));
    const Source zero = Immediate(0);
    EmitMachine(kOpcodeMovFloat, coordinates, kWriteW, &zero, 1, false);
}

} // namespace sc
