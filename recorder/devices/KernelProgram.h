#pragma once
// The OpenCL program of every GPU image operation of the host: the NV12
// conversion, the screenshot copy, overlay compositing with blur, chroma key
// and alpha mask, and the keep-alive dispatch. It is the host's own
// resource (type "CL", id 101), compiled at run time in two builds.
#include <string_view>

namespace KernelProgram {

std::string_view Source();

} // namespace KernelProgram
