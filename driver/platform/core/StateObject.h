#pragma once
// The immutable fixed-function state objects a device makes for the API
// (multisampling, colour blending, depth and stencil): what each is made
// from, and the object as the API core and the debug layers see it.
#include <cstdint>

namespace Platform {

class StateObject;

enum class StateKind : uint32_t {
    Msaa,
    ColorBlend,
    DepthStencil,
};

// Sample counts, in order: coverage, A, pixel shader, depth-stencil, colour
// target, then the sample mask, B and alpha-to-coverage.
struct MsaaStateCreateInfo {
    static constexpr uint32_t CoverageSamples = 0;
    static constexpr uint32_t SamplesA = 1;
    static constexpr uint32_t PixelShaderSamples = 2;
    static constexpr uint32_t DepthStencilSamples = 3;
    static constexpr uint32_t ColorTargetSamples = 4;
    static constexpr uint32_t SampleMask = 5;
    static constexpr uint32_t SamplesB = 6;
    static constexpr uint32_t AlphaToCoverageSamples = 7;

    uint32_t values[8];
    uint32_t samplesC;
    uint8_t altDetailMode;
    uint16_t chipValue;
    uint32_t flags; // bit 0: alternative rasteriser configuration
};

// Factors 0-18 and functions 0-4 in the platform's numbering.
struct ColorBlendStateCreateInfo {
    struct Target {
        uint32_t blendEnable;
        uint32_t srcColor;
        uint32_t dstColor;
        uint32_t colorFunc;
        uint32_t srcAlpha;
        uint32_t dstAlpha;
        uint32_t alphaFunc;
    } targets[8];
};

enum StencilOp : uint32_t {
    StencilOpKeep = 0,
    StencilOpReplace = 2,
};

// Compare functions 0-7: never, less, equal, less or equal, greater, not
// equal, greater or equal, always.
inline constexpr uint32_t CompareAlways = 7;

struct StencilFace {
    uint32_t failOp;
    uint32_t passOp;
    uint32_t depthFailOp;
    uint32_t compareFunc;
};

struct DepthStencilStateCreateInfo {
    uint32_t depthEnable;
    uint32_t depthWriteEnable;
    uint32_t depthFunc;
    uint32_t depthBoundsEnable;
    uint32_t stencilEnable;
    StencilFace front;
    StencilFace back;
};

// A state object lives in its creator's storage: Destroy ends it (and every
// layer's share), the storage is the creator's to free.
class IStateObject {
public:
    virtual void Destroy() = 0;
    // The object below every debug layer, which command buffers bind.
    virtual const StateObject* BaseState() const = 0;
    virtual ~IStateObject() = default;

    void* ClientData() const { return clientData_; }
    void SetClientData(void* data) { clientData_ = data; }

private:
    void* clientData_ = nullptr;
};

// The hardware layer's object, whatever its kind.
class StateObject : public IStateObject {
public:
    const StateObject* BaseState() const override { return this; }
    StateKind Kind() const { return kind_; }

protected:
    explicit StateObject(StateKind kind) : kind_(kind) {}

private:
    StateKind kind_;
};

} // namespace Platform
