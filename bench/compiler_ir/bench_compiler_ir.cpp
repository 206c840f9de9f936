// Dominators and regions on generated graphs of 10,000 and 40,000 blocks,
// and copy propagation over 100,000 and 400,000 instructions; the counters
// give the time per block and per instruction, which must stay flat as the
// size grows.
#include "CFRegion.h"
#include "DominatorBase.h"
#include "IRContext.h"
#include "SCBlock.h"
#include "SCCFG.h"
#include "SCDominanceInfo.h"
#include "SCInst.h"
#include "SCTargetInfo.h"
#include "core/Compiler.h"
#include "core/CompilerEntry.h"
#include "tools/FakeClient.h"

#include <benchmark/benchmark.h>

#include <vector>

using namespace sc;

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

// A function of `count` blocks: a chain of diamonds, every fourth one inside
// a loop, with regions for the loops and the conditionals.
void BuildStructuredGraph(SCCFG& cfg, uint32_t count) {
    Arena& arena = ir::InstArena(*cfg.compiler);
    SCBlock* entry = cfg.AppendNewBlock();
    std::vector<SCBlock*> blocks{entry};
    SCBlock* tail = entry;
    while (blocks.size() + 5 < count) {
        SCBlock* header = cfg.AppendNewBlock();
        SCBlock* then = cfg.AppendNewBlock();
        SCBlock* otherwise = cfg.AppendNewBlock();
        SCBlock* join = cfg.AppendNewBlock();
        SCBlock::AddSuccessor(tail, header);
        SCBlock::AddSuccessor(header, then);
        SCBlock::AddSuccessor(header, otherwise);
        SCBlock::AddSuccessor(then, join);
        SCBlock::AddSuccessor(otherwise, join);
        auto* cond = arena.New<IfThenElse>(header, join);
        for (SCBlock* b : {header, then, otherwise, join}) b->region = cond;
        if (blocks.size() % 4 == 1) {
            SCBlock::AddSuccessor(join, header);
            auto* loop = arena.New<WhileLoop>(header, join, join, 1);
            cond->parent = loop;
        }
        blocks.insert(blocks.end(), {header, then, otherwise, join});
        tail = join;
    }
    SCBlock* exit = cfg.AppendNewBlock();
    SCBlock::AddSuccessor(tail, exit);
    FuncRegion* f = cfg.AddFunction(entry, exit);
    f->mainMarker = 1;
}

void BM_DominatorsAndRegions(benchmark::State& state) {
    Session s;
    BuildStructuredGraph(s.cfg(), static_cast<uint32_t>(state.range(0)));
    const uint32_t blocks = s.cfg().CountBlocks();
    Arena& pass = ir::PassArena(s.compiler());
    int32_t depthSum = 0;
    for (auto _ : state) {
        s.cfg().BuildDominators();
        for (SCBlock* b = s.cfg().FirstBlock(); b != nullptr; b = b->NextBlock())
            b->ipdom = b->pdomFirstChild = b->pdomNextSibling = nullptr;
        auto* post = pass.New<SCPostDominator>(s.cfg());
        post->Compute(false);
        auto* info = pass.New<SCDominanceInfo>(&pass, &s.cfg(), false);
        info->Build();
        info->BuildAncestorTable();
        for (SCBlock* b = s.cfg().FirstBlock(); b != nullptr; b = b->NextBlock()) {
            depthSum += b->region ? b->region->LoopDepth() : 0;
            benchmark::DoNotOptimize(info->NearestCommonDominator(b, s.cfg().LastBlock()));
        }
        pass.ReleaseAll();
    }
    benchmark::DoNotOptimize(depthSum);
    state.counters["blocks"] = blocks;
    state.counters["per_block"] = benchmark::Counter(
        static_cast<double>(blocks), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_DominatorsAndRegions)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond);

// Blocks of ten instructions: values, moves of them, single-value phis,
// combines, and a required result per block; a third of the values is dead.
uint32_t BuildCopyStream(Session& s, uint32_t count) {
    SCCFG& cfg = s.cfg();
    Compiler& c = s.compiler();
    SCBlock* entry = cfg.AppendNewBlock();
    SCBlock* prev = entry;
    uint32_t made = 0;
    auto def = [&](uint32_t opcode, int size = 4) {
        SCInst* inst = SCInst::Create(c, opcode);
        inst->SetDst(0, OPERAND_VECTOR_TEMP, static_cast<int32_t>(c.RegisterCounter(OPERAND_VECTOR_TEMP)++), size);
        ++made;
        return inst;
    };
    while (made + 10 <= count) {
        SCBlock* b = cfg.AppendNewBlock();
        SCBlock::AddSuccessor(prev, b);
        SCInst* a = def(539);
        a->SetSrcImmed(0, made);
        a->SetSrcImmed(1, 1);
        b->Append(a);
        SCInst* mov = def(824);
        mov->SetSrcOperand(0, a->GetDst(0));
        b->Append(mov);
        SCInst* phi = def(311);
        phi->SetSrcOperand(0, mov->GetDst(0));
        b->InsertAfterPhis(phi);
        SCInst* lo = def(539);
        lo->SetSrcOperand(0, phi->GetDst(0));
        lo->SetSrcOperand(1, mov->GetDst(0));
        b->Append(lo);
        SCInst* combine = def(307, 8);
        combine->SetSrcOperand(0, lo->GetDst(0));
        combine->SetSrcOperand(1, mov->GetDst(0));
        b->Append(combine);
        SCInst* high = def(824);
        high->SetSrcOperandSub(0, combine->GetDst(0), 4, 4, c, 0);
        b->Append(high);
        for (int dead = 0; dead < 3; ++dead) {
            SCInst* d = def(539);
            d->SetSrcOperand(0, high->GetDst(0));
            d->SetSrcOperand(1, lo->GetDst(0));
            b->Append(d);
        }
        SCInst* result = def(539);
        result->SetSrcOperand(0, high->GetDst(0));
        result->SetSrcOperand(1, lo->GetDst(0));
        b->Append(result);
        cfg.FindOrAddInstById(result);
        prev = b;
    }
    SCBlock* exit = cfg.AppendNewBlock();
    SCBlock::AddSuccessor(prev, exit);
    cfg.AddFunction(entry, exit)->mainMarker = 1;
    return made;
}

void BM_PropagateCopies(benchmark::State& state) {
    uint32_t insts = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto* s = new Session();
        insts = BuildCopyStream(*s, static_cast<uint32_t>(state.range(0)));
        state.ResumeTiming();
        benchmark::DoNotOptimize(s->cfg().PropagateCopies());
        state.PauseTiming();
        delete s;
        state.ResumeTiming();
    }
    state.counters["instructions"] = insts;
    state.counters["per_instruction"] = benchmark::Counter(
        static_cast<double>(insts), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PropagateCopies)->Arg(100000)->Arg(400000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
