/*
 * Describes fixed-function pipeline state to the driver. A program fills a plain record, passes it
 * with a device to the matching create function and receives a handle through pState. That handle
 * later goes to grCmdBindStateObject with the bind point it is meant for. The records are shared
 * with the driver as raw memory, so field order, field width and padding are part of the binary
 * interface, and size checks hold the larger records to the expected layout.
 */
#pragma once
// The fixed-function state objects of the graphics API: viewport, raster,
// multisample, colour-blend and depth-stencil states, their records and
// enumerants, and the entry points that make and bind them.
#include "gr/GrApi.h"

extern "C" {

// The fixed underlying type gives these constants the same width as the GR_BOOL fields they are
// stored in.
enum : GR_BOOL {
    GR_FALSE = 0,
    GR_TRUE = 1,
};

// All of these names are aliases of GR_OBJECT, so the compiler accepts a raster state where a
// viewport state is expected. The caller has to keep each handle paired with its kind.
typedef GR_OBJECT GR_STATE_OBJECT;
typedef GR_OBJECT GR_VIEWPORT_STATE_OBJECT;
typedef GR_OBJECT GR_RASTER_STATE_OBJECT;
typedef GR_OBJECT GR_MSAA_STATE_OBJECT;
typedef GR_OBJECT GR_COLOR_BLEND_STATE_OBJECT;
typedef GR_OBJECT GR_DEPTH_STENCIL_STATE_OBJECT;

// The order differs from that of the bind points below, so one value cannot be computed from the
// other. Multisampling comes third here (0x2090F), while the third bind point (0x1F02) is
// depth-stencil.
enum : GR_ENUM {
    GR_OBJECT_TYPE_VIEWPORT_STATE = 0x2090D,
    GR_OBJECT_TYPE_RASTER_STATE = 0x2090E,
    GR_OBJECT_TYPE_MSAA_STATE = 0x2090F,
    GR_OBJECT_TYPE_COLOR_BLEND_STATE = 0x20910,
    GR_OBJECT_TYPE_DEPTH_STENCIL_STATE = 0x20911,
};

// Where grCmdBindStateObject binds a state.
enum : GR_ENUM {
    GR_STATE_BIND_VIEWPORT = 0x1F00,
    GR_STATE_BIND_RASTER = 0x1F01,
    GR_STATE_BIND_DEPTH_STENCIL = 0x1F02,
    GR_STATE_BIND_COLOR_BLEND = 0x1F03,
    GR_STATE_BIND_MSAA = 0x1F04,
};

enum : GR_ENUM {
    GR_FILL_SOLID = 0x2600,
    GR_FILL_WIREFRAME = 0x2601,
};
enum : GR_ENUM {
    GR_CULL_NONE = 0x2700,
    GR_CULL_FRONT = 0x2701,
    GR_CULL_BACK = 0x2702,
};
enum : GR_ENUM {
    GR_FRONT_FACE_CCW = 0x2800,
    GR_FRONT_FACE_CW = 0x2801,
};
// The CONSTANT factors take their value from blendConst in the colour-blend record, which all
// eight targets share. The SRC1 factors refer to the pixel shader's second colour output, as used
// in dual-source blending.
enum : GR_ENUM {
    GR_BLEND_ZERO = 0x2900,
    GR_BLEND_ONE = 0x2901,
    GR_BLEND_SRC_COLOR = 0x2902,
    GR_BLEND_ONE_MINUS_SRC_COLOR = 0x2903,
    GR_BLEND_DST_COLOR = 0x2904,
    GR_BLEND_ONE_MINUS_DST_COLOR = 0x2905,
    GR_BLEND_SRC_ALPHA = 0x2906,
    GR_BLEND_ONE_MINUS_SRC_ALPHA = 0x2907,
    GR_BLEND_DST_ALPHA = 0x2908,
    GR_BLEND_ONE_MINUS_DST_ALPHA = 0x2909,
    GR_BLEND_CONSTANT_COLOR = 0x290A,
    GR_BLEND_ONE_MINUS_CONSTANT_COLOR = 0x290B,
    GR_BLEND_CONSTANT_ALPHA = 0x290C,
    GR_BLEND_ONE_MINUS_CONSTANT_ALPHA = 0x290D,
    GR_BLEND_SRC_ALPHA_SATURATE = 0x290E,
    GR_BLEND_SRC1_COLOR = 0x290F,
    GR_BLEND_ONE_MINUS_SRC1_COLOR = 0x2910,
    GR_BLEND_SRC1_ALPHA = 0x2911,
    GR_BLEND_ONE_MINUS_SRC1_ALPHA = 0x2912,
};
enum : GR_ENUM {
    GR_BLEND_FUNC_ADD = 0x2A00,
    GR_BLEND_FUNC_SUBTRACT = 0x2A01,
    GR_BLEND_FUNC_REVERSE_SUBTRACT = 0x2A02,
    GR_BLEND_FUNC_MIN = 0x2A03,
    GR_BLEND_FUNC_MAX = 0x2A04,
};
// CLAMP and WRAP differ at the ends of the 8-bit stencil range: incrementing 255 stays at 255 with
// INC_CLAMP and becomes 0 with INC_WRAP.
enum : GR_ENUM {
    GR_STENCIL_OP_KEEP = 0x2B00,
    GR_STENCIL_OP_ZERO = 0x2B01,
    GR_STENCIL_OP_REPLACE = 0x2B02,
    GR_STENCIL_OP_INC_CLAMP = 0x2B03,
    GR_STENCIL_OP_DEC_CLAMP = 0x2B04,
    GR_STENCIL_OP_INVERT = 0x2B05,
    GR_STENCIL_OP_INC_WRAP = 0x2B06,
    GR_STENCIL_OP_DEC_WRAP = 0x2B07,
};

struct GR_VIEWPORT {
    float originX;
    float originY;
    float width;
    float height;
    float minDepth;
    float maxDepth;
};
struct GR_RECT {
    GR_OFFSET2D offset;
    GR_EXTENT2D extent;
};
// Scissors apply only when scissorEnable is exactly 1.
struct GR_VIEWPORT_STATE_CREATE_INFO {
    // Both arrays have sixteen entries whatever this count says, so it must not exceed 16.
    GR_UINT32 viewportCount;
    GR_BOOL scissorEnable;
    GR_VIEWPORT viewports[16];
    GR_RECT scissors[16];
};
// A viewport is six floats, 24 bytes, and a rectangle is 16 bytes, so the record takes 8 + 384 +
// 256 = 648 bytes.
static_assert(sizeof(GR_VIEWPORT_STATE_CREATE_INFO) == 8 + 16 * 24 + 16 * 16, "the driver's layout");

struct GR_RASTER_STATE_CREATE_INFO {
    GR_ENUM fillMode;
    GR_ENUM cullMode;
    GR_ENUM frontFace;
    GR_INT32 depthBias;
    float depthBiasClamp;
    float slopeScaledDepthBias;
};

struct GR_MSAA_STATE_CREATE_INFO {
    GR_UINT32 samples;
    GR_UINT32 sampleMask;
};

// Extension: counts of their own for each part of multisampling, and the
// positions of a 2x2 quad's samples (x, y in sixteenths of a pixel).
struct GR_ADVANCED_MSAA_STATE_CREATE_INFO {
    GR_UINT32 coverageSamples;
    GR_UINT32 pixelShaderSamples;
    GR_UINT32 depthStencilSamples;
    GR_UINT32 colorTargetSamples;
    GR_UINT32 sampleMask;
    GR_UINT32 sampleClusters;
    GR_UINT32 alphaToCoverageSamples;
    GR_BOOL disableAlphaToCoverageDither;
    GR_BOOL customSamplePatternEnable;
    // Indexed by pixel of the quad, then sample, then x or y. A stored 4 means a quarter of a
    // pixel.
    GR_INT32 samplePattern[4][16][2];
};
// Nine 4-byte fields take 36 bytes and the pattern takes 4 * 16 * 2 * 4 = 512, which gives 548.
static_assert(sizeof(GR_ADVANCED_MSAA_STATE_CREATE_INFO) == 548, "the driver's layout");

struct GR_COLOR_TARGET_BLEND_STATE {
    GR_BOOL blendEnable;
    GR_ENUM srcBlendColor;
    GR_ENUM destBlendColor;
    GR_ENUM blendFuncColor;
    GR_ENUM srcBlendAlpha;
    GR_ENUM destBlendAlpha;
    GR_ENUM blendFuncAlpha;
};
struct GR_COLOR_BLEND_STATE_CREATE_INFO {
    GR_COLOR_TARGET_BLEND_STATE target[8];
    float blendConst[4];
};
// Seven 4-byte fields make a target 28 bytes, so eight targets and four floats come to 240.
static_assert(sizeof(GR_COLOR_BLEND_STATE_CREATE_INFO) == 8 * 28 + 16, "the driver's layout");

struct GR_DEPTH_STENCIL_OP {
    GR_ENUM stencilFailOp;
    GR_ENUM stencilPassOp;
    GR_ENUM stencilDepthFailOp;
    GR_ENUM stencilFunc;
    // A single byte at the end of the record: three bytes of padding follow it, making the record
    // 20 bytes. Front and back faces each have their own reference value.
    uint8_t stencilRef;
};
struct GR_DEPTH_STENCIL_STATE_CREATE_INFO {
    GR_BOOL depthEnable;
    GR_BOOL depthWriteEnable;
    GR_ENUM depthFunc;
    GR_BOOL depthBoundsEnable;
    float minDepth;
    float maxDepth;
    GR_BOOL stencilEnable;
    // The two masks serve both faces. Two bytes of padding follow them, so that front starts at
    // offset 32.
    uint8_t stencilReadMask;
    uint8_t stencilWriteMask;
    GR_DEPTH_STENCIL_OP front;
    GR_DEPTH_STENCIL_OP back;
};
// 28 bytes of leading fields, two masks, two bytes of padding and two 20-byte face records add up
// to 72.
static_assert(sizeof(GR_DEPTH_STENCIL_STATE_CREATE_INFO) == 72, "the driver's layout");

GR_RESULT grCreateViewportState(GR_DEVICE device, const GR_VIEWPORT_STATE_CREATE_INFO* pCreateInfo,
                                GR_VIEWPORT_STATE_OBJECT* pState);
GR_RESULT grCreateRasterState(GR_DEVICE device, const GR_RASTER_STATE_CREATE_INFO* pCreateInfo,
                              GR_RASTER_STATE_OBJECT* pState);
GR_RESULT grCreateMsaaState(GR_DEVICE device, const GR_MSAA_STATE_CREATE_INFO* pCreateInfo,
                            GR_MSAA_STATE_OBJECT* pState);
// Yields the same handle type as grCreateMsaaState, so the handle does not show which record made
// it.
GR_RESULT grCreateAdvancedMsaaState(GR_DEVICE device, const GR_ADVANCED_MSAA_STATE_CREATE_INFO* pCreateInfo,
                                    GR_MSAA_STATE_OBJECT* pState);
GR_RESULT grCreateColorBlendState(GR_DEVICE device, const GR_COLOR_BLEND_STATE_CREATE_INFO* pCreateInfo,
                                  GR_COLOR_BLEND_STATE_OBJECT* pState);
GR_RESULT grCreateDepthStencilState(GR_DEVICE device, const GR_DEPTH_STENCIL_STATE_CREATE_INFO* pCreateInfo,
                                    GR_DEPTH_STENCIL_STATE_OBJECT* pState);
// Returns nothing, so the caller gets no result code for a handle that does not fit the bind
// point.
void grCmdBindStateObject(GR_CMD_BUFFER cmdBuffer, GR_ENUM stateBindPoint, GR_STATE_OBJECT state);

} // extern "C"
