// The newest family's merged programs through a pipeline compile: the
// export vertex stage and the geometry stage share the export-geometry
// record, whose one code buffer holds the first half (without an end of
// program) and then the second half, whichever compiled first.
#include "core/Compiler.h"
#include "core/CompilerEntry.h"
#include "dump/Kel40Disassembler.h"
#include "session/ChipFamily.h"
#include "session/ShaderOutput.h"
#include "tools/FakeClient.h"
#include "tools/ILAssembler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <regex>
#include <string>
#include <vector>

namespace sc {
namespace {

constexpr uint32_t kEndProgramWord = 0xBF810000u;

uint32_t NewestChip() {
    for (uint32_t chip = 1; chip < 64; ++chip)
        if (MapChipFamily(chip) == 7) return chip;
    return 0;
}

void Append(void* handle, const char*, const char* format, va_list args) {
    va_list again;
    va_copy(again, args);
    const int length = vsnprintf(nullptr, 0, format, args);
    std::string text(length > 0 ? static_cast<size_t>(length) + 1 : 1, '\0');
    vsnprintf(text.data(), text.size(), format, again);
    va_end(again);
    text.resize(text.size() - 1);
    *static_cast<std::string*>(handle) += text;
}

struct Pipeline {
    std::vector<uint32_t> code[4]; // the four records' code words
    uint32_t vgprs[4] = {};
    uint32_t itemSize = 0; // of the export-geometry record
    uint32_t programWord = 0; // its SPI_SHADER_PGM_RSRC2_GS
    uint32_t vgprCompCnt = 0;
    // The export-geometry record's program end, its copy shader's end and
    // the copy shader's bytes as its record points to them.
    uint32_t codeEnd = 0;
    uint32_t copyEnd = 0;
    bool copyInBuffer = false;
    std::vector<uint8_t> copy;
    int32_t result = -1;
    size_t liveAfter = 0; // client allocations left once the compiler is gone
    // The export-geometry record's user-data elements (when the stages had
    // room for them) and its first user-data register.
    std::vector<SCUserDataElement> elements;
    uint32_t firstUserReg = 0;
};

// The client's code buffers, and one that refuses the vertex stage's.
CompilerAllocCodeFn gClientCode = nullptr;
void* RefuseVertexCode(void* userData, uint32_t bytes, CodeBufferDesc* desc, uint32_t stage) {
    return stage == kStageVertex ? nullptr : gClientCode(userData, bytes, desc, stage);
}

// The vector registers of the vertex shader compiled alone as the export
// stage.
uint32_t ExportStageVgprs(const char* vertex) {
    FakeClient client;
    Compiler* compiler = client.Create(NewestChip());
    std::vector<uint32_t> tokens;
    std::string error;
    EXPECT_TRUE(ILAssembler().Assemble(vertex, tokens, error)) << error;
    ShaderInput input{};
    input.tokens = tokens.data();
    input.tokenCount = static_cast<uint32_t>(tokens.size());
    CompileParams params{};
    params.hwStage = 2;
    params.userDataRegisterCount = 12;
    input.params = &params;
    ShaderOutput output{};
    EXPECT_EQ(CompileShader(compiler, &input, &output), 0);
    DestroyCompiler(compiler);
    return output.NumVgprs;
}

// How the client sets a group up: a refused vertex code buffer, room for
// the stages' user-data elements, and the user-data registers it fills.
struct GroupSetup {
    bool refuseVertexCode = false;
    bool elementRoom = false;
    uint32_t userData = 12;
};

// Vertex (as the export stage), geometry and pixel inputs; null skips one.
Pipeline CompileGroup(const char* vertex, const char* geometry, const char* pixel, const GroupSetup& setup = {}) {
    Pipeline out;
    FakeClient client;
    CompilerCreateInfo info = client.CreateInfo(NewestChip());
    gClientCode = info.allocCodeBuffer;
    if (setup.refuseVertexCode) info.allocCodeBuffer = RefuseVertexCode;
    Compiler* compiler = CreateCompiler(&info, client.Reserved());
    const char* texts[5] = {vertex, nullptr, nullptr, geometry, pixel};
    std::vector<uint32_t> tokens[5];
    ShaderInput inputs[5] = {};
    CompileParams params[5] = {};
    ShaderInput* pointers[5] = {};
    SCUserDataElement rooms[5][16] = {};
    for (int i = 0; i < 5; ++i) {
        if (!texts[i]) continue;
        std::string error;
        EXPECT_TRUE(ILAssembler().Assemble(texts[i], tokens[i], error)) << error;
        inputs[i].tokens = tokens[i].data();
        inputs[i].tokenCount = static_cast<uint32_t>(tokens[i].size());
        params[i].hwStage = i == 0 ? 2 : 5;
        params[i].userDataRegisterCount = setup.userData;
        if (setup.elementRoom) {
            params[i].userElementStorage = rooms[i];
            params[i].userElementCapacity = 16;
        }
        inputs[i].params = &params[i];
        pointers[i] = &inputs[i];
    }
    ShaderOutput outputs[4] = {};
    ShaderOutput* outputPointers[4] = {&outputs[0], &outputs[1], &outputs[2], &outputs[3]};
    out.result = CompilePipeline(compiler, pointers, outputPointers);
    for (int i = 0; i < 4; ++i) {
        const auto* words = static_cast<const uint32_t*>(outputs[i].programCode);
        if (words) out.code[i].assign(words, words + outputs[i].codeLenInByte / 4);
        out.vgprs[i] = outputs[i].NumVgprs;
    }
    out.itemSize = outputs[1].esGsRingItemSize;
    out.programWord = outputs[1].SPI_SHADER_PGM_RSRC2_GS;
    out.vgprCompCnt = outputs[1].vgprCompCnt;
    if (outputs[1].userElements != nullptr)
        out.elements.assign(outputs[1].userElements, outputs[1].userElements + outputs[1].userElementCount);
    out.firstUserReg = outputs[1].firstUserReg;
    out.codeEnd = outputs[1].codeEndOffset;
    out.copyEnd = outputs[1].copyShaderCodeEndOffset;
    const auto* bytes = static_cast<const uint8_t*>(outputs[1].programCode);
    const auto* copy = static_cast<const uint8_t*>(outputs[1].copyShader.programCode);
    out.copyInBuffer = bytes != nullptr && copy == bytes + out.codeEnd && out.copyEnd <= outputs[1].codeLenInByte;
    if (out.copyInBuffer) out.copy.assign(copy, copy + outputs[1].copyShader.codeLenInByte);
    DestroyCompiler(compiler);
    out.liveAfter = client.LiveAllocations();
    return out;
}

std::string Listing(const std::vector<uint32_t>& code) {
    std::string text;
    PrintCallbackFn print = Append;
    // The disassembler keeps the family by reference.
    const uint32_t family = 7;
    Kel40Disassembler listing(&print, &text, family, 2);
    listing.DisassembleToListing(code.data(), static_cast<uint32_t>(code.size() * 4), "merged");
    return text;
}

const char* const kVertex = "il_vs_2_0\ndcl_input_generic v1\ndcl_output_position o0\nmov o0, v1\nendmain\nend\n";
// A first half with fewer registers than the geometry half below.
const char* const kSmallVertex = "il_vs_2_0\ndcl_output_position o0\ndcl_literal l0, 0x3F800000, 0, 0, 0x3F800000\n"
                                 "mov o0, l0\nendmain\nend\n";
const char* const kWideGeometry =
    "il_gs_2_0\ndcl_input_primitive_triangle\ndcl_output_topology_triangle_strip\n"
    "dcl_max_output_vertex_count(3)\ndcl_output_position o0\ndcl_output_generic o1\ndcl_output_generic o2\n"
    "mov r0, vicp[0][0]\nmov r1, vicp[1][0]\nmov r2, vicp[2][0]\nmul r3, r0, r1\nmul r4, r1, r2\nmul r5, r2, r0\n"
    "mov o0, r0\nmov o1, r3\nmov o2, r4\nemit\nmov o0, r1\nmov o1, r4\nmov o2, r5\nemit\n"
    "mov o0, r2\nmov o1, r5\nmov o2, r3\nemit\nendmain\nend\n";
const char* const kGeometry = "il_gs_2_0\ndcl_input_primitive_triangle\ndcl_output_topology_triangle_strip\n"
                              "dcl_max_output_vertex_count(3)\ndcl_output_position o0\nmov o0, vicp[0][0]\nemit\n"
                              "endmain\nend\n";
const char* const kPixel = "il_ps_2_0\ndcl_output_generic o0\ndcl_literal l0, 0x3F800000, 0, 0, 0x3F800000\n"
                           "mov o0, l0\nendmain\nend\n";

TEST(MergedPipeline, TheExportStageRunsOnIntoTheGeometryStageInOneBuffer) {
    ASSERT_NE(NewestChip(), 0u);
    const Pipeline alone = CompileGroup(nullptr, kGeometry, kPixel);
    ASSERT_EQ(alone.result, 0);
    const Pipeline both = CompileGroup(kVertex, kGeometry, kPixel);
    ASSERT_EQ(both.result, 0);
    // The export-geometry record (the second of the four).
    const std::vector<uint32_t>& geometry = alone.code[1];
    const std::vector<uint32_t>& merged = both.code[1];
    ASSERT_FALSE(geometry.empty());
    ASSERT_GT(merged.size(), geometry.size());
    const size_t first = merged.size() - geometry.size();
    EXPECT_TRUE(std::equal(geometry.begin(), geometry.end(), merged.begin() + static_cast<std::ptrdiff_t>(first)))
        << Listing(merged);
    // The first half: EXEC from the first half's count (s_bfe_u32 s0, s3,
    // 0x80000), no end of program before the second half's code.
    const std::vector<uint32_t> count = {0x9280FF03u, 0x00080000u};
    EXPECT_NE(
        std::search(merged.begin(), merged.begin() + static_cast<std::ptrdiff_t>(first), count.begin(), count.end()),
        merged.begin() + static_cast<std::ptrdiff_t>(first))
        << Listing(merged);
    for (size_t i = 0; i < first; ++i) EXPECT_NE(merged[i], kEndProgramWord) << i << "\n" << Listing(merged);
    // The record serves both halves: the larger register count, and the
    // vertex size (one slot, four dwords) the geometry half's offsets count in.
    const uint32_t exportVgprs = ExportStageVgprs(kVertex);
    EXPECT_EQ(both.vgprs[1], std::max(alone.vgprs[1], exportVgprs));
    EXPECT_GT(exportVgprs, alone.vgprs[1]) << "the case shows the merge only when the first half needs more";
    EXPECT_EQ(both.itemSize, 4u);
    // Its program word sizes the first half's vertices in the data share
    // for the geometry half (one slot of 16 bytes: one granule of 512 at
    // bit 20), though the geometry half wrote the word first; the geometry
    // half's own fields stay as it wrote them. A first half that reads no
    // instance id preloads no further vector register.
    EXPECT_EQ(alone.programWord >> 20 & 255u, 0u);
    EXPECT_EQ(both.programWord >> 20 & 255u, 1u);
    EXPECT_EQ(both.programWord & ~(255u << 20), alone.programWord);
    EXPECT_EQ(both.vgprCompCnt, 0u);
}

// The first half goes in front of the geometry half compiled before it:
// the program's end and the copy shader behind it move with that code, and
// the copy shader's record points into the merged buffer, not into the one
// the merge freed.
TEST(MergedPipeline, TheCopyShaderMovesBehindTheFirstHalf) {
    ASSERT_NE(NewestChip(), 0u);
    const Pipeline alone = CompileGroup(nullptr, kGeometry, kPixel);
    ASSERT_EQ(alone.result, 0);
    const Pipeline both = CompileGroup(kVertex, kGeometry, kPixel);
    ASSERT_EQ(both.result, 0);
    ASSERT_TRUE(alone.copyInBuffer);
    ASSERT_TRUE(both.copyInBuffer);
    const uint32_t firstHalf = static_cast<uint32_t>((both.code[1].size() - alone.code[1].size()) * 4);
    EXPECT_EQ(both.codeEnd, alone.codeEnd + firstHalf);
    EXPECT_EQ(both.copyEnd, alone.copyEnd + firstHalf);
    EXPECT_EQ(both.copy, alone.copy);
}

// The second writer of the record (the first half, in a pipeline) needs
// fewer registers than the first: the record keeps the larger count, or
// the geometry half would run short of registers.
TEST(MergedPipeline, TheRecordKeepsTheLargerHalfsRegisterCount) {
    ASSERT_NE(NewestChip(), 0u);
    const Pipeline alone = CompileGroup(nullptr, kWideGeometry, kPixel);
    ASSERT_EQ(alone.result, 0);
    const Pipeline both = CompileGroup(kSmallVertex, kWideGeometry, kPixel);
    ASSERT_EQ(both.result, 0);
    const uint32_t exportVgprs = ExportStageVgprs(kSmallVertex);
    EXPECT_LT(exportVgprs, alone.vgprs[1]) << "the first half must need fewer for the case to show the merge";
    EXPECT_EQ(both.vgprs[1], alone.vgprs[1]);
}

// The first half, compiled second, asks the client for the buffer of both
// halves; refused, the compile ends with 2 and the record holds no code
// (the geometry half's buffer was given back), nothing left allocated.
TEST(MergedPipeline, ARefusedBufferForBothHalvesEndsWithTwo) {
    ASSERT_NE(NewestChip(), 0u);
    const Pipeline refused = CompileGroup(kVertex, kGeometry, kPixel, {true});
    EXPECT_EQ(refused.result, 2);
    EXPECT_TRUE(refused.code[1].empty());
    size_t held = 0;
    for (const std::vector<uint32_t>& code : refused.code) held += code.empty() ? 0 : 1;
    EXPECT_EQ(refused.liveAfter, held) << "only the records' code buffers are the client's to free";
}

} // namespace
} // namespace sc

namespace sc {
namespace {

// A vertex half and a geometry half each loading one dword of a raw UAV.
std::string VertexReading(uint32_t uav) {
    return "il_vs_2_0\ndcl_input_position v0\ndcl_output_position o0\ndcl_raw_uav_id(" + std::to_string(uav) +
           ")\ndcl_literal l0, 0, 1, 0, 0\nuav_raw_load_id(" + std::to_string(uav) +
           ") r1.x___, l0.x\nitof r1.x___, r1.x\nadd o0, v0, r1.xxxx\nendmain\nend\n";
}
std::string GeometryReading(uint32_t uav) {
    return "il_gs_2_0\ndcl_input_primitive_triangle\ndcl_output_topology_triangle_strip\n"
           "dcl_max_output_vertex_count(3)\ndcl_output_position o0\ndcl_raw_uav_id(" +
           std::to_string(uav) + ")\ndcl_literal l0, 0, 1, 0, 0\nuav_raw_load_id(" + std::to_string(uav) +
           ") r1.x___, l0.x\nitof r1.x___, r1.x\nadd r0, vicp[0][0], r1.xxxx\nmov o0, r0\nemit\n"
           "mov o0, vicp[1][0]\nemit\nmov o0, vicp[2][0]\nemit\ncut\nendmain\nend\n";
}

// The halves of a merged program share their user-data registers: the
// half compiled second (the vertex half) keeps every value the geometry
// half placed where it is, puts its own values elsewhere, and the record
// reports the values of both. Both halves reading the same buffer read it
// from one place.
TEST(MergedPipeline, TheHalvesShareTheirUserDataAndReportBothLists) {
    ASSERT_NE(NewestChip(), 0u);
    constexpr uint32_t kUavKind = 4;
    const struct Case {
        uint32_t vertexUav;
        uint32_t geometryUav;
    } cases[] = {{0, 1}, {2, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "vertex UAV " << c.vertexUav << ", geometry UAV " << c.geometryUav);
        const Pipeline both = CompileGroup(VertexReading(c.vertexUav).c_str(), GeometryReading(c.geometryUav).c_str(),
                                           kPixel, {false, true, 9});
        ASSERT_EQ(both.result, 0);
        // The first register of each UAV the record reports.
        std::vector<uint32_t> reported;
        for (const uint32_t uav : {c.vertexUav, c.geometryUav}) {
            const auto e = std::find_if(both.elements.begin(), both.elements.end(), [&](const SCUserDataElement& x) {
                return x.driverKind == kUavKind && x.data == uav;
            });
            ASSERT_NE(e, both.elements.end()) << uav;
            EXPECT_EQ(e->countAndTable, 4u);
            reported.push_back(both.firstUserReg + e->location);
        }
        const size_t uavs = std::count_if(both.elements.begin(), both.elements.end(),
                                          [&](const SCUserDataElement& x) { return x.driverKind == kUavKind; });
        EXPECT_EQ(uavs, c.vertexUav == c.geometryUav ? 1u : 2u);
        // No two elements share a register.
        for (size_t i = 0; i < both.elements.size(); ++i)
            for (size_t j = i + 1; j < both.elements.size(); ++j) {
                const SCUserDataElement& a = both.elements[i];
                const SCUserDataElement& b = both.elements[j];
                EXPECT_TRUE(a.location + (a.countAndTable & 0xffffff) <= b.location ||
                            b.location + (b.countAndTable & 0xffffff) <= a.location)
                    << i << " and " << j;
            }
        // The loads in program order (the copy shader behind the program
        // left out): the vertex half's, then the geometry half's, each from
        // its UAV's registers.
        ASSERT_LE(both.codeEnd / 4, both.code[1].size());
        const std::string listing = Listing(std::vector<uint32_t>(
            both.code[1].begin(), both.code[1].begin() + static_cast<std::ptrdiff_t>(both.codeEnd / 4)));
        const std::regex load(R"(buffer_load_dword\s[^\n]*?s\[(\d+):\d+\])");
        std::vector<uint32_t> loaded;
        for (auto m = std::sregex_iterator(listing.begin(), listing.end(), load); m != std::sregex_iterator(); ++m)
            loaded.push_back(static_cast<uint32_t>(std::stoul((*m)[1])));
        EXPECT_EQ(loaded, reported) << listing;
    }
}

} // namespace
} // namespace sc
