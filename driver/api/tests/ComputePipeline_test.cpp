// Shaders and compute pipelines through the API as an application makes
// them: a shader of the corpus compute program assembled to tokens, a
// compute pipeline compiled from it, bound in a command buffer, dispatched
// and submitted; the command stream loads the pipeline's program and its
// registers, and the pipeline's code object is an ELF readelf accepts. With
// both debug layers on and off.
#include "CompileFixture.h"
#include "CorpusShaders.h"
#include "DrawStream.h"
#include "PipelineFixture.h"

#include "api/CmdBuffer.h"
#include "api/ComputePipeline.h"
#include "api/Device.h"
#include "api/GpuMemory.h"
#include "api/Shader.h"
#include "api/bridge/CompileContext.h"
#include "core/CodeObjectReader.h"
#include "newest/ComputePipeline.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace apitest;

constexpr uint32_t kDispatchDirect = 0x15;

class ComputePipelineTest : public WithPipelineDevice {
protected:
    void SetUp() override {
        WithPipelineDevice::SetUp();
        tokens = CorpusShader("cs_add");
    }
    GR_RESULT CreatePipeline(GR_SHADER shader, GR_FLAGS flags, GR_PIPELINE* pipeline) {
        GR_COMPUTE_PIPELINE_CREATE_INFO info{};
        info.cs.shader = shader;
        info.cs.dynamicMemoryViewMapping.slotObjectType = GR_SLOT_UNUSED;
        info.flags = flags;
        return CreatePipeline(info, pipeline);
    }
    GR_RESULT CreatePipeline(const GR_COMPUTE_PIPELINE_CREATE_INFO& info, GR_PIPELINE* pipeline) {
        return CreatePipelineAt(42, info, pipeline);
    }
    std::vector<uint32_t> tokens;
};

// The main road: the dispatch is preceded by the pipeline's program address
// (the code object's entry in the pipeline's GPU memory), its resource
// words and its thread-group size, all as the code object gives them.
TEST_P(ComputePipelineTest, ADispatchLoadsTheBoundPipelinesProgramAndRegisters) {
    GR_SHADER shader = nullptr;
    ASSERT_EQ(CreateShader(tokens, 0, &shader), GR_RESULT_SUCCESS);
    GR_PIPELINE pipeline = nullptr;
    ASSERT_EQ(CreatePipeline(shader, 0, &pipeline), GR_RESULT_SUCCESS);
    auto* core = Gr::ObjectAs<Gr::ComputePipeline>(pipeline);
    const auto* platform = dynamic_cast<const Ardo4::ComputePipeline*>(core->PlatformObject());
    ASSERT_NE(platform, nullptr);

    Platform::AllocCallbacks callbacks = Platform::DefaultAllocCallbacks();
    Platform::CodeObjectReader reader(&callbacks);
    ASSERT_EQ(reader.Parse(core->CodeObject(), core->CodeObjectSize()), Platform::Success);
    uint32_t rsrc1 = 0;
    uint32_t rsrc2 = 0;
    ASSERT_TRUE(reader.RegisterValue(0x2E12, &rsrc1));
    ASSERT_TRUE(reader.RegisterValue(0x2E13, &rsrc2));

    GR_CMD_BUFFER cb = BegunCmdBuffer();
    ASSERT_NE(cb, nullptr);
    Core<void>(cb, 63, GR_ENUM{GR_PIPELINE_BIND_POINT_COMPUTE}, static_cast<GR_OBJECT>(pipeline));
    Core<void>(cb, 75, GR_UINT32{2}, GR_UINT32{1}, GR_UINT32{1});
    EndSubmitAndWait(cb, queue);

    const std::vector<PlatformTest::WalkedPacket> packets =
        DrawStreamPackets(Gr::ObjectAs<Gr::CmdBuffer>(cb)->PlatformCmdBuffer());
    int program = -1;
    int resources = -1;
    int groupSize = -1;
    int dispatch = -1;
    for (size_t i = 0; i < packets.size(); ++i) {
        const PlatformTest::WalkedPacket& p = packets[i];
        if (p.Opcode() == kSetShPacket && p.dwords.size() >= 3) {
            const uint32_t reg = p.dwords[1] + kShRegisterBase;
            if (reg == 0x2E0C) {
                program = static_cast<int>(i);
                EXPECT_EQ(uint64_t{p.dwords[2]} << 8, platform->CodeAddress());
            } else if (reg == 0x2E12 && p.dwords.size() >= 4) {
                resources = static_cast<int>(i);
                EXPECT_EQ(p.dwords[2], rsrc1);
                EXPECT_EQ(p.dwords[3], rsrc2);
            } else if (reg == 0x2E07 && p.dwords.size() >= 5) {
                groupSize = static_cast<int>(i);
                EXPECT_EQ(p.dwords[2], 64u);
                EXPECT_EQ(p.dwords[3], 1u);
                EXPECT_EQ(p.dwords[4], 1u);
            }
        } else if (p.Opcode() == kDispatchDirect && dispatch < 0) {
            dispatch = static_cast<int>(i);
            ASSERT_GE(p.dwords.size(), 4u);
            EXPECT_EQ(p.dwords[1], 2u);
        }
    }
    ASSERT_GE(program, 0) << "no program address";
    ASSERT_GE(resources, 0);
    ASSERT_GE(groupSize, 0);
    ASSERT_GE(dispatch, 0);
    EXPECT_LT(program, dispatch);
    EXPECT_LT(resources, dispatch);
    EXPECT_NE(platform->CodeAddress(), 0u);

    char path[] = "/tmp/valtor-pipeline-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, core->CodeObject(), core->CodeObjectSize()), static_cast<ssize_t>(core->CodeObjectSize()));
    close(fd);
    std::string listing;
    if (FILE* pipe = popen((std::string("readelf -W -h -s ") + path + " 2>&1").c_str(), "r")) {
        char buffer[512];
        while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) {
            listing.append(buffer, n);
        }
        pclose(pipe);
    }
    std::remove(path);
    EXPECT_NE(listing.find("REL (Relocatable file)"), std::string::npos) << listing;
    EXPECT_NE(listing.find("_raruri_cs_main"), std::string::npos) << listing;
}

// Reads each dword of UAV 0 and writes it back plus one.
const char* const kIncrementInPlace = "il_cs_2_0\n"
                                      "dcl_num_thread_per_group 64, 1, 1\n"
                                      "dcl_raw_uav_id(0)\n"
                                      "dcl_literal l0, 2, 1, 0, 0\n"
                                      "ishl r0.x___, vAbsTidFlat.x, l0.x\n"
                                      "uav_raw_load_id(0) r1.x___, r0.x\n"
                                      "iadd r1.x___, r1.x, l0.y\n"
                                      "uav_raw_store_id(0) mem0.x___, r0.x, r1.x\n"
                                      "endmain\n"
                                      "end\n";

// A shader that reads and writes its buffer through the dynamic memory
// view: the pipeline maps the view's four entries to the registers of the
// descriptor the program's load and store use (the same compile's listing
// names them), and the platform pipeline's layout takes them over.
TEST_P(ComputePipelineTest, TheDynamicViewsDescriptorReachesTheRegistersTheProgramReads) {
    const std::vector<uint32_t> program = AssembleIl(kIncrementInPlace);
    GR_SHADER shader = nullptr;
    ASSERT_EQ(CreateShader(program, 0, &shader), GR_RESULT_SUCCESS);
    GR_COMPUTE_PIPELINE_CREATE_INFO info{};
    info.cs.shader = shader;
    info.cs.dynamicMemoryViewMapping.slotObjectType = GR_SLOT_SHADER_UAV;
    info.cs.dynamicMemoryViewMapping.shaderEntityIndex = 0;
    GR_PIPELINE pipeline = nullptr;
    ASSERT_EQ(CreatePipeline(info, &pipeline), GR_RESULT_SUCCESS);
    auto* core = Gr::ObjectAs<Gr::ComputePipeline>(pipeline);
    Platform::AllocCallbacks callbacks = Platform::DefaultAllocCallbacks();
    Platform::CodeObjectReader reader(&callbacks);
    ASSERT_EQ(reader.Parse(core->CodeObject(), core->CodeObjectSize()), Platform::Success);
    int first = -1;
    for (uint32_t reg = 0x2E40; reg <= 0x2E4F; ++reg) {
        uint32_t value = 0;
        if (reader.RegisterValue(reg, &value) && value == 0 && first < 0) {
            first = static_cast<int>(reg);
        }
    }
    ASSERT_GE(first, 0x2E42) << "user-data dword 0 past the driver's two tables";
    for (uint32_t i = 0; i < 4; ++i) {
        uint32_t value = 0xFF;
        EXPECT_TRUE(reader.RegisterValue(first + i, &value));
        EXPECT_EQ(value, i);
    }

    // The listing of the same compile, asked of the device's compile context.
    Gr::UserDataEntry view{};
    ASSERT_EQ(Gr::DynamicViewEntry(info.cs, &view), 1u);
    Gr::ComputeCompileInput input{};
    input.flags = 1u << 1;
    input.cs.shader = Gr::ObjectAs<Gr::Shader>(shader)->Il();
    input.cs.slotCount = 1;
    input.cs.slots = &view;
    Gr::CompileContext* context = Gr::ObjectAs<Gr::Device>(device)->Compiler();
    void* listed = nullptr;
    size_t listedSize = 0;
    ASSERT_EQ(context->CompileComputePipeline(input, &listed, &listedSize), Platform::Success);
    const std::string listing = ReadElf(listed, listedSize, "-W -p .RARURI.disasm");
    context->FreeMemory(listed);
    EXPECT_EQ(ListedDescriptorRegister(listing, "buffer_load_dword"), first - 0x2E40) << listing;
    EXPECT_EQ(ListedDescriptorRegister(listing, "buffer_store_dword"), first - 0x2E40) << listing;

    // The platform pipeline's layout: the register of each of the view's
    // entries, which the command buffer loads the descriptor into.
    const auto* platform = dynamic_cast<const Ardo4::ComputePipeline*>(core->PlatformObject());
    ASSERT_NE(platform, nullptr);
    for (uint32_t i = 0; i < 16; ++i) {
        EXPECT_EQ(platform->UserData().regs[i], i < 4 ? first + i : 0u) << i;
    }
    EXPECT_EQ(platform->UserData().spillTableReg, 0u);

    // Recorded as an application would and submitted: one view bound before
    // the pipeline, dispatched, then another view, dispatched again. When
    // each dispatch starts, the registers the program reads hold that view's
    // descriptor, and the driver's two tables in front of them are never
    // written with user data.
    constexpr uint64_t kMemorySize = 4096;
    GR_GPU_MEMORY mem = NewMemory(kMemorySize);
    ASSERT_NE(mem, nullptr);
    const uint64_t va = Gr::ObjectAs<Gr::GpuMemory>(mem)->PlatformMemory()->GpuVirtAddr();
    GR_CMD_BUFFER cb = BegunCmdBuffer();
    ASSERT_NE(cb, nullptr);
    const GR_MEMORY_VIEW_ATTACH_INFO whole{mem, 0, 0, 4, 0, GR_MEMORY_STATE_COMPUTE_SHADER_READ_WRITE};
    const GR_MEMORY_VIEW_ATTACH_INFO upper{mem, 1024, 0, 4, 0, GR_MEMORY_STATE_COMPUTE_SHADER_READ_WRITE};
    const GR_ENUM compute = GR_PIPELINE_BIND_POINT_COMPUTE;
    Core<void>(cb, 66, compute, &whole);
    Core<void>(cb, 63, compute, static_cast<GR_OBJECT>(pipeline));
    Core<void>(cb, 75, GR_UINT32{1}, GR_UINT32{1}, GR_UINT32{1});
    Core<void>(cb, 66, compute, &upper);
    Core<void>(cb, 75, GR_UINT32{1}, GR_UINT32{1}, GR_UINT32{1});
    EndSubmitAndWait(cb, queue);

    Platform::Device* platformDevice = Gr::ObjectAs<Gr::CmdBuffer>(cb)->PlatformCmdBuffer()->GetDevice();
    auto descriptor = [&](uint64_t offset) {
        return UntypedViewDescriptor(platformDevice, va + offset, kMemorySize - offset, 4);
    };
    const std::vector<PlatformTest::WalkedPacket> packets =
        DrawStreamPackets(Gr::ObjectAs<Gr::CmdBuffer>(cb)->PlatformCmdBuffer());
    for (const PlatformTest::WalkedPacket& p : packets) {
        for (size_t i = 2; p.Opcode() == kSetShPacket && i < p.dwords.size(); ++i) {
            EXPECT_NE(kShRegisterBase + p.dwords[1] + i - 2, 0x2E40u) << "the ring table's register";
        }
    }
    const std::vector<std::vector<uint32_t>> atDispatch = ShRegistersAt(packets, kDispatchDirect, first, 4);
    ASSERT_EQ(atDispatch.size(), 2u);
    EXPECT_NE(descriptor(0), descriptor(1024));
    EXPECT_EQ(atDispatch[0], descriptor(0)) << "bound before the pipeline";
    EXPECT_EQ(atDispatch[1], descriptor(1024)) << "bound after it";
    EXPECT_EQ(Core(mem, 9), GR_RESULT_SUCCESS);
}

// What shader creation refuses: no code, no bytes, undefined flags, the
// re-Z flag on a compute shader, and tokens that are no program.
TEST_P(ComputePipelineTest, ShaderCreationRefusals) {
    GR_SHADER shader = nullptr;
    const GR_SHADER_CREATE_INFO noCode{16, nullptr, 0};
    EXPECT_EQ(Core(device, 40, &noCode, &shader), GR_RESULT_ERROR_INVALID_POINTER);
    const GR_SHADER_CREATE_INFO noBytes{0, tokens.data(), 0};
    EXPECT_EQ(Core(device, 40, &noBytes, &shader), GR_RESULT_ERROR_INVALID_VALUE);
    EXPECT_EQ(CreateShader(tokens, 2, &shader), GR_RESULT_ERROR_INVALID_FLAGS);
    EXPECT_EQ(CreateShader(tokens, 1, &shader), GR_RESULT_ERROR_INVALID_FLAGS);
    const std::vector<uint32_t> cut(tokens.begin(), tokens.end() - 1);
    EXPECT_EQ(CreateShader(cut, 0, &shader), GR_RESULT_ERROR_BAD_SHADER_CODE);
    EXPECT_EQ(shader, nullptr);
    EXPECT_EQ(Core(device, 40, &noCode, static_cast<GR_SHADER*>(nullptr)), GR_RESULT_ERROR_INVALID_POINTER);
}

// What pipeline creation refuses: no shader, a shader of another stage,
// undefined flags; the output stays untouched.
TEST_P(ComputePipelineTest, PipelineCreationRefusals) {
    GR_PIPELINE pipeline = nullptr;
    EXPECT_EQ(CreatePipeline(nullptr, 0, &pipeline), GR_RESULT_ERROR_INVALID_HANDLE);
    EXPECT_EQ(CreatePipeline(device, 0, &pipeline), GR_RESULT_ERROR_INVALID_HANDLE) << "no shader";
    GR_SHADER pixel = nullptr;
    ASSERT_EQ(CreateShader(AssembleIl("il_ps_2_0\nendmain\nend\n"), 0, &pixel), GR_RESULT_SUCCESS);
    EXPECT_EQ(CreatePipeline(pixel, 0, &pipeline), GR_RESULT_ERROR_UNSUPPORTED_SHADER_IL_VERSION);
    GR_SHADER compute = nullptr;
    ASSERT_EQ(CreateShader(tokens, 0, &compute), GR_RESULT_SUCCESS);
    EXPECT_EQ(CreatePipeline(compute, 2, &pipeline), GR_RESULT_ERROR_INVALID_FLAGS);
    EXPECT_EQ(pipeline, nullptr);
    EXPECT_EQ(CreatePipeline(compute, 1, &pipeline), GR_RESULT_SUCCESS);
    EXPECT_NE(pipeline, nullptr);
}

// The stage's link-time constants, dynamic memory view slot and descriptor
// set mappings are checked before anything is compiled, each refusal with
// its message; what passes the checks but needs the driver's user-data
// layout is unavailable.
TEST_P(ComputePipelineTest, StageRecordRefusals) {
    GR_SHADER compute = nullptr;
    ASSERT_EQ(CreateShader(tokens, 0, &compute), GR_RESULT_SUCCESS);
    const uint8_t data[32] = {};
    const GR_LINK_CONST_BUFFER valid{0, 32, data};
    const GR_LINK_CONST_BUFFER badId{15, 32, data};
    const GR_LINK_CONST_BUFFER lastId{14, 32, data};
    const GR_LINK_CONST_BUFFER oddSize{0, 24, data};
    const GR_LINK_CONST_BUFFER noData{0, 16, nullptr};
    const GR_DESCRIPTOR_SLOT_INFO sampler16{GR_SLOT_SHADER_SAMPLER, {16}};
    const GR_DESCRIPTOR_SLOT_INFO sampler15{GR_SLOT_SHADER_SAMPLER, {15}};
    const GR_DESCRIPTOR_SLOT_INFO resource256{GR_SLOT_SHADER_RESOURCE, {256}};
    const GR_DESCRIPTOR_SLOT_INFO uav1024{GR_SLOT_SHADER_UAV, {1024}};
    GR_DESCRIPTOR_SLOT_INFO noNested{GR_SLOT_NEXT_DESCRIPTOR_SET, {0}};
    noNested.pNextLevelSet = nullptr;
    const GR_DESCRIPTOR_SLOT_INFO badType{0x1905, {0}};
    const GR_DESCRIPTOR_SET_MAPPING nestedBad{1, &uav1024};
    GR_DESCRIPTOR_SLOT_INFO nested{GR_SLOT_NEXT_DESCRIPTOR_SET, {0}};
    nested.pNextLevelSet = &nestedBad;
    struct Case {
        const char* what;
        uint32_t linkCount;
        const GR_LINK_CONST_BUFFER* link;
        GR_ENUM viewSlot;
        GR_DESCRIPTOR_SET_MAPPING mapping;
        GR_RESULT result;
        GR_ENUM message; // 0: none
    };
    const Case cases[] = {
        {"link count without records", 1, nullptr, GR_SLOT_UNUSED, {}, GR_RESULT_ERROR_INVALID_POINTER, 117},
        {"link records without count", 0, &valid, GR_SLOT_UNUSED, {}, GR_RESULT_ERROR_INVALID_VALUE, 118},
        {"link buffer id 15", 1, &badId, GR_SLOT_UNUSED, {}, GR_RESULT_ERROR_INVALID_VALUE, 299},
        {"link buffer id 14", 1, &lastId, GR_SLOT_UNUSED, {}, GR_RESULT_ERROR_UNAVAILABLE, 0},
        {"link size not of 16", 1, &oddSize, GR_SLOT_UNUSED, {}, GR_RESULT_ERROR_INVALID_VALUE, 298},
        {"link data missing", 1, &noData, GR_SLOT_UNUSED, {}, GR_RESULT_ERROR_INVALID_POINTER, 10},
        {"view slot type 0", 0, nullptr, 0, {}, GR_RESULT_ERROR_INVALID_VALUE, 239},
        {"view slot a sampler", 0, nullptr, GR_SLOT_SHADER_SAMPLER, {}, GR_RESULT_ERROR_INVALID_VALUE, 119},
        {"mapping count without records",
         0,
         nullptr,
         GR_SLOT_UNUSED,
         {2, nullptr},
         GR_RESULT_ERROR_INVALID_DESCRIPTOR_SET_DATA,
         120},
        {"sampler slot 16",
         0,
         nullptr,
         GR_SLOT_UNUSED,
         {1, &sampler16},
         GR_RESULT_ERROR_INVALID_DESCRIPTOR_SET_DATA,
         123},
        {"sampler slot 15", 0, nullptr, GR_SLOT_UNUSED, {1, &sampler15}, GR_RESULT_ERROR_UNAVAILABLE, 0},
        {"resource slot 256",
         0,
         nullptr,
         GR_SLOT_UNUSED,
         {1, &resource256},
         GR_RESULT_ERROR_INVALID_DESCRIPTOR_SET_DATA,
         124},
        {"nested UAV slot 1024",
         0,
         nullptr,
         GR_SLOT_UNUSED,
         {1, &nested},
         GR_RESULT_ERROR_INVALID_DESCRIPTOR_SET_DATA,
         125},
        {"nested set missing",
         0,
         nullptr,
         GR_SLOT_UNUSED,
         {1, &noNested},
         GR_RESULT_ERROR_INVALID_DESCRIPTOR_SET_DATA,
         122},
        {"slot type 0x1905", 0, nullptr, GR_SLOT_UNUSED, {1, &badType}, GR_RESULT_ERROR_INVALID_VALUE, 239},
    };
    for (const Case& c : cases) {
        Messages().clear();
        GR_COMPUTE_PIPELINE_CREATE_INFO info{};
        info.cs.shader = compute;
        info.cs.linkConstBufferCount = c.linkCount;
        info.cs.pLinkConstBufferInfo = c.link;
        info.cs.dynamicMemoryViewMapping.slotObjectType = c.viewSlot;
        info.cs.descriptorSetMapping[1] = c.mapping;
        GR_PIPELINE pipeline = nullptr;
        EXPECT_EQ(CreatePipeline(info, &pipeline), c.result) << c.what;
        EXPECT_EQ(pipeline, nullptr) << c.what;
        if (c.message != 0) {
            ASSERT_EQ(Messages().size(), 1u) << c.what;
            EXPECT_EQ(Messages()[0].code, c.message) << c.what;
        } else {
            EXPECT_TRUE(Messages().empty()) << c.what;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Layers, ComputePipelineTest, ::testing::Bool(), LayerNames);

} // namespace
