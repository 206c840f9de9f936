// Stream output of the hardware vertex stage through the compile entry: the
// stage's record words, the entry values in their order, and the
// declarations the compile refuses.
#include "DirectRun.h"

#include "ir/SCCFG.h"
#include "ir/SCInst.h"
#include "ir/SCOperand.h"
#include "session/CompilerInterface.h"
#include "session/ShaderOutput.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace sc {
namespace {

constexpr uint32_t kStreamOutFlag = 0x20;
constexpr uint32_t kHwVertex = 4;
constexpr uint32_t kHwExport = 2;
// The program word's stream-output bits: the buffers with an offset (bits
// 8-11) and the enable (bit 12).
constexpr uint32_t kBufferBits = 0xF00;
constexpr uint32_t kStreamOutEnable = 0x1000;

const char* const kVertex = "il_vs_2_0\ndcl_input_generic v0\ndcl_output_position o0\ndcl_output_generic o1\n"
                            "mov o0, v0\nmov o1, v0\nendmain\nend\n";

// Seven-word declarations: offset, -, buffer, mask, left out, variant, -.
using Decl = std::array<uint32_t, 7>;

struct StreamParams {
    explicit StreamParams(std::vector<Decl> list, uint32_t hwStage = kHwVertex) : decls(std::move(list)) {
        params.flags = kStreamOutFlag;
        params.hwStage = hwStage;
        params.userDataRegisterCount = 4;
        params.streamOutDeclarationCount = static_cast<uint32_t>(decls.size());
        params.streamOutDeclarations = reinterpret_cast<const uint32_t(*)[7]>(decls.data());
        for (uint32_t& stride : params.streamOutStrides) stride = 4;
    }
    std::vector<Decl> decls;
    CompileParams params{};
};

// The program word carries the buffers that receive an offset: those a
// declaration names and does not leave out, whether or not a store reads
// it; without the flag there is no stream output.
TEST(StreamOut, ProgramWordNamesTheBuffersWithAnOffset) {
    struct Case {
        const char* what;
        std::vector<Decl> decls;
        uint32_t flags;
        uint32_t bits;
    };
    const Case cases[] = {
        {"buffers 1 and 2",
         {{0, 0, 1, 0xF, 0, 0, 0}, {0, 0, 2, 0x3, 0, 0, 0}},
         kStreamOutFlag,
         0x600 | kStreamOutEnable},
        {"two outputs, one buffer",
         {{0, 0, 3, 0xF, 0, 0, 0}, {4, 0, 3, 0x1, 0, 0, 0}},
         kStreamOutFlag,
         0x800 | kStreamOutEnable},
        {"an output left out",
         {{0, 0, 0, 0xF, 1, 0, 0}, {0, 0, 2, 0x1, 0, 0, 0}},
         kStreamOutFlag,
         0x400 | kStreamOutEnable},
        {"no declarations", {}, kStreamOutFlag, kStreamOutEnable},
        {"no flag", {{0, 0, 1, 0xF, 0, 0, 0}}, 0, 0},
    };
    const std::vector<uint32_t> tokens = Assemble(kVertex);
    for (uint32_t family = 1; family <= 6; ++family) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + ", family " + std::to_string(family));
            StreamParams stream(c.decls);
            stream.params.flags = c.flags;
            ShaderOutput output{};
            ASSERT_EQ(CompileThroughEntry(tokens, FirstChipOf(family), &output, nullptr, &stream.params), 0);
            EXPECT_EQ(output.SPI_SHADER_PGM_RSRC2_VS & (kBufferBits | kStreamOutEnable), c.bits);
        }
    }
}

// The configuration, the first record and the buffers' offsets are entry
// values in that order, each buffer once; their registers follow the user
// data after the layout (checked on the listing); here the expansion's
// marked slots.
TEST(StreamOut, EntryValuesAreMadeOncePerBuffer) {
    StreamParams stream({{0, 0, 2, 0xF, 0, 0, 0}, {4, 0, 2, 0x1, 0, 0, 0}, {0, 0, 0, 0x1, 1, 0, 0}});
    DirectRun run(Assemble(kVertex), FirstChipOf(3), &stream.params);
    ASSERT_EQ(run.code(), 0) << run.compiler().ErrorValue();
    SCCFG& cfg = run.cfg();
    ASSERT_NE(cfg.MarkedSlot(SCCFG::kSlotStreamOutConfig), nullptr);
    ASSERT_NE(cfg.MarkedSlot(SCCFG::kSlotStreamOutWriteIndex), nullptr);
    SCInst* lanes = cfg.MarkedSlot(SCCFG::kSlotStreamOutLanes);
    ASSERT_NE(lanes, nullptr);
    EXPECT_TRUE(lanes->IsCompare());
    EXPECT_EQ(cfg.MarkedSlot(SCCFG::kSlotStreamOutOffset0 + 0), nullptr) << "buffer 0 is only named left out";
    EXPECT_EQ(cfg.MarkedSlot(SCCFG::kSlotStreamOutOffset0 + 1), nullptr);
    SCInst* offset = cfg.MarkedSlot(SCCFG::kSlotStreamOutOffset0 + 2);
    ASSERT_NE(offset, nullptr);
    // The offset arrives in dwords; the stores take bytes.
    ASSERT_NE(offset->GetSrcOperand(1), nullptr);
    EXPECT_EQ(offset->GetSrcOperand(1)->payload, 2u);
    EXPECT_EQ(cfg.MarkedSlot(SCCFG::kSlotStreamOutOffset0 + 3), nullptr);
}

// What the compile refuses: a store without data (the variant word) has
// nothing to take it from (126); a declaration of a fifth buffer is none
// the driver can bind; a vertex stage ahead of a geometry stage leaves the
// stream output to the geometry stage's copy shader, which has no form of
// it yet; the newest family's merged stages neither. The same programs
// without those compile.
TEST(StreamOut, DeclarationsTheCompileRefuses) {
    struct Case {
        const char* what;
        std::vector<Decl> decls;
        uint32_t hwStage;
        uint32_t family;
        int32_t result;
    };
    const int32_t notSupported = MapCompilerResult(126);
    const int32_t generic = MapCompilerResult(1);
    const Case cases[] = {
        {"a store without data", {{0, 0, 0, 0xF, 0, 1, 0}}, kHwVertex, 3, notSupported},
        {"the variant of an output left out", {{0, 0, 0, 0xF, 1, 1, 0}}, kHwVertex, 3, 0},
        {"a fifth buffer", {{0, 0, 4, 0xF, 0, 0, 0}}, kHwVertex, 3, generic},
        {"the last buffer", {{0, 0, 3, 0xF, 0, 0, 0}}, kHwVertex, 3, 0},
        {"ahead of a geometry stage", {{0, 0, 0, 0xF, 0, 0, 0}}, kHwExport, 3, notSupported},
        {"the newest family", {{0, 0, 0, 0xF, 0, 0, 0}}, kHwVertex, 7, notSupported},
    };
    const std::vector<uint32_t> tokens = Assemble(kVertex);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StreamParams stream(c.decls, c.hwStage);
        if (c.hwStage == kHwExport) stream.params.userDataRegisterCount = 12;
        ShaderOutput output{};
        EXPECT_EQ(CompileThroughEntry(tokens, FirstChipOf(c.family), &output, nullptr, &stream.params), c.result);
    }
}

} // namespace
} // namespace sc
