// The user-data mapping of a pipeline's stages: each dword of a binding's
// user-data entries goes to the register in which the compiled program
// reads the value, as the compiler reports it, and the code object carries
// the pairs and the mapping's totals.
#include "CompileFixture.h"

#include "api/bridge/CodeObjectWriter.h"
#include "api/bridge/UserDataMapping.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using apitest::ShaderHolder;

constexpr uint32_t kComputeUserData0 = 0x2E40;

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

} // namespace
