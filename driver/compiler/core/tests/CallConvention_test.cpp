// The calling convention of kept calls: the registers the call lowering
// gives a function's return address, arguments and results, and what the
// whole back end makes of them.
#include "StageRun.h"

#include "core/BackendPasses.h"
#include "ir/CFRegion.h"
#include "ir/SCCFG.h"
#include "ir/SCShaderInfo.h"
#include "support/Arena.h"
#include "support/BitVector.h"
#include "transform/SCObjectDescriptorExpansion.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sc {
namespace {

constexpr uint32_t kKeepCalls = 63;
using Expansion = SCObjectDescriptorExpansion;
using Entry = SCControlFlowConstruct::Entry;

struct Wanted {
    uint32_t kind;
    uint32_t bytes;
};

std::string Registers(const SCControlFlowConstruct& c) {
    auto one = [](const Entry& e) {
        const char* cls = e.word0 == Expansion::kEntryScalar ? "s" : e.word0 == Expansion::kEntryVector ? "v" : "?";
        return std::string(cls) + std::to_string(e.word1) + "/" + std::to_string((e.bytes + 3) / 4);
    };
    std::string out = "ra " + one(c.returnAddress) + "; args";
    for (uint32_t i = 0; i < c.FirstListSize(); ++i) out += " " + one(c.FirstListAt(i));
    out += "; results";
    for (uint32_t i = 0; i < c.SecondListSize(); ++i) out += " " + one(c.SecondListAt(i));
    return out;
}

// Runs the assignment of one construct with every register open; the code
// the compile ended with.
int32_t Assign(const std::vector<Wanted>& args, const std::vector<Wanted>& results, std::string* registers) {
    StageRun run(PixelProgram("dcl_output_generic o0\nmov o0, r0\n"), 14);
    return run.Run([&](Compiler& c) {
        SCControlFlowConstruct construct(c, 1);
        construct.returnAddress = Entry{Expansion::kEntryScalarWanted, 0, 0, 8};
        construct.hasReturnAddress = true;
        for (const Wanted& w : args) construct.AddEntryToFirstList(Entry{w.kind, 0, 0, w.bytes});
        for (const Wanted& w : results) construct.AddEntryToSecondList(Entry{w.kind, 0, 0, w.bytes});
        Arena& arena = *c.EnsureArena(CompileSession::kArenaScratch);
        BitVector* const sets[4] = {BitVector::Create(104, &arena), BitVector::Create(104, &arena),
                                    BitVector::Create(256, &arena), BitVector::Create(256, &arena)};
        for (int k = 0; k < 4; ++k)
            for (uint32_t r = 0; r < (k < 2 ? 84u : 244u); ++r) sets[k]->Set(r);
        Expansion(c).AssignConstructRegisters(construct, sets);
        if (registers) *registers = Registers(construct);
    });
}

// First fit from the lowest open register: a scalar pair aligned to two,
// three or four dwords to four, one dword and vector runs anywhere;
// results from a set of their own, so they may take an argument's
// register. An entry with no register class takes none.
TEST(CallConvention, EntriesTakeTheFirstAlignedRunOfTheirClass) {
    const uint32_t s = Expansion::kEntryScalarWanted, v = Expansion::kEntryVectorWanted,
                   none = Expansion::kEntryNoRegister;
    std::string registers;
    ASSERT_EQ(Assign({{s, 4}, {s, 12}, {s, 8}, {v, 16}, {none, 16}}, {{v, 16}, {s, 4}}, &registers), 0);
    EXPECT_EQ(registers, "ra s0/2; args s2/1 s4/3 s8/2 v0/4 ?0/4; results v0/4 s0/1");
}

// The convention leaves the top 12 vector registers to the body: an
// argument that ends at the last open one fits, one a register longer
// ends the compile as out of registers (3).
TEST(CallConvention, AnArgumentPastTheOpenRegistersIsOutOfRegisters) {
    const uint32_t v = Expansion::kEntryVectorWanted;
    std::string registers;
    EXPECT_EQ(Assign({{v, 244 * 4}}, {}, &registers), 0);
    EXPECT_EQ(registers, "ra s0/2; args v0/244; results");
    EXPECT_EQ(Assign({{v, 245 * 4}}, {}, nullptr), 3);
    EXPECT_EQ(Assign({}, {{v, 244 * 4}, {v, 4}}, nullptr), 3);
}

// Through the whole back end: each function's registers lie above the
// registers the program names (s0-s1 here) and the wave's scratch offset
// and resource the hardware writes after them when the program spills (up
// to s7 here), apart from every other function's, and the stage's counts
// cover the bodies' registers.
TEST(CallConvention, FunctionsKeepApartAndTheCountsCoverThem) {
    const std::string program =
        "il_ps_2_0\ndcl_output_generic o0\ndcl_literal l0, 0x3F800000, 0, 0, 0x3F800000\nmov r0, l0\ncall 1\n"
        "call 2\nmov o0, r0\nendmain\nfunc 1\nadd r0, r0, r0\nret\nendfunc\nfunc 2\nret\nendfunc\nend\n";
    StageRun run(program, 14, {kKeepCalls});
    std::string one, two;
    uint32_t vgprs = 0, sgprs = 0;
    const int32_t code = run.Run([&](Compiler& c) {
        c.BuildSSA();
        c.RefuseKeptCalls();
        RunBackendPasses(c, 5);
        for (FuncRegion* f = c.MachineCFG()->FirstFunction(); f != nullptr; f = c.MachineCFG()->NextFunction(f)) {
            if (f->mainMarker) {
                ASSERT_NE(f->construct, nullptr);
                EXPECT_EQ(f->construct->kind, SCControlFlowConstruct::kMainProgramKind);
                continue;
            }
            ASSERT_NE(f->construct, nullptr) << f->functionId;
            EXPECT_TRUE(f->construct->registersAssigned);
            (f->functionId == 1 ? one : two) = Registers(*f->construct);
        }
        vgprs = c.ShaderInfo()->numVgprs;
        sgprs = c.ShaderInfo()->numSgprs;
    });
    ASSERT_EQ(code, 0);
    EXPECT_EQ(one, "ra s8/2; args v0/4; results v0/4");
    EXPECT_EQ(two, "ra s10/2; args; results");
    EXPECT_GE(vgprs, 4u);
    EXPECT_GE(sgprs, 12u);
}

} // namespace
} // namespace sc
