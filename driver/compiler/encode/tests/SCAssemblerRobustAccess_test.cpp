// Range-checked buffer accesses under option 127, through the whole
// assembler pass and listed by the project's disassembler: runs of stores
// or loads through one offset and resource share one check, loads zero
// their registers where the offset was out of range, and an access that
// does not ask for the check, or the pass without the option, is left as
// it is.
#include "IRContext.h"
#include "IRTestHarness.h"
#include "ProgramListing.h"
#include "SCAssembler.h"
#include "SCInstHsaMem.h"
#include "SCShaderInfo.h"
#include "SCStageDescriptor.h"
#include "TestOperands.h"

#include <gtest/gtest.h>

#include <string>

namespace sc {
namespace {

constexpr uint32_t kOpTypedLoad1 = 516, kOpTypedLoad2 = 517, kOpTypedLoad4 = 519, kOpTypedStore4 = 531;
constexpr uint32_t kOpEndProgram = 404;
constexpr uint32_t kOptionRobust = 127;

class RobustBench {
public:
    RobustBench() {
        h.compiler().SetCurrentStage(3);
        info = CreateShaderInfo(h.compiler(), descriptor);
        h.compiler().SetShaderInfo(info);
        block = h.Graph(1, {})[0];
    }
    ~RobustBench() { h.compiler().SetShaderInfo(nullptr); }

    // Through the descriptor s[resource:resource+3], at v4 plus s20; a
    // load's result from v`dst`, a store's data in v[12:15].
    void Access(uint32_t opcode, int32_t resource, int32_t dst, bool robust) {
        Arena& arena = ir::InstArena(h.compiler());
        const auto id = static_cast<int32_t>(ir::NextInstId(h.compiler()));
        const bool store = opcode == kOpTypedStore4;
        auto* inst = static_cast<SCInstTbuf*>(store ? SCInstTbufStore::Create(arena, h.compiler(), opcode, id)
                                                    : SCInstTbufLoad::Create(arena, h.compiler(), opcode, id));
        inst->robustAccess = robust ? 1 : 0;
        const uint16_t bytes = opcode == kOpTypedLoad1 ? 4 : opcode == kOpTypedLoad2 ? 8 : 16;
        if (!store) inst->SetDst(0, OPERAND_VECTOR_REG, dst, bytes);
        inst->SetSrcOperand(0, Reg(h, OPERAND_VECTOR_REG, 4, 4));
        inst->SetSrcSlotSize(0, 4);
        inst->SetSrcOperand(1, Reg(h, OPERAND_SCALAR_REG, 20, 4));
        inst->SetSrcSlotSize(1, 4);
        if (store) {
            inst->SetSrcOperand(2, Reg(h, OPERAND_VECTOR_REG, 12, 16));
            inst->SetSrcSlotSize(2, 16);
        }
        const uint32_t slot = store ? 3 : 2;
        inst->SetSrcOperand(slot, Reg(h, OPERAND_SCALAR_REG, resource, 16));
        inst->SetSrcSlotSize(slot, 16);
        h.Add(block, inst);
    }
    // Listed without the formats and the end of the program.
    std::string Assemble(bool option) {
        SCInst* end = SCInst::Create(h.compiler(), kOpEndProgram);
        end->SetSrcImmed(0, 0);
        h.Add(block, end);
        if (option) h.compiler().SetOption(kOptionRobust);
        auto* assembler = ir::PassArena(h.compiler()).New<SCAssembler>(&h.compiler());
        if (assembler->Run()) return "failed";
        std::string listing = ListWords(assembler->Program(), assembler->ProgramDwords(), ZR4_ARDO4);
        for (size_t at; (at = listing.find(" format:[")) != std::string::npos;)
            listing.erase(at, listing.find(']', at) - at + 1);
        for (size_t at; (at = listing.find(" | s_waitcnt")) != std::string::npos;)
            listing.erase(at, listing.find(" |", at + 3) - at);
        const std::string tail = " | s_endpgm";
        if (listing.size() >= tail.size() && listing.compare(listing.size() - tail.size(), tail.size(), tail) == 0)
            listing.erase(listing.size() - tail.size());
        return listing;
    }

    IRTestHarness h{IRTestHarness::kChipFamily4};
    SCStageDescriptor descriptor{};
    SCShaderInfo* info = nullptr;
    SCBlock* block = nullptr;
};

const char* const kStore = "tbuffer_store_format_xyzw v[12:15], v4, s[8:11], s20 offen";

// Two stores through one resource and offset share one check and one end
// of skip mode; the third, through another resource, has its own.
TEST(RobustAccess, StoresThroughOneOffsetShareTheirCheck) {
    RobustBench b;
    b.Access(kOpTypedStore4, 8, 0, true);
    b.Access(kOpTypedStore4, 8, 0, true);
    b.Access(kOpTypedStore4, 16, 0, true);
    const std::string other = "tbuffer_store_format_xyzw v[12:15], v4, s[16:19], s20 offen";
    EXPECT_EQ(b.Assemble(true), "s_cmp_ge_u32 s20, s10 | s_setvskip scc, 0 | " + std::string(kStore) + " | " + kStore +
                                    " | s_setvskip 0, 0 | s_cmp_ge_u32 s20, s18 | s_setvskip scc, 0 | " + other +
                                    " | s_setvskip 0, 0");
}

// Two loads of two and four dwords: after them, in skip mode while the
// offset was in range, six moves of zero into their registers.
TEST(RobustAccess, LoadsZeroTheirRegistersOutOfRange) {
    RobustBench b;
    b.Access(kOpTypedLoad2, 8, 0, true);
    b.Access(kOpTypedLoad4, 8, 2, true);
    EXPECT_EQ(b.Assemble(true),
              "s_cmp_ge_u32 s20, s10 | s_setvskip scc, 0 | tbuffer_load_format_xy v[0:1], v4, s[8:11], s20 offen | "
              "tbuffer_load_format_xyzw v[2:5], v4, s[8:11], s20 offen | s_cmp_lt_u32 s20, s10 | s_setvskip scc, 0 | "
              "v_mov_b32 v0, 0 | v_mov_b32 v1, 0 | v_mov_b32 v2, 0 | v_mov_b32 v3, 0 | v_mov_b32 v4, 0 | "
              "v_mov_b32 v5, 0 | s_setvskip 0, 0");
}

// Without the option, or for an access that does not ask, nothing is added.
TEST(RobustAccess, OnlyMarkedAccessesUnderTheOptionAreChecked) {
    for (const bool option : {false, true}) {
        RobustBench b;
        b.Access(kOpTypedStore4, 8, 0, !option);
        EXPECT_EQ(b.Assemble(option), kStore) << option;
    }
}

} // namespace
} // namespace sc
