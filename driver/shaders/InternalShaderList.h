#pragma once
// The driver's internal shaders by pipeline slot: for each compute slot the
// IL program it runs, for each graphics slot its pixel stage (every one
// draws through the one rectangle vertex stage). Programs that several
// slots share take the slot's resource type and the dimension of its typed
// views, which the IL text form cannot give, from the entry.
#include <cstdint>

namespace Shaders {

// The typed views' dimension written into every typed view declaration
// (the first format field of the declaration token).
enum ViewDimension : uint8_t {
    ViewUntyped = 0, // no typed view, or left as the declaration gives it
    View1d = 1,
    View2d = 2,
    View3d = 3,
    View2dMsaa = 5,
    ViewBuffer = 7,
};

struct ComputeShader {
    const char* name; // the pipeline's name, the code object's last string
    const char* file; // under il/compute
    const char* resourceType; // replaces $TYPE; null: none
    ViewDimension views;
    // What the program needs of the compiler, said when it is refused.
    const char* needs;
};

struct GraphicsShader {
    const char* name;
    // Under il/graphics; null: the compile bridge's built-in pixel shader
    // (the pass is the fixed function's).
    const char* pixelFile;
    // Replaces $T: the colour target the program writes.
    uint32_t target;
};

inline constexpr const char* kRectVertexShader = "Rect.il";

// Slots 0-96 and 0-91.
const ComputeShader& ComputeShaderOf(uint32_t slot);
const GraphicsShader& GraphicsShaderOf(uint32_t slot);

} // namespace Shaders
