/*
 * Writes a ShaderInput as text, one formatted piece at a time, in a fixed order: integer, bool and
 * float constants per stage, the three availability sets, the option words with the names of the
 * set options, and last the scheduling requests. Each piece goes through PrintThroughCallback,
 * which turns its variable arguments into the va_list the client's function takes. No text is
 * buffered here, so a line built from several calls depends on their order.
 */
#include "SourceShaderDump.h"

#include "ExternalOptionNames.h"
#include "session/CompilerInterface.h"

#include <cstdarg>

namespace sc {

namespace {

// Indexed by the same stage number as the count and pointer arrays of ShaderInput, so the order
// must match theirs.
const char* const kStageNames[3] = {"VS", "PS", "GS"};
// Indexed by scheduleStrategy; the position of a name is its value.
const char* const kStrategyNames[14] = {"default",   "identical", "group", "latency1", "latency2",
                                        "wavebased", "list1",     "list2", "list3",    "list4",
                                        "list5",     "list6",     "list7", "listuser"};
// The last index of kStrategyNames. Larger values have no name, and this one alone also prints the
// user's limits.
constexpr uint32_t kUserStrategy = 13;

} // namespace

void PrintThroughCallback(void* context, PrintCallbackFn print, const char* format, ...) {
    // Returning before va_start leaves no argument list open.
    if (print == nullptr) return;
    va_list args;
    va_start(args, format);
    print(context, "", format, args);
    va_end(args);
}

void PrintBitSet(void* context, PrintCallbackFn print, const char* name, const uint32_t set[8]) {
    // Tells whether the name and bracket are still to be printed, and at the end whether a bracket
    // needs closing.
    bool first = true;
    for (int bit = 0; bit < 256; ++bit) {
        // Bit 37, for example, is bit 5 of word 1.
        if (((set[bit / 32] >> (bit % 32)) & 1u) == 0) continue;
        if (first)
            PrintThroughCallback(context, print, "%s = [%d", name, bit);
        else
            PrintThroughCallback(context, print, ", %d", bit);
        first = false;
    }
    if (!first) PrintThroughCallback(context, print, "]\n");
}

void DumpSourceShaderState(void* context, const ShaderInput* input, PrintCallbackFn print) {
    if (print == nullptr || input == nullptr) return;
    // Captures the context and callback, so each call below gives only a format and its values.
    auto out = [&](const char* format, auto... args) { PrintThroughCallback(context, print, format, args...); };
    out("; ------------- SC_SRCSHADER Dump ------------------\n");
    for (int s = 0; s < 3; ++s)
        out("SC_SHADERSTATE: u32NumInt%sConst = %d\n", kStageNames[s], input->intConstantCount[s]);
    for (int s = 0; s < 3; ++s) {
        // The count was printed above even where the pointer is null; only the listing is skipped.
        if (input->intConstantCount[s] == 0 || input->intConstants[s] == nullptr) continue;
        out("\nSC_SHADERSTATE: *** Integer %s Constants", kStageNames[s]);
        for (uint32_t i = 0; i < input->intConstantCount[s]; ++i) {
            const StageIntConstant& c = input->intConstants[s][i];
            out("SC_SHADERSTATE: i%d = Count(%d), LoopStart(%d), LoopStep(%d)\n", i, c.count, c.loopStart, c.loopStep);
        }
    }
    for (int s = 0; s < 3; ++s)
        out("SC_SHADERSTATE: u32NumBool%sConst = %d\n", kStageNames[s], input->boolConstantCount[s]);
    for (int s = 0; s < 3; ++s) {
        if (input->boolConstantCount[s] == 0 || input->boolConstants[s] == nullptr) continue;
        out("\nSC_SHADERSTATE: *** Bool %s Constants", kStageNames[s]);
        for (uint32_t i = 0; i < input->boolConstantCount[s]; ++i)
            out("SC_SHADERSTATE: b%d = %s\n", i, input->boolConstants[s][i] ? "TRUE" : "FALSE");
    }
    for (int s = 0; s < 3; ++s)
        out("SC_SHADERSTATE: u32NumFloat%sConst = %d\n", kStageNames[s], input->floatConstantCount[s]);
    for (int s = 0; s < 3; ++s) {
        if (input->floatConstantCount[s] == 0 || input->floatConstants[s] == nullptr) continue;
        out("\nSC_SHADERSTATE: *** Float %s Constants", kStageNames[s]);
        for (uint32_t i = 0; i < input->floatConstantCount[s]; ++i) {
            const float* v = input->floatConstants[s][i].value;
            out("SC_SHADERSTATE: c%d = (%f,%f,%f,%f)\n", i, v[0], v[1], v[2], v[3]);
        }
    }
    PrintBitSet(context, print, "fConstantsAvailable", input->floatAvailable);
    PrintBitSet(context, print, "iConstantsAvailable", input->intAvailable);
    PrintBitSet(context, print, "bConstantsAvailable", input->boolAvailable);
    // All seven words share one line, which stays open until the names or the final newline.
    out("u32SCOptions[0] = 0x%08X", input->optionWords[0]);
    for (int w = 1; w < 7; ++w) out(",0x%08X", input->optionWords[w]);
    bool first = true;
    for (uint32_t bit = 0; bit < kExternalOptionCount; ++bit) {
        // The bit's number across the words is also its index in kExternalOptionNames: word 2, bit
        // 3 is option 67.
        if (((input->optionWords[bit / 32] >> (bit % 32)) & 1u) == 0) continue;
        out(first ? "\n%s" : ",%s", kExternalOptionNames[bit]);
        first = false;
    }
    out("\n");
    const CompileParams* params = input->params;
    // Without parameters the dump ends after the options.
    if (params == nullptr) return;
    const uint32_t strategy = params->scheduleStrategy;
    // Three pairs, for vmem, smem and lds, read only for the user strategy.
    const uint32_t* l = params->userListLimits;
    // Testing for 13 and then for anything above it keeps the last lookup inside the table.
    // Strategy 0, the default, prints nothing.
    if (strategy == kUserStrategy)
        out("ScheduleStrategy = %d(%s), vmem=(%d,%d), smem=(%d,%d), lds=(%d,%d)\n", strategy,
            kStrategyNames[kUserStrategy], l[0], l[1], l[2], l[3], l[4], l[5]);
    else if (strategy > kUserStrategy)
        out("ScheduleStrategy: %d(unknown)\n", strategy);
    else if (strategy != 0)
        out("ScheduleStrategy: %d(%s)\n", strategy, kStrategyNames[strategy]);
    if (params->minVectorRegisterStrategy != 0)
        out("MinVGPR strategy requested = 0x%x\n", params->minVectorRegisterStrategy);
}

} // namespace sc
