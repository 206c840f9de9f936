// libFuzzer target: arbitrary bytes as an IL token stream through a whole
// compile. Every input must end in a result code, never a crash, an overrun
// or a leak of client memory; a success must come with code. A compile
// starts on the direct path, so the IL expansion into machine IR, the SSA
// steps and the back end see every input the expansion takes (the seed
// ps_literal_color compiles whole); what it cannot express moves the
// compile to the front-end path. Both paths read the program through
// CFG::Build, so its stage finalisation and build phases (default exports,
// export splitting, loop unwrapping) see every input too.

#include "core/Compiler.h"
#include "core/CompilerEntry.h"
#include "core/ExternalOptions.h"
#include "tools/FakeClient.h"
#include "tools/fuzz/FuzzCompile.h"

#include <cstring>
#include <vector>

using namespace sc;

namespace {

FakeClient* client;
Compiler* compiler;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    client = new FakeClient;
    CompilerCreateInfo info = client->CreateInfo(14);
    info.allocCodeBuffer = fuzz::ReusedCodeBuffer;
    compiler = CreateCompiler(&info, client->Reserved());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Exactly sized, so that the address sanitizer sees any read past the end.
    size_t words = size / 4;
    std::vector<uint32_t> tokens(words);
    if (words) std::memcpy(tokens.data(), data, words * 4);
    size_t live = client->LiveAllocations();
    ShaderInput input{};
    input.tokens = words ? tokens.data() : nullptr;
    input.tokenCount = static_cast<uint32_t>(words);
    // The trailing bytes choose between call inlining and passing calls
    // through, or ask for the hull prescan (its pass-through identification
    // and the removal of factor writes).
    if (size % 4 == 1) input.optionWords[1] = 1u << 8;
    if (size % 4 == 2)
        for (uint32_t option : {SCOption_HS_IDENTIFY_PASS_THROUGH, SCOption_HS_REMOVE_TESS_FACTOR_WRITES})
            input.optionWords[option / 32] |= 1u << (option % 32);
    fuzz::ReleasePatternsAfterEachCompile(input);
    ShaderOutput output{};
    int32_t result = CompileShader(compiler, &input, &output);
    fuzz::CheckCompileEnded(result, output, *client, live);
    return 0;
}
