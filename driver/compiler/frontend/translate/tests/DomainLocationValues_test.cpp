// A domain stage's location on the front-end path: u and v as the wave
// starts with them and 1 - u - v, lane by lane as on the direct path. The
// paths differ by design in w, which no location has: the front end reads
// it through the hardware's swizzle (v), the direct path writes 0.
#include "LaneExports.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>

using namespace sc;

namespace {

uint32_t Bits(float f) {
    uint32_t b = 0;
    std::memcpy(&b, &f, sizeof b);
    return b;
}

std::string DomainProgram(const std::string& body) {
    return "il_ds_2_0\ndcl_output_position o0\ndcl_output_generic o1\n"
           "dcl_literal l0, 0x3F800000, 0x40000000, 0x3F000000, 0x40400000\nmov o0, l0\n" +
           body + "endmain\nend\n";
}

TEST(DomainLocationValues, EachLaneReadsUVAndTheThirdCoordinate) {
    struct Case {
        const char* body;
        // o1 from the location (u, v, 1 - u - v, w) and the literal l0.
        std::array<float, 4> (*expect)(const std::array<float, 4>& location);
    };
    const Case cases[] = {
        {"mov o1, vDomain\n", [](const std::array<float, 4>& d) { return d; }},
        {"mov o1, vDomain.wzyx\n",
         [](const std::array<float, 4>& d) {
             return std::array<float, 4>{d[3], d[2], d[1], d[0]};
         }},
        {"mul r0, vDomain.yxzz, l0\nadd o1, r0, vDomain.zzxy\n",
         [](const std::array<float, 4>& d) {
             return std::array<float, 4>{d[1] * 1 + d[2], d[0] * 2 + d[2], d[2] * 0.5f + d[0], d[2] * 3 + d[1]};
         }},
    };
    // Two lanes' coordinates, exact in binary so both paths' sums agree.
    const std::array<float, 2> lanes[] = {{0.125f, 0.5f}, {0.75f, 0.0625f}};
    for (const Case& c : cases) {
        for (const auto& uv : lanes) {
            const auto seed = [&](SCEvaluator& e) {
                // u and v in the first two registers, then values no read
                // should find.
                e.SetRegister(0, Bits(uv[0]) | static_cast<uint64_t>(Bits(uv[1])) << 32);
                e.SetRegister(2, 0xBAD00002u | 0xBAD00003ull << 32);
            };
            for (uint32_t chip : {11u, 16u}) {
                for (bool frontEnd : {false, true}) {
                    SCOPED_TRACE(std::string(c.body) + " chip " + std::to_string(chip) +
                                 (frontEnd ? " front end" : " direct"));
                    const LaneRun run = EvaluateOnOnePath(DomainProgram(c.body), chip, frontEnd, nullptr, seed);
                    ASSERT_EQ(run.code, 0);
                    ASSERT_TRUE(run.evaluated);
                    EXPECT_EQ(run.error, "");
                    ASSERT_EQ(run.exports.size(), 2u);
                    const std::array<float, 4> location = {uv[0], uv[1], 1.0f - (uv[0] + uv[1]),
                                                           frontEnd ? uv[1] : 0.0f};
                    const std::array<float, 4> want = c.expect(location);
                    for (uint32_t k = 0; k < 4; ++k) EXPECT_EQ(run.exports[1][k], Bits(want[k])) << "component " << k;
                }
            }
        }
    }
}

} // namespace
