// libFuzzer target: arbitrary bytes as an IL token stream through a whole
// compile. Every input must end in a result code, never a crash, an overrun
// or a leak of client memory.

#include "core/Compiler.h"
#include "core/CompilerEntry.h"
#include "tools/FakeClient.h"
#include "tools/ILAssembler.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

using namespace sc;

namespace {

FakeClient* client;
Compiler* compiler;

// Writes the assembled IL corpus as seed inputs.
void WriteSeeds(const char* sourceDir, const char* seedDir) {
    std::filesystem::create_directories(seedDir);
    for (const auto& entry : std::filesystem::directory_iterator(sourceDir)) {
        if (entry.path().extension() != ".il") continue;
        std::ifstream in(entry.path());
        std::stringstream text;
        text << in.rdbuf();
        std::vector<uint32_t> tokens;
        std::string error;
        ILAssembler assembler;
        if (!assembler.Assemble(text.str(), tokens, error)) continue;
        std::ofstream out(std::filesystem::path(seedDir) / entry.path().stem(), std::ios::binary);
        out.write(reinterpret_cast<const char*>(tokens.data()), static_cast<std::streamsize>(tokens.size() * 4));
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const char* sourceDir = std::getenv("IL_CORPUS_DIR");
    const char* seedDir = std::getenv("IL_FUZZ_SEED_DIR");
    if (sourceDir && seedDir) WriteSeeds(sourceDir, seedDir);
    client = new FakeClient;
    compiler = client->Create(14);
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
    // The trailing bytes choose between call inlining and passing calls through.
    if (size % 4 == 1) input.optionWords[1] = 1u << 8;
    ShaderOutput output{};
    int32_t result = CompileShader(compiler, &input, &output);
    if (result == 0 || client->LiveAllocations() != live) {
        std::fprintf(stderr, "result %d, %zu blocks live after the compile (%zu before)\n", result,
                     client->LiveAllocations(), live);
        std::abort();
    }
    return 0;
}
