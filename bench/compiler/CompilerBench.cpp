// Hot paths of the shader compiler's front end: decoding the IL token stream,
// reading a 2,000-instruction pixel shader through the IL reader, and the
// front-end graph's dominators on generated graphs of 10,000 and 100,000
// blocks.
#include "support/Arena.h"
#include "core/Compiler.h"
#include "core/CompilerEntry.h"
#include "frontend/Block.h"
#include "frontend/CFG.h"
#include "frontend/Dominator.h"
#include "ilexpand/ExpansionInfo.h"
#include "frontend/IRInst.h"
#include "frontend/ILOpcodeTable.h"
#include "frontend/ILReader.h"
#include "frontend/ILToken.h"
#include "BenchClient.h"
#include "CompilerBenchSupport.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

using namespace sc;

namespace {

constexpr int kInstructions = 2000;

// A pixel shader of kInstructions instructions: arithmetic with swizzles,
// masks and modifiers, input and literal reads, and ifs; all of it has a
// front-end form.
std::vector<uint32_t> PixelShader() {
    std::string text = "il_ps_2_0\ndcl_input_generic_interp(linear) v0\ndcl_output_generic o0\n"
                       "dcl_literal l0, 0x3F800000, 0x00000000, 0x3F000000, 0x40000000\n";
    int emitted = 3;
    for (int i = 0; emitted < kInstructions - 2; ++i) {
        int r = i % 32;
        char line[160];
        switch (i % 8) {
        case 0: std::snprintf(line, sizeof line, "mad r%d, v0, r%d.wzyx, r%d\n", r, i % 16, (r + 1) % 32); break;
        case 1:
            std::snprintf(line, sizeof line, "add r%d.xy__, r%d.yxwz, r%d_neg(xyzw)\n", r, (r + 3) % 32, (r + 5) % 32);
            break;
        case 2: std::snprintf(line, sizeof line, "mul r%d, r%d.x, l0.zzzw\n", r, (r + 7) % 32); break;
        case 3: std::snprintf(line, sizeof line, "sub r%d.x___, r%d, v0.y\n", r, (r + 2) % 32); break;
        case 4: std::snprintf(line, sizeof line, "if_logicalnz r%d.x\n", r); break;
        case 5: std::snprintf(line, sizeof line, "max r%d, r%d_abs, l0.y\n", r, (r + 9) % 32); break;
        case 6: std::snprintf(line, sizeof line, "endif\n"); break;
        default: std::snprintf(line, sizeof line, "rsq r%d.x___, r%d.w\n", r, (r + 11) % 32); break;
        }
        text += line;
        ++emitted;
    }
    text += "mov o0, r0\nendmain\nend\n";
    return bench::Assemble(text);
}

// Decoding alone: opcode, operand counts and every operand's register type
// and number, instruction by instruction, as a consumer of the raw stream.
void BM_DecodeTokens(benchmark::State& state) {
    std::vector<uint32_t> tokens = PixelShader();
    bench::BenchClient client;
    Compiler* compiler = client.Create(14);
    compiler->ResetArenas(true);
    compiler->BuildStageOptions(nullptr);
    compiler->InitialiseControl();
    int64_t instructions = 0;
    for (auto _ : state) {
        compiler->RunGuarded([&] {
            ILReader reader(compiler, tokens.data(), static_cast<uint32_t>(tokens.size()));
            int64_t checksum = 0;
            while (reader.Advance()) {
                for (uint32_t i = 0; i < reader.SourceCount(); ++i) {
                    const uint32_t* operand = reader.Source(i);
                    checksum += ILToken::RegisterType(operand[0]) + ILToken::RegisterNumber(operand[0], operand[1]);
                }
                ++instructions;
            }
            benchmark::DoNotOptimize(checksum);
        });
        compiler->GetArena(CompilerBase::kArenaScratch)->ReleaseAll();
    }
    state.SetItemsProcessed(instructions);
    compiler->Reset(false);
    DestroyCompiler(compiler);
}
BENCHMARK(BM_DecodeTokens)->Unit(benchmark::kMicrosecond);

// A whole compile as the driver calls it: creation of the stage's arenas,
// option sets, the reader over the program, and the unwind at the end.
void BM_CompileReadsPixelShader(benchmark::State& state) {
    std::vector<uint32_t> tokens = PixelShader();
    bench::BenchClient client;
    Compiler* compiler = client.Create(14);
    ShaderInput input{};
    input.tokens = tokens.data();
    input.tokenCount = static_cast<uint32_t>(tokens.size());
    ShaderOutput output{};
    for (auto _ : state) benchmark::DoNotOptimize(CompileShader(compiler, &input, &output));
    state.SetItemsProcessed(state.iterations() * kInstructions);
    DestroyCompiler(compiler);
}
BENCHMARK(BM_CompileReadsPixelShader)->Unit(benchmark::kMicrosecond);

// Building the front-end graph: every delivered instruction becomes a
// front-end instruction with its registers, ifs become structured blocks.
void BM_ReadIntoFrontEndInstructions(benchmark::State& state) {
    std::vector<uint32_t> tokens = PixelShader();
    bench::BenchClient client;
    Compiler* compiler = client.Create(14);
    int64_t instructions = 0;
    for (auto _ : state) {
        compiler->ResetArenas(true);
        compiler->ResetCompileState();
        compiler->BuildStageOptions(nullptr);
        compiler->InitialiseControl();
        compiler->Control()->modeFlags |= kModeFrontEnd;
        int32_t code = compiler->RunGuarded([&] {
            Arena* frontEnd = compiler->EnsureArena(CompilerBase::kArenaFrontEnd);
            ILReader* reader = frontEnd->New<ILReader>(compiler, tokens.data(), static_cast<uint32_t>(tokens.size()));
            CFG* cfg = frontEnd->New<CFG>(compiler);
            compiler->SetFrontEndCFG(cfg);
            ExpandILProgram(reader, compiler);
            instructions += reader->DeliveredCount();
        });
        if (code != 0) {
            state.SkipWithError("the graph build failed");
            break;
        }
        compiler->SetFrontEndCFG(nullptr);
        compiler->Reset(false);
    }
    state.SetItemsProcessed(instructions);
    DestroyCompiler(compiler);
}
BENCHMARK(BM_ReadIntoFrontEndInstructions)->Unit(benchmark::kMicrosecond);

// The shapes the expansion makes, repeated until the graph has `blocks`
// blocks: an if with both arms whose then arm holds a loop with a break,
// and a back edge over every four constructs.
uint32_t BuildConstructGraph(CFG* cfg, FrontEndSession* compiler, uint32_t blocks) {
    Block* current = cfg->EntryBlock();
    uint32_t made = 2;
    auto plain = [&](Block* after) {
        Block* block = Block::Create(Block::Kind::kSimple, cfg, compiler);
        cfg->InsertBlockAfter(after, block);
        ++made;
        return block;
    };
    auto place = [&](Block* after, Block* block) {
        cfg->InsertBlockAfter(after, block);
        ++made;
        return block;
    };
    Block* earlier = nullptr;
    for (uint32_t i = 0; made + 12 < blocks; ++i) {
        Block* header = place(current, Block::CreateIfHeader(cfg, compiler, nullptr, nullptr, false));
        current->AddSuccessor(header);
        Block* then = place(header, header->ThenBlock());
        header->AddSuccessor(then);
        Block* loop = place(then, Block::CreateLoopHeader(cfg, compiler, true, 0));
        then->AddSuccessor(loop);
        Block* body = plain(loop);
        loop->AddSuccessor(body);
        Block* breakBlock = place(body, Block::CreateBreakOrContinue(cfg, compiler, Block::Kind::kBreak, loop, 1));
        body->AddSuccessor(breakBlock);
        Block* footer = place(breakBlock, loop->Footer());
        body->AddSuccessor(footer);
        footer->AddSuccessor(loop);
        Block* post = place(footer, loop->PostLoopFooter());
        breakBlock->AddSuccessor(post);
        Block* elseBlock = plain(post);
        header->AddSuccessor(elseBlock);
        Block* join = place(elseBlock, header->Footer());
        post->AddSuccessor(join);
        elseBlock->AddSuccessor(join);
        // Every fourth construct also leads back to the start of the one
        // four before it: a long back edge across nested frontiers.
        if (i % 4 == 0) earlier = header;
        if (i % 4 == 3) join->AddSuccessor(earlier);
        current = join;
    }
    current->AddSuccessor(cfg->ExitBlock());
    return cfg->BlockCount();
}

// Dominators, depths and frontiers, and each block's answers asked as the
// front end's passes ask them, of a block in hand: its immediate dominator
// and the joins of its frontier, in list order (the clean-ups and the arm
// splitting walk the list asking dominators, phi placement reads frontiers,
// the sinking and guard walks climb dominator chains; none asks a nearest
// common dominator of the analysis). The graph is built, and its blocks
// gathered for the queries, outside the timing, so the rounds time the
// analysis and its answers and not a walk of the block list of their own.
void BM_FrontEndDominators(benchmark::State& state) {
    bench::BenchClient client;
    Compiler* compiler = client.Create(14);
    compiler->ResetArenas(true);
    compiler->ResetCompileState();
    compiler->BuildStageOptions(nullptr);
    compiler->InitialiseControl();
    compiler->Control()->modeFlags |= kModeFrontEnd;
    uint32_t blocks = 0;
    compiler->RunGuarded([&] {
        CFG* cfg = compiler->EnsureArena(CompilerBase::kArenaFrontEnd)->New<CFG>(compiler);
        compiler->SetFrontEndCFG(cfg);
        blocks = BuildConstructGraph(cfg, compiler, static_cast<uint32_t>(state.range(0)));
        std::vector<Block*> listed;
        for (Block* b = cfg->FirstBlock(); b != cfg->ListEnd(); b = static_cast<Block*>(b->next)) listed.push_back(b);
        auto run = [&] {
            benchmark::DoNotOptimize(cfg->ComputeDominators());
            for (Block* b : listed) {
                benchmark::DoNotOptimize(b->ImmediateDominator());
                for (Block* join : b->DominanceFrontier()) benchmark::DoNotOptimize(join);
            }
            compiler->GetArena(CompilerBase::kArenaScratch)->ReleaseAll();
        };
        run();
        for (auto _ : state) run();
    });
    state.counters["units"] = blocks;
    state.counters["per_unit"] = benchmark::Counter(
        static_cast<double>(blocks), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    compiler->SetFrontEndCFG(nullptr);
    compiler->Reset(false);
    DestroyCompiler(compiler);
}
BENCHMARK(BM_FrontEndDominators)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // The compiler hands its arena blocks back after every compile. The
    // driver's allocator keeps such memory for reuse; glibc's default would
    // return it to the system each time and the figures would measure page
    // faults instead of the compiler.
    bench::KeepArenaBlocks();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
