// A game process loads the driver by name through the loader, on the
// simulated kernel driver of this test's machine root.
#include "testsupport/ChildProgram.h"
#include "machine/MachineRoot.h"

#include <windows.h>

#include <gtest/gtest.h>
#include <cstdio>
#include <string>
#include <vector>

namespace {

std::string Adapters(const std::vector<std::string>& gpus, bool gpuVa) {
    std::string list;
    for (size_t i = 0; i < gpus.size(); ++i) {
        list += std::string(i ? "," : "") + "{\"path\": \"\\\\\\\\?\\\\PCI#VEN_1EB5#" + std::to_string(i) +
                "#{1ca05180-a699-450a-9a0c-de4fbe3ddd89}\", \"interface\": \"" + (gpuVa ? "gpuva" : "legacy") +
                "\", \"gpus\": [" + gpus[i] + "]}";
    }
    return "{\"kmt\": {\"adapters\": [" + list + "]}}";
}

// The newest generation (level 5) is offered once the adapter's highest
// offered level allows it.
// With `layers`, the GPU profiler's and the debug overlay's layers are
// switched on as well.
void OfferNewest(size_t adapter, bool layers = false) {
    const std::string key = "SYSTEM\\CurrentControlSet\\Control\\Class\\{4d36e968-e325-11ce-bfc1-08002be10318}\\000" +
                            std::to_string(adapter) + "\\UMD\\BRV";
    HKEY h = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &h, nullptr),
              ERROR_SUCCESS);
    const char value[] = "5";
    ASSERT_EQ(RegSetValueExA(h, "#914671777", 0, REG_SZ, reinterpret_cast<const BYTE*>(value), sizeof value),
              ERROR_SUCCESS);
    RegCloseKey(h);
    if (layers) {
        // The platform's own settings key below the client's.
        ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, (key + "\\OMBRIX").c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &h,
                                  nullptr),
                  ERROR_SUCCESS);
        const char on[] = "1";
        for (const char* name : {"GpuProfilerMode", "DebugOverlayEnabled"}) {
            ASSERT_EQ(RegSetValueExA(h, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(on), sizeof on), ERROR_SUCCESS);
        }
        RegCloseKey(h);
    }
}

// The barrier's submission as the GPU is given it, whoever runs it: the
// preambles are known by their first packets; the command buffer's chunk is
// listed whole ("end" closes a listing), from its prologue and the point
// and line state every universal command buffer begins with.
std::vector<std::string> BarrierListing() {
    return {"barrier ib 0 1 OP 0x28 3|OP 0x12 2|",
            "barrier ib 1 1 OP 0x46 4|SET_CONTEXT 0x317 x1|SET_CONTEXT 0x2d4 x1|",
            // Data transfer to shader reads waits at the point the transfer
            // reaches and needs no packet; queue atomics wrote through the
            // L2, so it is written back and invalidated with the shader
            // caches, then the further invalidation follows: two cache
            // acquires.
            "barrier ib 2 1 OP 0x46 2|SET_CONTEXT 0x3 x1|SET_UCONFIG 0x2b5 x1|SET_CONTEXT 0x311 x1|SET_CONTEXT 0x280 "
            "x3|OP 0x58 7|OP 0x58 "
            "7|end"};
}

struct Case {
    const char* name;
    std::vector<std::string> gpus;
    bool gpuVa;
    unsigned expectedGpus;
    // Both debug layers on: the game sees and the GPU is given exactly
    // what it is without them.
    bool layers = false;
};

class DriverLoadTest : public ::testing::TestWithParam<Case> {};

TEST_P(DriverLoadTest, AGameLoadsTheDriverByNameAndEnumeratesItsGpus) {
    const Case& c = GetParam();
    ASSERT_TRUE(valtor::machine::WriteFileAtomically(valtor::machine::MachineJsonPath(), Adapters(c.gpus, c.gpuVa)));
    for (size_t i = 0; i < c.gpus.size(); ++i) {
        OfferNewest(i, c.layers);
    }
    valtor::test::ChildProgram game("gr_test_game", {});
    ASSERT_TRUE(game.Started());
    EXPECT_TRUE(game.WaitForLine("init 65536", 20000)) << game.Errors();
    EXPECT_TRUE(game.WaitForLine("version 102400", 5000));
    EXPECT_TRUE(game.WaitForLine("gpus " + std::to_string(c.expectedGpus), 5000));
    for (unsigned i = 0; i < c.expectedGpus; ++i) {
        EXPECT_TRUE(game.WaitForLine("properties 65536", 5000));
        EXPECT_TRUE(game.WaitForLine("dma 65536", 5000));
        EXPECT_TRUE(game.WaitForLine("perf 65537", 5000));
    }
    EXPECT_TRUE(game.WaitForLine("message 530 Extension \"GR_PERF_PROFILE\" is unsupported.", 5000));
    EXPECT_TRUE(game.WaitForLine("createDevice 65536", 5000));
    EXPECT_TRUE(game.WaitForLine("heaps 1", 5000));
    EXPECT_TRUE(game.WaitForLine("allocMemory 65536", 5000));
    EXPECT_TRUE(game.WaitForLine("mapMemory 65536", 5000));
    EXPECT_TRUE(game.WaitForLine("unmapMemory 65536", 5000));
    EXPECT_TRUE(game.WaitForLine("submitOnDevice 69651", 5000)); // 0x11013
    EXPECT_TRUE(game.WaitForLine("freeMemory 65536", 5000));
    EXPECT_TRUE(game.WaitForLine("createFence 65536", 5000));
    EXPECT_TRUE(game.WaitForLine("fenceStatus 69633", 5000)); // never submitted
    EXPECT_TRUE(game.WaitForLine("destroyFence 65536", 5000));
    EXPECT_TRUE(game.WaitForLine("destroyDevice 65536", 5000));
    // Its universal queue takes an empty command buffer with a fence: the
    // kernel driver is given the queue context's restore and state
    // preambles, then the command buffer's prologue and epilogue, each IB
    // well formed.
    for (const char* line :
         {"createDeviceWithQueue 65536",
          "getQueue 65536",
          "createCmdBuffer 65536",
          "begin 65536",
          "end 65536",
          "createSubmitFence 65536",
          "submit 65536",
          "wait 65536",
          "fenceAfterWait 65536",
          "kernelLog 1",
          "ibs 3",
          "ib 0 1 OP 0x28 3|OP 0x12 2|",
          "ib 1 1 OP 0x46 4|SET_CONTEXT 0x317 x1|SET_CONTEXT 0x2d4 x1|",
          "ib 2 1 OP 0x46 2|SET_CONTEXT 0x3 x1|SET_UCONFIG 0x2b5 x1|SET_CONTEXT 0x311 x1|SET_CONTEXT 0x280 x3|end",
          "allocReferenced 65536",
          "globalReferences 65536",
          "submitWithReference 65536",
          "waitReferenced 65536",
          "clearGlobalReferences 65536",
          "reset 65536",
          "beginBarrier 65536",
          "endBarrier 65536",
          "submitBarrier 65536",
          "waitBarrier 65536",
          "barrier ibs 3"}) {
        EXPECT_TRUE(game.WaitForLine(line, 5000)) << line;
    }
    for (const std::string& line : BarrierListing()) {
        EXPECT_TRUE(game.WaitForLine(line, 5000)) << line;
    }
    // Two command buffers in one submission: the first one's end is a chain
    // into the second, all in the one IB (the listing of the older
    // interface's IB copy stops at the chain; the GPU-address one follows
    // it). The chain names the second chunk's 20 dwords.
    const std::string empty =
        "OP 0x46 2|SET_CONTEXT 0x3 x1|SET_UCONFIG 0x2b5 x1|SET_CONTEXT 0x311 x1|SET_CONTEXT 0x280 x3|";
    const std::string chained = "two ib 2 1 " + empty + "CHAIN 20|" + (c.gpuVa ? empty : "") + "end";
    for (const std::string& line :
         {std::string("submitTwo 65536"), std::string("waitTwo 65536"), std::string("two ibs 3"), chained}) {
        EXPECT_TRUE(game.WaitForLine(line, 5000)) << line;
    }
    // A barrier that waits for a colour target's rendering: with or without
    // the layers, the GPU is given the same wait over the image's memory
    // (the barrier's timestamp address is the interface's own).
    for (const char* line :
         {"createTarget 65536", "targetNeeds 65536", "allocTarget 65536", "bindTarget 65536", "resetForImage 65536",
          "beginImageBarrier 65536", "endImageBarrier 65536", "submitImageBarrier 65536", "waitImageBarrier 65536",
          "imageBarrier ibs 3", "imageBarrier ib 0 1 OP 0x28 3|OP 0x12 2|OP 0x58 7|end",
          "imageBarrier ib 1 1 OP 0x46 4|SET_CONTEXT 0x317 x1|SET_CONTEXT 0x2d4 x1|"}) {
        EXPECT_TRUE(game.WaitForLine(line, 5000)) << line;
    }
    const std::string imageBarrier = game.NextLine("imageBarrier ib 2 ", 5000);
    const std::string head = "imageBarrier ib 2 1 " + empty + "WRITE_DATA ";
    const std::string tail = " = 0x11111111|OP 0x46 4|OP 0x49 8|OP 0x3c 7|OP 0x58 7|end";
    EXPECT_EQ(imageBarrier.rfind(head, 0), 0u) << imageBarrier;
    EXPECT_TRUE(imageBarrier.size() > tail.size() &&
                imageBarrier.compare(imageBarrier.size() - tail.size(), tail.size(), tail) == 0)
        << imageBarrier;
    for (const char* line : {"freeReferenced 65536", "destroyCmdBuffer 65536", "destroySubmitFence 65536",
                             "destroyDeviceWithQueue 65536"}) {
        EXPECT_TRUE(game.WaitForLine(line, 5000)) << line;
    }
    EXPECT_TRUE(game.WaitForLine("afterShutdown 69633", 5000));
    EXPECT_TRUE(game.WaitForLine("done", 5000));
    EXPECT_EQ(game.WaitExit(10000), 0) << game.Errors();
}

// The GPU does what the game recorded: memory filled, copied and updated on
// the GPU reads back as it should, the event it set is set (0x10004) and its
// clock readings are in order, on both kernel interfaces.
TEST_P(DriverLoadTest, WhatTheGameRecordsTheGpuCarriesOut) {
    const Case& c = GetParam();
    ASSERT_TRUE(valtor::machine::WriteFileAtomically(valtor::machine::MachineJsonPath(), Adapters(c.gpus, c.gpuVa)));
    for (size_t i = 0; i < c.gpus.size(); ++i) {
        OfferNewest(i, c.layers);
    }
    valtor::test::ChildProgram game("gr_test_game", {"--transfer"});
    ASSERT_TRUE(game.Started());
    for (const char* line :
         {"init 65536", "createDevice 65536", "mapSource 65536", "mapDestination 65536", "begin 65536",
          "createEvent 65536", "bindEvent 65536", "end 65536", "submit 65536", "wait 65536", "fill 1", "copy 1",
          "update 1", "eventStatus 65540", "timestamps 1", "destroyEvent 65536", "destroyDevice 65536", "done"}) {
        EXPECT_TRUE(game.WaitForLine(line, 20000)) << line << game.Errors();
    }
    EXPECT_EQ(game.WaitExit(10000), 0) << game.Errors();
}

// A game makes a compute pipeline of the corpus's compute shader, binds it
// and dispatches two groups; the command buffer the GPU was given loads the
// pipeline's program address (SH register 0x2E0C), its resource words
// (0x2E12-0x2E13) and its thread-group size (0x2E07-0x2E09) before the
// dispatch, on both kernel interfaces and with the debug layers as the case has them.
TEST_P(DriverLoadTest, AGamesComputePipelineReachesTheGpu) {
    const Case& c = GetParam();
    ASSERT_TRUE(valtor::machine::WriteFileAtomically(valtor::machine::MachineJsonPath(), Adapters(c.gpus, c.gpuVa)));
    for (size_t i = 0; i < c.gpus.size(); ++i) {
        OfferNewest(i, c.layers);
    }
    valtor::test::ChildProgram game("gr_test_game", {"--compute", std::string(IL_CORPUS_DIR) + "/cs_add.il"});
    ASSERT_TRUE(game.Started());
    for (const char* line : {"init 65536", "createDevice 65536", "assemble 1", "createShader 65536",
                             "createPipeline 65536", "begin 65536", "end 65536", "submit 65536", "wait 65536"}) {
        ASSERT_TRUE(game.WaitForLine(line, 20000)) << line << game.Errors();
    }
    bool found = false;
    for (int i = 0; i < 3 && !found; ++i) {
        const std::string ib = game.NextLine("compute ib ", 20000);
        const size_t program = ib.find("SET_SH 0x20c x2");
        const size_t resources = ib.find("SET_SH 0x212 x2");
        const size_t group = ib.find("SET_SH 0x207 x3");
        const size_t dispatch = ib.find("OP 0x15 ");
        if (program == std::string::npos) {
            continue;
        }
        found = true;
        EXPECT_NE(resources, std::string::npos) << ib;
        EXPECT_NE(group, std::string::npos) << ib;
        ASSERT_NE(dispatch, std::string::npos) << ib;
        EXPECT_LT(program, dispatch) << ib;
        EXPECT_LT(resources, dispatch) << ib;
    }
    EXPECT_TRUE(found) << game.Errors();
    for (const char* line : {"destroyPipeline 65536", "destroyShader 65536", "destroyDevice 65536", "done"}) {
        EXPECT_TRUE(game.WaitForLine(line, 20000)) << line << game.Errors();
    }
    EXPECT_EQ(game.WaitExit(10000), 0) << game.Errors();
}

// The first of the game's next three listings that holds a draw; "" when
// none does.
std::string DrawListing(valtor::test::ChildProgram& game) {
    for (int i = 0; i < 3; ++i) {
        const std::string ib = game.NextLine("draw ib ", 20000);
        if (ib.find("OP 0x2d ") != std::string::npos) {
            return ib;
        }
    }
    return "";
}

// A game's graphics pipeline of a vertex and a pixel shader reaches the GPU:
// the draw is preceded by both stages' program addresses and resource words,
// and by the primitive type the bind set from the pipeline's topology.
TEST_P(DriverLoadTest, AGamesGraphicsPipelineDrawsOnTheGpu) {
    const Case& c = GetParam();
    ASSERT_TRUE(valtor::machine::WriteFileAtomically(valtor::machine::MachineJsonPath(), Adapters(c.gpus, c.gpuVa)));
    for (size_t i = 0; i < c.gpus.size(); ++i) {
        OfferNewest(i, c.layers);
    }
    valtor::test::ChildProgram game("gr_test_game", {"--draw", std::string(IL_CORPUS_DIR) + "/vs_passthrough.il",
                                                     std::string(IL_CORPUS_DIR) + "/ps_blend.il"});
    ASSERT_TRUE(game.Started());
    for (const char* line : {"init 65536", "createDevice 65536", "createVertexShader 65536", "createPixelShader 65536",
                             "createPipeline 65536", "begin 65536", "end 65536", "submit 65536", "wait 65536"}) {
        ASSERT_TRUE(game.WaitForLine(line, 20000)) << line << game.Errors();
    }
    const std::string ib = DrawListing(game);
    const size_t draw = ib.find("OP 0x2d ");
    ASSERT_NE(draw, std::string::npos) << game.Errors();
    // Each stage's program address and its two resource words in one run:
    // the vertex stage's from 0x2C48, the pixel stage's from 0x2C08.
    for (const char* stage : {"SET_SH 0x48 x4", "SET_SH 0x8 x4", "SET_UCONFIG 0x10000242 x1"}) {
        const size_t program = ib.find(stage);
        ASSERT_NE(program, std::string::npos) << stage << ib;
        EXPECT_LT(program, draw) << stage << ib;
    }
    for (const char* line : {"destroyPipeline 65536", "destroyPixelShader 65536", "destroyVertexShader 65536",
                             "destroyDevice 65536", "done"}) {
        EXPECT_TRUE(game.WaitForLine(line, 20000)) << line << game.Errors();
    }
    EXPECT_EQ(game.WaitExit(10000), 0) << game.Errors();
}

// A game's draw into a colour target of its own: the view it made of its
// image is bound to slot 0 (the slot's base register from 0xA318) before the
// draw, and every object it made goes again.
TEST_P(DriverLoadTest, AGamesDrawRendersIntoItsColourTargetView) {
    const Case& c = GetParam();
    ASSERT_TRUE(valtor::machine::WriteFileAtomically(valtor::machine::MachineJsonPath(), Adapters(c.gpus, c.gpuVa)));
    for (size_t i = 0; i < c.gpus.size(); ++i) {
        OfferNewest(i, c.layers);
    }
    valtor::test::ChildProgram game("gr_test_game", {"--draw", std::string(IL_CORPUS_DIR) + "/vs_passthrough.il",
                                                     std::string(IL_CORPUS_DIR) + "/ps_blend.il", "--target"});
    ASSERT_TRUE(game.Started());
    for (const char* step :
         {"createPipeline", "createTargetImage", "bindTarget", "createTargetView", "end", "submit", "wait"}) {
        ASSERT_EQ(game.NextLine(std::string(step) + " ", 20000), std::string(step) + " 65536") << game.Errors();
    }
    const std::string ib = DrawListing(game);
    const size_t draw = ib.find("OP 0x2d ");
    ASSERT_NE(draw, std::string::npos) << game.Errors();
    const size_t bind = ib.find("SET_CONTEXT 0x318 ");
    ASSERT_NE(bind, std::string::npos) << ib;
    EXPECT_LT(bind, draw) << ib;
    for (const char* line :
         {"destroyTargetView 65536", "destroyTargetImage 65536", "freeTarget 65536", "destroyDevice 65536", "done"}) {
        EXPECT_TRUE(game.WaitForLine(line, 20000)) << line << game.Errors();
    }
    EXPECT_EQ(game.WaitExit(10000), 0) << game.Errors();
}

// A game's draw with its own fixed-function states: each is made, and the
// MSAA state's sample configuration and mask (4 samples), the blend state's
// first target and the viewport's transform are set before the draw; every
// state goes again.
TEST_P(DriverLoadTest, AGamesStateObjectsAreSetBeforeItsDraw) {
    const Case& c = GetParam();
    ASSERT_TRUE(valtor::machine::WriteFileAtomically(valtor::machine::MachineJsonPath(), Adapters(c.gpus, c.gpuVa)));
    for (size_t i = 0; i < c.gpus.size(); ++i) {
        OfferNewest(i, c.layers);
    }
    valtor::test::ChildProgram game("gr_test_game", {"--draw", std::string(IL_CORPUS_DIR) + "/vs_passthrough.il",
                                                     std::string(IL_CORPUS_DIR) + "/ps_blend.il", "--states"});
    ASSERT_TRUE(game.Started());
    for (const char* step : {"createViewportState", "createRasterState", "createMsaaState", "createColorBlendState",
                             "createDepthStencilState", "end", "submit", "wait"}) {
        ASSERT_EQ(game.NextLine(std::string(step) + " ", 20000), std::string(step) + " 65536") << game.Errors();
    }
    const std::string ib = DrawListing(game);
    const size_t draw = ib.find("OP 0x2d ");
    ASSERT_NE(draw, std::string::npos) << game.Errors();
    for (const char* set : {"SET_CONTEXT 0x201 ", "SET_CONTEXT 0x30e ", "SET_CONTEXT 0x1e0 ", "SET_CONTEXT 0x10f "}) {
        const size_t at = ib.find(set);
        ASSERT_NE(at, std::string::npos) << set << ib;
        EXPECT_LT(at, draw) << set << ib;
    }
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(game.NextLine("destroyState ", 20000), "destroyState 65536") << game.Errors();
    }
    EXPECT_TRUE(game.WaitForLine("done", 20000)) << game.Errors();
    EXPECT_EQ(game.WaitExit(10000), 0) << game.Errors();
}

// A game's pipelines with a geometry program, with a hull and a domain
// program, and with all three draw on the GPU: the stages each loads (its hardware stages'
// programs and resource words) are set before the draw, and everything is
// destroyed again.
TEST_P(DriverLoadTest, AGamesGeometryAndTessellatedPipelinesDrawOnTheGpu) {
    const Case& c = GetParam();
    ASSERT_TRUE(valtor::machine::WriteFileAtomically(valtor::machine::MachineJsonPath(), Adapters(c.gpus, c.gpuVa)));
    for (size_t i = 0; i < c.gpus.size(); ++i) {
        OfferNewest(i, c.layers);
    }
    const std::string corpus = std::string(IL_CORPUS_DIR) + "/";
    const struct {
        std::vector<std::string> options;
        std::vector<const char*> created;
        std::vector<const char*> runs;
        std::vector<const char*> destroyed;
    } games[] = {
        {{"--geometry", corpus + "gs_passthrough.il"},
         {"createGeometryShader 65536"},
         {"SET_SH 0x84 x2", "SET_SH 0x8a x2", "SET_SH 0x48 x4", "SET_SH 0x8 x4"},
         {"destroyGeometryShader 65536"}},
        {{"--tessellation", corpus + "hs_constant.il", corpus + "ds_domain.il"},
         {"createHullShader 65536", "createDomainShader 65536"},
         {"SET_SH 0x104 x2", "SET_SH 0x10a x2", "SET_SH 0x48 x4", "SET_SH 0x8 x4"},
         {"destroyDomainShader 65536", "destroyHullShader 65536"}},
        {{"--tessellation", corpus + "hs_constant.il", corpus + "ds_domain.il", "--geometry",
          corpus + "gs_passthrough.il"},
         {"createHullShader 65536", "createDomainShader 65536", "createGeometryShader 65536"},
         {"SET_SH 0x104 x2", "SET_SH 0x10a x2", "SET_SH 0x84 x2", "SET_SH 0x8a x2", "SET_SH 0x48 x4", "SET_SH 0x8 x4"},
         {"destroyGeometryShader 65536", "destroyDomainShader 65536", "destroyHullShader 65536"}},
    };
    for (const auto& g : games) {
        std::vector<std::string> args = g.options;
        args.insert(args.end(), {"--draw", corpus + "vs_passthrough.il", corpus + "ps_blend.il"});
        valtor::test::ChildProgram game("gr_test_game", args);
        ASSERT_TRUE(game.Started());
        std::vector<const char*> lines = {"init 65536", "createDevice 65536", "createVertexShader 65536"};
        lines.insert(lines.end(), g.created.begin(), g.created.end());
        lines.insert(lines.end(), {"createPixelShader 65536", "createPipeline 65536", "begin 65536", "end 65536",
                                   "submit 65536", "wait 65536"});
        for (const char* line : lines) {
            ASSERT_TRUE(game.WaitForLine(line, 20000)) << g.options[0] << " " << line << game.Errors();
        }
        bool found = false;
        for (int i = 0; i < 3 && !found; ++i) {
            const std::string ib = game.NextLine("draw ib ", 20000);
            const size_t draw = ib.find("OP 0x2d ");
            if (draw == std::string::npos) {
                continue;
            }
            found = true;
            for (const char* run : g.runs) {
                const size_t at = ib.find(run);
                ASSERT_NE(at, std::string::npos) << g.options[0] << " " << run << ib;
                EXPECT_LT(at, draw) << g.options[0] << " " << run << ib;
            }
        }
        EXPECT_TRUE(found) << g.options[0] << game.Errors();
        lines = {"destroyPipeline 65536", "destroyPixelShader 65536"};
        lines.insert(lines.end(), g.destroyed.begin(), g.destroyed.end());
        lines.insert(lines.end(), {"destroyVertexShader 65536", "destroyDevice 65536", "done"});
        for (const char* line : lines) {
            EXPECT_TRUE(game.WaitForLine(line, 20000)) << g.options[0] << " " << line << game.Errors();
        }
        EXPECT_EQ(game.WaitExit(10000), 0) << g.options[0] << game.Errors();
    }
}

// A game copies, clears and clones linear, optimal and multisampled images
// on the GPU, resolves integer texels, and reads the images' memory back; a
// resolve that averages is recorded by the graphics device's resource
// processing, which reads the game's images, and its submission completes
// (the simulated GPU runs no shader code, so its texels stay unchecked).
TEST_P(DriverLoadTest, TheGpuMovesTheGamesImages) {
    const Case& c = GetParam();
    ASSERT_TRUE(valtor::machine::WriteFileAtomically(valtor::machine::MachineJsonPath(), Adapters(c.gpus, c.gpuVa)));
    for (size_t i = 0; i < c.gpus.size(); ++i) {
        OfferNewest(i, c.layers);
    }
    valtor::test::ChildProgram game("gr_test_game", {"--image-transfer"});
    ASSERT_TRUE(game.Started());
    for (const char* line : {"init 65536",
                             "createDevice 65536",
                             "allocImages 65536",
                             "mapImages 65536",
                             "image linearA 65536",
                             "image msaaA 65536",
                             "image resolved 65536",
                             "imagesFit 1",
                             "samplesLaidOut 1",
                             "end 65536",
                             "submit 65536",
                             "wait 65536",
                             "linearCopies 1",
                             "optimalCopy 1",
                             "multisampleCopy 1",
                             "optimalClear 1",
                             "multisampleClear 1",
                             "optimalPartsRoundTrip 1",
                             "optimalPartsInPlace 1",
                             "multisamplePart 1",
                             "endClone 65536",
                             "waitClone 65536",
                             "multisampleClone 1",
                             "image msaaInt 65536",
                             "image resolvedInt 65536",
                             "endIntResolve 65536",
                             "waitIntResolve 65536",
                             "integerResolve 1",
                             "beginResolve 65536",
                             "endResolve 65536",
                             "submitResolve 65536",
                             "waitResolve 65536",
                             "destroyDevice 65536",
                             "done"}) {
        EXPECT_TRUE(game.WaitForLine(line, 20000)) << line << game.Errors();
    }
    EXPECT_EQ(game.WaitExit(10000), 0) << game.Errors();
}

// On a GPU of each newest-generation family and band, a game makes a 256 x
// 256 colour target, depth buffer and compressed texture with optimal
// tiling, and a linear texture: each is created, its first subresource holds
// all its rows (a linear one tells its row pitch, an optimal one does not),
// and it asks for at least that much memory on a power-of-two alignment.
// The device's formats come from the driver itself.
TEST(DriverImages, EveryNewestFamilyMakesImagesOfTheCommonFormats) {
    const std::vector<std::string> gpus = {
        "{\"familyId\": 141, \"revisionId\": 1}", "{\"familyId\": 141, \"revisionId\": 20}",
        "{\"familyId\": 142, \"revisionId\": 1}", "{\"familyId\": 142, \"revisionId\": 129}"};
    ASSERT_TRUE(valtor::machine::WriteFileAtomically(valtor::machine::MachineJsonPath(), Adapters(gpus, true)));
    for (size_t i = 0; i < gpus.size(); ++i) {
        OfferNewest(i);
    }
    valtor::test::ChildProgram game("gr_test_game", {"--image"});
    ASSERT_TRUE(game.Started());
    ASSERT_TRUE(game.WaitForLine("init 65536", 20000)) << game.Errors();
    struct Kind {
        const char* name;
        unsigned long long minRowPitch; // bytes of one row (of blocks for BC1)
        unsigned rows;
        bool linear;
    };
    const Kind kinds[] = {{"rgba8", 256 * 4, 256, false},
                          {"rgba8linear", 256 * 4, 256, true},
                          {"d16", 256 * 2, 256, false},
                          {"bc1", 64 * 8, 64, false}};
    for (size_t i = 0; i < gpus.size(); ++i) {
        SCOPED_TRACE(gpus[i]);
        unsigned long long rgba8Memory = 0;
        for (const Kind& k : kinds) {
            const std::string prefix = "image " + std::to_string(i) + " " + k.name + " ";
            const std::string line = game.NextLine(prefix, 20000);
            unsigned made = 0, laid = 0, needs = 0, heaps = 0;
            unsigned long long offset = 0, size = 0, rowPitch = 0, memory = 0, alignment = 0;
            ASSERT_EQ(std::sscanf(line.c_str() + prefix.size(),
                                  "%u %u %u offset %llu size %llu rowPitch %llu memory %llu alignment %llu heaps %u",
                                  &made, &laid, &needs, &offset, &size, &rowPitch, &memory, &alignment, &heaps),
                      9)
                << line << game.Errors();
            EXPECT_EQ(made, 0x10000u) << line;
            EXPECT_EQ(laid, 0x10000u) << line;
            EXPECT_EQ(needs, 0x10000u) << line;
            if (k.linear) {
                EXPECT_GE(rowPitch, k.minRowPitch) << line;
                EXPECT_EQ(rowPitch % 4, 0u) << line;
            } else {
                EXPECT_EQ(rowPitch, 0u) << line;
            }
            EXPECT_GE(size, k.minRowPitch * k.rows) << line;
            EXPECT_GE(memory, offset + size) << line;
            EXPECT_NE(alignment, 0u) << line;
            EXPECT_EQ(alignment & (alignment - 1), 0u) << line;
            EXPECT_GT(heaps, 0u) << line;
            // Half a byte per texel against four: a compressed texture takes
            // far less than a colour target of the same size.
            if (std::string(k.name) == "rgba8") {
                rgba8Memory = memory;
            } else if (std::string(k.name) == "bc1") {
                EXPECT_LT(memory, rgba8Memory / 2) << line;
            }
        }
    }
    EXPECT_TRUE(game.WaitForLine("done", 20000)) << game.Errors();
    EXPECT_EQ(game.WaitExit(10000), 0) << game.Errors();
}

// A game that ends with its device open and never shuts the loader down: the
// process ends cleanly, whatever order the process's own objects go in.
TEST(DriverUnload, AGameThatEndsWithItsDeviceOpenExitsCleanly) {
    ASSERT_TRUE(valtor::machine::WriteFileAtomically(valtor::machine::MachineJsonPath(),
                                                     Adapters({"{\"familyId\": 141, \"revisionId\": 1}"}, true)));
    OfferNewest(0);
    // The game leaves its objects to the end of the process on purpose, so
    // under the sanitizers they are not leaks to report.
    valtor::test::ChildProgram game("gr_test_game", {"--leave-open"}, {"ASAN_OPTIONS=detect_leaks=0"});
    ASSERT_TRUE(game.Started());
    for (const char* line : {"init 65536", "createDevice 65536", "allocMemory 65536", "getQueue 65536",
                             "createCmdBuffer 65536", "submit 65536", "leaving"}) {
        EXPECT_TRUE(game.WaitForLine(line, 20000)) << line << game.Errors();
    }
    EXPECT_EQ(game.WaitExit(10000), 0) << game.Errors();
}

TEST(DriverNullGpu, AGameWithAnUnreadableNullGpuChoiceIsToldAndGetsNoDriver) {
    ASSERT_TRUE(valtor::machine::WriteFileAtomically(valtor::machine::MachineJsonPath(),
                                                     Adapters({"{\"familyId\": 141, \"revisionId\": 1}"}, true)));
    OfferNewest(0);
    valtor::test::ChildProgram game("gr_test_game", {}, {"QVX_NULL_GPU=newest"});
    ASSERT_TRUE(game.Started());
    EXPECT_TRUE(game.WaitForLine("init 69634", 20000)) << game.Errors(); // 0x11002
    EXPECT_TRUE(
        game.WaitForLine("message 0 QVX_NULL_GPU holds \"newest\"; a null GPU selector is 0 to 15 or 17.", 5000));
    EXPECT_EQ(game.WaitExit(10000), 1) << game.Errors();
}

// The same game on null GPUs, on a machine with no GPU at all: everything up
// to the fence runs, and what the null queue was given reads back through
// null memory as the simulated kernel driver's log reads it.
TEST(DriverNullGpu, AGameRunsTheMilestoneOnANullGpu) {
    ASSERT_TRUE(valtor::machine::WriteFileAtomically(valtor::machine::MachineJsonPath(), Adapters({}, true)));
    valtor::test::ChildProgram game("gr_test_game", {"--engine", "QvxInternal"}, {"QVX_NULL_GPU=11"});
    ASSERT_TRUE(game.Started());
    for (const char* line :
         {"init 65536",
          "gpus 1",
          "deviceId 29440",
          "createDevice 65536",
          "allocMemory 65536",
          "mapMemory 65536",
          "createDeviceWithQueue 65536",
          "getQueue 65536",
          "createCmdBuffer 65536",
          "begin 65536",
          "end 65536",
          "submit 65536",
          "ibs 3",
          "ib 0 1 OP 0x28 3|OP 0x12 2|",
          "ib 2 1 OP 0x46 2|SET_CONTEXT 0x3 x1|SET_UCONFIG 0x2b5 x1|SET_CONTEXT 0x311 x1|SET_CONTEXT 0x280 x3|end",
          "wait 65536",
          "fenceAfterWait 65536",
          "beginBarrier 65536",
          "endBarrier 65536",
          "submitBarrier 65536",
          "barrier ibs 3"}) {
        EXPECT_TRUE(game.WaitForLine(line, 20000)) << line << game.Errors();
    }
    for (const std::string& line : BarrierListing()) {
        EXPECT_TRUE(game.WaitForLine(line, 5000)) << line;
    }
    for (const char* line : {"waitBarrier 65536", "destroyDeviceWithQueue 65536", "done"}) {
        EXPECT_TRUE(game.WaitForLine(line, 5000)) << line;
    }
    EXPECT_EQ(game.WaitExit(10000), 0) << game.Errors();
}

// Every IB of both submissions, as the game lists them.
std::vector<std::string> Listings(valtor::test::ChildProgram& game) {
    std::vector<std::string> lines;
    for (const char* prefix : {"ib 0 ", "ib 1 ", "ib 2 ", "barrier ib 0 ", "barrier ib 1 ", "barrier ib 2 "}) {
        lines.push_back(game.NextLine(prefix, 20000));
    }
    return lines;
}

TEST(DriverNullGpu, ANullGpuIsGivenWhatTheSimulatedGpuOfItsChipIsGiven) {
    ASSERT_TRUE(valtor::machine::WriteFileAtomically(valtor::machine::MachineJsonPath(),
                                                     Adapters({"{\"familyId\": 141, \"revisionId\": 1}"}, true)));
    std::vector<std::string> simulated;
    {
        valtor::test::ChildProgram game("gr_test_game", {"--engine", "QvxInternal"});
        ASSERT_TRUE(game.Started());
        simulated = Listings(game);
        EXPECT_EQ(game.WaitExit(20000), 0) << game.Errors();
    }
    ASSERT_TRUE(valtor::machine::WriteFileAtomically(valtor::machine::MachineJsonPath(), Adapters({}, true)));
    valtor::test::ChildProgram game("gr_test_game", {"--engine", "QvxInternal"}, {"QVX_NULL_GPU=11"});
    ASSERT_TRUE(game.Started());
    const std::vector<std::string> null = Listings(game);
    EXPECT_EQ(game.WaitExit(20000), 0) << game.Errors();
    EXPECT_EQ(null, simulated);
    for (const std::string& line : null) {
        EXPECT_NE(line.find(" 1 OP "), std::string::npos) << line; // walked, well formed
    }
}

TEST(DriverNullGpu, SelectorSeventeenOffersTheNewestGenerationEntries) {
    ASSERT_TRUE(valtor::machine::WriteFileAtomically(valtor::machine::MachineJsonPath(), Adapters({}, true)));
    valtor::test::ChildProgram game("gr_test_game", {"--engine", "QvxInternal"}, {"QVX_NULL_GPU=17"});
    ASSERT_TRUE(game.Started());
    EXPECT_TRUE(game.WaitForLine("init 65536", 20000)) << game.Errors();
    EXPECT_TRUE(game.WaitForLine("gpus 3", 5000));
    for (const char* id : {"deviceId 29440", "deviceId 29696", "deviceId 29441"}) {
        EXPECT_TRUE(game.WaitForLine(id, 5000)) << id;
    }
    EXPECT_TRUE(game.WaitForLine("done", 20000));
    EXPECT_EQ(game.WaitExit(10000), 0) << game.Errors();
}

// The demo runs every step on the simulated kernel driver and on a null GPU,
// and lists the barrier's chunk the same way on both.
TEST(MilestoneDemo, RunsEveryStepOnTheSimulatedDriverAndOnANullGpu) {
    struct Run {
        std::string machine;
        std::vector<std::string> env;
    };
    const Run runs[] = {{Adapters({"{\"familyId\": 141, \"revisionId\": 1}"}, true), {}},
                        {Adapters({}, true), {"QVX_NULL_GPU=11"}}};
    for (const Run& run : runs) {
        SCOPED_TRACE(run.env.empty() ? "simulated" : "null");
        ASSERT_TRUE(valtor::machine::WriteFileAtomically(valtor::machine::MachineJsonPath(), run.machine));
        valtor::test::ChildProgram demo("gr_milestone_demo", {}, run.env);
        ASSERT_TRUE(demo.Started());
        for (const char* line : {"step initialise: 0x10000", "step create device: 0x10000", "step map memory: 0x10000",
                                 "step begin: 0x10000", "step end: 0x10000", "step submit: 0x10000",
                                 "step wait for the fence: 0x10000", "listing of what the GPU was given:", "ibs 3"}) {
            EXPECT_TRUE(demo.WaitForLine(line, 20000)) << line << demo.Errors();
        }
        EXPECT_TRUE(demo.WaitForLine(BarrierListing()[2].substr(std::string("barrier ").size()), 5000));
        EXPECT_TRUE(demo.WaitForLine("milestone done", 5000));
        EXPECT_EQ(demo.WaitExit(10000), 0) << demo.Errors();
    }
}

INSTANTIATE_TEST_SUITE_P(
    KernelInterfaces, DriverLoadTest,
    ::testing::Values(
        Case{"GpuVirtualAddress", {"{\"familyId\": 141, \"revisionId\": 1}"}, true, 1},
        Case{"Older", {"{\"familyId\": 141, \"revisionId\": 1}"}, false, 1},
        Case{"TwoGpus", {"{\"familyId\": 141, \"revisionId\": 1}", "{\"familyId\": 141, \"revisionId\": 20}"}, true, 2},
        Case{"GpuVirtualAddressWithLayers", {"{\"familyId\": 141, \"revisionId\": 1}"}, true, 1, true},
        Case{"OlderWithLayers", {"{\"familyId\": 141, \"revisionId\": 1}"}, false, 1, true}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

} // namespace
