// Encoding: straight programs of 20,000 and 200,000 instructions through the
// assembler pass (operand codes, class encoders, layout), and the same count
// of words through the newest generation's emitter alone. The cost per
// instruction should stay flat and under 100 ns. The wait-counter walk over
// programs of loops full of loads and their uses should stay under 0.5 us
// per instruction.
#include "CFRegion.h"
#include "IRTestHarness.h"
#include "SCArdo4Emitter.h"
#include "SCAssembler.h"
#include "SCInstHsaMem.h"
#include "core/CompilerBase.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

using namespace sc;

namespace {

// Builds a fresh operand on every call, from the arena the instructions live in, so no two
// instructions share one. The size of 4 matches what the callers pass to SetDst.
SCOperand* Reg(IRTestHarness& h, uint32_t kind, int32_t number) {
    SCOperand* op = SCOperand::Allocate(ir::InstArena(h.compiler()));
    op->kind = kind;
    op->number = number;
    op->size = 4;
    return op;
}

// A mix of vector adds, vector moves of literals and scalar adds.
void BuildProgram(IRTestHarness& h, uint32_t size) {
    // One block and no edges, so the whole program is straight-line code.
    auto blocks = h.Graph(1, {});
    for (uint32_t i = 0; i < size; ++i) {
        SCInst* inst = nullptr;
        switch (i % 3) {
        case 0:
            inst = SCInst::Create(h.compiler(), 540);
            // Register numbers wrap at 64: at i = 63 the add writes 63 and reads 0 and 1.
            inst->SetDst(0, OPERAND_VECTOR_REG, static_cast<int32_t>(i % 64), 4);
            inst->SetSrcOperand(0, Reg(h, OPERAND_VECTOR_REG, static_cast<int32_t>((i + 1) % 64)));
            inst->SetSrcOperand(1, Reg(h, OPERAND_VECTOR_REG, static_cast<int32_t>((i + 2) % 64)));
            break;
        case 1:
            inst = SCInst::Create(h.compiler(), 824);
            inst->SetDst(0, OPERAND_VECTOR_REG, static_cast<int32_t>(i % 64), 4);
            // The value changes with i, so no two moves carry the same literal.
            inst->SetSrcImmed(0, 1000 + i);
            break;
        default:
            inst = SCInst::Create(h.compiler(), 330);
            inst->SetDst(0, OPERAND_SCALAR_REG, static_cast<int32_t>(i % 32), 4);
            inst->SetSrcOperand(0, Reg(h, OPERAND_SCALAR_REG, static_cast<int32_t>((i + 1) % 32)));
            inst->SetSrcImmed(1, 3);
            break;
        }
        h.Add(blocks[0], inst);
    }
}

// Uses manual timing so that only Run is measured. Each round builds its own harness and program,
// which keeps an earlier run's effects out of the next one, and that building falls outside the
// clock readings.
void BM_AssembleStraightProgram(benchmark::State& state) {
    const auto size = static_cast<uint32_t>(state.range(0));
    for (auto _ : state) {
        auto h = std::make_unique<IRTestHarness>(IRTestHarness::kChipFamily7);
        BuildProgram(*h, size);
        auto* assembler = ir::PassArena(h->compiler()).New<SCAssembler>(&h->compiler());
        const auto start = std::chrono::steady_clock::now();
        const bool failed = assembler->Run();
        const auto end = std::chrono::steady_clock::now();
        // Run returns true on failure.
        if (failed) state.SkipWithError("encoding failed");
        benchmark::DoNotOptimize(assembler->ProgramDwords());
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
    state.SetItemsProcessed(static_cast<int64_t>(size) * static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_AssembleStraightProgram)->Arg(20000)->Arg(200000)->UseManualTime()->Unit(benchmark::kMicrosecond);

// Loops of three blocks (header, body, latch) one after another, each block
// of 100 instructions: buffer loads into v0-v15 and moves reading them.
void BuildLoops(IRTestHarness& h, uint32_t size) {
    // Each loop holds 3 blocks of 100 instructions, and the added one keeps the total above size:
    // 20,000 gives 67 loops and 20,100 instructions.
    const uint32_t loops = size / 300 + 1;
    std::vector<std::pair<int, int>> edges;
    for (uint32_t l = 0; l < loops; ++l) {
        // Block 0 is the entry, and loop l owns blocks 1 + 3l to 3 + 3l. For l = 1 the edges are 3
        // to 4 (from the previous latch), 4 to 5, 5 to 6, and 6 back to 4.
        const int header = static_cast<int>(1 + 3 * l);
        edges.insert(edges.end(),
                     {{header - 1, header}, {header, header + 1}, {header + 1, header + 2}, {header + 2, header}});
    }
    // The last latch leaves to a final empty block: with 67 loops, 201 to 202, which makes 203
    // blocks.
    edges.emplace_back(static_cast<int>(3 * loops), static_cast<int>(3 * loops + 1));
    auto blocks = h.Graph(3 * loops + 2, edges);
    Arena& arena = ir::InstArena(h.compiler());
    for (uint32_t l = 0; l < loops; ++l) {
        SCBlock* header = blocks[1 + 3 * l];
        // Block 4 + 3l is the one after the loop: the next header, or for the last loop the final
        // block, so the index stays in range.
        auto* loop = arena.New<WhileLoop>(header, blocks[4 + 3 * l], blocks[3 + 3 * l], 1);
        // The loops all hang off the entry block's region, so they are siblings and not nested.
        loop->parent = blocks[0]->region;
        for (uint32_t b = 0; b < 3; ++b) blocks[1 + 3 * l + b]->region = loop;
        for (uint32_t b = 0; b < 3; ++b)
            for (uint32_t i = 0; i < 100; ++i) {
                SCInst* inst = nullptr;
                // In a given block the loads (even i) and the moves (odd i) use registers of
                // opposite parity. The header loads v0, v14, v12 and so on but reads v7, v5; the
                // body loads odd numbers and reads even ones. A move therefore reads what another
                // block loaded, in the header's case over the back edge, and the walk has to carry
                // pending loads across blocks.
                const auto reg = static_cast<int32_t>((i * 7 + b) % 16);
                if (i % 2 == 0) {
                    inst = SCInstUbufLoad::Create(arena, h.compiler(), 508,
                                                  static_cast<int32_t>(ir::NextInstId(h.compiler())));
                    inst->SetDst(0, OPERAND_VECTOR_REG, reg, 4);
                    inst->SetSrcOperand(0, Reg(h, OPERAND_SCALAR_REG, 8));
                } else {
                    inst = SCInst::Create(h.compiler(), 824);
                    // Results go to v32-v47, so a move never overwrites a register that the loads
                    // fill.
                    inst->SetDst(0, OPERAND_VECTOR_REG, 32 + reg, 4);
                    inst->SetSrcOperand(0, Reg(h, OPERAND_VECTOR_REG, reg));
                    inst->SetSrcSlotSize(0, 4);
                }
                h.Add(blocks[1 + 3 * l + b], inst);
            }
    }
}

// Times the two steps directly instead of through Run, with PrepareBlocks ahead of the walk and
// inside the measurement. The graph is rebuilt each round, outside the clock.
void BM_ResolveWaits(benchmark::State& state) {
    const auto size = static_cast<uint32_t>(state.range(0));
    for (auto _ : state) {
        auto h = std::make_unique<IRTestHarness>(IRTestHarness::kChipFamily7);
        BuildLoops(*h, size);
        auto* assembler = ir::PassArena(h->compiler()).New<SCAssembler>(&h->compiler());
        const auto start = std::chrono::steady_clock::now();
        assembler->PrepareBlocks();
        assembler->InsertWaitcnts();
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
    state.SetItemsProcessed(static_cast<int64_t>(size) * static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_ResolveWaits)->Arg(20000)->Arg(200000)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_EmitWords(benchmark::State& state) {
    const auto size = static_cast<uint32_t>(state.range(0));
    IRTestHarness h(IRTestHarness::kChipFamily7);
    Arena& arena = ir::PassArena(h.compiler());
    for (auto _ : state) {
        // A new vector each round, so Size counts that round's output alone.
        auto* code = arena.New<ArenaVector<uint32_t>>(&arena);
        SCArdo4Emitter emitter(&h.compiler(), nullptr);
        emitter.AttachCode(code);
        for (uint32_t i = 0; i < size; ++i) {
            // Alternates the two encodings while the operands cycle through their ranges: at i =
            // 254 the first form gets 254, 511 and 0.
            if (i % 2 == 0)
                emitter.EncodeVOP2(1, i % 256, 256 + (i + 1) % 256, (i + 2) % 256);
            else
                emitter.EncodeVOP3(320 + i % 64, i % 256, 256, 257, 258, 0, 0, 0, 0, 0);
        }
        benchmark::DoNotOptimize(code->Size());
    }
    state.SetItemsProcessed(static_cast<int64_t>(size) * static_cast<int64_t>(state.iterations()));
}
// Without manual time the whole loop body is measured, including the growth of the code vector.
BENCHMARK(BM_EmitWords)->Arg(20000)->Arg(200000)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
