// Dominators and regions on generated graphs of 10,000 to 640,000 blocks,
// the per-block queries over them (a row of their own) on 10,000 and
// 640,000, dominance frontiers and post-order walks on 10,000 and 100,000 blocks,
// copy propagation over 25,000 to 1,600,000 instructions and the expansion
// stages over 20,000 to 200,000 instructions, each in every
// shape of the synthetic programs, and the pixel system-value placement over
// 20,000 and 200,000 beside its floor; the counter per_unit gives the time per
// block or per instruction, which must stay flat as the size grows.
#include "CFRegion.h"
#include "DominatorBase.h"
#include "IRContext.h"
#include "SCBlock.h"
#include "SCBlockIndex.h"
#include "SCCFG.h"
#include "SCDominanceInfo.h"
#include "SCExpanderEarly.h"
#include "SCExpanderFirst.h"
#include "SCExpanderLate.h"
#include "SCExpanderPostWaveCF.h"
#include "SCInst.h"
#include "SCInstInternal.h"
#include "SCInstPrefetch.h"
#include "SCLiveness.h"
#include "SCLoopInvariant.h"
#include "SCSCCGCM.h"
#include "SCSCCVN.h"
#include "SCTargetInfo.h"
#include "SyntheticProgram.h"
#include "SCInstVectorAlu.h"
#include "legalize/SCCleanCFExec.h"
#include "legalize/SCLegalizeFloatModes.h"
#include "legalize/SCLegalizer.h"
#include "legalize/SCWaveCFGen.h"
#include "patterns/PatternRegistration.h"
#include "patterns/PeepholePatternIndex.h"
#include "patterns/SCPeephole.h"
#include "support/ArenaHost.h"
#include "core/Compiler.h"
#include "core/CompilerEntry.h"
#include "tools/FakeClient.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <malloc.h>
#include <string>

using namespace sc;
using namespace synthetic;

namespace {

constexpr uint32_t kChipFamily7 = 16;

// A compiler with its arenas, a target and an empty graph.
class Session {
public:
    Session() : compiler_(client_.Create(kChipFamily7)) {
        compiler_->ResetArenas(true);
        Arena& arena = ir::InstArena(*compiler_);
        compiler_->SetTargetInfo(arena.New<SCTargetInfo>(static_cast<int>(compiler_->Family())));
        compiler_->SetMachineCFG(arena.New<SCCFG>(*compiler_));
    }
    ~Session() {
        compiler_->SetMachineCFG(nullptr);
        compiler_->SetTargetInfo(nullptr);
        DestroyCompiler(compiler_);
    }
    Compiler& compiler() { return *compiler_; }
    SCCFG& cfg() { return *compiler_->MachineCFG(); }

private:
    FakeClient client_;
    Compiler* compiler_;
};

void SetUnits(benchmark::State& state, uint32_t units) {
    state.counters["units"] = units;
    state.counters["per_unit"] = benchmark::Counter(
        static_cast<double>(units), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Times `work` on a fresh session that `build` fills for each iteration
// (building and tearing down untimed), after one untimed warm-up run.
template <class Build, class Work> void TimeOnFreshSessions(benchmark::State& state, Build&& build, Work&& work) {
    {
        Session warm;
        build(warm);
        work(warm);
    }
    for (auto _ : state) {
        state.PauseTiming();
        auto* s = new Session();
        build(*s);
        state.ResumeTiming();
        work(*s);
        state.PauseTiming();
        delete s;
        state.ResumeTiming();
    }
}

// Every benchmark runs its work once before timing: the largest sizes run
// only a few times, and a first run that touches fresh memory would weigh
// on them alone.
// The dominator and post-dominator trees, the regions and the dominance
// information with its ancestor table; the queries a pass then asks of them
// are the row below, as a walk of the block list of the benchmark's own
// would weigh on this row's figure and not on the analysis.
// The block index the trees read is made once and kept while the graph is
// unchanged; `edited` notes an edit before every round, so each round makes
// the index again, as the first tree after a pass that edited the graph does.
// The dominator tree itself is made every round either way: a build over a
// graph unchanged since the last one keeps its links, which would leave the
// row timing that check in place of the build.
SCDominanceInfo* BuildDominatorsAndRegions(SCCFG& cfg, Arena& pass) {
    cfg.BuildDominators();
    // The post-dominator links of the last round are replaced.
    auto* post = pass.New<SCPostDominator>(cfg);
    post->clearsLinks = true;
    post->Compute(false);
    auto* info = pass.New<SCDominanceInfo>(&pass, &cfg, false);
    info->Build();
    info->BuildAncestorTable();
    return info;
}

void DominatorsAndRegions(benchmark::State& state, Shape shape, bool edited) {
    Session s;
    BuildGraph(s.cfg(), shape, static_cast<uint32_t>(state.range(0)));
    Arena& pass = ir::PassArena(s.compiler());
    auto run = [&] {
        if (edited) s.cfg().NoteEdgeEdit();
        s.cfg().ForgetDominators();
        benchmark::DoNotOptimize(BuildDominatorsAndRegions(s.cfg(), pass));
        pass.ReleaseAll();
    };
    run();
    for (auto _ : state) run();
    SetUnits(state, s.cfg().CountBlocks());
}

// A loop depth and a nearest common dominator for every block, over trees
// and regions built once, untimed; the blocks are named by the block index,
// in id order, as a pass that walks the index does.
void BM_DominatorQueries(benchmark::State& state, Shape shape) {
    Session s;
    BuildGraph(s.cfg(), shape, static_cast<uint32_t>(state.range(0)));
    Arena& pass = ir::PassArena(s.compiler());
    SCDominanceInfo* info = BuildDominatorsAndRegions(s.cfg(), pass);
    const SCBlockIndex& index = s.cfg().BlockIndex();
    SCBlock* last = s.cfg().LastBlock();
    int32_t depthSum = 0;
    auto run = [&] {
        for (uint32_t id = 0; id < index.IdCount(); ++id) {
            SCBlock* b = index.BlockById(id);
            if (b == nullptr) continue;
            depthSum += b->region ? b->region->LoopDepth() : 0;
            benchmark::DoNotOptimize(info->NearestCommonDominator(b, last));
        }
    };
    run();
    for (auto _ : state) run();
    benchmark::DoNotOptimize(depthSum);
    SetUnits(state, s.cfg().CountBlocks());
}

void BM_DominatorsAndRegions(benchmark::State& state, Shape shape) { DominatorsAndRegions(state, shape, false); }

void BM_DominatorsAndRegionsAfterEdit(benchmark::State& state, Shape shape) {
    DominatorsAndRegions(state, shape, true);
}

// Frontiers of every block and the post-order walk over a graph whose
// dominator tree is built once, untimed; units are blocks.
void BM_DominanceFrontiers(benchmark::State& state, Shape shape) {
    Session s;
    BuildGraph(s.cfg(), shape, static_cast<uint32_t>(state.range(0)));
    s.cfg().BuildDominators();
    Arena& pass = ir::PassArena(s.compiler());
    const bool walk = state.range(1) != 0;
    auto run = [&] {
        if (walk) {
            ArenaVector<SCBlock*> order(&pass);
            benchmark::DoNotOptimize(SCCFG::CollectPostOrderAll(false, s.cfg(), order, true));
        } else {
            ArenaVector<ArenaVector<SCBlock*>*> frontiers(&pass);
            SCCFG::ComputeDominanceFrontiers(s.cfg(), frontiers, true);
            benchmark::DoNotOptimize(frontiers.Data());
        }
        pass.ReleaseAll();
    };
    run();
    for (auto _ : state) run();
    SetUnits(state, s.cfg().CountBlocks());
}

void BM_PropagateCopies(benchmark::State& state, Shape shape) {
    const auto size = static_cast<uint32_t>(state.range(0));
    uint32_t insts = 0;
    TimeOnFreshSessions(
        state, [&](Session& s) { insts = BuildCopyProgram(s.cfg(), shape, size); },
        [](Session& s) { benchmark::DoNotOptimize(s.cfg().PropagateCopies()); });
    SetUnits(state, insts);
}

// Register liveness of the vector class over the copy program (values that
// cross blocks, phis, 64-bit halves); units are instructions. The phis read
// what their predecessors define: a phi reading a value of its own block
// defined after it would hold the value live from the entry down to the
// block, so every block's live sets would grow with the program (12.5
// live-in units an instruction over many small blocks at 20,000
// instructions, 125 at 200,000) and no liveness could keep flat per
// instruction on it; no compile makes that shape.
void BM_Liveness(benchmark::State& state, Shape shape) {
    const auto size = static_cast<uint32_t>(state.range(0));
    uint32_t insts = 0;
    TimeOnFreshSessions(
        state, [&](Session& s) { insts = BuildCopyProgram(s.cfg(), shape, size, PhiInput::Predecessor); },
        [](Session& s) {
            Arena& pass = ir::PassArena(s.compiler());
            SCLiveness live(s.cfg().FirstFunction()->header, SCLiveness::kVector, &pass);
            uint32_t maxId = 0;
            live.Compute(maxId);
            benchmark::DoNotOptimize(maxId);
            pass.ReleaseAll();
        });
    SetUnits(state, insts);
}

// Loop-invariant motion over a nest of loops 50 deep (the invariant adds of
// every body move to the block of the inputs until the peak pressure stops
// them); units are instructions.
void BM_LoopInvariant(benchmark::State& state) {
    const auto size = static_cast<uint32_t>(state.range(0));
    uint32_t insts = 0;
    TimeOnFreshSessions(
        state, [&](Session& s) { insts = BuildLoopNest(s.cfg(), 50, size); },
        [](Session& s) {
            Arena& pass = ir::PassArena(s.compiler());
            benchmark::DoNotOptimize(pass.New<SCLoopInvariant>(s.compiler())->Run());
            pass.ReleaseAll();
        });
    SetUnits(state, insts);
}

// Value numbering and its dominator-scoped step over the same 50-deep loop
// nest: the adds of the inputs repeat in every body, so the step removes
// all but the outermost ones; units are instructions.
void BM_ValueNumbering(benchmark::State& state) {
    const auto size = static_cast<uint32_t>(state.range(0));
    uint32_t insts = 0;
    TimeOnFreshSessions(
        state, [&](Session& s) { insts = BuildLoopNest(s.cfg(), 50, size); },
        [](Session& s) {
            Arena& pass = ir::PassArena(s.compiler());
            auto* vn = pass.New<SC_SCCVN>(s.compiler(), s.cfg(), pass);
            vn->NumberAll();
            benchmark::DoNotOptimize(vn->RunDominatorValueNumbering());
            vn->~SC_SCCVN();
            pass.ReleaseAll();
        });
    SetUnits(state, insts);
}

// The numbering walk's merging for code motion over the same nest: the
// second argument 1 lets loads go up across the arms of a branch (code
// motion alone), 0 merges only into dominating holders. The nest has no
// such loads: the two show what the arm merge costs when it finds none.
void BM_ValueNumberingMotion(benchmark::State& state) {
    const auto size = static_cast<uint32_t>(state.range(0));
    const bool acrossArms = state.range(1) != 0;
    uint32_t insts = 0;
    TimeOnFreshSessions(
        state, [&](Session& s) { insts = BuildLoopNest(s.cfg(), 50, size); },
        [acrossArms](Session& s) {
            Arena& pass = ir::PassArena(s.compiler());
            auto* vn = pass.New<SC_SCCVN>(s.compiler(), s.cfg(), pass);
            vn->EnableMotionMerging(acrossArms);
            vn->NumberAll();
            benchmark::DoNotOptimize(vn->MergedForMotion());
            vn->~SC_SCCVN();
            pass.ReleaseAll();
        });
    SetUnits(state, insts);
}

// Global code motion after value numbering over the same 50-deep loop
// nest: dominance, early blocks, readers and placement of every
// instruction; units are instructions.
void BM_GlobalCodeMotion(benchmark::State& state) {
    const auto size = static_cast<uint32_t>(state.range(0));
    uint32_t insts = 0;
    TimeOnFreshSessions(
        state, [&](Session& s) { insts = BuildLoopNest(s.cfg(), 50, size); },
        [](Session& s) {
            Arena& pass = ir::PassArena(s.compiler());
            auto* gcm = pass.New<SC_SCCGCM>(s.compiler(), s.cfg(), pass);
            gcm->BuildDominanceInfo();
            gcm->PlaceAllEarly();
            gcm->Run();
            benchmark::DoNotOptimize(gcm->Moved());
            gcm->~SC_SCCGCM();
            pass.ReleaseAll();
        });
    SetUnits(state, insts);
}

// The first, early, late and post-wave-control-flow expansion stages, one
// after the other, over a fresh program each time; units are instructions
// times stages, so per_unit is the cost of one stage per instruction of the
// program it was given.
void BM_ExpansionStages(benchmark::State& state, Shape shape) {
    const auto size = static_cast<uint32_t>(state.range(0));
    uint32_t insts = 0;
    const auto stages = [](Session& s) {
        Arena& pass = ir::PassArena(s.compiler());
        benchmark::DoNotOptimize(SCExpanderFirst(s.compiler()).Run());
        pass.ReleaseAll();
        benchmark::DoNotOptimize(SCExpanderEarly(s.compiler()).Run());
        pass.ReleaseAll();
        benchmark::DoNotOptimize(SCExpanderLate(s.compiler()).Run());
        pass.ReleaseAll();
        benchmark::DoNotOptimize(SCExpanderPostWaveCF(s.compiler()).Run());
        pass.ReleaseAll();
    };
    TimeOnFreshSessions(
        state, [&](Session& s) { insts = BuildExpansionProgram(s.cfg(), shape, size); }, stages);
    SetUnits(state, insts * 4);
}

// The operand legaliser over one block of vector adds whose second source
// is a literal (every one gets a move) and adds of inline constants (left
// as they are); units are the instructions it was given.
void BM_Legalizer(benchmark::State& state) {
    const auto size = static_cast<uint32_t>(state.range(0));
    const auto build = [size](Session& s) {
        SCBlock* b = s.cfg().AppendNewBlock();
        s.cfg().AddFunction(b, b)->mainMarker = 1;
        SCInst* last = SCInst::Create(s.compiler(), 824);
        last->SetDst(0, OPERAND_VECTOR_TEMP, static_cast<int32_t>(ir::NextRegNumber(s.compiler(), OPERAND_VECTOR_TEMP)),
                     4);
        last->SetSrcImmed(0, 1);
        b->Append(last);
        for (uint32_t i = 1; i < size; ++i) {
            SCInst* add = SCInst::Create(s.compiler(), 540);
            add->SetDst(0, OPERAND_VECTOR_TEMP,
                        static_cast<int32_t>(ir::NextRegNumber(s.compiler(), OPERAND_VECTOR_TEMP)), 4);
            add->SetSrcOperand(0, last->GetDst(0));
            add->SetSrcImmed(1, i % 2 ? 0x41000000u + i : 0x40000000u);
            b->Append(add);
            last = add;
        }
    };
    TimeOnFreshSessions(state, build, [](Session& s) {
        SCLegalizer(s.compiler()).Run();
        benchmark::DoNotOptimize(SCLegalizer::FindIllegal(s.compiler()));
    });
    SetUnits(state, size);
}

// Wave control flow and the first EXEC clean-up over the graphs of the
// shape, every if header branching on a per-lane compare (or, with
// `uniform`, on an integer compare of a scalar value every lane holds
// alike, which the uniformity analysis finds); units are blocks.
void RunWaveControlFlow(benchmark::State& state, Shape shape, bool uniform) {
    const auto size = static_cast<uint32_t>(state.range(0));
    uint32_t blocks = 0;
    const auto build = [&](Session& s) {
        blocks = BuildGraph(s.cfg(), shape, size);
        for (SCBlock* b = s.cfg().FirstBlock(); b != nullptr; b = b->NextBlock()) {
            if (b->region == nullptr || b->region->header != b || !b->region->IsIfThenElse()) continue;
            SCInst* cond = SCInst::Create(s.compiler(), uniform ? 607 : 601);
            cond->SetDst(0, OPERAND_LANE_MASK_TEMP,
                         static_cast<int32_t>(ir::NextRegNumber(s.compiler(), OPERAND_LANE_MASK_TEMP)), 8);
            if (uniform) {
                SCInst* value = SCInst::Create(s.compiler(), 447);
                value->SetDst(0, OPERAND_SCALAR_TEMP,
                              static_cast<int32_t>(ir::NextRegNumber(s.compiler(), OPERAND_SCALAR_TEMP)), 4);
                value->SetSrcImmed(0, 1);
                b->Append(value);
                static_cast<SCInstVectorOpc*>(cond)->compareCondition = 1;
                cond->SetSrcOperand(0, value->GetDst(0));
            } else {
                cond->SetSrcImmed(0, 0);
            }
            cond->SetSrcImmed(1, 0);
            b->Append(cond);
            SCInst* branch = SCInst::Create(s.compiler(), 284);
            branch->SetSrcOperand(0, cond->GetDst(0));
            b->Append(branch);
        }
    };
    const auto lower = [](Session& s) {
        Arena& pass = ir::PassArena(s.compiler());
        pass.New<SCWaveCFGen>(s.compiler())->Run();
        pass.ReleaseAll();
        SCCleanCFExec(s.compiler(), 0).Run();
        pass.ReleaseAll();
    };
    TimeOnFreshSessions(state, build, lower);
    SetUnits(state, blocks);
}

void BM_WaveControlFlow(benchmark::State& state, Shape shape) { RunWaveControlFlow(state, shape, false); }
void BM_WaveControlFlowUniform(benchmark::State& state, Shape shape) { RunWaveControlFlow(state, shape, true); }

// Float-mode legalisation over the graphs of the shape, four float adds a
// block, every other block asking for round toward zero (so the modes meet
// unsettled at joins and a write goes in about every other block); units are
// instructions.
void BM_FloatModes(benchmark::State& state, Shape shape) {
    const auto size = static_cast<uint32_t>(state.range(0));
    uint32_t insts = 0;
    const auto build = [&](Session& s) {
        BuildGraph(s.cfg(), shape, size / 4);
        insts = 0;
        uint32_t n = 0;
        for (SCBlock* b = s.cfg().FirstBlock(); b != nullptr; b = b->NextBlock(), ++n)
            for (int i = 0; i < 4; ++i) {
                SCInst* add = SCInst::Create(s.compiler(), 540);
                add->SetDst(0, OPERAND_VECTOR_TEMP,
                            static_cast<int32_t>(ir::NextRegNumber(s.compiler(), OPERAND_VECTOR_TEMP)), 4);
                add->SetSrcImmed(0, 0);
                add->SetSrcImmed(1, 0);
                add->AsVectorAlu()->fpRoundMode = n % 2 != 0 ? 4 : 1;
                b->Append(add);
                ++insts;
            }
    };
    TimeOnFreshSessions(state, build, [](Session& s) {
        benchmark::DoNotOptimize(SCLegalizeFloatModes(s.compiler()).Run());
        ir::PassArena(s.compiler()).ReleaseAll();
    });
    SetUnits(state, insts);
}

// The peephole pass over one block of groups its landed patterns rewrite
// (a multiply by 1.0 feeding a multiply-add, a multiply feeding an add, an
// add of a select of two immediates, a select of a compare of its arms, an
// unread carry-out) and plain adds between them; the pattern index is built
// untimed, as a compiler builds it once. Units are the instructions given.
void BM_Peephole(benchmark::State& state) {
    const auto size = static_cast<uint32_t>(state.range(0));
    uint32_t insts = 0;
    const auto build = [&](Session& s) {
        Compiler& c = s.compiler();
        SCBlock* b = s.cfg().AppendNewBlock();
        s.cfg().AddFunction(b, b)->mainMarker = 1;
        const auto op = [&](uint32_t opcode, std::initializer_list<SCOperand*> sources,
                            uint32_t kind = OPERAND_VECTOR_TEMP, int bytes = 4) {
            SCInst* inst = SCInst::Create(c, opcode);
            inst->SetDst(0, kind, static_cast<int32_t>(ir::NextRegNumber(c, kind)), bytes);
            uint32_t i = 0;
            for (SCOperand* src : sources) {
                if (src != nullptr) inst->SetSrcOperand(i, src);
                ++i;
            }
            b->Append(inst);
            ++insts;
            return inst;
        };
        SCInst* x = op(824, {});
        x->SetSrcImmed(0, 0x3F800000);
        insts = 1;
        while (insts < size) {
            SCOperand* v = x->GetDst(0);
            SCInst* one = op(840, {v, nullptr});
            one->SetSrcImmed(1, 0x3F800000);
            SCInst* mad = op(766, {v, v, one->GetDst(0)});
            SCInst* mul = op(832, {mad->GetDst(0), v});
            SCInst* add = op(540, {mul->GetDst(0), v});
            SCInst* cmp = op(604, {add->GetDst(0), v}, OPERAND_LANE_MASK_TEMP, 8);
            SCInst* sel = op(609, {nullptr, nullptr, cmp->GetDst(0)});
            sel->SetSrcImmed(0, 3);
            sel->SetSrcImmed(1, 4);
            SCInst* plus = op(545, {sel->GetDst(0), nullptr});
            plus->SetSrcImmed(1, 10);
            SCInst* lt = op(604, {add->GetDst(0), plus->GetDst(0)}, OPERAND_LANE_MASK_TEMP, 8);
            static_cast<SCInstVectorOpc*>(lt)->compareCondition = 3;
            SCInst* max = op(609, {plus->GetDst(0), add->GetDst(0), lt->GetDst(0)});
            SCInst* carry = op(537, {max->GetDst(0), v});
            x = op(545, {carry->GetDst(0), add->GetDst(0)});
            s.cfg().FindOrAddInstById(x);
        }
    };
    // The index lives in an arena of its own beside the session's, as the
    // compiler keeps it.
    TimeOnFreshSessions(state, build, [](Session& s) {
        Arena& arena = ir::PassArena(s.compiler());
        PeepholePatternIndex index(arena, s.compiler());
        RegisterPeepholePatterns(index);
        SCPeephole pass(s.compiler(), index);
        benchmark::DoNotOptimize(pass.Run());
        arena.ReleaseAll();
    });
    SetUnits(state, insts);
}

// An arena owner that counts what the arena takes from it.
class CountingHost : public ArenaHost {
public:
    void* ClientAllocate(uint32_t bytes) override {
        taken += bytes;
        return std::malloc(bytes);
    }
    void ClientFree(void* memory) override { std::free(memory); }
    size_t taken = 0;

protected:
    void Abandon(int32_t, int32_t) override { std::abort(); }
};

// The pattern index built with every landed family, as a compiler builds it
// once: time and the arena's bytes per pattern registered.
void BM_PeepholeIndex(benchmark::State& state) {
    Session s;
    size_t patterns = 0, bytes = 0;
    for (auto _ : state) {
        CountingHost host;
        Arena arena(&host);
        PeepholePatternIndex index(arena, s.compiler());
        RegisterPeepholePatterns(index);
        patterns = index.Patterns().size();
        bytes = host.taken;
        arena.ReleaseAll();
    }
    state.counters["patterns"] = static_cast<double>(patterns);
    state.counters["bytes_per_pattern"] = patterns != 0 ? static_cast<double>(bytes) / patterns : 0;
    SetUnits(state, static_cast<uint32_t>(patterns));
}

// Every pass at four sizes, each a factor of four apart, in every shape:
// names are BM_<pass>/<shape>/<size>.
// An entry block of `size` instructions, the system values among them (every
// barycentric mode, position, the single-register values) each read by a
// move; returns the instructions made.
uint32_t BuildSystemValueEntry(Session& s, uint32_t size) {
    s.compiler().SetCurrentStage(1);
    uint32_t insts = 0;
    SCCFG& cfg = s.cfg();
    SCBlock* entry = cfg.AppendNewBlock();
    SCBlock* exit = cfg.AppendNewBlock();
    SCBlock::AddSuccessor(entry, exit);
    cfg.AddFunction(entry, exit)->mainMarker = 1;
    for (uint32_t code = 0; code < SCCFG::kSystemValueEntries; ++code) {
        if (code >= 1 && code <= 3) continue; // position is one definition
        auto* def = static_cast<SCInstInternalOp0*>(SCInst::Create(s.compiler(), 320));
        def->op0ArgA = 38;
        def->op0ArgB = code;
        def->SetDst(0, OPERAND_VECTOR_REG, 0, code == 0 ? 16 : code >= 8 ? 8 : 4);
        entry->Append(def);
        ++insts;
    }
    SCInst* first = entry->FirstInst();
    while (insts < size) {
        SCInst* move = SCInst::Create(s.compiler(), 824);
        move->SetDst(0, OPERAND_VECTOR_TEMP, static_cast<int32_t>(insts), 4);
        move->SetSrcOperandSub(0, first->GetDst(0), 0, 4, s.compiler(), 0);
        entry->Append(move);
        ++insts;
    }
    entry->flags |= 0x20;
    return insts;
}

// The pixel stage's system-value placement and the late interface packing
// that places them again, over BuildSystemValueEntry's block; units are
// instructions.
void BM_InterfaceSlotPacking(benchmark::State& state) {
    const auto size = static_cast<uint32_t>(state.range(0));
    uint32_t insts = 0;
    TimeOnFreshSessions(
        state, [&](Session& s) { insts = BuildSystemValueEntry(s, size); },
        [](Session& s) {
            benchmark::DoNotOptimize(s.cfg().PlaceSystemValueRegisters());
            s.cfg().PackInterfaceSlots();
        });
    SetUnits(state, insts);
}

// Its floor: two walks of the same block reading each instruction's opcode
// and nothing else, the memory ahead asked for, as the placements walked it
// before they took the definitions from the graph's list. Past the
// last-level cache such a walk pays memory for every instruction: its
// per-instruction cost grows.
void BM_InterfaceSlotPackingWalks(benchmark::State& state) {
    const auto size = static_cast<uint32_t>(state.range(0));
    uint32_t insts = 0;
    TimeOnFreshSessions(
        state, [&](Session& s) { insts = BuildSystemValueEntry(s, size); },
        [](Session& s) {
            for (int walk = 0; walk < 2; ++walk) {
                uint32_t definitions = 0;
                StreamAhead stream;
                for (SCInst* inst = s.cfg().MainFuncEntry()->FirstInst(); inst != nullptr; inst = inst->NextInBlock()) {
                    stream.At(inst);
                    definitions += inst->opcode == 320;
                }
                benchmark::DoNotOptimize(definitions);
            }
        });
    SetUnits(state, insts);
}

void RegisterSweeps() {
    // The placement reads the entry's few definitions alone, microseconds
    // at either size: the library would choose its rounds from that time,
    // and each round builds the whole block again untimed, for hours at the
    // larger size. A fixed count of rounds instead.
    benchmark::RegisterBenchmark("BM_InterfaceSlotPacking", BM_InterfaceSlotPacking)
        ->Args({20000})
        ->Args({200000})
        ->Iterations(200)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_InterfaceSlotPackingWalks", BM_InterfaceSlotPackingWalks)
        ->Args({20000})
        ->Args({200000})
        ->Unit(benchmark::kMillisecond);
    for (Shape shape : {Shape::StraightLine, Shape::DeepNesting, Shape::SmallBlocks}) {
        const std::string name = ShapeName(shape);
        benchmark::RegisterBenchmark(("BM_DominatorsAndRegions/" + name).c_str(), BM_DominatorsAndRegions, shape)
            ->Args({10000})
            ->Args({40000})
            ->Args({160000})
            ->Args({640000})
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("BM_DominatorQueries/" + name).c_str(), BM_DominatorQueries, shape)
            ->Args({10000})
            ->Args({640000})
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("BM_DominatorsAndRegionsAfterEdit/" + name).c_str(),
                                     BM_DominatorsAndRegionsAfterEdit, shape)
            ->Args({10000})
            ->Args({640000})
            ->Unit(benchmark::kMillisecond);
        // The second argument picks the post-order walk instead of the frontiers.
        benchmark::RegisterBenchmark(("BM_DominanceFrontiers/" + name).c_str(), BM_DominanceFrontiers, shape)
            ->Args({10000, 0})
            ->Args({100000, 0})
            ->Args({10000, 1})
            ->Args({100000, 1})
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("BM_PropagateCopies/" + name).c_str(), BM_PropagateCopies, shape)
            ->Args({25000})
            ->Args({100000})
            ->Args({400000})
            ->Args({1600000})
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("BM_Liveness/" + name).c_str(), BM_Liveness, shape)
            ->Args({20000})
            ->Args({200000})
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("BM_ExpansionStages/" + name).c_str(), BM_ExpansionStages, shape)
            ->Args({20000})
            ->Args({50000})
            ->Args({100000})
            ->Args({200000})
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("BM_LoopInvariant", BM_LoopInvariant)
        ->Args({20000})
        ->Args({200000})
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_ValueNumbering", BM_ValueNumbering)
        ->Args({20000})
        ->Args({200000})
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_ValueNumberingMotion", BM_ValueNumberingMotion)
        ->Args({20000, 0})
        ->Args({20000, 1})
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_GlobalCodeMotion", BM_GlobalCodeMotion)
        ->Args({20000})
        ->Args({200000})
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_Peephole", BM_Peephole)
        ->Args({20000})
        ->Args({200000})
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_PeepholeIndex", BM_PeepholeIndex)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("BM_Legalizer", BM_Legalizer)
        ->Args({20000})
        ->Args({200000})
        ->Unit(benchmark::kMillisecond);
    for (Shape shape : {Shape::DeepNesting, Shape::SmallBlocks})
        benchmark::RegisterBenchmark(("BM_FloatModes/" + std::string(ShapeName(shape))).c_str(), BM_FloatModes, shape)
            ->Args({20000})
            ->Args({200000})
            ->Unit(benchmark::kMillisecond);
    for (Shape shape : {Shape::DeepNesting, Shape::SmallBlocks})
        benchmark::RegisterBenchmark(("BM_WaveControlFlow/" + std::string(ShapeName(shape))).c_str(),
                                     BM_WaveControlFlow, shape)
            ->Args({10000})
            ->Args({100000})
            ->Unit(benchmark::kMillisecond);
    for (Shape shape : {Shape::DeepNesting, Shape::SmallBlocks})
        benchmark::RegisterBenchmark(("BM_WaveControlFlowUniform/" + std::string(ShapeName(shape))).c_str(),
                                     BM_WaveControlFlowUniform, shape)
            ->Args({10000})
            ->Args({100000})
            ->Unit(benchmark::kMillisecond);
}

} // namespace

int main(int argc, char** argv) {
    // The passes hand their arena blocks back after every run. The driver's
    // allocator keeps such memory for reuse; glibc's default would return the
    // large blocks to the system each time, and the larger sizes would
    // measure page faults instead of the compiler.
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    mallopt(M_MMAP_THRESHOLD, 32 << 20); // glibc's largest
    RegisterSweeps();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
