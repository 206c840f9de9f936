// libFuzzer target: arbitrary stream-output records, as a driver hands them
// to a compile, beside fixed programs: a geometry shader of two streams,
// whose copy shader stores what the declarations name, and a vertex shader
// running as the hardware vertex stage, which stores them itself. The first
// byte picks the family, the second the program and the rasterised-stream
// word, the third the stream that word names; the rest are declarations of
// seven words each. Every input must end in a result code, never a crash, an
// overrun or a leak of client memory; a success must come with code.

#include "core/Compiler.h"
#include "core/CompilerEntry.h"
#include "session/ChipFamily.h"
#include "tools/FakeClient.h"
#include "tools/fuzz/FuzzCompile.h"
#include "tools/ILAssembler.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace sc;

namespace {

constexpr uint32_t kFamilies = 7;
constexpr uint32_t kStreamOutFlag = 0x20;
constexpr uint32_t kHwVertexStage = 4;
constexpr uint32_t kHwNoRecordStage = 5;
constexpr size_t kMostDeclarations = 64;

const char* const kGeometry = "il_gs_2_0\ndcl_input_primitive_point\ndcl_output_topology_point_list\n"
                              "dcl_max_output_vertex_count(2)\ndcl_output_position o0\ndcl_output_generic o1\n"
                              "dcl_output_generic o2\ndcl_literal l0, 0x3F800000, 0x40000000, 0x40400000, 0\n"
                              "mov o0, vicp[0][0]\nmov o1.xy__, vicp[0][0].yxzw\nemit_stream 0\n"
                              "mov o2.xyz_, l0\nemit_stream 1\nendmain\nend\n";
const char* const kVertex = "il_vs_2_0\ndcl_input_generic v0\ndcl_output_position o0\ndcl_output_generic o1\n"
                            "mov o0, v0\nmov o1, v0.yxzw\nendmain\nend\n";

FakeClient* client;
Compiler* compilers[kFamilies];
std::vector<uint32_t> programs[2];

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    client = new FakeClient;
    for (uint32_t f = 0; f < kFamilies; ++f) {
        CompilerCreateInfo info = client->CreateInfo(fuzz::ChipOfFamily(f + 1));
        info.allocCodeBuffer = fuzz::ReusedCodeBuffer;
        compilers[f] = CreateCompiler(&info, client->Reserved());
    }
    std::string error;
    if (!ILAssembler().Assemble(kGeometry, programs[0], error) ||
        !ILAssembler().Assemble(kVertex, programs[1], error)) {
        std::fprintf(stderr, "fixed programs: %s\n", error.c_str());
        std::abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    const uint32_t family = data[0] % kFamilies;
    const bool vertex = (data[1] & 1u) != 0;
    // Exactly sized, so that the address sanitizer sees any read past the end.
    const size_t count = std::min((size - 3) / 28, kMostDeclarations);
    std::vector<uint32_t> words(count * 7);
    if (count) std::memcpy(words.data(), data + 3, count * 28);
    CompileParams params{};
    params.flags = kStreamOutFlag;
    params.hwStage = vertex ? kHwVertexStage : kHwNoRecordStage;
    params.userDataRegisterCount = vertex || family == 6 ? 4 : 8;
    params.streamWord = data[1] >> 1 & 3u;
    params.rasterizedStream = data[2];
    params.streamOutDeclarationCount = static_cast<uint32_t>(count);
    params.streamOutDeclarations = count ? reinterpret_cast<const uint32_t(*)[7]>(words.data()) : nullptr;
    for (uint32_t b = 0; b < 4 && count > b; ++b) params.streamOutStrides[b] = words[7 * b + 6] & 0xFFFFu;
    const std::vector<uint32_t>& tokens = programs[vertex ? 1 : 0];
    ShaderInput input{};
    input.tokens = tokens.data();
    input.tokenCount = static_cast<uint32_t>(tokens.size());
    input.params = &params;
    fuzz::ReleasePatternsAfterEachCompile(input);
    const size_t live = client->LiveAllocations();
    ShaderOutput output{};
    const int32_t result = CompileShader(compilers[family], &input, &output);
    fuzz::CheckCompileEnded(result, output, *client, live);
    return 0;
}
