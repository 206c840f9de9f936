/*
 * Tests the free functions through which a client creates, uses and destroys a compiler, along
 * with the tables that translate chip enums and result codes. A fake client supplies the callbacks
 * and counts allocations, so failed creations and compiles can be checked for leaks. Many inputs
 * are just two words, the second being the header that names the shader type. Such a stream is
 * enough to reach the input checks and the stage tables, but too short to compile.
 */
#include "core/Compiler.h"
#include "core/CompilerEntry.h"
#include "frontend/HwLimits.h"
#include "tools/FakeClient.h"

#include <gtest/gtest.h>

using namespace sc;

namespace {

TEST(MapChipFamily, TableOfChipEnums) {
    const uint32_t expected[][2] = {{11, 1}, {12, 2}, {13, 3}, {14, 4}, {15, 5}, {16, 7}, {17, 6}, {10, 0}, {18, 0}};
    for (auto& row : expected) {
        // Starts at 99 so that a family of 0, expected for the enums 10 and 18 outside the table,
        // is told apart from a result never written.
        uint32_t family = 99;
        MapChipFamily(&family, row[0]);
        EXPECT_EQ(family, row[1]) << row[0];
    }
}

// Several internal codes share one result: 4, 41, -1 and kErrorNotSupported all become 5. Others
// pass unchanged, such as 2 and 12, while 3 becomes 20.
TEST(MapCompilerResult, MapsInternalCodes) {
    const int32_t expected[][2] = {{0, 0},
                                   {2, 2},
                                   {3, 20},
                                   {4, 5},
                                   {13, 4},
                                   {12, 12},
                                   {22, 21},
                                   {40, 34},
                                   {41, 5},
                                   {-1, 5},
                                   {CompilerBase::kErrorNotSupported, 5}};
    for (auto& row : expected) EXPECT_EQ(MapCompilerResult(row[0]), row[1]) << row[0];
}

TEST(CreateCompiler, RefusesMissingCallbacksWithoutCallingAny) {
    using Field = void (*)(CompilerCreateInfo&);
    // Each entry spoils one field of an otherwise complete description. Seven clear a callback;
    // the eighth makes last non-null, which is refused too.
    const Field breakers[] = {
        [](CompilerCreateInfo& i) { i.allocate = nullptr; },  [](CompilerCreateInfo& i) { i.free = nullptr; },
        [](CompilerCreateInfo& i) { i.query = nullptr; },     [](CompilerCreateInfo& i) { i.openFile = nullptr; },
        [](CompilerCreateInfo& i) { i.closeFile = nullptr; }, [](CompilerCreateInfo& i) { i.writeFile = nullptr; },
        [](CompilerCreateInfo& i) { i.readFile = nullptr; },  [](CompilerCreateInfo& i) { i.last = &i; },
    };
    for (Field breaker : breakers) {
        FakeClient client;
        CompilerCreateInfo info = client.CreateInfo(14);
        breaker(info);
        EXPECT_EQ(CreateCompiler(&info, client.Reserved()), nullptr);
        // Refusal has to come before the first allocation, so the total count is checked and not
        // just the live one.
        EXPECT_EQ(client.AllocationCount(), 0u);
    }
    FakeClient client;
    CompilerCreateInfo info = client.CreateInfo(14);
    EXPECT_EQ(CreateCompiler(&info, nullptr), nullptr);
    EXPECT_EQ(client.AllocationCount(), 0u);
}

TEST(CreateCompiler, EveryFamilyGetsItsHardwareObjectAndReleasesEverything) {
    for (uint32_t chip = 11; chip <= 17; ++chip) {
        FakeClient client;
        Compiler* compiler = client.Create(chip);
        ASSERT_NE(compiler, nullptr) << chip;
        EXPECT_NE(compiler->HardwareObject(), nullptr);
        EXPECT_EQ(compiler->ErrorCode(), 0);
        DestroyCompiler(compiler);
        EXPECT_EQ(client.LiveAllocations(), 0u) << chip;
    }
}

TEST(CreateCompiler, OutOfMemoryAtAnyPointLeavesNothingAllocated) {
    // Storage, one byte, compile control, chip object, hardware object.
    for (long budget = 0; budget < 5; ++budget) {
        FakeClient client;
        client.FailAfter(budget);
        Compiler* compiler = client.Create(14);
        if (compiler) {
            // Only the hardware objects could not be made: compiles fail with 2.
            EXPECT_EQ(compiler->HardwareObject(), nullptr);
            // Lifts the limit, so the out-of-memory result below comes from the missing hardware
            // object and not from a new failed allocation.
            client.FailAfter(-1);
            uint32_t tokens[] = {0, 0x00010200u};
            ShaderInput input{};
            input.tokens = tokens;
            input.tokenCount = 2;
            ShaderOutput output{};
            EXPECT_EQ(CompileShader(compiler, &input, &output), kCompileResultOutOfMemory);
            DestroyCompiler(compiler);
        }
        EXPECT_EQ(client.LiveAllocations(), 0u) << budget;
    }
}

// Chip 18 maps to family 0, yet creation succeeds and the error shows up only when compiling. The
// second compile checks that the first did not clear it.
TEST(CompileShader, UnknownChipGivesResultTwelveOnEveryCompile) {
    FakeClient client;
    Compiler* compiler = client.Create(18);
    ASSERT_NE(compiler, nullptr);
    uint32_t tokens[] = {0, 0x00010200u};
    ShaderInput input{};
    input.tokens = tokens;
    input.tokenCount = 2;
    ShaderOutput output{};
    EXPECT_EQ(CompileShader(compiler, &input, &output), 12);
    EXPECT_EQ(CompileShader(compiler, &input, &output), 12);
    DestroyCompiler(compiler);
    EXPECT_EQ(client.LiveAllocations(), 0u);
}

TEST(CompileShader, MissingOrUnreadableInputFailsWithoutSuccess) {
    FakeClient client;
    Compiler* compiler = client.Create(14);
    ShaderOutput output{};
    EXPECT_EQ(CompileShader(compiler, nullptr, &output), 1);
    ShaderInput noTokens{};
    EXPECT_EQ(CompileShader(compiler, &noTokens, &output), 1);
    uint32_t badType[] = {0, 0x00090200u, 43u, 40u}; // shader type 9
    ShaderInput unknownStage{};
    unknownStage.tokens = badType;
    unknownStage.tokenCount = 4;
    // Calls the member function to see the internal code before it is mapped to a client result.
    // Its output comes before its input, the reverse of the free function.
    EXPECT_EQ(compiler->CompileShader(&output, &unknownStage, nullptr), CompilerBase::kErrorMalformedIL);
    uint32_t tokens[] = {0, 0x00010200u};
    ShaderInput input{};
    input.tokens = tokens;
    input.tokenCount = 2; // no endmain: the stream ends inside the program
    EXPECT_EQ(CompileShader(compiler, &input, &output), kCompileResultFailed);
    // The last slot holds an input without tokens, which must fail the whole pipeline; a null slot
    // only means that the stage is absent.
    ShaderInput* pipeline[5] = {&input, nullptr, nullptr, nullptr, &noTokens};
    ShaderOutput outputs[6] = {};
    ShaderOutput* outputPointers[6] = {&outputs[0], &outputs[1], &outputs[2], &outputs[3], &outputs[4], &outputs[5]};
    EXPECT_NE(CompilePipeline(compiler, pipeline, outputPointers), 0);
    DestroyCompiler(compiler);
    EXPECT_EQ(client.LiveAllocations(), 0u);
}

TEST(CompileShader, NullCompilerGivesThree) {
    ShaderInput input{};
    ShaderOutput output{};
    EXPECT_EQ(CompileShader(nullptr, &input, &output), kCompileResultNoCompiler);
    // The arrays are null as well, so the compiler has to be checked before either is read.
    EXPECT_EQ(CompilePipeline(nullptr, nullptr, nullptr), kCompileResultNoCompiler);
}

TEST(CompileShader, StoresInputAtItsStageAndOutputInEveryHardwareEntry) {
    FakeClient client;
    Compiler* compiler = client.Create(14);
    uint32_t tokens[] = {0, 0x00010200u}; // pixel shader header only
    ShaderInput input{};
    input.tokens = tokens;
    input.tokenCount = 2;
    ShaderOutput output{};
    // The result is ignored because this stream cannot compile. The tables must be filled even so.
    CompileShader(compiler, &input, &output);
    EXPECT_EQ(compiler->StageInput(kTablePixelInput), &input);
    EXPECT_EQ(compiler->StageInput(kTableVertexInput), nullptr);
    // One shader can end up in different hardware stages, so its output is stored under a run of
    // consecutive table entries, both ends included.
    for (uint32_t entry = kTablePixelOutput; entry <= kTableExportOutput; ++entry)
        EXPECT_EQ(compiler->StageOutput(entry), &output) << entry;
    EXPECT_EQ(compiler->StageOutput(kTableExportGeometryOutput), nullptr);
    EXPECT_EQ(compiler->ActiveDumpScope(), nullptr);
    DestroyCompiler(compiler);
}

TEST(CompilePipeline, FamilyFourStoresSixOutputs) {
    FakeClient client;
    Compiler* compiler = client.Create(14);
    ShaderOutput vertex{}, pixel{};
    ShaderOutput* outputs[6] = {nullptr, nullptr, nullptr, nullptr, &vertex, &pixel};
    // With all inputs null there is nothing to compile and the result is 0, but the outputs are
    // stored all the same. Index 4 goes to the vertex entry and index 5 to the pixel entry.
    ShaderInput* inputs[5] = {};
    EXPECT_EQ(CompilePipeline(compiler, inputs, outputs), 0);
    EXPECT_EQ(compiler->StageOutput(kTableVertexOutput), &vertex);
    EXPECT_EQ(compiler->StageOutput(kTablePixelOutput), &pixel);
    EXPECT_EQ(compiler->StageOutput(kTableLocalOutput), nullptr);
    DestroyCompiler(compiler);
    EXPECT_EQ(client.LiveAllocations(), 0u);
}

TEST(ShaderInputGetStage, ReadsShaderTypeOfHeader) {
    const uint32_t cases[][2] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {0xFF, 6}};
    for (auto& c : cases) {
        // The type sits from bit 16 upwards in the second word, so type 5 gives 0x00050200. Type
        // 0xFF lies outside the known range and yields 6.
        uint32_t tokens[] = {0, (c[0] << 16) | 0x0200u};
        ShaderInput input{};
        input.tokens = tokens;
        input.tokenCount = 2;
        EXPECT_EQ(ShaderInput::GetStage(&input), c[1]);
    }
    // With one token there is no header word to read, and the answer is again 6.
    ShaderInput truncated{};
    uint32_t one = 0;
    truncated.tokens = &one;
    truncated.tokenCount = 1;
    EXPECT_EQ(ShaderInput::GetStage(&truncated), 6u);
}

} // namespace
