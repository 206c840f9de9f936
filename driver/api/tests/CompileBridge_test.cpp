// The compile bridge through a real compiler: the context's chip and
// generation rules, shader objects of assembled IL, the pool's reuse of
// compilers, and compute pipelines compiled into code objects that readelf
// and the platform's own reader accept.
#include "CompileFixture.h"
#include "CorpusShaders.h"
#include "api/bridge/BridgeResults.h"
#include "api/bridge/CodeObjectWriter.h"
#include "api/bridge/CompileContext.h"
#include "api/bridge/CompileInputs.h"
#include "api/bridge/ComputePipelineBuild.h"
#include "api/bridge/IlShader.h"
#include "core/CodeObjectReader.h"
#include "core/MetroHash64.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using apitest::CodeObject;
using apitest::ContextHolder;
using apitest::Properties;
using apitest::ShaderHolder;
using Gr::CompileContext;

// The chip enum follows the generation and, on two generations, the PCI
// device id; generations outside 1-5 and half a callback pair are refused
// before the memory is touched.
TEST(CompileContext, ChipEnumsAndRefusedCreations) {
    EXPECT_EQ(CompileContext::ChipEnum(1, 0), 11u);
    EXPECT_EQ(CompileContext::ChipEnum(2, 0x67A1), 13u);
    EXPECT_EQ(CompileContext::ChipEnum(2, 0x67A2), 12u);
    EXPECT_EQ(CompileContext::ChipEnum(3, 0x692D), 14u);
    EXPECT_EQ(CompileContext::ChipEnum(3, 0x692F), 15u);
    EXPECT_EQ(CompileContext::ChipEnum(4, 0), 17u);
    EXPECT_EQ(CompileContext::ChipEnum(5, 0), 16u);
    EXPECT_EQ(CompileContext::ChipEnum(6, 0), 0u);

    for (uint32_t generation : {0u, 6u}) {
        const Platform::DeviceProperties p = Properties(generation);
        uint32_t settings = 0;
        std::vector<uint8_t> memory(sizeof(CompileContext), 0xA5);
        CompileContext* context = nullptr;
        EXPECT_EQ(CompileContext::Create({nullptr, &p, &settings}, memory.data(), &context),
                  Gr::BridgeUnsupportedGeneration);
        EXPECT_EQ(context, nullptr);
        EXPECT_EQ(memory, std::vector<uint8_t>(sizeof(CompileContext), 0xA5)) << generation;
    }
    const Platform::DeviceProperties p = Properties(5);
    uint32_t settings = 0;
    Platform::AllocCallbacks half = Platform::DefaultAllocCallbacks();
    half.free = nullptr;
    std::vector<uint8_t> memory(sizeof(CompileContext));
    CompileContext* context = nullptr;
    EXPECT_EQ(CompileContext::Create({&half, &p, &settings}, memory.data(), &context), Platform::ErrorInvalidPointer);
    EXPECT_EQ(CompileContext::Create({nullptr, &p, nullptr}, memory.data(), &context), Platform::ErrorInvalidPointer);

    ContextHolder newest(5);
    ASSERT_EQ(newest.result, Platform::Success);
    EXPECT_EQ(newest.context->CompilerInfo().chip, 16u);
    EXPECT_EQ(newest.context->CompilerInfo().reservedWord, -1);
    EXPECT_EQ(newest.context->UserDataBase(4), 11840);
    EXPECT_EQ(newest.context->IpMajor(), 9u);
    ASSERT_NE(newest.context->BuiltInPixelShader(), nullptr);
    EXPECT_EQ(newest.context->BuiltInPixelShader()->GetStage(), Gr::IlStagePixel);
}

// The size query: 1528 bytes in front of the tokens; no tokens and no
// bytes are refused, each with its own result.
TEST(CompileContext, ShaderObjectSizes) {
    ContextHolder holder(5);
    ASSERT_EQ(holder.result, Platform::Success);
    uint32_t tokens[25] = {};
    Gr::IlShaderCreateInfo info{};
    info.code = tokens;
    info.codeSize = 100;
    Platform::Result result = -1;
    EXPECT_EQ(holder.context->GetShaderObjectSize(info, &result), 1628u);
    EXPECT_EQ(result, Platform::Success);
    info.codeSize = 0;
    holder.context->GetShaderObjectSize(info, &result);
    EXPECT_EQ(result, Gr::BridgeEmptyCode);
    info.code = nullptr;
    holder.context->GetShaderObjectSize(info, &result);
    EXPECT_EQ(result, Platform::ErrorInvalidPointer);
    EXPECT_EQ(holder.context->CreateShaderObject(info, nullptr, nullptr), Platform::ErrorInvalidPointer);
}

// A compute shader of assembled IL: its stage and thread count from the
// prescan, its hash the tokens' MetroHash64 with eight zero bytes behind
// it unless one is given; the re-Z flag fits pixel shaders only, streams
// cut short and groups beyond the limit are refused.
TEST(IlShader, ComputeShaderOfAssembledIl) {
    ContextHolder holder(5);
    ASSERT_EQ(holder.result, Platform::Success);
    const std::vector<uint32_t> tokens = apitest::CorpusShader("cs_add");
    ShaderHolder shader(holder.context, tokens);
    ASSERT_EQ(shader.result, Platform::Success);
    EXPECT_EQ(shader.shader->GetStage(), Gr::IlStageCompute);
    EXPECT_EQ(shader.shader->Prescan().ThreadCount(), 64u);
    uint8_t expected[16] = {};
    Platform::MetroHash64::Hash(tokens.data(), tokens.size() * 4, expected);
    EXPECT_EQ(std::memcmp(shader.shader->Hash(), expected, 16), 0);

    {
        Gr::IlShaderCreateInfo info = shader.info;
        info.hash[3] = 7;
        std::vector<uint8_t> memory(holder.context->GetShaderObjectSize(info, nullptr));
        Gr::IlShader* given = nullptr;
        ASSERT_EQ(holder.context->CreateShaderObject(info, memory.data(), &given), Platform::Success);
        uint8_t hash[16];
        given->GetHash(hash);
        EXPECT_EQ(std::memcmp(hash, info.hash, 16), 0);
        given->Destroy();
    }
    EXPECT_EQ(ShaderHolder(holder.context, tokens, 1).result, Gr::BridgeFlagsDoNotFit);
    std::vector<uint32_t> cut(tokens.begin(), tokens.end() - 1);
    EXPECT_EQ(ShaderHolder(holder.context, cut).result, Gr::BridgeCompileFailed);
    EXPECT_EQ(ShaderHolder(holder.context,
                           apitest::AssembleIl("il_cs_2_0\ndcl_num_thread_per_group 1024, 1, 1\nendmain\nend\n"))
                  .result,
              Platform::Success);
    EXPECT_EQ(ShaderHolder(holder.context,
                           apitest::AssembleIl("il_cs_2_0\ndcl_num_thread_per_group 1025, 1, 1\nendmain\nend\n"))
                  .result,
              Gr::BridgeThreadGroupTooBig);
}

// Two compilers taken at once are two; given back, the next one taken is
// the one returned last, and the pool keeps both.
TEST(CompilerPool, CompilersAreReusedLastInFirstOut) {
    ContextHolder holder(5);
    ASSERT_EQ(holder.result, Platform::Success);
    sc::Compiler* a = holder.context->TakeCompiler();
    sc::Compiler* b = holder.context->TakeCompiler();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    holder.context->ReturnCompiler(a);
    holder.context->ReturnCompiler(b);
    EXPECT_EQ(holder.context->Pool().Count(), 2u);
    sc::Compiler* c = holder.context->TakeCompiler();
    EXPECT_EQ(c, b);
    holder.context->ReturnCompiler(c);
    EXPECT_EQ(CompileContext::MapCompileResult(0), Platform::Success);
    EXPECT_EQ(CompileContext::MapCompileResult(2), Platform::ErrorOutOfMemory);
    EXPECT_EQ(CompileContext::MapCompileResult(1), Gr::BridgeCompileFailed);
}

// 257 compilers fill one block and open a second; taken back, one block is
// freed and the other kept as the spare.
TEST(CompilerPool, BlocksOf256WithOneSpare) {
    ContextHolder holder(5);
    ASSERT_EQ(holder.result, Platform::Success);
    Gr::CompilerPool pool(holder.context);
    std::vector<int> fakes(257);
    for (int& f : fakes) {
        ASSERT_TRUE(pool.Push(reinterpret_cast<sc::Compiler*>(&f)));
    }
    EXPECT_EQ(pool.BlockCount(), 2u);
    for (size_t i = fakes.size(); i-- > 0;) {
        EXPECT_EQ(pool.Pop(), reinterpret_cast<sc::Compiler*>(&fakes[i]));
    }
    EXPECT_EQ(pool.Pop(), nullptr);
    EXPECT_EQ(pool.BlockCount(), 0u);
    EXPECT_TRUE(pool.HasSpareBlock());
    pool.Drain([](sc::Compiler*) {});
}

// A compute pipeline of the corpus shader: a code object whose sections,
// symbols and notes readelf lists in the writer's order, whose registers
// the platform's reader finds, and whose hash ignores nothing it covers.
TEST(ComputePipelineBuild, CodeObjectOfTheAddShader) {
    const apitest::CorpusShaderOnContext cs("cs_add");
    ASSERT_TRUE(cs.Ready());
    Gr::ComputeCompileInput input{};
    input.cs.shader = cs.Shader();
    input.name = "adder";
    CodeObject code{cs.Context()};
    ASSERT_EQ(cs.Context()->CompileComputePipeline(input, &code.image, &code.size), Platform::Success);
    ASSERT_NE(code.image, nullptr);

    Platform::AllocCallbacks callbacks = Platform::DefaultAllocCallbacks();
    Platform::CodeObjectReader reader(&callbacks);
    ASSERT_EQ(reader.Parse(code.image, code.size), Platform::Success);
    uint32_t value = 0;
    ASSERT_TRUE(reader.RegisterValue(0x2E07, &value));
    EXPECT_EQ(value, 64u);
    ASSERT_TRUE(reader.RegisterValue(0x2E08, &value));
    EXPECT_EQ(value, 1u);
    ASSERT_TRUE(reader.RegisterValue(0x2E12, &value));
    EXPECT_NE(value & (1u << 21), 0u);
    EXPECT_TRUE(reader.RegisterValue(0x2E13, &value));
    EXPECT_FALSE(reader.RegisterValue(0x2E2A, &value)) << "no checksum without the chip's feature bit";
    const Platform::PipelineSymbol* main = reader.Symbol(Platform::SymbolEntryPoint(Platform::HwStageCs));
    ASSERT_NE(main, nullptr);
    EXPECT_GT(main->size, 0u);
    uint32_t metadata = 0;
    ASSERT_TRUE(reader.MetadataValue(0x52, &metadata));
    EXPECT_EQ(metadata, 64u);
    ASSERT_TRUE(reader.MetadataValue(0, &metadata));
    uint32_t firstHashWord = 0;
    std::memcpy(&firstHashWord, cs.Shader()->Hash(), 4);
    EXPECT_EQ(metadata, firstHashWord);

    const std::string sections = apitest::ReadElf(code.image, code.size, "-W -S");
    const std::string notes = apitest::ReadElf(code.image, code.size, "-W -n");
    const std::string symbols = apitest::ReadElf(code.image, code.size, "-W -s");
    const std::string header = apitest::ReadElf(code.image, code.size, "-W -h");
    // The relocations name no symbol table (the loader relocates by the
    // .data address alone), which readelf remarks on; nothing else may be.
    std::string remarks = sections;
    const std::string linkRemark = "readelf: Warning: [ 4]: Link field (0) should index a symtab section.\n";
    if (const size_t at = remarks.find(linkRemark); at != std::string::npos) {
        remarks.erase(at, linkRemark.size());
    }
    EXPECT_EQ(remarks.find("Warning"), std::string::npos) << sections;
    EXPECT_EQ(sections.find("Error"), std::string::npos) << sections;
    size_t at = 0;
    for (const char* name : {".shstrtab", ".text", ".data", ".rel.data", ".comment", ".strtab", ".symtab", ".note"}) {
        const size_t found = sections.find(std::string(" ") + name + " ", at);
        ASSERT_NE(found, std::string::npos) << name << "\n" << sections;
        at = found;
    }
    EXPECT_NE(symbols.find("_raruri_cs_main"), std::string::npos) << symbols;
    EXPECT_NE(symbols.find("_raruri_cs_shdr_intrl_tbl"), std::string::npos) << symbols;
    EXPECT_NE(header.find("REL (Relocatable file)"), std::string::npos) << header;
    EXPECT_NE(header.find("ELF64"), std::string::npos) << header;
    EXPECT_NE(notes.find("QVX"), std::string::npos) << notes;
    EXPECT_EQ(notes.find("Warning"), std::string::npos) << notes;

    uint64_t hash = 0;
    uint64_t other = 0;
    ASSERT_EQ(Gr::ComputePipelineBuild::PipelineHash(input, &hash), Platform::Success);
    input.flagsHigh = 1;
    ASSERT_EQ(Gr::ComputePipelineBuild::PipelineHash(input, &other), Platform::Success);
    EXPECT_NE(hash, other);
    input.flagsHigh = 0;
    ASSERT_EQ(Gr::ComputePipelineBuild::PipelineHash(input, &other), Platform::Success);
    EXPECT_EQ(hash, other);
}

// A pipeline without its shader, or with a shader of another stage, is
// refused with both outputs cleared.
TEST(ComputePipelineBuild, MissingAndWrongShaders) {
    ContextHolder holder(5);
    ASSERT_EQ(holder.result, Platform::Success);
    Gr::ComputeCompileInput input{};
    void* image = &input;
    size_t size = 5;
    EXPECT_EQ(holder.context->CompileComputePipeline(input, &image, &size), Platform::ErrorInvalidPointer);
    EXPECT_EQ(image, nullptr);
    EXPECT_EQ(size, 0u);
    input.cs.shader = holder.context->BuiltInPixelShader();
    EXPECT_EQ(holder.context->CompileComputePipeline(input, &image, &size), Gr::BridgeWrongShaderKind);
}

// The register map keeps the first value of a register; metadata keys go
// into the pairs note with the key base added, after the registers.
TEST(CodeObjectWriter, FirstRegisterValueStaysAndMetadataFollows) {
    ContextHolder holder(5);
    ASSERT_EQ(holder.result, Platform::Success);
    Gr::CodeObjectWriter writer(holder.context);
    writer.StartCodeObject();
    const uint32_t code[2] = {0xBF810000u, 0};
    writer.SetText(code, sizeof code);
    writer.AddRegister(0xA204, 1);
    writer.AddRegister(0xA204, 2);
    EXPECT_EQ(writer.RegisterCount(), 1u);
    void* image = nullptr;
    size_t size = 0;
    ASSERT_EQ(writer.Finish(nullptr, 0x1122334455667788ull, 64, 0, &image, &size), Platform::Success);
    EXPECT_EQ(size % 4, 0u);
    Platform::AllocCallbacks callbacks = Platform::DefaultAllocCallbacks();
    Platform::CodeObjectReader reader(&callbacks);
    ASSERT_EQ(reader.Parse(image, size), Platform::Success);
    uint32_t value = 0;
    ASSERT_TRUE(reader.RegisterValue(0xA204, &value));
    EXPECT_EQ(value, 1u);
    ASSERT_TRUE(reader.MetadataValue(0x18, &value));
    EXPECT_EQ(value, 0x55667788u);
    holder.context->FreeMemory(image);
    EXPECT_EQ(writer.Finish(nullptr, 0, 0, 0, nullptr, &size), Platform::ErrorInvalidPointer);
}

} // namespace

namespace {

// Callbacks that count what is live and refuse every allocation after the
// first `budget`.
struct CountingAllocator {
    long budget = -1;
    long made = 0;
    long live = 0;
    static void* Alloc(void* user, uint64_t size, uint64_t alignment, uint32_t kind) {
        auto* self = static_cast<CountingAllocator*>(user);
        if (self->budget >= 0 && self->made >= self->budget) {
            return nullptr;
        }
        ++self->made;
        void* p = Platform::DefaultAlloc(nullptr, size, alignment, kind);
        self->live += p != nullptr ? 1 : 0;
        return p;
    }
    static void Free(void* user, void* memory) {
        --static_cast<CountingAllocator*>(user)->live;
        Platform::DefaultFree(nullptr, memory);
    }
};

// However early the context's memory runs out during a compute pipeline's
// compile, the compile answers out of memory, hands out no code object and
// leaves nothing allocated once the context is gone; with enough memory
// the same compile succeeds.
TEST(ComputePipelineBuild, RunningOutOfMemoryAnywhereLeavesNothingBehind) {
    const std::vector<uint32_t> tokens = apitest::CorpusShader("cs_add");
    const Platform::DeviceProperties properties = Properties(5);
    uint32_t settings = 0;
    bool succeeded = false;
    long refused = 0;
    for (long budget = 0; budget < 4000 && !succeeded; budget += budget < 64 ? 1 : 7) {
        CountingAllocator counting;
        const Platform::AllocCallbacks callbacks{&counting, &CountingAllocator::Alloc, &CountingAllocator::Free};
        std::vector<uint8_t> memory(sizeof(CompileContext));
        CompileContext* context = nullptr;
        ASSERT_EQ(CompileContext::Create({&callbacks, &properties, &settings}, memory.data(), &context),
                  Platform::Success);
        {
            ShaderHolder shader(context, tokens);
            ASSERT_EQ(shader.result, Platform::Success);
            counting.budget = counting.made + budget;
            Gr::ComputeCompileInput input{};
            input.cs.shader = shader.shader;
            void* image = nullptr;
            size_t size = 0;
            const Platform::Result result = context->CompileComputePipeline(input, &image, &size);
            if (result == Platform::Success) {
                succeeded = true;
                EXPECT_NE(image, nullptr);
                context->FreeMemory(image);
            } else {
                ++refused;
                EXPECT_EQ(result, Platform::ErrorOutOfMemory) << "budget " << budget;
                EXPECT_EQ(image, nullptr);
                EXPECT_EQ(size, 0u);
            }
            counting.budget = -1;
        }
        context->Destroy();
        EXPECT_EQ(counting.live, 0) << "budget " << budget;
    }
    EXPECT_TRUE(succeeded);
    // The compiler's own memory comes through the context too: it is made
    // and runs on the callbacks, so early budgets fail inside it.
    EXPECT_GT(refused, 2);
}

// Two threads compiling at once through one context each hold a compiler
// of their own; both code objects are the same.
TEST(ComputePipelineBuild, ConcurrentCompilesShareTheContext) {
    const apitest::CorpusShaderOnContext cs("cs_add");
    ASSERT_TRUE(cs.Ready());
    std::vector<uint8_t> images[2];
    Platform::Result results[2] = {-1, -1};
    auto compile = [&](int i) {
        for (int round = 0; round < 8 && results[i] != Platform::ErrorOutOfMemory; ++round) {
            Gr::ComputeCompileInput input{};
            input.cs.shader = cs.Shader();
            void* image = nullptr;
            size_t size = 0;
            results[i] = cs.Context()->CompileComputePipeline(input, &image, &size);
            if (results[i] != Platform::Success) {
                return;
            }
            images[i].assign(static_cast<uint8_t*>(image), static_cast<uint8_t*>(image) + size);
            cs.Context()->FreeMemory(image);
        }
    };
    std::thread first(compile, 0);
    std::thread second(compile, 1);
    first.join();
    second.join();
    EXPECT_EQ(results[0], Platform::Success);
    EXPECT_EQ(results[1], Platform::Success);
    EXPECT_EQ(images[0], images[1]);
    EXPECT_GE(cs.Context()->Pool().Count(), 1u);
    EXPECT_LE(cs.Context()->Pool().Count(), 2u);
}

} // namespace

namespace {

// Every program of the compiler's IL corpus makes a shader object: the
// prescan walks all its instructions to the end token and takes its stage
// from the header. Cut short by one word, each is refused.
TEST(IlShader, EveryCorpusProgramIsWalkedToItsEnd) {
    ContextHolder holder(5);
    ASSERT_EQ(holder.result, Platform::Success);
    const struct {
        const char* prefix;
        uint32_t stage;
    } kStages[] = {{"cs_", Gr::IlStageCompute}, {"vs_", Gr::IlStageVertex},   {"hs_", Gr::IlStageHull},
                   {"ds_", Gr::IlStageDomain},  {"gs_", Gr::IlStageGeometry}, {"ps_", Gr::IlStagePixel}};
    int programs = 0;
    for (const auto& entry : std::filesystem::directory_iterator(IL_CORPUS_DIR)) {
        const std::string name = entry.path().stem().string();
        if (entry.path().extension() != ".il") {
            continue;
        }
        ++programs;
        const std::vector<uint32_t> tokens = apitest::CorpusShader(name);
        ShaderHolder shader(holder.context, tokens);
        EXPECT_EQ(shader.result, Platform::Success) << name;
        if (shader.shader != nullptr) {
            for (const auto& s : kStages) {
                if (name.rfind(s.prefix, 0) == 0) {
                    EXPECT_EQ(shader.shader->GetStage(), s.stage) << name;
                }
            }
        }
        const std::vector<uint32_t> cut(tokens.begin(), tokens.end() - 1);
        EXPECT_EQ(ShaderHolder(holder.context, cut).result, Gr::BridgeCompileFailed) << name;
    }
    EXPECT_GT(programs, 0);
}

// Instructions whose operand counts come from the token or the operands
// are walked as the compiler reads them: a vertex transform has as many
// destinations as its control says and one more source, a descriptor set on
// a constant buffer one more source. Each of their operands is one temp
// register word, which read as an instruction would name none.
TEST(IlShader, OperandCountsOutsideTheOpcodeTable) {
    ContextHolder holder(5);
    ASSERT_EQ(holder.result, Platform::Success);
    constexpr uint32_t kTemp = 4u << 16;
    constexpr uint32_t kConstantBuffer = 63u << 16;
    const struct {
        const char* what;
        std::vector<uint32_t> instruction;
    } cases[] = {{"transform_vertices", {793u | 2u << 16, kTemp, kTemp | 1, kTemp, kTemp, kTemp}},
                 {"set_descriptor", {749u, kConstantBuffer, kTemp, kTemp}}};
    for (const auto& c : cases) {
        const std::vector<uint32_t> program = apitest::AssembleIl("il_vs_2_0\nendmain\nend\n");
        std::vector<uint32_t> tokens(program.begin(), program.begin() + 2);
        tokens.insert(tokens.end(), c.instruction.begin(), c.instruction.end());
        tokens.insert(tokens.end(), program.begin() + 2, program.end());
        EXPECT_EQ(ShaderHolder(holder.context, tokens).result, Platform::Success) << c.what;
    }
}

} // namespace

namespace {

// The compiler's file callbacks: a file written in binary mode reads back
// the same; a mode the platform has no code for opens nothing; writes
// report their count whatever they could do, reads what they read.
TEST(CompileContext, CompilerFileCallbacks) {
    ContextHolder holder(5);
    ASSERT_EQ(holder.result, Platform::Success);
    const sc::CompilerCreateInfo& info = holder.context->CompilerInfo();
    char path[] = "/tmp/valtor-compilerfile-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    void* file = info.openFile(info.userData, path, "wb");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(info.writeFile(info.userData, file, "listing", 7), 7u);
    EXPECT_EQ(info.writeFile(info.userData, file, nullptr, 5), 5u);
    info.closeFile(info.userData, file);
    file = info.openFile(info.userData, path, "rb");
    ASSERT_NE(file, nullptr);
    char buffer[16] = {};
    EXPECT_EQ(info.readFile(info.userData, file, buffer, sizeof buffer), 7u);
    EXPECT_EQ(std::string(buffer), "listing");
    EXPECT_EQ(info.readFile(info.userData, file, nullptr, 4), 0u);
    info.closeFile(info.userData, file);
    EXPECT_EQ(info.openFile(info.userData, path, "r+"), nullptr);
    EXPECT_EQ(info.openFile(info.userData, "/nonexistent-folder/file", "rb"), nullptr);
    info.closeFile(info.userData, nullptr);
    std::remove(path);
    EXPECT_EQ(info.query(info.userData), 4u);
    EXPECT_EQ(info.codeAux(info.userData), 0);

    sc::CodeBufferDesc desc = {};
    void* code = info.allocCodeBuffer(info.userData, 33, &desc, 6);
    ASSERT_NE(code, nullptr);
    EXPECT_EQ(desc.length, 64u);
    EXPECT_EQ(desc.buffer, code);
    EXPECT_EQ(static_cast<uint8_t*>(code)[63], 0);
    EXPECT_EQ(info.allocCodeBuffer(info.userData, 33, nullptr, 6), nullptr);
    EXPECT_EQ(info.releaseCodeBuffer(info.userData, code, nullptr), 2);
    EXPECT_EQ(info.releaseCodeBuffer(info.userData, code, &desc), 0);
    EXPECT_EQ(desc.buffer, nullptr);
    EXPECT_EQ(desc.length, 0u);
}

} // namespace
