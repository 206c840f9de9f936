#include "IRTestHarness.h"
#include "SCEvaluator.h"
#include "SCExpanderEarly.h"
#include "StageTestTarget.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace sc;

namespace {

uint32_t Bits(float f) {
    uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
}

// The cube operation of the direction (x, y, z), laid out z, z, x, y in
// v0-v3, through the early stage: the four results (t, s, twice the major
// axis, the face id) as the combine that replaces it reads them.
struct Split {
    bool changed;
    uint32_t results[4];
    std::string listing;
};

Split RunCube(float x, float y, float z, bool native = false) {
    IRTestHarness h;
    StageTestTarget& t = UseTestTarget(h);
    if (native) t.native.insert(616);
    SCBlock* b = h.Graph(1, {})[0];
    SCInst* cube = h.Add(b, h.Def(616, OPERAND_VECTOR_TEMP, 16));
    cube->SetSrcOperand(0, InputRegister(h.compiler(), 0, 16));
    Split out{};
    out.changed = SCExpanderEarly(h.compiler()).Run();
    out.listing = DumpIR(h.cfg());
    EXPECT_EQ(h.cfg().Verify(), "");
    if (!out.changed) return out;
    SCEvaluator run;
    run.SetRegister(0, Bits(z) | static_cast<uint64_t>(Bits(z)) << 32);
    run.SetRegister(2, Bits(x) | static_cast<uint64_t>(Bits(y)) << 32);
    EXPECT_TRUE(run.Run(h.cfg())) << run.Error() << "\n" << out.listing;
    const SCInst* combine = b->LastInst();
    EXPECT_EQ(combine->opcode, 307u);
    for (uint32_t k = 0; k < 4; ++k) out.results[k] = static_cast<uint32_t>(run.Value(combine->GetSrcOperand(k)));
    return out;
}

// One direction toward each face and the ties between axes (z before y
// before x), with the face's coordinates each face is known by.
TEST(EarlyFourChannel, EachFaceGivesItsCoordinates) {
    const struct {
        float x, y, z;
        float t, s, major, face;
    } cases[] = {
        {1.0f, 0.25f, 0.5f, -0.25f, -0.5f, 2.0f, 0.0f}, // +x
        {-1.0f, 0.25f, 0.5f, -0.25f, 0.5f, -2.0f, 1.0f}, // -x
        {0.25f, 2.0f, 0.5f, 0.5f, 0.25f, 4.0f, 2.0f}, // +y
        {0.25f, -2.0f, 0.5f, -0.5f, 0.25f, -4.0f, 3.0f}, // -y
        {0.25f, 0.5f, 3.0f, -0.5f, 0.25f, 6.0f, 4.0f}, // +z
        {0.25f, 0.5f, -3.0f, -0.5f, -0.25f, -6.0f, 5.0f}, // -z
        {1.0f, 1.0f, 1.0f, -1.0f, 1.0f, 2.0f, 4.0f}, // a tie of all three: z
        {1.0f, 1.0f, 0.5f, 0.5f, 1.0f, 2.0f, 2.0f}, // x and y tie: y
    };
    for (const auto& c : cases) {
        const Split out = RunCube(c.x, c.y, c.z);
        EXPECT_TRUE(out.changed);
        const uint32_t expected[4] = {Bits(c.t), Bits(c.s), Bits(c.major), Bits(c.face)};
        for (uint32_t k = 0; k < 4; ++k)
            EXPECT_EQ(out.results[k], expected[k])
                << "result " << k << " of (" << c.x << ", " << c.y << ", " << c.z << ")\n"
                << out.listing;
    }
}

TEST(EarlyFourChannel, ListingAndTheEncodedFormLeftAlone) {
    EXPECT_EQ(RunCube(1, 0, 0).listing, "B0:\n"
                                        "  t1 = op620 v0[8:4], v0[12:4], v0[0:4]\n"
                                        "  t2 = op619 v0[8:4], v0[12:4], v0[0:4]\n"
                                        "  t3 = op618 v0[8:4], v0[12:4], v0[0:4]\n"
                                        "  t4 = op617 v0[8:4], v0[12:4], v0[0:4]\n"
                                        "  t0 = op307 t1, t2, t3, t4\n");
    const Split native = RunCube(1, 0, 0, true);
    EXPECT_FALSE(native.changed);
    EXPECT_EQ(native.listing, "B0:\n"
                              "  t0 = op616 v0\n");
}

} // namespace
