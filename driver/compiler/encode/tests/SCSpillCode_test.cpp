// Spill code through the assembler: a pixel program with more vector values
// live at once than the vector file holds, allocated once the restarts are
// spent, keeps the excess in scratch memory. The listing shows the stores
// and loads with their slots as immediate offsets: buffer accesses through
// the scratch resource at the wave's offset on the older generations,
// scratch accesses on the newest.
#include "ColourExport.h"
#include "IRContext.h"
#include "IRTestHarness.h"
#include "ProgramListing.h"
#include "SCAssembler.h"
#include "SCRegisterAllocator.h"
#include "SCShaderInfo.h"
#include "SCStageDescriptor.h"
#include "core/CompilerBase.h"
#include "session/CompileSession.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sc {
namespace spill_code {
namespace {

constexpr uint32_t kOpMove = 824, kOpAdd = 540;

std::string SpilledListing(uint32_t chip, int backend, uint32_t values) {
    IRTestHarness h(chip);
    h.compiler().SetCurrentStage(1);
    h.compiler().Control()->modeFlags =
        SCRegisterAllocator::kRestartFlagMotion | SCRegisterAllocator::kRestartFlagLowPressure;
    SCStageDescriptor descriptor{};
    SCShaderInfo* info = CreateShaderInfo(h.compiler(), descriptor);
    h.compiler().SetShaderInfo(info);
    SCBlock* block = h.Graph(1, {})[0];
    std::vector<SCInst*> live;
    // Each value is computed (a literal doubled), so it is stored rather
    // than made again from its literal where it is read.
    for (uint32_t i = 0; i < values; ++i) {
        SCInst* literal = h.Add(block, h.Def(kOpMove, OPERAND_VECTOR_TEMP, 4));
        literal->SetSrcImmed(0, 0x3f800000u + i * 4096u);
        live.push_back(h.Add(block, h.Def(kOpAdd, OPERAND_VECTOR_TEMP, 4)));
        live.back()->SetSrcOperand(0, literal->GetDst(0));
        live.back()->SetSrcOperand(1, literal->GetDst(0));
    }
    SCInst* sum = live.back();
    for (uint32_t i = values - 1; i-- > 3;) {
        SCInst* add = h.Add(block, h.Def(kOpAdd, OPERAND_VECTOR_TEMP, 4));
        add->SetSrcOperand(0, sum->GetDst(0));
        add->SetSrcOperand(1, live[i]->GetDst(0));
        sum = add;
    }
    AppendColourExportAndEnd(h, block, {sum, live[0], live[1], live[2]});
    try {
        SCRegisterAllocator(h.compiler(), &h.cfg()).Run();
    } catch (const CompilerUnwind&) {
        h.compiler().SetShaderInfo(nullptr);
        return "allocation ended with " + std::to_string(h.compiler().ErrorCode());
    }
    auto* assembler = ir::PassArena(h.compiler()).New<SCAssembler>(&h.compiler());
    bool failed = true;
    try {
        failed = assembler->Run();
    } catch (const CompilerUnwind&) {
        h.compiler().SetShaderInfo(nullptr);
        return "assembly ended with " + std::to_string(h.compiler().ErrorCode());
    }
    const std::string listing =
        failed ? "failed" : ListWords(assembler->Program(), assembler->ProgramDwords(), backend);
    h.compiler().SetShaderInfo(nullptr);
    return listing;
}

uint32_t Count(const std::string& text, const std::string& what) {
    uint32_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// 300 values (literals doubled) live at once: the longest-lived are stored
// right after their adds, slot after slot, and loaded back (waited for) in front of
// the adds that read them. The newest generation's scalar base is a zero
// the program sets first; on the older generations the wave offset comes
// first after the inputs (none here), the resource at the next four-register
// run, both entry registers the record names.
TEST(SpillCode, SlotsAreImmediateOffsetsOfScratchAccesses) {
    struct Case {
        uint32_t chip;
        int backend;
        std::string start;
        std::string reload;
        std::string store;
    };
    for (const Case& c : {
             Case{IRTestHarness::kChipFamily7, ZR4_ARDO4,
                  "s_mov_b32 s0, 0 | v_mov_b32 v0, 1.0 | v_add_f32 v0, v0, v0 | scratch_store_dword off, v0, s0 | "
                  "v_mov_b32 v0, 0x3f801000 | v_add_f32 v0, v0, v0 | scratch_store_dword off, v0, s0 inst_offset:4 | ",
                  "scratch_load_dword v1, off, s0 inst_offset:236 | s_waitcnt vmcnt(0) | v_add_f32 v0, v0, v1 | ",
                  "scratch_store_dword"},
             Case{IRTestHarness::kChipFamily4, ZR4_YD,
                  "v_mov_b32 v0, 1.0 | v_add_f32 v0, v0, v0 | buffer_store_dword v0, v0, s[4:7], s0 | "
                  "v_mov_b32 v0, 0x3f801000 | v_add_f32 v0, v0, v0 | buffer_store_dword v0, v0, s[4:7], s0 offset:4 | ",
                  "buffer_load_dword v1, v0, s[4:7], s0 offset:236 | s_waitcnt vmcnt(0) | v_add_f32 v0, v0, v1 | ",
                  "buffer_store_dword"},
         }) {
        const std::string listing = SpilledListing(c.chip, c.backend, 300);
        EXPECT_EQ(listing.rfind(c.start, 0), 0u) << listing.substr(0, 400);
        EXPECT_NE(listing.find(c.reload), std::string::npos) << c.reload;
        const uint32_t stores = Count(listing, c.store);
        EXPECT_GE(stores, 300u - 256u);
        EXPECT_EQ(Count(listing, "load_dword"), stores);
        EXPECT_EQ(listing.substr(listing.size() - 10), "| s_endpgm");
    }
}

} // namespace
} // namespace spill_code
} // namespace sc
