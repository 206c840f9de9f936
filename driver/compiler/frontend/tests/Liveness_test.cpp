#include "FrontEndHarness.h"

#include "frontend/IROpcodes.h"
#include "frontend/LiveSet.h"
#include "frontend/VRegInfo.h"
#include "support/BitVector.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace sc;

namespace {

constexpr int32_t kTypeR = 0;

struct Program {
    explicit Program(const std::string& body) {
        code = h.BuildStage("il_ps_2_0\ndcl_input_generic_interp(linear) v0\ndcl_output_generic o0\n" + body +
                            "endmain\nend\n");
    }
    // Whether temporary r`n` is in `set`.
    bool Has(const LiveSet* set, int32_t n) {
        VRegInfo* reg = h.cfg()->FindVReg(kTypeR, n);
        if (!reg || !set) return false;
        return static_cast<uint64_t>(reg->Id()) < set->BitCount() && set->Test(static_cast<uint64_t>(reg->Id()));
    }
    Block* First(bool (Block::*is)() const) {
        for (Block* b = h.cfg()->FirstBlock(); b; b = h.cfg()->NextBlock(b))
            if ((b->*is)()) return b;
        return nullptr;
    }
    FrontEndHarness h;
    int32_t code;
};

// A block that reads a temporary before writing it has it in its use set;
// one that writes it first has it only in its def set.
TEST(Liveness, UseBeforeDefinition) {
    Program p("mov r0, v0\nadd r1, r0, r0\nmov r0, r1\nmov r2, r3\nmov o0, r0\n");
    ASSERT_EQ(p.code, 0);
    p.h.cfg()->ComputeLiveness();
    Block* body = p.h.cfg()->EntryBlock()->Successor(0);
    ASSERT_NE(body, nullptr);
    EXPECT_TRUE(p.Has(body->UseSet(), 3)) << "r3 is read and never written";
    EXPECT_FALSE(p.Has(body->UseSet(), 0)) << "r0 is written before its read";
    EXPECT_FALSE(p.Has(body->UseSet(), 1));
    EXPECT_TRUE(p.Has(body->DefSet(), 0) && p.Has(body->DefSet(), 1) && p.Has(body->DefSet(), 2));
    EXPECT_TRUE(p.Has(body->LiveIn(), 3));
    EXPECT_FALSE(p.Has(body->LiveIn(), 0));
    EXPECT_FALSE(p.Has(body->LiveOut(), 0)) << "nothing after the body reads temporaries";
}

// A write of some components keeps the register's others: it reads the
// register, which so stays live into the join of an if whose arms wrote it
// (and gets its phi there); a full write reads nothing.
TEST(Liveness, AWriteOfSomeComponentsReadsTheRegister) {
    Program p("mov r0, v0\nif_logicalnz r0.x\nmov r0.xy__, v0.y\nelse\nmov r0.xy__, v0.z\nendif\n"
              "mov r0.__zw, v0.w\nmov r1, v0\nmov o0, r0\n");
    ASSERT_EQ(p.code, 0);
    p.h.cfg()->ComputeLiveness();
    Block* footer = p.First(&Block::IsIfFooter);
    ASSERT_NE(footer, nullptr);
    EXPECT_TRUE(p.Has(footer->LiveIn(), 0));
    Block* after = footer->Successor(0);
    ASSERT_NE(after, nullptr);
    EXPECT_TRUE(p.Has(after->UseSet(), 0)) << "r0.zw is written first, its x and y read";
    EXPECT_FALSE(p.Has(after->UseSet(), 1)) << "r1 is written whole";
}

// A temporary read at the top of a loop and written in its body stays live
// across the back edge: it is live into the loop header and out of the
// loop footer. One written and read only inside the body is not live into
// the header.
TEST(Liveness, LoopKeepsItsCarriedValueLiveAcrossTheBackEdge) {
    Program p("mov r0, v0\nwhileloop\nbreakc_relop(ge) r0.x, v0.y\nmov r1, v0\nadd r0, r0, r1\nendloop\n"
              "mov o0, r0\n");
    ASSERT_EQ(p.code, 0);
    p.h.cfg()->ComputeLiveness();
    Block* header = p.First(&Block::IsLoopHeader);
    Block* footer = p.First(&Block::IsLoopFooter);
    ASSERT_TRUE(header && footer);
    EXPECT_TRUE(p.Has(header->LiveIn(), 0));
    EXPECT_TRUE(p.Has(footer->LiveOut(), 0));
    EXPECT_FALSE(p.Has(header->LiveIn(), 1));
    EXPECT_FALSE(p.Has(p.h.cfg()->EntryBlock()->LiveIn(), 0)) << "r0 is written before the loop";
}

// The read a partial write makes of the components it keeps counts only
// where a write of the register reaches: round the loop that writes r1.x
// (its header gets r1's phi) but not in front of it. r2, read before
// anything writes it, stays live into the entry.
TEST(Liveness, APartialWriteReadsOnlyWhereAWriteReaches) {
    Program p("mov r0, v0\nwhileloop\nbreakc_relop(ge) r0.x, v0.y\nmov r1.x___, v0.y\nadd r0, r0, r1\n"
              "add r0, r0, r2\nendloop\nmov o0, r0\n");
    ASSERT_EQ(p.code, 0);
    p.h.cfg()->ComputeLiveness();
    Block* header = p.First(&Block::IsLoopHeader);
    Block* entry = p.h.cfg()->EntryBlock();
    ASSERT_TRUE(header && entry->SuccessorCount() > 0);
    EXPECT_TRUE(p.Has(header->LiveIn(), 1)) << "the body's write reaches the header round the back edge";
    EXPECT_FALSE(p.Has(entry->LiveIn(), 1)) << "no write of r1 reaches the entry";
    EXPECT_FALSE(p.Has(entry->Successor(0)->LiveIn(), 1));
    EXPECT_TRUE(p.Has(entry->LiveIn(), 2) && p.Has(header->LiveIn(), 2)) << "r2 is read before any write";
}

namespace {

// Liveness the plain way: dense sets of every temporary per block, use and
// def read off the live instructions, then fixed points over the reached
// blocks in post order, once with every read and once with plain reads
// alone (a partial write's read of the components it keeps left out). A
// temporary is live where a plain read makes it, or where any read does
// and some write of it (any instruction naming it as destination) reaches
// the block. The sets the graph keeps must name the same temporaries for
// every block.
std::string CompareWithDenseLiveness(CFG* cfg) {
    auto tempId = [](const Operand* operand) {
        if (!operand || !operand->vreg || operand->vreg->RegType() != kTypeR || operand->vreg->Id() < 0) return -1;
        return operand->vreg->Id();
    };
    using Dense = std::vector<bool>;
    struct Sets {
        Dense use, plainUse, def, named, in, out, plainIn, plainOut, reached;
    };
    std::vector<Block*> blocks;
    for (Block* b = cfg->FirstBlock(); b; b = cfg->NextBlock(b)) blocks.push_back(b);
    uint64_t universe = 0;
    for (Block* b : blocks)
        for (IRInst* i = b->FirstInstruction(); i && i != b->ExitMarker(); i = static_cast<IRInst*>(i->next))
            for (int32_t k = 0; k <= i->OperandCount(); ++k)
                universe = std::max<uint64_t>(universe, static_cast<uint64_t>(tempId(i->GetOperand(k)) + 1));
    const Dense none(universe);
    std::vector<Sets> sets(blocks.size(), Sets{none, none, none, none, none, none, none, none, none});
    auto index = [&](const Block* b) {
        for (size_t n = 0; n < blocks.size(); ++n)
            if (blocks[n] == b) return n;
        return blocks.size();
    };
    for (size_t n = 0; n < blocks.size(); ++n)
        for (IRInst* i = blocks[n]->FirstInstruction(); i && i != blocks[n]->ExitMarker();
             i = static_cast<IRInst*>(i->next)) {
            if (!i->IsLinked()) continue;
            for (int32_t k = i->OperandCount(); k >= 1; --k) {
                const int32_t id = tempId(i->GetOperand(k));
                if (id >= 0 && !sets[n].def[id] && !sets[n].use[id]) sets[n].use[id] = sets[n].plainUse[id] = true;
            }
            const int32_t id = tempId(i->GetOperand(0));
            if (!i->HasDestination() || id < 0) continue;
            sets[n].named[id] = true;
            if (i->Flags() & (1u << 1)) continue;
            // A write of some components reads the register's other ones.
            if (i->GetOperand(0)->component != IRInst::kWriteAll && !sets[n].def[id]) sets[n].use[id] = true;
            sets[n].def[id] = true;
        }
    cfg->InvalidateAnalyses();
    Block** order = cfg->GetPostOrder();
    const uint32_t count = cfg->OrderCount();
    auto successors = [&](uint32_t o) {
        std::vector<size_t> to;
        for (uint32_t s = 0; s < order[o]->SuccessorCount(); ++s)
            if (index(order[o]->Successor(s)) < blocks.size()) to.push_back(index(order[o]->Successor(s)));
        return to;
    };
    auto live = [&](Dense Sets::*use, Dense Sets::*in, Dense Sets::*out) {
        for (bool changed = true; changed;) {
            changed = false;
            for (uint32_t o = 1; o <= count; ++o) {
                Sets& at = sets[index(order[o])];
                for (size_t to : successors(o))
                    for (uint64_t t = 0; t < universe; ++t)
                        if ((sets[to].*in)[t] && !(at.*out)[t]) (at.*out)[t] = changed = true;
                for (uint64_t t = 0; t < universe; ++t)
                    if (((at.*use)[t] || ((at.*out)[t] && !at.def[t])) && !(at.*in)[t]) (at.*in)[t] = changed = true;
            }
        }
    };
    live(&Sets::use, &Sets::in, &Sets::out);
    live(&Sets::plainUse, &Sets::plainIn, &Sets::plainOut);
    for (bool changed = true; changed;) {
        changed = false;
        for (uint32_t o = 1; o <= count; ++o) {
            const Sets& from = sets[index(order[o])];
            for (size_t to : successors(o))
                for (uint64_t t = 0; t < universe; ++t)
                    if ((from.named[t] || from.reached[t]) && !sets[to].reached[t])
                        sets[to].reached[t] = changed = true;
        }
    }
    std::vector<Dense> in(blocks.size(), none);
    std::vector<Dense> out(blocks.size(), none);
    for (uint32_t o = 1; o <= count; ++o) {
        const size_t n = index(order[o]);
        for (uint64_t t = 0; t < universe; ++t) in[n][t] = sets[n].plainIn[t] || (sets[n].in[t] && sets[n].reached[t]);
    }
    for (uint32_t o = 1; o <= count; ++o)
        for (size_t to : successors(o))
            for (uint64_t t = 0; t < universe; ++t)
                if (in[to][t]) out[index(order[o])][t] = true;
    auto same = [universe](const LiveSet* kept, const Dense& dense) {
        if (!kept || kept->BitCount() != universe) return false;
        for (uint64_t t = 0; t < universe; ++t)
            if ((kept->Test(t) != 0) != dense[t]) return false;
        return true;
    };
    for (size_t n = 0; n < blocks.size(); ++n) {
        const Block* b = blocks[n];
        const char* which = !same(b->UseSet(), sets[n].use)   ? "use"
                            : !same(b->DefSet(), sets[n].def) ? "def"
                            : !same(b->LiveIn(), in[n])       ? "live in"
                            : !same(b->LiveOut(), out[n])     ? "live out"
                                                              : nullptr;
        if (which) return std::string(which) + " of block " + std::to_string(b->Id());
    }
    return "";
}

std::string LoopExitProgram(int loops) {
    std::string text = "il_ps_2_0\ndcl_output_generic o0\n"
                       "dcl_literal l0, 0x3F800000, 0x00000000, 0x3F000000, 0x40000000\nmov r5, l0.y\n";
    for (int i = 0; i < loops; ++i)
        text += "whileloop\nif_logicalnz r0.x\nbreak\nendif\nif_logicalnz r1.x\nbreak\nendif\n"
                "if_logicalnz r2.x\nbreak\nendif\nif_logicalnz r3.x\nbreak\nendif\nif_logicalnz r0.y\n"
                "continue\nendif\nadd r5, r5, l0.x\nmov r" +
                std::to_string(6 + i % 3) + ", r5\nendloop\n";
    return text + "mov o0, r5\nendmain\nend\n";
}

} // namespace

// Every corpus program the harness builds, and loops whose breaks and
// continue are lowered to flags (temporaries live across many blocks,
// some written in one loop and read in the next), get the sets a dense
// fixed point gives, block by block.
TEST(Liveness, MatchesDenseFixedPoint) {
    std::vector<std::pair<std::string, std::string>> programs;
    for (const auto& entry : std::filesystem::directory_iterator(IL_CORPUS_DIR)) {
        if (entry.path().extension() != ".il") continue;
        std::ifstream in(entry.path());
        std::stringstream text;
        text << in.rdbuf();
        programs.emplace_back(entry.path().filename().string(), text.str());
    }
    for (int loops : {1, 2, 7}) programs.emplace_back(std::to_string(loops) + " loops", LoopExitProgram(loops));
    programs.emplace_back("nested flow", "il_ps_2_0\ndcl_input_generic_interp(linear) v0\ndcl_output_generic o0\n"
                                         "mov r0, v0\nmov r3, v0\nwhileloop\nbreakc_relop(ge) r0.x, v0.y\n"
                                         "if_logicalnz r0.y\nmov r1, r3\nelse\nmov r1.x___, r0\nendif\n"
                                         "add r0, r0, r1\nendloop\nmov o0, r0\nendmain\nend\n");
    // A loop without a way out: the blocks behind it, which read and write
    // temporaries, are not reached and keep empty live sets.
    programs.emplace_back("unreached tail", "il_ps_2_0\ndcl_input_generic_interp(linear) v0\ndcl_output_generic o0\n"
                                            "mov r0, v0\nwhileloop\nadd r0, r0, v0\nendloop\nmov r1, r0\n"
                                            "if_logicalnz r1.x\nadd r2, r1, r3\nendif\nmov o0, r2\nendmain\nend\n");
    // Flags of inner loops, cleared in front of them, meet the outer loop's
    // back edge: a write reaches their clear round it.
    std::string nested = "il_ps_2_0\ndcl_input_generic_interp(linear) v0\ndcl_output_generic o0\nmov r0, v0\n"
                         "whileloop\nbreakc_relop(ge) r0.x, v0.y\n";
    for (int inner = 0; inner < 2; ++inner)
        nested += "whileloop\nif_logicalnz r0.y\nbreak\nendif\nif_logicalnz r0.z\nbreak\nendif\n"
                  "if_logicalnz r0.w\nbreak\nendif\nif_logicalnz r1.x\nbreak\nendif\nif_logicalnz r1.y\n"
                  "continue\nendif\nmov r2.x___, v0.y\nadd r0, r0, r2\nendloop\n";
    programs.emplace_back("nested loop exits", nested + "endloop\nmov o0, r0\nendmain\nend\n");
    int compared = 0;
    for (const auto& [name, text] : programs) {
        FrontEndHarness h;
        if (h.BuildStage(text) != 0) continue;
        ASSERT_EQ(h.compiler()->RunGuarded([&] { h.cfg()->ComputeLiveness(); }), 0) << name;
        EXPECT_EQ(CompareWithDenseLiveness(h.cfg()), "") << name;
        ++compared;
    }
    EXPECT_GE(compared, 4) << "the generated programs build";
}

// A graph built after another in one session numbers its temporaries past
// its own register count: the sets still match the dense fixed point, read
// at ids beyond the records sized by that count.
TEST(Liveness, MatchesDenseFixedPointOnAGraphBuiltSecond) {
    const std::string text = "il_ps_2_0\ndcl_input_generic_interp(linear) v0\ndcl_output_generic o0\n"
                             "mov r0, v0\nwhileloop\nbreakc_relop(ge) r0.x, v0.y\nmov r1.x___, v0.y\n"
                             "add r0, r0, r1\nendloop\nmov o0, r0\nendmain\nend\n";
    FrontEndHarness h;
    ASSERT_EQ(h.BuildStage(text), 0);
    ASSERT_EQ(h.BuildStage(text), 0);
    int32_t highest = -1;
    for (uint32_t r = 0; r < h.cfg()->VRegCount(); ++r) highest = std::max(highest, h.cfg()->VRegAt(r)->Id());
    ASSERT_GT(highest, static_cast<int32_t>(h.cfg()->VRegCount())) << "the ids continue the first graph's";
    ASSERT_EQ(h.compiler()->RunGuarded([&] { h.cfg()->ComputeLiveness(); }), 0);
    EXPECT_EQ(CompareWithDenseLiveness(h.cfg()), "");
}

// By instruction number: a value read before the block defines it is in
// `use`, one the block defines first is not; values that are no register
// value (an export's) take no part.
TEST(Liveness, UseAndDefByInstructionNumber) {
    FrontEndHarness h;
    CFG* cfg = h.cfg();
    Block* before = cfg->NewBlockAfter(cfg->EntryBlock());
    Block* block = cfg->NewBlockAfter(before);
    auto make = [&](int32_t opcode, int32_t number, Block* in, std::vector<IRInst*> sources) {
        IRInst* inst = IRInst::Create(opcode, h.compiler(), false);
        inst->SetOperandRegister(0, number, kTypeR, h.compiler());
        for (size_t i = 0; i < sources.size(); ++i)
            inst->AttachOperandValue(static_cast<int32_t>(i + 1), sources[i], h.compiler());
        inst->SetOperandCount(static_cast<int32_t>(sources.size()));
        in->Append(inst);
        return inst;
    };
    IRInst* outside = make(IrMovFloat, 1, before, {});
    IRInst* local = make(IrMovFloat, 2, block, {outside});
    IRInst* sum = make(IrAddFloat, 3, block, {local, outside});
    block->ComputeUseDefByNumber();
    auto has = [](BitVector* set, const IRInst* inst) { return set->Test(static_cast<uint64_t>(inst->Number())) != 0; };
    EXPECT_TRUE(has(block->ValueUseSet(), outside));
    EXPECT_FALSE(has(block->ValueUseSet(), local)) << "defined in the block before its read";
    EXPECT_TRUE(has(block->ValueDefSet(), local) && has(block->ValueDefSet(), sum));
    EXPECT_FALSE(has(block->ValueDefSet(), outside));
}

} // namespace
