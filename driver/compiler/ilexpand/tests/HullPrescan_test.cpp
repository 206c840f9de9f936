// The hull prescan reads a hull shader before it is expanded: whether the
// control-point phase only copies each input control point (v[id][n]) to
// the output control point of its own index, and the patch-constant inputs
// the fork and join phases declare.
#include "DirectRun.h"
#include "IRTestHarness.h"

#include "frontend/CFG.h"
#include "frontend/StageDeclarations.h"
#include "ilexpand/HullPrescan.h"
#include "ir/SCShaderInfoHS.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sc {
namespace {

constexpr uint32_t kOptionRemoveFactorWrites = 94;
constexpr uint32_t kOptionIdentifyPassThrough = 99;

constexpr uint32_t kMov = 71;
constexpr uint32_t kOutput = 34u << 16;
constexpr uint32_t kModifierBit = 1u << 22;
constexpr uint32_t kImmediateBit = 1u << 26;
// v addressed in two dimensions, the first through a register.
constexpr uint32_t kControlPointSource = (33u << 16) | (1u << 25) | (2u << 23);
constexpr uint32_t kControlPointId = 52u << 16;
constexpr uint32_t kTemp = 4u << 16;
constexpr uint32_t kInputControlPoints = 48u << 16;
constexpr uint32_t kSelectX = 0x0000;

// The words of `mov o<reg><mask>, v[<index>][<attribute>]`; `sourceModifier`
// (when not ~0) is the source's modifier word, `offset` (when not ~0) its
// immediate offset.
std::vector<uint32_t> ControlPointMove(uint32_t reg, uint32_t attribute, uint32_t indexToken = kControlPointId,
                                       uint32_t indexSwizzle = kSelectX, uint32_t destinationMask = ~0u,
                                       uint32_t sourceModifier = ~0u, uint32_t offset = ~0u,
                                       uint32_t destination = kOutput, uint32_t sourceType = kControlPointSource) {
    std::vector<uint32_t> words{kMov, destination | reg};
    if (destinationMask != ~0u) {
        words[1] |= kModifierBit;
        words.push_back(destinationMask);
    }
    uint32_t source = sourceType;
    if (sourceModifier != ~0u) source |= kModifierBit;
    if (offset != ~0u) source |= kImmediateBit;
    words.push_back(source);
    if (sourceModifier != ~0u) words.push_back(sourceModifier);
    words.push_back(indexToken | kModifierBit);
    words.push_back(indexSwizzle);
    if (offset != ~0u) words.push_back(offset);
    words.push_back(attribute);
    return words;
}

// A hull program: `before` (IL text), the raw instruction words, `after`.
std::vector<uint32_t> HullProgram(const std::string& before, const std::vector<uint32_t>& raw,
                                  const std::string& after) {
    std::vector<uint32_t> head = Assemble(Program("il_hs_2_0", before));
    std::vector<uint32_t> tail = Assemble(Program("il_hs_2_0", after));
    // Each ends with endmain and end; the tail's header goes.
    head.resize(head.size() - 2);
    head.insert(head.end(), raw.begin(), raw.end());
    head.insert(head.end(), tail.begin() + 2, tail.end());
    return head;
}

struct Prescanned {
    bool passThrough;
    std::vector<HullPhaseInput> phaseInputs;
};

Prescanned Prescan(const std::vector<uint32_t>& tokens, const std::vector<uint32_t>& options) {
    CompileParams params{};
    params.hwStage = 1;
    params.userDataRegisterCount = 8;
    DirectRun run(tokens, 14, &params, {}, {}, options);
    const StageDeclarations& decl = run.compiler().GetFrontEndCFG()->Declarations();
    Prescanned result{decl.hullPassThrough, {}};
    if (decl.hullPhaseInputs)
        for (uint32_t i = 0; i < decl.hullPhaseInputs->Size(); ++i)
            result.phaseInputs.push_back(decl.hullPhaseInputs->At(i));
    return result;
}

std::vector<uint32_t> Join(std::initializer_list<std::vector<uint32_t>> parts) {
    std::vector<uint32_t> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

TEST(HullPrescan, PassThroughOnlyWhenEveryWriteCopiesTheOwnControlPoint) {
    const std::string counts = "dcl_num_icp 3\ndcl_num_ocp 3\nhs_cp_phase\n";
    const std::string copyId = counts + "mov r0.x___, vOutputControlPointID\n";
    struct Case {
        const char* what;
        std::string before;
        std::vector<uint32_t> raw;
        std::string after;
        bool passThrough;
    };
    const Case cases[] = {
        {"indexed by the id", counts, Join({ControlPointMove(0, 0), ControlPointMove(1, 1)}), "endphase\n", true},
        {"masked components in place", counts, ControlPointMove(2, 2, kControlPointId, kSelectX, 0x11), "endphase\n",
         true},
        {"indexed by a copy of the id", copyId, ControlPointMove(0, 0, kTemp | 0, kSelectX), "endphase\n", true},
        {"zero immediate offset", counts, ControlPointMove(0, 0, kControlPointId, kSelectX, ~0u, ~0u, 0), "endphase\n",
         true},
        {"copy overwritten by arithmetic", counts + "mov r0.x___, vOutputControlPointID\niadd r0.x___, r0.x, r1.x\n",
         ControlPointMove(0, 0, kTemp | 0, kSelectX), "endphase\n", false},
        {"indexed by another register", counts, ControlPointMove(0, 0, kTemp | 5, kSelectX), "endphase\n", false},
        {"copy read through a component it does not hold", copyId, ControlPointMove(0, 0, kTemp | 0, 0x1111),
         "endphase\n", false},
        {"unequal counts", "dcl_num_icp 3\ndcl_num_ocp 4\nhs_cp_phase\n", ControlPointMove(0, 0), "endphase\n", false},
        {"arithmetic written to an output", counts, ControlPointMove(0, 0), "iadd o1, r0, r1\nendphase\n", false},
        {"another attribute", counts, ControlPointMove(1, 0), "endphase\n", false},
        {"negated source", counts, ControlPointMove(0, 0, kControlPointId, kSelectX, ~0u, 0x3210 | 0x8888),
         "endphase\n", false},
        {"swizzled source", counts, ControlPointMove(0, 0, kControlPointId, kSelectX, ~0u, 0x3201), "endphase\n",
         false},
        {"constant component", counts, ControlPointMove(0, 0, kControlPointId, kSelectX, 0x31), "endphase\n", false},
        {"nonzero immediate offset", counts, ControlPointMove(0, 0, kControlPointId, kSelectX, ~0u, ~0u, 1),
         "endphase\n", false},
        {"plain register source", counts, {}, "mov o0, v0\nendphase\n", false},
    };
    for (const Case& c : cases) {
        const Prescanned result = Prescan(HullProgram(c.before, c.raw, c.after), {kOptionIdentifyPassThrough});
        EXPECT_EQ(result.passThrough, c.passThrough) << c.what;
    }
}

// A destination addressed through a register is not the control point of
// the thread's own index.
TEST(HullPrescan, RelativeDestinationIsNoPassThrough) {
    std::vector<uint32_t> move = ControlPointMove(0, 0);
    move[1] |= 1u << 23; // relative to a1 (one word)
    move.insert(move.begin() + 2, 0u);
    const Prescanned result = Prescan(HullProgram("dcl_num_icp 1\ndcl_num_ocp 1\nhs_cp_phase\n", move, "endphase\n"),
                                      {kOptionIdentifyPassThrough});
    EXPECT_FALSE(result.passThrough);
}

// The fork and join phases' patch-constant inputs: read on to the end only
// when factor writes are to be removed; with the identification alone the
// scan ends with the control-point phase. Equal counts alone do not make a
// shader pass-through when nothing checked its writes.
TEST(HullPrescan, PhaseInputsAndWhereTheScanEnds) {
    const std::vector<uint32_t> program =
        HullProgram("dcl_num_icp 2\ndcl_num_ocp 2\nhs_cp_phase\n", ControlPointMove(0, 0),
                    "endphase\nhs_fork_phase 1\ndcl_input vpc0\nendphase\nhs_join_phase 1\ndcl_input vpc3.x_z_\n"
                    "endphase\n");
    const Prescanned identifyOnly = Prescan(program, {kOptionIdentifyPassThrough});
    EXPECT_TRUE(identifyOnly.passThrough);
    EXPECT_TRUE(identifyOnly.phaseInputs.empty());

    const Prescanned both = Prescan(program, {kOptionIdentifyPassThrough, kOptionRemoveFactorWrites});
    EXPECT_TRUE(both.passThrough);
    ASSERT_EQ(both.phaseInputs.size(), 2u);
    EXPECT_EQ(both.phaseInputs[0].phase, 2u);
    EXPECT_EQ(both.phaseInputs[0].number, 0);
    EXPECT_EQ(both.phaseInputs[0].mask, 15u);
    EXPECT_EQ(both.phaseInputs[1].phase, 3u);
    EXPECT_EQ(both.phaseInputs[1].number, 3);
    EXPECT_EQ(both.phaseInputs[1].mask, 5u);

    const Prescanned factorsOnly = Prescan(program, {kOptionRemoveFactorWrites});
    EXPECT_FALSE(factorsOnly.passThrough);
    EXPECT_EQ(factorsOnly.phaseInputs.size(), 2u);

    const Prescanned none = Prescan(program, {});
    EXPECT_FALSE(none.passThrough);
    EXPECT_TRUE(none.phaseInputs.empty());
}

TEST(HullPrescan, SwizzleIsPassThrough) {
    struct Case {
        std::vector<uint32_t> destination;
        std::vector<uint32_t> source;
        bool expected;
    };
    const Case cases[] = {
        {{kOutput}, {kControlPointSource}, true},
        {{kOutput}, {kControlPointSource | kModifierBit, 0x3210}, true},
        {{kOutput}, {kControlPointSource | kModifierBit, 0x4444}, true},
        {{kOutput}, {kControlPointSource | kModifierBit, 0x3211}, false},
        {{kOutput | kModifierBit, 0x05}, {kControlPointSource | kModifierBit, 0x0001}, false},
        {{kOutput | kModifierBit, 0x05}, {kControlPointSource | kModifierBit, 0x0210}, true},
        {{kOutput | kModifierBit, 0x44}, {kControlPointSource | kModifierBit, 0x0300}, false},
        {{kOutput | kModifierBit, 0x44}, {kControlPointSource | kModifierBit, 0x3010}, true},
        {{kOutput | kModifierBit, 0x02}, {kControlPointSource}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HullPrescan::SwizzleIsPassThrough(c.destination.data(), c.source.data()), c.expected)
            << std::hex << c.destination.back() << " " << c.source.back();
}

// How often the listing names `opcode` as an instruction.
size_t Count(const std::string& listing, const std::string& opcode) {
    size_t n = 0;
    for (size_t p = listing.find(opcode + " "); p != std::string::npos; p = listing.find(opcode + " ", p + 1)) ++n;
    return n;
}

CompileParams OffchipHullParams() {
    CompileParams params{};
    params.hwStage = 1;
    params.flags = 0x1000; // the second off-chip mode
    params.userDataRegisterCount = 8;
    return params;
}

// The direct path reads the control point a register names (the thread's
// own, or one at an offset from it) from the data share: four one-dword
// loads at point x stride + 16 x attribute + the patch's input base.
TEST(HullPassThrough, ControlPointsChosenThroughARegisterAreRead) {
    struct Case {
        const char* what;
        std::vector<uint32_t> move;
    };
    const Case cases[] = {
        {"v by the id", ControlPointMove(0, 1, kControlPointId, kSelectX, ~0u, ~0u, ~0u, kTemp)},
        {"vicp by a temporary at an offset",
         ControlPointMove(0, 2, kTemp | 3, 0x1111, ~0u, ~0u, 2, kTemp, kInputControlPoints | (1u << 25) | (2u << 23))},
    };
    for (const Case& c : cases) {
        const std::vector<uint32_t> program =
            HullProgram("dcl_num_icp 3\ndcl_num_ocp 3\nhs_cp_phase\n", c.move, "mov o0, r0\nendphase\n");
        DirectRun run(program, 14);
        ASSERT_EQ(run.code(), 0) << c.what << " " << run.compiler().ErrorValue();
        const std::string listing = DumpIR(run.cfg());
        EXPECT_EQ(Count(listing, "op113"), 4u) << c.what << listing;
    }
}

// A pass-through hull shader in the second off-chip mode stores nothing in
// its control-point phase and copies the patch's input control points to
// the buffer at the end, 16 bytes a store of four dwords: per point and
// element without an option, element after element under option 84, and
// under option 85 every point's element in one step. The copies the
// options 83, 86 and 87 ask for end the compile as not built.
TEST(HullPassThrough, InputControlPointsAreCopiedOffChip) {
    const std::vector<uint32_t> program = HullProgram("dcl_num_icp 3\ndcl_num_ocp 3\nhs_cp_phase\n",
                                                      Join({ControlPointMove(0, 0), ControlPointMove(1, 1)}),
                                                      "endphase\nhs_fork_phase 1\nmov vpc0, r0\nendphase\n");
    const CompileParams params = OffchipHullParams();
    struct Case {
        const char* what;
        std::vector<uint32_t> options;
        int32_t code;
        size_t bufferStores; // the copy's and the patch constant's
    };
    const Case cases[] = {
        {"per point", {kOptionIdentifyPassThrough}, 0, 4 * 3 + 4},
        {"by element", {kOptionIdentifyPassThrough, 84}, 0, 4 + 4},
        {"by multiple elements", {kOptionIdentifyPassThrough, 85}, 0, 4 * 3 + 4},
        {"interleaved", {kOptionIdentifyPassThrough, 83}, 126, 0},
        {"full wave", {kOptionIdentifyPassThrough, 86}, 126, 0},
        {"all at end", {kOptionIdentifyPassThrough, 87}, 126, 0},
    };
    for (const Case& c : cases) {
        DirectRun run(program, 14, &params, {}, {}, c.options);
        ASSERT_EQ(run.code(), c.code) << c.what << " " << run.compiler().ErrorValue();
        if (c.code != 0) continue;
        const std::string listing = DumpIR(run.cfg());
        EXPECT_EQ(Count(listing, "op528"), c.bufferStores) << c.what << listing;
        EXPECT_EQ(Count(listing, "op135"), 0u) << c.what << listing;
        auto* info = dynamic_cast<SCShaderInfoHS*>(run.compiler().ShaderInfo());
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->cpStride, 0u) << c.what;
    }
    // Without the identification the control points are the shader's own
    // outputs, stored to the buffer as they are written.
    DirectRun plain(program, 14, &params);
    ASSERT_EQ(plain.code(), 0) << plain.compiler().ErrorValue();
    const std::string listing = DumpIR(plain.cfg());
    EXPECT_EQ(Count(listing, "op528"), 4u * 2 + 4) << listing;
    auto* info = dynamic_cast<SCShaderInfoHS*>(plain.compiler().ShaderInfo());
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->cpStride, 32u);
}

} // namespace
} // namespace sc
