// The hardware workarounds and bounds checks the bridge's options ask the
// compiler for, per family, and every corpus program compiled with the
// bridge's options and user data on every family: the workarounds change
// code, never whether a program compiles, and every stage takes the user
// data the bridge gives it.
#include "BridgeStageInput.h"
#include "CorpusShaders.h"
#include "core/ExternalOptionNames.h"
#include "core/target/TargetInfos.h"
#include "ir/SCTargetInfo.h"
#include "session/ShaderOutput.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

using apitest::BridgeInput;
using apitest::ChipCompiler;
using apitest::HwStageOf;
using Chip = apitest::BridgeChip;
constexpr const auto& kChips = apitest::kBridgeChips;

constexpr uint32_t kStoreCoalescing = 119;
constexpr uint32_t kScratchBounds = 194;
constexpr uint32_t kMinMaxDenormals = 202;
constexpr const char* kScratchBoundsName = "SCOption_ARDO4_ADD_SCRATCH_BOUNDS_CHECK";
constexpr const char* kStoreCoalescingName = "SCOption_KEL50_STORE_COALESCE_WORKAROUND_BUG452151";
constexpr const char* kMinMaxDenormalsName = "SCOption_MIN_MAX_DENORM_WORKAROUND";

void SetNamed(uint32_t (&words)[7], const char* name, bool on) {
    for (uint32_t n = 0; n < sc::kExternalOptionCount; ++n)
        if (std::strcmp(sc::kExternalOptionNames[n], name) == 0) {
            if (on)
                words[n / 32] |= 1u << (n % 32);
            else
                words[n / 32] &= ~(1u << (n % 32));
            return;
        }
    ADD_FAILURE() << name;
}

// The newest generation asks for the scratch bounds checks and for neither
// of the two other workarounds; the older ones ask for the min-max fix-up
// always and for the store-coalescing workaround where the context's
// revision needs it (the second generation's revision 6), never for the
// scratch bounds checks.
TEST(BridgeWorkarounds, EachGenerationAsksForItsOwnWorkarounds) {
    struct Case {
        uint32_t chip, generation, revision;
        bool scratchBounds, storeCoalescing, minMax;
    };
    const Case cases[] = {{11, 1, 1, false, false, true}, {12, 2, 1, false, false, true},
                          {12, 2, 6, false, true, true},  {14, 3, 1, false, false, true},
                          {17, 4, 1, false, false, true}, {16, 5, 1, true, false, false}};
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "chip " << k.chip << ", revision " << k.revision);
        BridgeInput bridge(apitest::CorpusShader("cs_add"), k.generation, k.revision);
        ChipCompiler c(k.chip);
        c.compiler->ResetArenas(true);
        c.compiler->ResetCompileState();
        c.compiler->BuildStageOptions(bridge.input.optionWords);
        EXPECT_EQ(c.compiler->TestOption(kScratchBounds), k.scratchBounds);
        EXPECT_EQ(c.compiler->TestOption(kStoreCoalescing), k.storeCoalescing);
        EXPECT_EQ(c.compiler->TestOption(kMinMaxDenormals), k.minMax);
        c.compiler->Reset(false);
    }
}

// The user data the bridge gives a stage is what the chip's compiler
// keeps ahead of the stage's own, for every stage the bridge compiles
// alone and the halves of the newest generation's merged stages.
TEST(BridgeWorkarounds, TheBridgesUserDataIsWhatTheCompilerReserves) {
    // The compiler's stage numbers of the IL stages (compute, vertex, hull,
    // domain, geometry, pixel).
    constexpr uint32_t kCompilerStage[] = {sc::kStageCompute, sc::kStageVertex,   sc::kStageHull,
                                           sc::kStageDomain,  sc::kStageGeometry, sc::kStagePixel};
    for (const Chip& chip : kChips) {
        ChipCompiler c(chip.chip);
        sc::SCTargetInfo* target =
            sc::CreateTargetInfo(*c.compiler->EnsureArena(sc::CompilerBase::kArenaMachineIR), c.compiler->Family());
        for (uint32_t stage = Gr::IlStageCompute; stage <= Gr::IlStagePixel; ++stage) {
            std::vector<uint32_t> hwStages{HwStageOf(stage)};
            if (chip.generation == 5 && stage == Gr::IlStageVertex) hwStages = {sc::kHwLocal, sc::kHwExport, 7};
            if (chip.generation == 5 && stage == Gr::IlStageGeometry) hwStages.push_back(sc::kHwGeometry);
            for (uint32_t hw : hwStages)
                EXPECT_EQ(Gr::StageProgram::DriverUserData(chip.generation, stage, hw),
                          target->ReservedUserDataRegisters(kCompilerStage[stage], hw))
                    << "chip " << chip.chip << ", stage " << stage << " as " << hw;
        }
    }
}

// The bridge's input compiled by a compiler of the chip.
int32_t Compile(uint32_t chip, sc::ShaderInput input, const char** refusal, uint32_t* bytes) {
    ChipCompiler c(chip);
    sc::ShaderOutput output{};
    sc::CodeBufferDesc code{}, copy{};
    output.code = &code;
    output.copyShaderCode = &copy;
    output.size = sizeof(output);
    const int32_t result = sc::CompileShader(c.compiler, &input, &output);
    *refusal = c.compiler->LastRefusal();
    *bytes = result == 0 ? output.codeLenInByte : 0;
    return result;
}

// Every corpus program on every family ends alike with the bridge's options
// and user data, without the three workarounds and with all of them: a
// program they change compiles with them, and none is refused by one of
// their names. Every stage takes the bridge's user data (the compiler ends
// a stage given fewer registers than it reserves with 1), and a program
// that does not compile names why.
TEST(BridgeWorkarounds, EveryCorpusProgramCompilesWithTheBridgesInputOnEveryFamily) {
    int compiled = 0, changed = 0;
    for (const auto& entry : std::filesystem::directory_iterator(IL_CORPUS_DIR)) {
        if (entry.path().extension() != ".il") continue;
        const std::string name = entry.path().stem().string();
        for (const Chip& chip : kChips) {
            SCOPED_TRACE(testing::Message() << name << " on chip " << chip.chip);
            BridgeInput bridge(apitest::CorpusShader(name), chip.generation);
            sc::ShaderInput without = bridge.input;
            sc::ShaderInput all = bridge.input;
            for (const char* option : {kScratchBoundsName, kStoreCoalescingName, kMinMaxDenormalsName}) {
                SetNamed(without.optionWords, option, false);
                SetNamed(all.optionWords, option, true);
            }
            const char* refusal = nullptr;
            uint32_t baseBytes = 0, bytes = 0;
            const int32_t base = Compile(chip.chip, without, &refusal, &baseBytes);
            EXPECT_NE(base, 1);
            EXPECT_TRUE(base == 0 || refusal != nullptr) << base;
            for (const sc::ShaderInput* input : {&bridge.input, &all}) {
                const int32_t result = Compile(chip.chip, *input, &refusal, &bytes);
                changed += bytes != baseBytes;
                EXPECT_EQ(result, base) << (input == &all ? "with all three" : "with the bridge's");
                if (refusal == nullptr) continue;
                for (const char* pass :
                     {"store coalescing workaround", "scratch bounds checks", "min-max denormal workaround"}) {
                    EXPECT_STRNE(refusal, pass);
                }
            }
            compiled += base == 0;
        }
    }
    EXPECT_GT(compiled, 0);
    // The store bounds checks and the min-max fix-up change some of them.
    EXPECT_GT(changed, 0);
}

} // namespace
