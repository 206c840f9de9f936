// The user-data mapping of a pipeline's stages: each dword of a binding's
// user-data entries goes to the register in which the compiled program
// reads the value, as the compiler reports it, and the code object carries
// the pairs and the mapping's totals.
#include "CompileFixture.h"

#include "api/bridge/CodeObjectWriter.h"
#include "api/bridge/UserDataMapping.h"

#include <gtest/gtest.h>

#include <regex>

#include <string>
#include <vector>

namespace {

using apitest::ShaderHolder;

constexpr uint32_t kComputeUserData0 = 0x2E40;
constexpr uint32_t kPsUserData0 = 0x2C0C;

// Reads UAV 0 and stores each dword plus one into UAV 1.
const char* const kCopyPlusOne = "il_cs_2_0\n"
                                 "dcl_num_thread_per_group 64, 1, 1\n"
                                 "dcl_raw_uav_id(0)\n"
                                 "dcl_raw_uav_id(1)\n"
                                 "dcl_literal l0, 2, 1, 0, 0\n"
                                 "ishl r0.x___, vAbsTidFlat.x, l0.x\n"
                                 "uav_raw_load_id(0) r1.x___, r0.x\n"
                                 "iadd r1.x___, r1.x, l0.y\n"
                                 "uav_raw_store_id(1) mem0.x___, r0.x, r1.x\n"
                                 "endmain\n"
                                 "end\n";

Gr::UserDataEntry Leaf(uint32_t kind, uint32_t offset, uint32_t entity, uint32_t size = 4) {
    Gr::UserDataEntry e{};
    e.kind = kind;
    e.size = size;
    e.offset = offset;
    e.entityIndex = entity;
    return e;
}

// A compute pipeline whose two buffers come from user-data dwords 0-3 and
// 4-7: the code object loads each dword into the register of the
// descriptor the listing's load and store use, and its totals say 8 dwords,
// nothing spilled, no table.
TEST(UserDataMapping, EachDwordReachesTheRegisterTheProgramReads) {
    apitest::ContextHolder holder(5);
    ASSERT_EQ(holder.result, Platform::Success);
    const std::vector<uint32_t> tokens = apitest::AssembleIl(kCopyPlusOne);
    ShaderHolder shader(holder.context, tokens);
    ASSERT_EQ(shader.result, Platform::Success);
    const Gr::UserDataEntry slots[2] = {Leaf(1, 0, 0), Leaf(1, 4, 1)};
    Gr::ComputeCompileInput input{};
    input.flags = 1u << 1; // the listing section
    input.cs.shader = shader.shader;
    input.cs.slotCount = 2;
    input.cs.slots = slots;
    apitest::CompiledPipeline pipeline(holder.context);
    ASSERT_EQ(holder.context->CompileComputePipeline(input, &pipeline.code.image, &pipeline.code.size),
              Platform::Success);
    ASSERT_EQ(pipeline.reader.Parse(pipeline.code.image, pipeline.code.size), Platform::Success);

    const std::string listing = apitest::ReadElf(pipeline.code.image, pipeline.code.size, "-W -p .RARURI.disasm");
    const int load = apitest::ListedDescriptorRegister(listing, "buffer_load_dword");
    const int store = apitest::ListedDescriptorRegister(listing, "buffer_store_dword");
    ASSERT_GE(load, 0) << listing;
    ASSERT_GE(store, 0) << listing;
    EXPECT_NE(load, store);
    for (uint32_t i = 0; i < 4; ++i) {
        uint32_t value = 0xFFu;
        EXPECT_TRUE(pipeline.reader.RegisterValue(kComputeUserData0 + load + i, &value)) << i << "\n" << listing;
        EXPECT_EQ(value, i);
        value = 0xFFu;
        EXPECT_TRUE(pipeline.reader.RegisterValue(kComputeUserData0 + store + i, &value)) << i << "\n" << listing;
        EXPECT_EQ(value, 4 + i);
    }
    const struct {
        uint32_t key;
        uint32_t value;
    } totals[] = {{0x1A, 8}, {0x20, 0xFFFF}, {0x4C, 0}};
    for (const auto& t : totals) {
        uint32_t value = 0;
        EXPECT_TRUE(pipeline.reader.MetadataValue(t.key, &value)) << t.key;
        EXPECT_EQ(value, t.value) << t.key;
    }
    uint32_t value = 0;
    EXPECT_FALSE(pipeline.reader.MetadataValue(0x4B, &value)) << "no stream-out table";
}

sc::SCUserDataElement Element(uint32_t cls, uint32_t value, uint32_t location, uint32_t count, uint32_t table = 0) {
    return sc::SCUserDataElement{cls, value, location, count | table << 24, 0};
}

// What the mapping makes of the compiler's reports: the registers of each
// dword the program reads, nothing for an entry it does not read (which
// still counts in the dwords used), and a refusal where the command buffer
// could not load a value the program reads (a descriptor table's member, a
// value in an extended table or in a table the compiler made for the
// entry's class, a dword past the sixteenth). A second binding in the same
// hardware stage (the other half of a merged program) adds its dwords; a
// dword both read from different registers is refused.
TEST(UserDataMapping, RegistersOfEachReadDwordOrARefusal) {
    constexpr uint32_t kUav = 4, kResource = 0, kSampler = 1, kExtendedTable = 25, kResourceTable = 17, kUavTable = 23;
    static const Gr::UserDataEntry kNestedLeaf[1] = {Leaf(0, 0, 3, 8)};
    Gr::UserDataEntry table{};
    table.kind = 4;
    table.size = 2;
    table.offset = 4;
    table.nested.childCount = 1;
    table.nested.children = kNestedLeaf;
    const struct Case {
        const char* name;
        std::vector<Gr::UserDataEntry> entries;
        std::vector<sc::SCUserDataElement> elements;
        Platform::Result result;
        // Entries 0-15 when the mapping is made, as 0x40 + the register past
        // user-data register 0.
        std::vector<uint16_t> dwords;
        uint16_t used;
        std::vector<Gr::UserDataEntry> second = {};
    } cases[] = {
        {"a UAV", {Leaf(1, 0, 0)}, {Element(kUav, 0, 4, 4)}, 0, {0x44, 0x45, 0x46, 0x47}, 4},
        {"a sampler and a resource",
         {Leaf(3, 0, 2), Leaf(0, 4, 1, 8)},
         {Element(kResource, 1, 8, 8), Element(kSampler, 2, 4, 4)},
         0,
         {0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4A, 0x4B, 0x4C, 0x4D, 0x4E, 0x4F},
         12},
        {"a UAV of the same number is no resource", {Leaf(0, 0, 0)}, {Element(kUav, 0, 4, 4)}, 0, {}, 4},
        {"not read", {Leaf(1, 2, 5)}, {Element(kUav, 0, 4, 4)}, 0, {}, 6},
        {"fewer registers than dwords", {Leaf(1, 0, 0)}, {Element(kUav, 0, 6, 2)}, 0, {0x46, 0x47}, 4},
        {"the last dwords",
         {Leaf(1, 12, 0)},
         {Element(kUav, 0, 4, 4)},
         0,
         {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x44, 0x45, 0x46, 0x47},
         16},
        {"past the sixteenth dword", {Leaf(1, 13, 0)}, {Element(kUav, 0, 4, 4)}, -20, {}, 0},
        {"past the sixteenth dword, not read", {Leaf(1, 13, 0)}, {}, 0, {}, 17},
        {"a table member read", {table}, {Element(kResource, 3, 4, 8)}, -20, {}, 0},
        {"a table none of whose members is read", {table}, {}, 0, {}, 6},
        {"an extended table", {Leaf(1, 0, 0)}, {Element(kExtendedTable, 1, 2, 1)}, -20, {}, 0},
        {"an element in a table", {Leaf(1, 0, 0)}, {Element(kUav, 0, 0, 4, 1)}, 0, {}, 4},
        {"the compiler's table of UAVs", {Leaf(1, 0, 0)}, {Element(kUavTable, 0, 2, 2)}, -20, {}, 0},
        {"the compiler's table of another class",
         {Leaf(1, 0, 0)},
         {Element(kResourceTable, 0, 2, 2), Element(kUav, 0, 4, 4)},
         0,
         {0x44, 0x45, 0x46, 0x47},
         4},
        {"both halves reading one buffer",
         {Leaf(1, 0, 0)},
         {Element(kUav, 1, 4, 4), Element(kUav, 0, 8, 4)},
         0,
         {0x48, 0x49, 0x4A, 0x4B},
         4,
         {Leaf(1, 0, 0)}},
        {"the halves reading two buffers through the same dwords",
         {Leaf(1, 0, 0)},
         {Element(kUav, 1, 4, 4), Element(kUav, 0, 8, 4)},
         -20,
         {},
         0,
         {Leaf(1, 0, 1)}},
        {"the second half's dwords after the first's",
         {Leaf(1, 0, 0)},
         {Element(kUav, 1, 4, 4), Element(kUav, 0, 8, 4)},
         0,
         {0x48, 0x49, 0x4A, 0x4B, 0x44, 0x45, 0x46, 0x47},
         8,
         {Leaf(1, 4, 1)}},
    };
    for (const Case& c : cases) {
        Gr::ShaderBinding binding{};
        binding.slotCount = static_cast<uint32_t>(c.entries.size());
        binding.slots = c.entries.data();
        Gr::ShaderBinding second{};
        second.slotCount = static_cast<uint32_t>(c.second.size());
        second.slots = c.second.data();
        Gr::UserDataMapping mapping;
        Platform::Result result = mapping.Build(binding, c.elements, kComputeUserData0);
        if (result == Platform::Success && !c.second.empty()) {
            result = mapping.Add(second, c.elements, kComputeUserData0);
        }
        ASSERT_EQ(result, c.result) << c.name;
        if (c.result != Platform::Success) {
            continue;
        }
        std::vector<uint16_t> dwords(mapping.entries, mapping.entries + Gr::UserDataMapping::kDwordEntries);
        std::vector<uint16_t> expected = c.dwords;
        expected.resize(Gr::UserDataMapping::kDwordEntries);
        for (uint16_t& e : expected) {
            e = e != 0 ? static_cast<uint16_t>(kComputeUserData0 + (e - 0x40)) : 0;
        }
        EXPECT_EQ(dwords, expected) << c.name;
        EXPECT_EQ(mapping.entries[Gr::UserDataMapping::kUsedEntry], c.used) << c.name;
        EXPECT_EQ(mapping.entries[Gr::UserDataMapping::kLowestSpilledEntry], 0xFFFF) << c.name;
    }
}

// A vertex and a pixel stage, the pixel shader sampling resource 0 with
// sampler 0 from user-data dwords 0-7 and 8-11: the code object loads them
// into the pixel stage's registers of the listing's sample, and the totals
// say 12 dwords.
TEST(UserDataMapping, APixelStagesResourceAndSamplerReachItsRegisters) {
    apitest::PipelineShaders shaders;
    ASSERT_EQ(shaders.holder.result, Platform::Success);
    const Gr::UserDataEntry slots[2] = {Leaf(0, 0, 0, 8), Leaf(3, 8, 0)};
    shaders.input.flags = 1u << 1; // the listing section
    shaders.input.vs.shader = shaders.Shader("vs_passthrough");
    shaders.input.ps.shader = shaders.Shader(apitest::AssembleIl("il_ps_2_0\n"
                                                                 "dcl_input_generic_interp(linear) v0\n"
                                                                 "dcl_output_generic o0\n"
                                                                 "dcl_resource_id(0)_type(2d)_fmtx(float)_fmty(float)"
                                                                 "_fmtz(float)_fmtw(float)\n"
                                                                 "sample_resource(0)_sampler(0) o0, v0.xyxx\n"
                                                                 "endmain\n"
                                                                 "end\n"),
                                             "sample");
    shaders.input.ps.slotCount = 2;
    shaders.input.ps.slots = slots;
    apitest::CompiledPipeline pipeline(shaders.holder.context);
    ASSERT_TRUE(shaders.Compile(&pipeline));
    const std::string listing = apitest::ReadElf(pipeline.code.image, pipeline.code.size, "-W -p .RARURI.disasm");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(listing, m, std::regex(R"(image_sample\s[^\n]*?s\[(\d+):\d+\], s\[(\d+):\d+\])")))
        << listing;
    const uint32_t resource = std::stoul(m[1]);
    const uint32_t sampler = std::stoul(m[2]);
    for (uint32_t i = 0; i < 12; ++i) {
        const uint32_t reg = kPsUserData0 + (i < 8 ? resource + i : sampler + i - 8);
        uint32_t value = 0xFF;
        EXPECT_TRUE(pipeline.reader.RegisterValue(reg, &value)) << i << "\n" << listing;
        EXPECT_EQ(value, i);
    }
    uint32_t used = 0;
    EXPECT_TRUE(pipeline.reader.MetadataValue(0x1A, &used));
    EXPECT_EQ(used, 12u);
}

} // namespace
