// Subroutine calls and returns through the whole assembler pass, read back
// by the project's disassembler: the main program calls a subroutine's entry
// block, the subroutine waits for everything on entry and returns through
// the pair its call left the return address in.
#include "IRContext.h"
#include "IRTestHarness.h"
#include "ProgramListing.h"
#include "SCAssembler.h"
#include "SCOpcodes.h"
#include "SCShaderInfo.h"
#include "SCStageDescriptor.h"
#include "TestOperands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sc {
namespace {

constexpr uint32_t kOpReturn = 316;
constexpr uint32_t kOpEndProgram = 404;
constexpr uint32_t kOpMove = 824;

class CallBench {
public:
    explicit CallBench(uint32_t chip) : h(chip) {
        info = CreateShaderInfo(h.compiler(), descriptor);
        h.compiler().SetShaderInfo(info);
    }
    ~CallBench() { h.compiler().SetShaderInfo(nullptr); }

    void Move(SCBlock* block, int32_t to, int32_t from) {
        SCInst* move = SCInst::Create(h.compiler(), kOpMove);
        move->SetDst(0, OPERAND_VECTOR_REG, to, 4);
        move->SetSrcOperand(0, Reg(h, OPERAND_VECTOR_REG, from, 4));
        h.Add(block, move);
    }
    void End(SCBlock* block) {
        SCInst* end = SCInst::Create(h.compiler(), kOpEndProgram);
        end->SetSrcImmed(0, 0);
        h.Add(block, end);
    }
    SCInst* Call(SCBlock* block, SCBlock* callee, int32_t pair) {
        SCInst* call = SCInst::Create(h.compiler(), SCOpCallBlock);
        call->SetDst(0, OPERAND_SCALAR_REG, pair, 8);
        if (callee != nullptr) call->SetSrcBlock(0, callee);
        return h.Add(block, call);
    }
    SCInst* Return(SCBlock* block, SCOperand* address) {
        SCInst* ret = SCInst::Create(h.compiler(), kOpReturn);
        ret->SetDst(0, OPERAND_NONE, 0, 4);
        ret->SetSrcOperand(0, address);
        ret->SetSrcSlotSize(0, address->size);
        return h.Add(block, ret);
    }
    // The subroutine region after the main program: entry -> exit.
    std::pair<SCBlock*, SCBlock*> Subroutine() {
        SCCFG& cfg = h.cfg();
        SCBlock* entry = cfg.AppendNewBlock();
        SCBlock* exit = cfg.AppendNewBlock();
        SCBlock::AddSuccessor(entry, exit);
        cfg.AddFunction(entry, exit);
        return {entry, exit};
    }
    bool Assemble() {
        assembler = ir::PassArena(h.compiler()).New<SCAssembler>(&h.compiler());
        return assembler->Run();
    }
    std::string Listing(int backend) const {
        return ListWords(assembler->Program(), assembler->ProgramDwords(), backend);
    }

    IRTestHarness h;
    SCStageDescriptor descriptor;
    SCShaderInfo* info = nullptr;
    SCAssembler* assembler = nullptr;
};

// main: v1 = v2, call, v3 = v1, end; the subroutine: v1 = v1 (after the
// wait every subroutine starts with), return through s[10:11]. The newest
// generation calls in one word; the older ones build the address and swap.
// (Labels count from the call's own word: the subroutine is three on.)
TEST(AssemblerCalls, ProgramWithASubroutineCallsItAndReturns) {
    struct Case {
        uint32_t chip;
        int backend;
        const char* listing;
    };
    const Case cases[] = {
        {IRTestHarness::kChipFamily7, ZR4_ARDO4,
         "v_mov_b32 v1, v2 | s_call_b64 s[10:11], label_0003 | v_mov_b32 v3, v1 | s_endpgm | s_waitcnt 0x0000 | "
         "v_mov_b32 v1, v1 | s_setpc_b64 s[10:11]"},
        {IRTestHarness::kChipFamily4, ZR4_YD,
         "v_mov_b32 v1, v2 | s_getpc_b64 s[10:11] | s_add_u32 s10, s10, 0x00000018 | s_addc_u32 s11, s11, 0 | "
         "s_swappc_b64 s[10:11], s[10:11] | v_mov_b32 v3, v1 | s_endpgm | s_waitcnt 0x0000 | v_mov_b32 v1, v1 | "
         "s_setpc_b64 s[10:11]"},
    };
    for (const Case& c : cases) {
        CallBench b(c.chip);
        auto main = b.h.Graph(2, {{0, 1}});
        auto [entry, exit] = b.Subroutine();
        b.Move(main[0], 1, 2);
        b.Call(main[0], entry, 10);
        b.Move(main[1], 3, 1);
        b.End(main[1]);
        b.Move(entry, 1, 1);
        b.Return(exit, Reg(b.h, OPERAND_SCALAR_REG, 10, 8));
        ASSERT_FALSE(b.Assemble()) << c.chip;
        EXPECT_EQ(b.Listing(c.backend), c.listing) << c.chip;
        // The call lands on the subroutine's first word, its return on the
        // word after the call.
        EXPECT_EQ(SCAssembler::Data(main[1])->startDword, SCAssembler::Data(main[0])->endDword) << c.chip;
        EXPECT_GT(SCAssembler::Data(entry)->startDword, SCAssembler::Data(main[1])->startDword) << c.chip;
    }
}

// A call whose target a pair already holds swaps the program counter with
// it on every generation.
TEST(AssemblerCalls, CallThroughARegisterSwapsWithThePair) {
    for (const auto& [chip, backend] : {std::pair<uint32_t, int>{IRTestHarness::kChipFamily7, ZR4_ARDO4},
                                        std::pair<uint32_t, int>{IRTestHarness::kChipFamily4, ZR4_YD},
                                        std::pair<uint32_t, int>{IRTestHarness::kChipFamily1, ZR4_YB}}) {
        CallBench b(chip);
        auto main = b.h.Graph(1, {});
        b.Call(main[0], nullptr, 6);
        b.End(main[0]);
        ASSERT_FALSE(b.Assemble()) << chip;
        EXPECT_EQ(b.Listing(backend), "s_swappc_b64 s[6:7], s[6:7] | s_endpgm") << chip;
    }
}

// A return or register call through anything but an aligned scalar pair
// would jump through the wrong registers: the encoding fails. The return
// of a dynamic return's number was never given its address.
TEST(AssemblerCalls, ReturnsAndCallsThroughNoAlignedPairFailTheEncoding) {
    struct Case {
        const char* what;
        bool call;
        uint32_t kind;
        int32_t number;
        uint16_t bytes;
    };
    const Case cases[] = {
        {"return through an aligned pair", false, OPERAND_SCALAR_REG, 4, 8},
        {"return through an odd pair", false, OPERAND_SCALAR_REG, 5, 8},
        {"return through one register", false, OPERAND_SCALAR_REG, 4, 4},
        {"return through vector registers", false, OPERAND_VECTOR_REG, 4, 8},
        {"return of a dynamic return's number", false, OPERAND_IMMEDIATE, 0, 4},
        {"call through an aligned pair", true, OPERAND_SCALAR_REG, 4, 8},
        {"call through an odd pair", true, OPERAND_SCALAR_REG, 5, 8},
        {"call through one register", true, OPERAND_SCALAR_REG, 4, 4},
    };
    for (const Case& c : cases) {
        CallBench b(IRTestHarness::kChipFamily7);
        auto main = b.h.Graph(1, {});
        if (c.call) {
            SCInst* call = b.Call(main[0], nullptr, c.number);
            call->SetDst(0, c.kind, c.number, c.bytes);
        } else if (c.kind == OPERAND_IMMEDIATE) {
            SCInst* ret = SCInst::Create(b.h.compiler(), kOpReturn);
            ret->SetDst(0, OPERAND_NONE, 0, 4);
            ret->SetSrcImmed(0, 3);
            b.h.Add(main[0], ret);
        } else {
            b.Return(main[0], Reg(b.h, c.kind, c.number, c.bytes));
        }
        b.End(main[0]);
        const bool aligned = c.kind == OPERAND_SCALAR_REG && c.number % 2 == 0 && c.bytes == 8;
        EXPECT_EQ(b.Assemble(), !aligned) << c.what;
    }
}

} // namespace
} // namespace sc
