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
// load from a cube array addresses face + 6 x slice as its layer.
//
// Under option 157 the explicit gradients of sample_g and sample_c_g are
// carried onto the face too, as the derivative of the face coordinates
// (s / 2|ma|, t / 2|ma|): for each gradient G, with c the gradient of the
// major axis (x on faces 0-1, y on 2-3, z on 4-5; negated on the odd faces)
// and d that of the s and t axes with the face's signs,
//   G.xy = (d.xy * |ma| - a.xy * c) * 1 / (2 ma^2),  a = (s, t) before the divide
// The tests of the face id (odd face, major axis y, faces 0 and 5, face 2)
// are made once; the selects are bit selects on their all-ones masks.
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
constexpr uint32_t kOptionCubeGradients = 157;
constexpr uint32_t kILOpSampleG = 138;
constexpr uint32_t kILOpSampleCG = 293;

constexpr int32_t kOpcodeMulFloat = 18;
constexpr int32_t kOpcodeTruncFloat1 = 24;
constexpr int32_t kOpcodeSetE = 133;
constexpr int32_t kOpcodeSetNE = 136;
constexpr int32_t kOpcodeAndInt = 140;
constexpr int32_t kOpcodeOrInt = 141;
constexpr int32_t kOpcodeXorInt = 142;
constexpr uint32_t kFloatHalf = 0x3F000000u;
constexpr uint32_t kFloatOne = 0x3F800000u;
constexpr uint32_t kFloatTwo = 0x40000000u;
constexpr uint32_t kFloatFive = 0x40A00000u;
constexpr uint64_t kSelectX = 0x00000000u;
constexpr uint64_t kSwizzleYX = 0x03020001u;
constexpr uint64_t kWriteOnlyX = 0x44444477u; // "wDDD"
constexpr uint64_t kWriteOnlyY = 0x44447744u; // "DwDD"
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

void ExpansionInfo::ExpandCubeCoordinates(uint32_t ilOpcode, VRegInfo* coordinates, VRegInfo* ddx, VRegInfo* ddy) {
    const bool gradients = (ilOpcode == kILOpSampleG || ilOpcode == kILOpSampleCG) &&
                           compiler_->TestOption(kOptionCubeGradients) && ddx && ddy;
    // The cube operation reads the direction from its source's z, w and x
    // (the hardware's x, y and z), so the source is laid out z, z, x, y.
    VRegInfo* direction = NewTempValue();
    const Source laidOut = ValueSource(coordinates, kSwizzleZZXY);
    EmitMachine(kOpcodeMovFloat, direction, IRInst::kWriteAll, &laidOut, 1, false);
    VRegInfo* face = NewTempValue();
    const Source whole = ValueSource(direction, 0x03020100u);
    EmitMachine(kOpcodeCube, face, IRInst::kWriteAll, &whole, 1, false);
    VRegInfo* across = nullptr; // (t, s) before the divide
    VRegInfo* majorAxis = nullptr; // ma, half of the cube's 2 ma
    if (gradients) {
        across = NewTempValue();
        const Source ts = ValueSource(face, kSwizzleYX);
        EmitMachine(kOpcodeMovFloat, across, kWriteXY, &ts, 1, false);
        Source twiceMajor = ValueSource(face, ComponentMasks::Replicate(2));
        twiceMajor.absolute = true;
        majorAxis = Op2(kOpcodeMulIEEE, twiceMajor, Immediate(kFloatHalf));
    }

    Source major = ValueSource(face, ComponentMasks::Replicate(2));
    major.absolute = true;
    EmitMachine(kOpcodeRecipIEEE, face, kWriteZ, &major, 1, false);
    const Source scaled[3] = {ValueSource(face, 0x03020100u), ValueSource(face, ComponentMasks::Replicate(2)),
                              Immediate(kFloatOneAndHalf)};
    EmitMachine(kOpcodeMulAddIEEE, face, kWriteXY, scaled, 3, false);
    const Source placed = ValueSource(face, kSwizzleYXWW);
    EmitMachine(kOpcodeMovFloat, coordinates, kWriteXYZ, &placed, 1, false);
    if (!gradients) return;

    const Source faceId = ValueSource(face, ComponentMasks::Replicate(3));
    VRegInfo* half = Op2(kOpcodeMulFloat, faceId, Immediate(kFloatHalf));
    VRegInfo* pair = Op2(kOpcodeTruncFloat1, ValueSource(half, kSelectX), Source{}, 1);
    const Source pairX = ValueSource(pair, kSelectX);
    VRegInfo* odd = Op2(kOpcodeSetNE, pairX, ValueSource(half, kSelectX));
    VRegInfo* yMajor = Op2(kOpcodeSetE, pairX, Immediate(kFloatOne));
    VRegInfo* xMajor = Op2(kOpcodeSetE, pairX, Immediate(0));
    VRegInfo* flipD = Op2(kOpcodeOrInt, ValueSource(Op2(kOpcodeSetE, faceId, Immediate(0)), kSelectX),
                          ValueSource(Op2(kOpcodeSetE, faceId, Immediate(kFloatFive)), kSelectX));
    VRegInfo* notFace2 = Op2(kOpcodeSetNE, faceId, Immediate(kFloatTwo));
    // 1 / (2 ma^2): the square of the divide's 1 / |2 ma|, doubled.
    const Source inverse = ValueSource(face, ComponentMasks::Replicate(2));
    VRegInfo* scale =
        Op2(kOpcodeMulIEEE, ValueSource(Op2(kOpcodeMulIEEE, inverse, inverse), kSelectX), Immediate(kFloatTwo));

    for (VRegInfo* g : {ddx, ddy}) {
        const Source gx = ValueSource(g, ComponentMasks::Replicate(0));
        const Source gy = ValueSource(g, ComponentMasks::Replicate(1));
        const Source gz = ValueSource(g, ComponentMasks::Replicate(2));
        // The major axis's gradient, negated on the odd faces.
        VRegInfo* c = Pick(xMajor, gx, gz);
        c = Pick(yMajor, gy, ValueSource(c, kSelectX));
        c = Pick(odd, Negated(c), ValueSource(c, kSelectX));
        // The face axes' gradients with the face's signs.
        VRegInfo* dx = Pick(xMajor, gz, gx);
        dx = Pick(flipD, Negated(dx), ValueSource(dx, kSelectX));
        VRegInfo* dy = Pick(yMajor, gz, gy);
        dy = Pick(notFace2, Negated(dy), ValueSource(dy, kSelectX));
        const Source majorX = ValueSource(majorAxis, kSelectX);
        const Source cX = ValueSource(c, kSelectX);
        VRegInfo* d[2] = {dx, dy};
        for (uint32_t k = 0; k < 2; ++k) {
            VRegInfo* scaled = Op2(kOpcodeMulIEEE, ValueSource(d[k], kSelectX), majorX);
            Source minusA = ValueSource(across, ComponentMasks::Replicate(k));
            minusA.negate = true;
            const Source mad[3] = {minusA, cX, ValueSource(scaled, kSelectX)};
            VRegInfo* sum = NewTempValue();
            EmitMachine(kOpcodeMulAddIEEE, sum, kWriteOnlyX, mad, 3, false);
            const Source product[2] = {ValueSource(sum, kSelectX), ValueSource(scale, kSelectX)};
            EmitMachine(kOpcodeMulIEEE, g, k == 0 ? kWriteOnlyX : kWriteOnlyY, product, 2, false);
        }
    }
}

VRegInfo* ExpansionInfo::Op2(int32_t frontEndOpcode, const Source& a, const Source& b, uint32_t count) {
    VRegInfo* value = NewTempValue();
    const Source sources[2] = {a, b};
    EmitMachine(frontEndOpcode, value, kWriteOnlyX, sources, count, false);
    return value;
}

ExpansionInfo::Source ExpansionInfo::Negated(VRegInfo* value) {
    VRegInfo* negated = NewTempValue();
    Source source = ValueSource(value, kSelectX);
    source.negate = true;
    EmitMachine(kOpcodeMovFloat, negated, kWriteOnlyX, &source, 1, false);
    return ValueSource(negated, kSelectX);
}

// ifClear ^ ((ifClear ^ ifSet) & mask), the mask all ones or zero.
VRegInfo* ExpansionInfo::Pick(VRegInfo* mask, const Source& ifSet, const Source& ifClear) {
    VRegInfo* differ = Op2(kOpcodeXorInt, ifClear, ifSet);
    VRegInfo* kept = Op2(kOpcodeAndInt, ValueSource(differ, kSelectX), ValueSource(mask, kSelectX));
    return Op2(kOpcodeXorInt, ifClear, ValueSource(kept, kSelectX));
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
