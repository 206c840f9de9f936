#pragma once
// What the platform's sharing functions need of the platform: the open
// implementation's dispatch table and platform, and whether a platform id is
// ours.
#define CL_TARGET_OPENCL_VERSION 300
#include <CL/cl_icd.h>

namespace qvxocl {

cl_icd_dispatch* Inner();
cl_platform_id InnerPlatform();
bool IsOurPlatform(cl_platform_id platform);

// The sharing or vendor function of that name; null for another name.
void* SharingFunction(const char* name);
// The same for the Direct3D texture and surface sharing.
void* SurfaceSharingFunction(const char* name);

} // namespace qvxocl
