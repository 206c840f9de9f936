#pragma once
// The maker's OpenCL platform, as this machine offers it: a thin platform
// library (libqvxocl.so) over the open OpenCL implementation, registered with
// the ICD loader for this process only. Call before the first OpenCL call.
#include <string>

namespace gfx {

// Points the ICD loader at the platform library beside the running program
// (or the given folder). Answers false when the library is not there; the
// loader then sees no platform of the maker.
bool RegisterOpenCLPlatform(const std::string& folder = {});

// Vendor constants the platform accepts beside the standard ones.
namespace OpenCLVendor {
constexpr unsigned kQueueThreadHandle = 0x403E;
constexpr unsigned kKernelFrameEnd = 0x4120;
constexpr unsigned kKernelFrameAsync = 0x4121;
constexpr unsigned kContextD3D11Device = 0x401D;
constexpr unsigned kContextAdapterD3D9Ex = 0x2026;
constexpr unsigned kGlContext = 0x2008;
constexpr unsigned kWglHdc = 0x200B;
constexpr unsigned kContextInteropUserSync = 0x1085;
} // namespace OpenCLVendor

} // namespace gfx
