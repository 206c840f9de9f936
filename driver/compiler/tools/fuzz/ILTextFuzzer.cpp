// libFuzzer target: arbitrary bytes as the IL text sccompile reads, through
// the assembler and, where it takes the text, a whole compile for the
// newest family, as sccompile compiles it. The assembler must answer with a
// token stream or a refusal naming the line, never a crash or an overrun;
// a compile must end in a result code with no client memory left behind,
// and a success must come with code. Text mutations keep most lines well
// formed, so the compile meets programs near the seeds (the tree's IL
// programs) rather than the noise the token stream target mostly gets. A
// text of odd length compiles through the front-end path from the start
// (sccompile --front-end), so both paths see every program.

#include "core/Compiler.h"
#include "core/CompilerEntry.h"
#include "session/ChipFamily.h"
#include "tools/FakeClient.h"
#include "tools/ILAssembler.h"
#include "tools/fuzz/FuzzCompile.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

using namespace sc;

namespace {

constexpr uint32_t kNewestFamily = 7;

FakeClient* client;
Compiler* compiler;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    client = new FakeClient;
    CompilerCreateInfo info = client->CreateInfo(fuzz::ChipOfFamily(kNewestFamily));
    info.allocCodeBuffer = fuzz::ReusedCodeBuffer;
    compiler = CreateCompiler(&info, client->Reserved());
    if (compiler == nullptr) {
        std::fprintf(stderr, "no compiler for family %u\n", kNewestFamily);
        std::abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A copy of exactly the input's size, so that the address sanitizer
    // sees any read past the end of the text.
    const std::vector<char> text(data, data + size);
    std::vector<uint32_t> tokens;
    std::string error;
    if (!ILAssembler().Assemble(std::string_view(text.data(), text.size()), tokens, error)) {
        if (error.rfind("line ", 0) != 0) {
            std::fprintf(stderr, "a refusal that names no line: '%s'\n", error.c_str());
            std::abort();
        }
        return 0;
    }
    compiler->ChooseFrontEndPath(size % 2 == 1);
    const size_t live = client->LiveAllocations();
    // Exactly sized too: the stream the assembler grew may have room past
    // its end, where a read would go unseen.
    const std::vector<uint32_t> stream(tokens);
    ShaderInput input{};
    input.tokens = stream.data();
    input.tokenCount = static_cast<uint32_t>(stream.size());
    fuzz::ReleasePatternsAfterEachCompile(input);
    ShaderOutput output{};
    const int32_t result = CompileShader(compiler, &input, &output);
    fuzz::CheckCompileEnded(result, output, *client, live);
    return 0;
}
