// The fixed-function state objects through the API: their checks with
// messages at the edges, what binding each records, and the register images
// a real command buffer runs, with the debug layers off and on.
#include "DrawStream.h"
#include "DriverFixture.h"
#include "RecordingCmdBuffer.h"
#include "api/CmdBuffer.h"
#include "api/Formats.h"
#include "api/HostCallbacks.h"
#include "api/Messages.h"
#include "api/StateConversion.h"
#include "api/StateObjects.h"
#include "api/TargetViews.h"
#include "gr/GrStates.h"

#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace apitest;

using Lines = std::vector<std::string>;

// These numbers choose the entry point that Core() or Extension() calls. Create() recognises the
// extension slot by its value, 3, so a core slot with that same number could not be reached
// through Create().
constexpr uint32_t kCreateViewport = 54;
constexpr uint32_t kCreateRaster = 55;
constexpr uint32_t kCreateMsaa = 56;
constexpr uint32_t kCreateDepthStencil = 57;
constexpr uint32_t kCreateColorBlend = 58;
constexpr uint32_t kCreateAdvancedMsaa = 3; // extension slot
constexpr uint32_t kBindState = 64;

// The rest of the record stays zero, so scissors are off and viewports 1 to 15 are empty. A test
// that raises the count or enables scissors has to fill in those parts itself.
GR_VIEWPORT_STATE_CREATE_INFO OneViewport(float x, float y, float w, float h) {
    GR_VIEWPORT_STATE_CREATE_INFO info = {};
    info.viewportCount = 1;
    info.viewports[0] = {x, y, w, h, 0.0f, 1.0f};
    return info;
}

// Every target gets valid blend values although none of them blends. The round trip test compares
// whole records, and there a value out of range would come back as the base value and not match.
GR_COLOR_BLEND_STATE_CREATE_INFO Opaque() {
    GR_COLOR_BLEND_STATE_CREATE_INFO info = {};
    for (auto& t : info.target) {
        t = {GR_FALSE, GR_BLEND_ONE, GR_BLEND_ZERO, GR_BLEND_FUNC_ADD, GR_BLEND_ONE, GR_BLEND_ZERO, GR_BLEND_FUNC_ADD};
    }
    return info;
}

// Stencil and depth bounds stay off and both stencil masks stay zero. The stencil operations still
// need valid values, because creation checks them even while the stencil test is disabled.
GR_DEPTH_STENCIL_STATE_CREATE_INFO DepthLess() {
    GR_DEPTH_STENCIL_STATE_CREATE_INFO info = {};
    info.depthEnable = GR_TRUE;
    info.depthWriteEnable = GR_TRUE;
    info.depthFunc = GR_COMPARE_LESS;
    info.minDepth = 0.0f;
    info.maxDepth = 1.0f;
    const GR_DEPTH_STENCIL_OP keep = {GR_STENCIL_OP_KEEP, GR_STENCIL_OP_KEEP, GR_STENCIL_OP_KEEP, GR_COMPARE_ALWAYS, 0};
    info.front = keep;
    info.back = keep;
    return info;
}

// Uses one count for all the sample fields, so a test can spoil a single field and know which one
// the message must name. The mask has a bit for each of 16 samples, and the custom pattern stays
// off.
GR_ADVANCED_MSAA_STATE_CREATE_INFO Advanced(uint32_t samples) {
    GR_ADVANCED_MSAA_STATE_CREATE_INFO info = {};
    info.coverageSamples = samples;
    info.pixelShaderSamples = samples;
    info.depthStencilSamples = samples;
    info.colorTargetSamples = samples;
    info.sampleMask = 0xFFFF;
    info.sampleClusters = samples;
    info.alphaToCoverageSamples = samples;
    return info;
}

// Makes states and command buffers and keeps their handles in one list. Create() and
// NewCmdBuffer() add to it, and TearDown() destroys what it holds, so a test need not clean up
// after them, even when an assertion ends it early.
class StateObjectTest : public WithUniversalQueue {
protected:
    void TearDown() override {
        // Slot 19 destroys an object of any kind gathered here, command buffers included. This
        // must come before the base class's TearDown(), while the device that made the objects
        // still exists.
        for (GR_OBJECT state : states) {
            EXPECT_EQ(Core(state, 19), GR_RESULT_SUCCESS);
        }
        WithDevice::TearDown();
    }
    // Creates through the device's slot; a made state is destroyed at the
    // end. The messages of earlier creations are cleared.
    template <typename Info> GR_RESULT Create(uint32_t slot, const Info& info, GR_OBJECT* state = nullptr) {
        Messages().clear();
        GR_OBJECT made = nullptr;
        const GR_RESULT result =
            slot == kCreateAdvancedMsaa ? Extension(device, slot, &info, &made) : Core(device, slot, &info, &made);
        // The handle is kept whatever the result says, so an object returned beside an error would
        // still be destroyed. The check below then reports the mismatch: a handle has to come with
        // success and with nothing else.
        if (made != nullptr) {
            states.push_back(made);
        }
        if (state != nullptr) {
            *state = made;
        }
        EXPECT_EQ(made != nullptr, result == GR_RESULT_SUCCESS);
        return result;
    }
    // The one message a refused creation reported, as "code: text".
    static std::string OnlyMessage() {
        // With no message or with several, the count is returned in place of the text. A failed
        // comparison then prints, for example, "messages: 0", and an empty list is not indexed.
        if (Messages().size() != 1) {
            return "messages: " + std::to_string(Messages().size());
        }
        return std::to_string(Messages()[0].code) + ": " + Messages()[0].text;
    }
    GR_CMD_BUFFER NewCmdBuffer() {
        const GR_CMD_BUFFER_CREATE_INFO info{GR_QUEUE_UNIVERSAL, 0};
        GR_CMD_BUFFER cb = nullptr;
        // A plain EXPECT is used because gtest's ASSERT macros can only stand in functions that
        // return void. On failure the caller gets a null handle.
        EXPECT_EQ(Core(device, 59, &info, &cb), GR_RESULT_SUCCESS);
        if (cb != nullptr) {
            states.push_back(cb);
        }
        return cb;
    }
    // What binding the states gave the platform command buffer, line by line.
    // The objects and sample patterns that came down with the calls.
    struct Seen {
        std::vector<const Platform::StateObject*> boundStates;
        std::vector<Platform::MsaaQuadSamplePattern> samplePatterns;
    };
    // Swaps in the recording command buffer before the begin call (slot 60) and keeps it past the
    // end call (slot 61). What it saw is copied out while the swap is still in scope. The returned
    // lines are the whole recording, so a test that compares the full list also notices calls that
    // should not have been made.
    Lines Record(const std::function<void(GR_CMD_BUFFER)>& record, Seen* seen = nullptr) {
        GR_CMD_BUFFER cb = NewCmdBuffer();
        RecordingSwap swap(cb);
        EXPECT_EQ(Core(cb, 60, GR_FLAGS{0}), GR_RESULT_SUCCESS);
        record(cb);
        EXPECT_EQ(Core(cb, 61), GR_RESULT_SUCCESS);
        if (seen != nullptr) {
            seen->boundStates = swap.Fake().boundStates;
            seen->samplePatterns = swap.Fake().samplePatterns;
        }
        return swap.Fake().calls;
    }
    // The entry point returns nothing, so a bind that is refused shows only by the lines missing
    // from the recording.
    static void Bind(GR_CMD_BUFFER cb, GR_ENUM point, GR_OBJECT state) { Core<void>(cb, kBindState, point, state); }

    std::vector<GR_OBJECT> states;
};

TEST_P(StateObjectTest, ViewportChecksStopAtTheirEdges) {
    struct Case {
        const char* what;
        std::function<void(GR_VIEWPORT_STATE_CREATE_INFO&)> change;
        uint32_t code; // 0: accepted
    };
    // The limits in numbers: an origin of -32768 is accepted and -32769 is not, and a corner may
    // reach 32000 + 768 = 32768. A NaN origin must be refused as well, although NaN compares false
    // with any limit, so a check written only as "less than the minimum" would let it through.
    const Case cases[] = {
        {"no viewport", [](auto& i) { i.viewportCount = 0; }, 131},
        {"17 viewports", [](auto& i) { i.viewportCount = 17; }, 131},
        {"16 viewports",
         [](auto& i) {
             // The higher count brings viewports 1 to 15 into use, which OneViewport() left
             // zeroed. Each gets a plain size, so that the count is the only thing at its edge
             // here.
             i.viewportCount = 16;
             for (auto& v : i.viewports) {
                 v = {0, 0, 16, 16, 0, 1};
             }
         },
         0},
        {"origin at -32768", [](auto& i) { i.viewports[0] = {-32768.0f, 0, 32768.0f, 8, 0, 1}; }, 0},
        {"origin below -32768", [](auto& i) { i.viewports[0] = {-32769.0f, 0, 32768.0f, 8, 0, 1}; }, 132},
        {"origin not a number", [](auto& i) { i.viewports[0].originY = __builtin_nanf(""); }, 132},
        {"negative width", [](auto& i) { i.viewports[0].width = -1.0f; }, 133},
        {"corner past the edge", [](auto& i) { i.viewports[0] = {32000.0f, 0, 1000.0f, 8, 0, 1}; }, 134},
        {"corner at the edge", [](auto& i) { i.viewports[0] = {32000.0f, 0, 768.0f, 8, 0, 1}; }, 0},
        {"depth range upside down",
         [](auto& i) {
             i.viewports[0].minDepth = 0.5f;
             i.viewports[0].maxDepth = 0.25f;
         },
         135},
        {"scissor to 32767",
         [](auto& i) {
             i.scissorEnable = 1;
             // The far edge is offset plus extent: 32766 + 1 = 32767, the last value accepted. The
             // next case starts one further and ends at 32768.
             i.scissors[0] = {{32766, 0}, {1, 1}};
         },
         0},
        {"scissor past 32767",
         [](auto& i) {
             i.scissorEnable = 1;
             i.scissors[0] = {{32767, 0}, {1, 1}};
         },
         136},
        {"scissor size wrapping",
         [](auto& i) {
             i.scissorEnable = 1;
             // The sum 1 + INT32_MAX does not fit in 32 signed bits. Wrapped, it would be negative
             // and would pass a plain comparison with 32767, so the check has to hold without the
             // wrapped sum.
             i.scissors[0] = {{1, 0}, {INT32_MAX, 1}};
         },
         136},
        {"scissors off are not read",
         [](auto& i) {
             // The value 2 does not turn scissors on, unlike the depth write flag, where any
             // non-zero value does. The negative rectangle would be refused if it were read.
             i.scissorEnable = 2;
             i.scissors[0] = {{-5, 0}, {-1, 1}};
         },
         0},
    };
    for (const Case& c : cases) {
        // Each case starts from a fresh, valid 64 by 64 viewport, so that its own change is the
        // only reason for a refusal.
        GR_VIEWPORT_STATE_CREATE_INFO info = OneViewport(0, 0, 64, 64);
        c.change(info);
        EXPECT_EQ(Create(kCreateViewport, info), c.code == 0 ? GR_RESULT_SUCCESS : GR_RESULT_ERROR_INVALID_VALUE)
            << c.what;
        // A refusal gives exactly one message, so checking must end at the first bad value.
        EXPECT_EQ(Messages().size(), c.code == 0 ? 0u : 1u) << c.what;
        if (c.code != 0 && !Messages().empty()) {
            EXPECT_EQ(Messages()[0].code, c.code) << c.what;
            // No state exists yet when the check fails, so the message is tied to the device.
            EXPECT_EQ(Messages()[0].object, device) << c.what;
        }
    }
    // The corner is 32000 + 1000 = 33000, past 32768. The message gives the origin and the size as
    // passed, not the computed corner.
    GR_VIEWPORT_STATE_CREATE_INFO corner = OneViewport(32000.0f, 0, 1000.0f, 8);
    EXPECT_EQ(Create(kCreateViewport, corner), GR_RESULT_ERROR_INVALID_VALUE);
    EXPECT_EQ(OnlyMessage(), "134: Invalid viewport bottom-right corner is specified by (32000.000000, 0.000000) "
                             "origin and (1000.000000 x 8.000000) size.");

    // The record is checked before the out-pointer.
    Messages().clear();
    EXPECT_EQ(Core(device, kCreateViewport, static_cast<const GR_VIEWPORT_STATE_CREATE_INFO*>(nullptr),
                   static_cast<GR_OBJECT*>(nullptr)),
              GR_RESULT_ERROR_INVALID_POINTER);
    EXPECT_EQ(OnlyMessage(), "10: The pCreateInfo pointer is NULL in grCreateViewportState.");
    GR_VIEWPORT_STATE_CREATE_INFO none = OneViewport(0, 0, 8, 8);
    // The contents come before the out-pointer as well: with a bad count and a null out-pointer,
    // the answer is the invalid value and not the invalid pointer.
    none.viewportCount = 0;
    Messages().clear();
    EXPECT_EQ(Core(device, kCreateViewport, static_cast<const GR_VIEWPORT_STATE_CREATE_INFO*>(&none),
                   static_cast<GR_OBJECT*>(nullptr)),
              GR_RESULT_ERROR_INVALID_VALUE);
}

TEST_P(StateObjectTest, RasterMsaaBlendAndDepthStencilChecksNameTheValue) {
    GR_RASTER_STATE_CREATE_INFO raster = {GR_FILL_SOLID, GR_CULL_BACK, GR_FRONT_FACE_CW, 0, 0, 0};
    EXPECT_EQ(Create(kCreateRaster, raster), GR_RESULT_SUCCESS);
    raster.fillMode = 0x2602;
    EXPECT_EQ(Create(kCreateRaster, raster), GR_RESULT_ERROR_INVALID_VALUE);
    EXPECT_EQ(OnlyMessage(), "31: Invalid fill mode (0x2602) is specified in grCreateRasterState.");
    // The record is filled anew for each case. The bad fill mode of the last one would otherwise
    // remain, and fill mode could be reported in place of the cull mode under test.
    raster = {GR_FILL_WIREFRAME, 0x2703, GR_FRONT_FACE_CCW, 0, 0, 0};
    EXPECT_EQ(Create(kCreateRaster, raster), GR_RESULT_ERROR_INVALID_VALUE);
    EXPECT_EQ(OnlyMessage(), "32: Invalid cull mode (0x2703) is specified in grCreateRasterState.");
    raster = {GR_FILL_WIREFRAME, GR_CULL_NONE, 0x2802, 0, 0, 0};
    EXPECT_EQ(Create(kCreateRaster, raster), GR_RESULT_ERROR_INVALID_VALUE);
    EXPECT_EQ(OnlyMessage(), "33: Invalid face orientation (0x2802) is specified in grCreateRasterState.");

    for (const uint32_t samples : {1u, 2u, 4u, 8u}) {
        EXPECT_EQ(Create(kCreateMsaa, GR_MSAA_STATE_CREATE_INFO{samples, 0xFF}), GR_RESULT_SUCCESS) << samples;
    }
    // 16 is refused here but accepted below as the coverage count of an advanced state, so the two
    // kinds of state cannot share one upper limit.
    for (const uint32_t samples : {0u, 6u, 16u}) {
        EXPECT_EQ(Create(kCreateMsaa, GR_MSAA_STATE_CREATE_INFO{samples, 0xFF}), GR_RESULT_ERROR_INVALID_VALUE);
        EXPECT_EQ(OnlyMessage(), "281: Invalid number of samples (" + std::to_string(samples) +
                                     ") is specified in pCreateInfo->samples.");
    }
    EXPECT_EQ(Create(kCreateAdvancedMsaa, Advanced(8)), GR_RESULT_SUCCESS);
    GR_ADVANCED_MSAA_STATE_CREATE_INFO advanced = Advanced(8);
    advanced.coverageSamples = 16;
    EXPECT_EQ(Create(kCreateAdvancedMsaa, advanced), GR_RESULT_SUCCESS);
    advanced.coverageSamples = 32;
    EXPECT_EQ(Create(kCreateAdvancedMsaa, advanced), GR_RESULT_ERROR_INVALID_VALUE);
    EXPECT_EQ(OnlyMessage(), "281: Invalid number of samples (32) is specified in pCreateInfo->coverageSamples.");
    // Starts again from a valid record, since the coverage count of 32 would still be refused.
    advanced = Advanced(8);
    // The same 16 that passed as a coverage count is too many here: each count has a limit of its
    // own.
    advanced.pixelShaderSamples = 16;
    EXPECT_EQ(Create(kCreateAdvancedMsaa, advanced), GR_RESULT_ERROR_INVALID_VALUE);
    EXPECT_EQ(OnlyMessage(), "281: Invalid number of samples (16) is specified in pCreateInfo->pixelShaderSamples.");
    advanced = Advanced(8);
    advanced.alphaToCoverageSamples = 3;
    EXPECT_EQ(Create(kCreateAdvancedMsaa, advanced), GR_RESULT_ERROR_INVALID_VALUE);
    EXPECT_EQ(OnlyMessage(), "281: Invalid number of samples (3) is specified in pCreateInfo->alphaToCoverageSamples.");

    GR_COLOR_BLEND_STATE_CREATE_INFO blend = Opaque();
    // A second-source factor on target 1 is refused even though everything else about the target
    // is valid. The location in the message is the index of the target.
    blend.target[1] = {GR_TRUE,      GR_BLEND_SRC1_COLOR, GR_BLEND_ZERO,    GR_BLEND_FUNC_ADD,
                       GR_BLEND_ONE, GR_BLEND_ZERO,       GR_BLEND_FUNC_ADD};
    EXPECT_EQ(Create(kCreateColorBlend, blend), GR_RESULT_ERROR_INVALID_VALUE);
    // The fields of the first message are read one by one below, so the test must stop here if
    // there is none.
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0].code, 250u);
    EXPECT_EQ(Messages()[0].location, 1u);
    EXPECT_EQ(Messages()[0].text, "Invalid dual source blend state " GR_TEXT_GIVING_NOUN
                                  ". GR_BLEND_SRC1_COLOR, GR_BLEND_ONE_MINUS_SRC1_COLOR, GR_BLEND_SRC1_ALPHA or "
                                  "GR_BLEND_ONE_MINUS_SRC1_ALPHA could only be " GR_TEXT_GIVEN " for color target 0.");
    blend = Opaque();
    // Target 0 may use the second source, which leaves the blend function as the only fault.
    // Replacing MIN with REVERSE_SUBTRACT further down is enough to make the state valid.
    blend.target[0] = {GR_TRUE,      GR_BLEND_SRC1_COLOR, GR_BLEND_ZERO,    GR_BLEND_FUNC_MIN,
                       GR_BLEND_ONE, GR_BLEND_ZERO,       GR_BLEND_FUNC_ADD};
    EXPECT_EQ(Create(kCreateColorBlend, blend), GR_RESULT_ERROR_INVALID_VALUE);
    EXPECT_EQ(OnlyMessage(), "274: Invalid blend function (GR_BLEND_FUNC_MIN) is used with dual source blend. Only "
                             "GR_BLEND_FUNC_ADD, GR_BLEND_FUNC_SUBTRACT or GR_BLEND_FUNC_REVERSE_SUBTRACT are "
                             "allowed.");
    blend.target[0].blendFuncColor = GR_BLEND_FUNC_REVERSE_SUBTRACT;
    EXPECT_EQ(Create(kCreateColorBlend, blend), GR_RESULT_SUCCESS);
    blend = Opaque();
    // The factor is a valid code but a colour one, and it stands in the alpha half. It therefore
    // gets message 275, not the message 34 for codes out of range that the next case expects.
    blend.target[2] = {GR_TRUE,      GR_BLEND_ONE,       GR_BLEND_ZERO,    GR_BLEND_FUNC_ADD,
                       GR_BLEND_ONE, GR_BLEND_SRC_COLOR, GR_BLEND_FUNC_ADD};
    EXPECT_EQ(Create(kCreateColorBlend, blend), GR_RESULT_ERROR_INVALID_VALUE);
    EXPECT_EQ(OnlyMessage(), "275: Alpha blend arguments cannot use GR_BLEND_SRC_COLOR color blend value.");
    EXPECT_EQ(Messages()[0].location, 2u);
    blend.target[2].destBlendAlpha = 0x2913;
    EXPECT_EQ(Create(kCreateColorBlend, blend), GR_RESULT_ERROR_INVALID_VALUE);
    EXPECT_EQ(OnlyMessage(), "34: Invalid blend argument (0x2913) is specified in grCreateColorBlendState.");
    // The bad argument 0x2913 is still in place, yet the message names the function. The functions
    // of a target are therefore checked before its arguments.
    blend.target[2].blendFuncAlpha = 0x2A05;
    EXPECT_EQ(Create(kCreateColorBlend, blend), GR_RESULT_ERROR_INVALID_VALUE);
    EXPECT_EQ(OnlyMessage(), "35: Invalid blend function (0x2a05) is specified in grCreateColorBlendState.");
    // A target that does not blend is not checked.
    blend.target[2].blendEnable = GR_FALSE;
    // Target 2 still carries both bad values, 0x2913 and 0x2A05, so this success depends on the
    // enable flag alone.
    EXPECT_EQ(Create(kCreateColorBlend, blend), GR_RESULT_SUCCESS);

    GR_DEPTH_STENCIL_STATE_CREATE_INFO ds = DepthLess();
    // Only the back face is wrong, so a valid front face must not end the checks.
    ds.back.stencilFunc = 0x2508;
    EXPECT_EQ(Create(kCreateDepthStencil, ds), GR_RESULT_ERROR_INVALID_VALUE);
    EXPECT_EQ(OnlyMessage(), "30: Invalid comparison function (0x2508) is specified in grCreateDepthStencilState.");
    ds = DepthLess();
    ds.back.stencilDepthFailOp = 0x2B08;
    EXPECT_EQ(Create(kCreateDepthStencil, ds), GR_RESULT_ERROR_INVALID_VALUE);
    EXPECT_EQ(OnlyMessage(), "36: Invalid stencil operation (0x2b08) is specified in grCreateDepthStencilState.");
    ds = DepthLess();
    ds.minDepth = 0.5f;
    ds.maxDepth = 0.25f;
    // The range 0.5 to 0.25 is upside down but passes while depth bounds are off. The same values
    // are refused once the flag is set.
    EXPECT_EQ(Create(kCreateDepthStencil, ds), GR_RESULT_SUCCESS);
    ds.depthBoundsEnable = GR_TRUE;
    EXPECT_EQ(Create(kCreateDepthStencil, ds), GR_RESULT_ERROR_INVALID_VALUE);
    EXPECT_EQ(OnlyMessage(),
              "137: Invalid depth bounds range (0.500000 to 0.250000) is specified in grCreateDepthStencilState.");

    for (const uint32_t slot : {kCreateRaster, kCreateMsaa, kCreateColorBlend, kCreateDepthStencil}) {
        GR_OBJECT out = nullptr;
        EXPECT_EQ(Core(device, slot, static_cast<const void*>(nullptr), &out), GR_RESULT_ERROR_INVALID_POINTER);
        // The record still holds the upside-down bounds range, yet the depth stencil slot answers
        // with the pointer error. Its out-pointer is checked before the values, the reverse of the
        // order for viewports.
        EXPECT_EQ(Core(device, slot, static_cast<const void*>(&ds), static_cast<GR_OBJECT*>(nullptr)),
                  GR_RESULT_ERROR_INVALID_POINTER);
    }
}

// A state reports its kind, answers the common information and refuses
// memory.
TEST_P(StateObjectTest, StatesAreObjectsWithoutMemory) {
    GR_OBJECT msaa = nullptr, viewport = nullptr;
    ASSERT_EQ(Create(kCreateMsaa, GR_MSAA_STATE_CREATE_INFO{4, 0xF}, &msaa), GR_RESULT_SUCCESS);
    ASSERT_EQ(Create(kCreateViewport, OneViewport(0, 0, 8, 8), &viewport), GR_RESULT_SUCCESS);
    EXPECT_EQ(Gr::ObjectOf(msaa)->GetType(), GR_OBJECT_TYPE_MSAA_STATE);
    EXPECT_EQ(Gr::ObjectOf(viewport)->GetType(), GR_OBJECT_TYPE_VIEWPORT_STATE);
    GR_GPU_MEMORY mem = NewMemory();
    Messages().clear();
    // The memory is real and the offset is zero, so the refusal comes from the state, which needs
    // no memory.
    EXPECT_EQ(Core(msaa, 21, mem, GR_UINT64{0}), GR_RESULT_ERROR_UNAVAILABLE);
    EXPECT_EQ(OnlyMessage(), "143: Cannot bind memory to object with zero memory requirements.");
    // The memory did not go through Create(), so TearDown() does not know of it and the test
    // releases it here.
    EXPECT_EQ(Core(mem, 9), GR_RESULT_SUCCESS);
}

// Each bind point records its state's calls in order; a state bound at
// another kind's point, a null state and an unknown point record nothing.
TEST_P(StateObjectTest, BindingEachStateRecordsItsCalls) {
    GR_VIEWPORT_STATE_CREATE_INFO vp = OneViewport(10.5f, -4.0f, 100.0f, 50.0f);
    vp.viewportCount = 2;
    vp.viewports[1] = {0, 0, 64, 64, 0.25f, 0.75f};
    vp.scissorEnable = 1;
    // Each scissor is cut to its viewport. The first viewport spans 10.5 to 110.5 across and -4 to
    // 46 down; the scissor spans 20 to 220 and 0 to 30. What they share is 20 to 110.5 and 0 to
    // 30, recorded in whole pixels as 20,0,90,30. The second scissor, 32 by 128, is cut to the
    // viewport's height of 64.
    vp.scissors[0] = {{20, 0}, {200, 30}};
    vp.scissors[1] = {{0, 0}, {32, 128}};
    GR_OBJECT viewport = nullptr, raster = nullptr, ds = nullptr, blend = nullptr, msaa = nullptr;
    ASSERT_EQ(Create(kCreateViewport, vp, &viewport), GR_RESULT_SUCCESS);
    ASSERT_EQ(Create(kCreateRaster,
                     GR_RASTER_STATE_CREATE_INFO{GR_FILL_WIREFRAME, GR_CULL_FRONT, GR_FRONT_FACE_CW, -3, 0.5f, 2.0f},
                     &raster),
              GR_RESULT_SUCCESS);
    GR_DEPTH_STENCIL_STATE_CREATE_INFO depth = DepthLess();
    depth.minDepth = 0.125f;
    depth.maxDepth = 0.75f;
    // The API record has one read mask and one write mask for both faces, while the platform call
    // takes them per face. 0xF0 and 0x0F must therefore appear twice in the recorded line, next to
    // the separate references 7 and 9.
    depth.stencilReadMask = 0xF0;
    depth.stencilWriteMask = 0x0F;
    depth.front.stencilRef = 7;
    depth.back.stencilRef = 9;
    ASSERT_EQ(Create(kCreateDepthStencil, depth, &ds), GR_RESULT_SUCCESS);
    GR_COLOR_BLEND_STATE_CREATE_INFO colors = Opaque();
    // These fractions are exact in binary, so they print in the recorded line just as they are
    // written here.
    const float constants[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    std::memcpy(colors.blendConst, constants, sizeof constants);
    ASSERT_EQ(Create(kCreateColorBlend, colors, &blend), GR_RESULT_SUCCESS);
    ASSERT_EQ(Create(kCreateMsaa, GR_MSAA_STATE_CREATE_INFO{4, 0xF}, &msaa), GR_RESULT_SUCCESS);

    Seen seen;
    const Lines lines = Record(
        [&](GR_CMD_BUFFER cb) {
            Bind(cb, GR_STATE_BIND_VIEWPORT, viewport);
            Bind(cb, GR_STATE_BIND_RASTER, raster);
            Bind(cb, GR_STATE_BIND_DEPTH_STENCIL, ds);
            Bind(cb, GR_STATE_BIND_COLOR_BLEND, blend);
            Bind(cb, GR_STATE_BIND_MSAA, msaa);
            Bind(cb, GR_STATE_BIND_MSAA, blend);
            Bind(cb, GR_STATE_BIND_RASTER, nullptr);
            Bind(cb, 0x1F05, viewport);
        },
        &seen);
    // The first five binds give eleven lines: two each for viewport, raster, blend and MSAA, and
    // three for depth stencil. The last three binds add none.
    EXPECT_EQ(lines,
              (Lines{"SetViewports 0x2 10.5 -4 100 50 0 1 0x1 0 0 64 64 0.25 0.75 0x1 | 1 1 3.40282e+38 3.40282e+38",
                     "SetScissorRects 2 20,0,90,30 0,0,32,64", "SetTriangleRasterState 0x1 0x1 0x1 0x0 0x1",
                     "SetDepthBiasState -3 0.5 2", "BindStateObject 0x2 0x1", "SetDepthBounds 0.125 0.75",
                     "SetStencilRefMasks 0x7 0xf0 0xf 0x1 0x9 0xf0 0xf 0x1 0xff", "BindStateObject 0x1 0x1",
                     "SetBlendConst 0.25 0.5 0.75 1", "BindStateObject 0x0 0x1", "SetMsaaQuadSamplePattern 0x4"}));
    // The objects that came down are the platform's, below every layer.
    ASSERT_EQ(seen.boundStates.size(), 3u);
    // Viewport and raster bind no state object, so the list holds depth stencil, blend and MSAA in
    // the order they were bound, and the MSAA state is at index 2.
    EXPECT_EQ(seen.boundStates[2], Gr::ObjectAs<Gr::MsaaState>(msaa)->PlatformObject()->BaseState());
    // Four samples take the standard pattern in each pixel of the quad.
    ASSERT_EQ(seen.samplePatterns.size(), 1u);
    const int32_t four[4][2] = {{-2, -6}, {6, -2}, {-6, 2}, {2, 6}};
    for (const auto& pixel : seen.samplePatterns[0].positions) {
        // The pattern has room for 16 samples per pixel. With four in use, the other twelve
        // positions must be zero.
        for (int s = 0; s < 16; ++s) {
            EXPECT_EQ(pixel[s][0], s < 4 ? four[s][0] : 0);
            EXPECT_EQ(pixel[s][1], s < 4 ? four[s][1] : 0);
        }
    }
}

// An advanced state with its own pattern binds that pattern as given.
TEST_P(StateObjectTest, ACustomSamplePatternBindsAsGiven) {
    GR_ADVANCED_MSAA_STATE_CREATE_INFO info = Advanced(16);
    // A pixel shader count of 16 is refused, so this is lowered to 8 while the coverage count
    // stays at 16. The recorded pattern call then carries 0x10, which is 16 samples.
    info.pixelShaderSamples = 8;
    info.depthStencilSamples = 8;
    info.customSamplePatternEnable = GR_TRUE;
    for (int p = 0; p < 4; ++p) {
        for (int s = 0; s < 16; ++s) {
            // The difference p - s and the sum s + p together identify one pixel and one sample,
            // so a swapped index or a mixed-up pair would show. The values run from -15 to 18 and
            // must arrive without being clamped.
            info.samplePattern[p][s][0] = p - s;
            info.samplePattern[p][s][1] = s + p;
        }
    }
    GR_OBJECT msaa = nullptr;
    ASSERT_EQ(Create(kCreateAdvancedMsaa, info, &msaa), GR_RESULT_SUCCESS);
    Seen seen;
    EXPECT_EQ(Record([&](GR_CMD_BUFFER cb) { Bind(cb, GR_STATE_BIND_MSAA, msaa); }, &seen),
              (Lines{"BindStateObject 0x0 0x1", "SetMsaaQuadSamplePattern 0x10"}));
    ASSERT_EQ(seen.samplePatterns.size(), 1u);
    // Comparing the raw bytes also requires both arrays to have the same layout: four pixels, 16
    // samples, two coordinates.
    EXPECT_EQ(std::memcmp(seen.samplePatterns[0].positions, info.samplePattern, sizeof info.samplePattern), 0);
}

// On the GPU: the bound MSAA state's register image is in the stream the
// queue runs, with the sample configuration and replicated mask of four
// samples (worked by hand), and the submission completes.
TEST_P(StateObjectTest, ABoundMsaaStateReachesTheGpuStream) {
    GR_OBJECT msaa = nullptr, blend = nullptr, ds = nullptr;
    ASSERT_EQ(Create(kCreateMsaa, GR_MSAA_STATE_CREATE_INFO{4, 0x5}, &msaa), GR_RESULT_SUCCESS);
    ASSERT_EQ(Create(kCreateColorBlend, Opaque(), &blend), GR_RESULT_SUCCESS);
    ASSERT_EQ(Create(kCreateDepthStencil, DepthLess(), &ds), GR_RESULT_SUCCESS);
    GR_CMD_BUFFER cb = NewCmdBuffer();
    ASSERT_EQ(Core(cb, 60, GR_FLAGS{0}), GR_RESULT_SUCCESS);
    Bind(cb, GR_STATE_BIND_MSAA, msaa);
    Bind(cb, GR_STATE_BIND_COLOR_BLEND, blend);
    Bind(cb, GR_STATE_BIND_DEPTH_STENCIL, ds);
    // The recording is ended and run before the stream is read, so the packets examined below are
    // the ones the queue was given.
    EndSubmitAndWait(cb, queue);
    EXPECT_EQ(Gr::ObjectAs<Gr::CmdBuffer>(cb)->PlatformCmdBuffer()->RecordingError(), Platform::Success);

    constexpr uint32_t kSetContext = 0x69;
    std::vector<uint32_t> sampleConfig, mask;
    for (const PlatformTest::WalkedPacket& p :
         DrawStreamPackets(Gr::ObjectAs<Gr::CmdBuffer>(cb)->PlatformCmdBuffer())) {
        // In a packet of this kind the first dword is the header, the second the register offset,
        // and values follow from the third on. With fewer than three dwords there is no value to
        // read.
        if (p.Opcode() != kSetContext || p.dwords.size() < 3) {
            continue;
        }
        if (p.dwords[1] == 0x201) {
            // Values are collected rather than overwritten, so a second write of this register
            // would make the comparison with a single value fail.
            sampleConfig.push_back(p.dwords[2]);
        } else if (p.dwords[1] == 0x30E && p.dwords.size() == 4) {
            // Four dwords mean two values, written to consecutive registers by one packet.
            mask = {p.dwords[2], p.dwords[3]};
        }
    }
    EXPECT_EQ(sampleConfig, (std::vector<uint32_t>{0x00172222u}));
    // The sample mask 0x5 covers four samples, so it fills four bits. Repeated through 32 bits it
    // becomes 0x55555555, and both registers hold it.
    EXPECT_EQ(mask, (std::vector<uint32_t>{0x55555555u, 0x55555555u}));
}

// The validation layer's reverse conversions give back the record the
// application passed; a target that does not blend comes back with the
// base value in place of each value out of range.
TEST_P(StateObjectTest, PlatformRecordsComeBackInTheApisForm) {
    Gr::Device* core = Gr::ObjectAs<Gr::Device>(device);
    GR_COLOR_BLEND_STATE_CREATE_INFO blend = Opaque();
    blend.target[0] = {GR_TRUE,
                       GR_BLEND_SRC1_ALPHA,
                       GR_BLEND_ONE_MINUS_SRC1_COLOR,
                       GR_BLEND_FUNC_SUBTRACT,
                       GR_BLEND_ONE,
                       GR_BLEND_DST_ALPHA,
                       GR_BLEND_FUNC_MAX};
    // The first and the last target are set with different values, so a conversion that stopped
    // early or mixed up targets would not match.
    blend.target[7] = {GR_TRUE,
                       GR_BLEND_SRC_ALPHA_SATURATE,
                       GR_BLEND_ONE_MINUS_CONSTANT_ALPHA,
                       GR_BLEND_FUNC_REVERSE_SUBTRACT,
                       GR_BLEND_CONSTANT_ALPHA,
                       GR_BLEND_ONE_MINUS_DST_ALPHA,
                       GR_BLEND_FUNC_MIN};
    const float constants[4] = {0.1f, 0.2f, 0.3f, 0.4f};
    std::memcpy(blend.blendConst, constants, sizeof constants);
    Platform::ColorBlendStateCreateInfo platformBlend;
    ASSERT_EQ(Gr::ConvertColorBlendStateInfo(core, blend, &platformBlend), GR_RESULT_SUCCESS);
    // The blend constants are passed separately because binding sends them in a call of their own,
    // apart from the state object.
    GR_COLOR_BLEND_STATE_CREATE_INFO back = Gr::ConvertColorBlendStateInfoBack(platformBlend, constants);
    EXPECT_EQ(std::memcmp(&back, &blend, sizeof blend), 0);
    blend.target[3] = {7, 0x2999, GR_BLEND_ONE, 0x2AFF, GR_BLEND_ONE, GR_BLEND_ONE, GR_BLEND_FUNC_ADD};
    blend.target[3].blendEnable = GR_FALSE;
    // The conversion succeeds because target 3 does not blend. On the way back 0x2999 becomes ZERO
    // and 0x2AFF becomes ADD, while the ONE beside them is in range and is kept.
    ASSERT_EQ(Gr::ConvertColorBlendStateInfo(core, blend, &platformBlend), GR_RESULT_SUCCESS);
    back = Gr::ConvertColorBlendStateInfoBack(platformBlend, constants);
    EXPECT_EQ(back.target[3].srcBlendColor, GR_BLEND_ZERO);
    EXPECT_EQ(back.target[3].blendFuncColor, GR_BLEND_FUNC_ADD);
    EXPECT_EQ(back.target[3].destBlendColor, GR_BLEND_ONE);

    GR_DEPTH_STENCIL_STATE_CREATE_INFO ds = DepthLess();
    ds.depthWriteEnable = 5; // any non-zero value is on, and comes back as 1
    ds.depthBoundsEnable = GR_TRUE;
    ds.minDepth = 0.25f;
    ds.maxDepth = 0.5f;
    ds.stencilEnable = GR_TRUE;
    ds.stencilReadMask = 0x3C;
    ds.stencilWriteMask = 0xC3;
    // The two faces share no operation, comparison or reference value, so swapped faces or fields
    // would show in the result.
    ds.front = {GR_STENCIL_OP_INC_WRAP, GR_STENCIL_OP_REPLACE, GR_STENCIL_OP_INVERT, GR_COMPARE_GREATER_EQUAL, 200};
    ds.back = {GR_STENCIL_OP_DEC_CLAMP, GR_STENCIL_OP_ZERO, GR_STENCIL_OP_DEC_WRAP, GR_COMPARE_NEVER, 1};
    Platform::DepthStencilStateCreateInfo platformDs;
    Gr::DepthStencilDynamics dynamics;
    // The conversion splits the record between two outputs, and the way back needs both of them.
    ASSERT_EQ(Gr::ConvertDepthStencilStateInfo(core, ds, &platformDs, &dynamics), GR_RESULT_SUCCESS);
    const GR_DEPTH_STENCIL_STATE_CREATE_INFO dsBack = Gr::ConvertDepthStencilStateInfoBack(platformDs, dynamics);
    // Field by field: the record has padding.
    const auto fields = [](const GR_DEPTH_STENCIL_STATE_CREATE_INFO& i) {
        const auto face = [](const GR_DEPTH_STENCIL_OP& f) {
            return std::vector<uint32_t>{f.stencilFailOp, f.stencilPassOp, f.stencilDepthFailOp, f.stencilFunc,
                                         f.stencilRef};
        };
        std::vector<uint32_t> all = {i.depthEnable,   i.depthWriteEnable, i.depthFunc,       i.depthBoundsEnable,
                                     i.stencilEnable, i.stencilReadMask,  i.stencilWriteMask};
        for (const auto& f : {face(i.front), face(i.back)}) {
            all.insert(all.end(), f.begin(), f.end());
        }
        return all;
    };
    EXPECT_EQ(fields(dsBack), (std::vector<uint32_t>{1, 1, GR_COMPARE_LESS, 1, 1, 0x3C, 0xC3, GR_STENCIL_OP_INC_WRAP,
                                                     GR_STENCIL_OP_REPLACE, GR_STENCIL_OP_INVERT,
                                                     GR_COMPARE_GREATER_EQUAL, 200, GR_STENCIL_OP_DEC_CLAMP,
                                                     GR_STENCIL_OP_ZERO, GR_STENCIL_OP_DEC_WRAP, GR_COMPARE_NEVER, 1}));
    EXPECT_EQ(dsBack.minDepth, 0.25f);
    EXPECT_EQ(dsBack.maxDepth, 0.5f);

    const Platform::ColorTargetViewInfo view = {Gr::ConvertFormat(Gr::MakeFormat(8, 1)), nullptr, 0, 2, 3, 4};
    // The handle is a made-up number that only has to come back unchanged. The view itself carries
    // a null pointer, so the image in the result must come from this argument.
    GR_IMAGE image = reinterpret_cast<GR_IMAGE>(uintptr_t{0x1000});
    const GR_COLOR_TARGET_VIEW_CREATE_INFO viewBack = Gr::ConvertColorTargetViewInfoBack(view, image);
    EXPECT_EQ(viewBack.image, image);
    EXPECT_EQ(viewBack.format.channelFormat, 8u);
    EXPECT_EQ(viewBack.format.numericFormat, 1u);
    EXPECT_EQ(viewBack.mipLevel, 2u);
    EXPECT_EQ(viewBack.baseArraySlice, 3u);
    EXPECT_EQ(viewBack.arraySize, 4u);
}

INSTANTIATE_TEST_SUITE_P(Layers, StateObjectTest, ::testing::Bool(), LayerNames);

// The host's allocator, which refuses API objects while a test asks it to
// and knows which of the API object blocks it gave are still out.
bool g_refuseObjects = false;
// The set is built on first use, so it is ready whenever the driver first calls the allocator.
std::set<void*>& ObjectBlocks() {
    static std::set<void*> blocks;
    return blocks;
}
// Allocations of other kinds go straight to the default allocator. They are neither refused nor
// counted, so a failure in the test can only come from the block of an API object.
void* ObjectAlloc(GR_SIZE size, GR_SIZE alignment, GR_ENUM type) {
    if (type != GR_ALLOC_TYPE_API_OBJECT) {
        return Gr::DefaultAlloc(size, alignment);
    }
    void* block = g_refuseObjects ? nullptr : Gr::DefaultAlloc(size, alignment);
    if (block != nullptr) {
        ObjectBlocks().insert(block);
    }
    return block;
}
void ObjectFree(void* memory) {
    // The free callback is not told the kind of block, so this runs for other kinds too. Erasing a
    // pointer that the set does not hold changes nothing.
    ObjectBlocks().erase(memory);
    Gr::DefaultFree(memory);
}

// Builds its own setup because the host callbacks have to be given to Init(), before any device
// exists. The debug layers are switched on ahead of that as well, when the test parameter asks for
// them.
class StateObjectMemoryTest : public WithLayeredDevice {
protected:
    void SetUp() override {
        DriverTest::SetUp();
        if (GetParam()) {
            SwitchDebugLayersOn(0);
        }
        UseAdapters({Gpu(141)});
        OfferNewest(0);
        SetSetting(0, "#1196501327", "1");
        // The flag is global and outlives a single test. It must be off here, because Init() and
        // the creation of the device allocate through the same callbacks.
        g_refuseObjects = false;
        const GR_HOST_CALLBACKS callbacks{&Record, &ObjectAlloc, &ObjectFree};
        ASSERT_EQ(Init(nullptr, &callbacks), GR_RESULT_SUCCESS);
        ASSERT_EQ(MakeDevice({}), GR_RESULT_SUCCESS);
    }
};

// A state the host has no block for is not made: 0x11003 and no handle;
// with the block it is made, and destroying it gives the block back.
TEST_P(StateObjectMemoryTest, AStateWithoutItsBlockIsNotMade) {
    const GR_VIEWPORT_STATE_CREATE_INFO viewport = OneViewport(0, 0, 8, 8);
    const GR_RASTER_STATE_CREATE_INFO raster{GR_FILL_SOLID, GR_CULL_NONE, GR_FRONT_FACE_CCW, 0, 0, 0};
    const GR_MSAA_STATE_CREATE_INFO msaa{1, 1};
    const GR_COLOR_BLEND_STATE_CREATE_INFO blend = Opaque();
    const GR_DEPTH_STENCIL_STATE_CREATE_INFO depth = DepthLess();
    const std::pair<uint32_t, const void*> creations[] = {{kCreateViewport, &viewport},
                                                          {kCreateRaster, &raster},
                                                          {kCreateMsaa, &msaa},
                                                          {kCreateColorBlend, &blend},
                                                          {kCreateDepthStencil, &depth}};
    // Objects made during setup may already hold blocks, so the test counts from this number and
    // not from zero.
    const size_t before = ObjectBlocks().size();
    for (const auto& [slot, info] : creations) {
        GR_OBJECT state = nullptr;
        // The refusal spans just this one call, so that the second attempt with the same record
        // can succeed.
        g_refuseObjects = true;
        EXPECT_EQ(Core(device, slot, info, &state), GR_RESULT_ERROR_OUT_OF_MEMORY) << slot;
        g_refuseObjects = false;
        EXPECT_EQ(state, nullptr) << slot;
        ASSERT_EQ(Core(device, slot, info, &state), GR_RESULT_SUCCESS) << slot;
        // A state takes exactly one API object block, and the count is the same with the debug
        // layers on.
        EXPECT_EQ(ObjectBlocks().size(), before + 1) << slot;
        // This fixture keeps no list of its states, so each is destroyed here. That also brings
        // the count back to its start for the next kind.
        EXPECT_EQ(Core(state, 19), GR_RESULT_SUCCESS) << slot;
        EXPECT_EQ(ObjectBlocks().size(), before) << slot;
    }
}

INSTANTIATE_TEST_SUITE_P(Layers, StateObjectMemoryTest, ::testing::Bool(), LayerNames);

} // namespace
