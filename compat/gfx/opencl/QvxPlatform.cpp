// The maker's OpenCL platform over the open implementation: the platform
// object is ours (vendor, version, context properties of the sharing
// extensions, the vendor functions); devices, contexts and everything made
// from them are the implementation's own and reach it directly.
#include "QvxPlatform.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

// Loads the open implementation once and hands out a single static platform whose dispatch table
// is a copy of the implementation's with a few entries replaced. Calls on that platform land in
// the replacements here, which check the platform id, adjust texts, device types or context
// properties, and pass the implementation's own platform on. The exported entries that reach the
// platform first run Load through one shared once flag; if it did not succeed, platform.inner is
// still null and they answer an error. The sharing code reads the same loaded state through the
// qvxocl accessors.
#define QVX_EXPORT extern "C" __attribute__((visibility("default")))

// The dispatch pointer has to be the first field, because an ICD loader finds the functions of a
// handle by reading a table pointer at its start.
struct _cl_platform_id {
    cl_icd_dispatch* dispatch;
    cl_platform_id inner;
};

namespace {

constexpr char kVendor[] = "Quennix, Inc.";
constexpr char kVersion[] = "OpenCL 1.2";
constexpr char kSuffix[] = "Qvx";
constexpr char kImplementation[] = "libpocl.so.2";

// Context properties of the sharing extensions: the objects they name are
// CPU surfaces here, shared through host memory, so the implementation never
// sees them.
constexpr cl_context_properties kSharingProperties[] = {0x401D, 0x2026, 0x2008, 0x200B, 0x1085};

// A copy, so that replacing entries leaves the implementation's table as it was. The replacements
// call through inner; going through table from GetPlatformInfo would lead straight back into
// GetPlatformInfo.
cl_icd_dispatch table;
_cl_platform_id platform{&table, nullptr};
cl_icd_dispatch* inner = nullptr;
std::once_flag loaded;

bool IsOurs(cl_platform_id p) { return p == &platform; }

cl_int CL_API_CALL GetPlatformInfo(cl_platform_id p, cl_platform_info name, size_t size, void* value, size_t* sizeRet) {
    if (!IsOurs(p)) return CL_INVALID_PLATFORM;
    std::string text;
    switch (name) {
    case CL_PLATFORM_VENDOR: text = kVendor; break;
    case CL_PLATFORM_VERSION: text = kVersion; break;
    case CL_PLATFORM_ICD_SUFFIX_KHR: text = kSuffix; break;
    case CL_PLATFORM_EXTENSIONS: {
        // The first call asks only for the length, the second fills the buffer, and the extra
        // zeroed byte keeps the text terminated. From "cl_khr_icd cl_khr_fp64" the loop below
        // finds cl_khr_icd already there and appends the three sharing names.
        size_t length = 0;
        if (inner->clGetPlatformInfo(platform.inner, name, 0, nullptr, &length) != CL_SUCCESS) return CL_INVALID_VALUE;
        std::vector<char> own(length + 1, 0);
        inner->clGetPlatformInfo(platform.inner, name, length, own.data(), nullptr);
        text = own.data();
        for (const char* extension :
             {"cl_khr_icd", "cl_khr_d3d11_sharing", "cl_khr_dx9_media_sharing", "cl_khr_gl_sharing"})
            if (text.find(extension) == std::string::npos) text += std::string(text.empty() ? "" : " ") + extension;
        break;
    }
    default: return inner->clGetPlatformInfo(platform.inner, name, size, value, sizeRet);
    }
    // Sizes count the terminating zero: "Qvx" reports 4, and a buffer of 3 bytes is refused after
    // sizeRet has been written.
    if (sizeRet) *sizeRet = text.size() + 1;
    if (value) {
        if (size < text.size() + 1) return CL_INVALID_VALUE;
        std::memcpy(value, text.c_str(), text.size() + 1);
    }
    return CL_SUCCESS;
}

// The implementation's devices are processors; the maker's are GPUs, and
// the host asks for a GPU.
cl_int CL_API_CALL GetDeviceIDs(cl_platform_id p, cl_device_type type, cl_uint count, cl_device_id* devices,
                                cl_uint* found) {
    if (!IsOurs(p)) return CL_INVALID_PLATFORM;
    // The whole mask is replaced, so GPU or DEFAULT, alone or combined, matches whatever devices
    // the implementation has. A request for CPU alone goes through unchanged.
    if (type & (CL_DEVICE_TYPE_GPU | CL_DEVICE_TYPE_DEFAULT)) type = CL_DEVICE_TYPE_ALL;
    return inner->clGetDeviceIDs(platform.inner, type, count, devices, found);
}

// Answers false for a list that names another platform.
bool TranslateProperties(const cl_context_properties* properties, std::vector<cl_context_properties>& out) {
    out.clear();
    bool platformGiven = false;
    // The list is key and value pairs ended by a zero key; null counts as empty.
    // {CL_CONTEXT_PLATFORM, ours, 0x2008, context, 0} becomes {CL_CONTEXT_PLATFORM, inner, 0}: the
    // sharing pair goes with its value, and our handle is swapped for the implementation's.
    for (const cl_context_properties* p = properties; p && *p; p += 2) {
        if (std::find(std::begin(kSharingProperties), std::end(kSharingProperties), p[0]) !=
            std::end(kSharingProperties))
            continue;
        if (p[0] == CL_CONTEXT_PLATFORM) {
            if (!IsOurs(reinterpret_cast<cl_platform_id>(p[1]))) return false;
            out.push_back(CL_CONTEXT_PLATFORM);
            out.push_back(reinterpret_cast<cl_context_properties>(platform.inner));
            platformGiven = true;
            continue;
        }
        out.push_back(p[0]);
        out.push_back(p[1]);
    }
    // A null or empty list therefore still names the implementation's platform.
    if (!platformGiven) {
        out.push_back(CL_CONTEXT_PLATFORM);
        out.push_back(reinterpret_cast<cl_context_properties>(platform.inner));
    }
    out.push_back(0);
    return true;
}

cl_context CL_API_CALL CreateContext(const cl_context_properties* properties, cl_uint count,
                                     const cl_device_id* devices,
                                     void(CL_CALLBACK* notify)(const char*, const void*, size_t, void*), void* user,
                                     cl_int* error) {
    std::vector<cl_context_properties> own;
    if (!TranslateProperties(properties, own)) {
        if (error) *error = CL_INVALID_PLATFORM;
        return nullptr;
    }
    return inner->clCreateContext(own.data(), count, devices, notify, user, error);
}

cl_context CL_API_CALL CreateContextFromType(const cl_context_properties* properties, cl_device_type type,
                                             void(CL_CALLBACK* notify)(const char*, const void*, size_t, void*),
                                             void* user, cl_int* error) {
    std::vector<cl_context_properties> own;
    if (!TranslateProperties(properties, own)) {
        if (error) *error = CL_INVALID_PLATFORM;
        return nullptr;
    }
    // The same widening as in GetDeviceIDs, so a context made by type covers the devices that
    // query lists.
    if (type & (CL_DEVICE_TYPE_GPU | CL_DEVICE_TYPE_DEFAULT)) type = CL_DEVICE_TYPE_ALL;
    return inner->clCreateContextFromType(own.data(), type, notify, user, error);
}

cl_int CL_API_CALL UnloadPlatformCompiler(cl_platform_id p) {
    if (!IsOurs(p)) return CL_INVALID_PLATFORM;
    return inner->clUnloadPlatformCompiler(platform.inner);
}

void* CL_API_CALL GetExtensionFunctionAddressForPlatform(cl_platform_id p, const char* name) {
    if (!IsOurs(p) || !name) return nullptr;
    // Our functions come before the implementation's of the same name, since the images they work
    // on are recorded in our own maps. The null test above is needed because SharingFunction
    // builds a string_view from the name.
    if (void* own = qvxocl::SharingFunction(name)) return own;
    return inner->clGetExtensionFunctionAddressForPlatform(platform.inner, name);
}

cl_int CL_API_CALL GetPlatformIDs(cl_uint count, cl_platform_id* platforms, cl_uint* found) {
    if ((count == 0 && platforms) || (!platforms && !found)) return CL_INVALID_VALUE;
    // A single slot is filled however large count is: with count 5 the caller gets platforms[0]
    // and a found of 1.
    if (platforms && count > 0) platforms[0] = &platform;
    if (found) *found = 1;
    return CL_SUCCESS;
}

// Every early return leaves platform.inner null, which the exported entries test, and the once
// flag means a failed load is not tried again. The library stays open because the tables and
// functions taken from it are used for the rest of the process.
void Load() {
    void* library = dlopen(kImplementation, RTLD_NOW | RTLD_LOCAL);
    if (!library) return;
    // An ICD hands out its platform enumeration through its extension lookup.
    using ExtensionLookup = void* (*)(const char*);
    using IcdGetPlatformIDs = cl_int (*)(cl_uint, cl_platform_id*, cl_uint*);
    auto lookup = reinterpret_cast<ExtensionLookup>(dlsym(library, "clGetExtensionFunctionAddress"));
    if (!lookup) return;
    auto getPlatforms = reinterpret_cast<IcdGetPlatformIDs>(lookup("clIcdGetPlatformIDsKHR"));
    cl_platform_id first = nullptr;
    cl_uint found = 0;
    if (!getPlatforms || getPlatforms(1, &first, &found) != CL_SUCCESS || found == 0 || !first) return;
    // Every object of an ICD starts with its dispatch table.
    inner = *reinterpret_cast<cl_icd_dispatch**>(first);
    // Start from all of the implementation's entries, then replace those that receive our platform
    // id or a property list naming it. The rest take the implementation's own objects and need no
    // translation.
    table = *inner;
    table.clGetPlatformIDs = GetPlatformIDs;
    table.clGetPlatformInfo = GetPlatformInfo;
    table.clGetDeviceIDs = GetDeviceIDs;
    table.clCreateContext = CreateContext;
    table.clCreateContextFromType = CreateContextFromType;
    table.clUnloadPlatformCompiler = UnloadPlatformCompiler;
    table.clGetExtensionFunctionAddressForPlatform = GetExtensionFunctionAddressForPlatform;
    platform.inner = first;
}

} // namespace

// Null until Load has succeeded. The sharing functions use it without a check, so they may run
// only after the platform has been handed out.
cl_icd_dispatch* qvxocl::Inner() { return inner; }
cl_platform_id qvxocl::InnerPlatform() { return platform.inner; }
bool qvxocl::IsOurPlatform(cl_platform_id p) { return IsOurs(p); }

QVX_EXPORT cl_int clIcdGetPlatformIDsKHR(cl_uint count, cl_platform_id* platforms, cl_uint* found) {
    std::call_once(loaded, Load);
    if (!platform.inner) {
        if (found) *found = 0;
        return CL_PLATFORM_NOT_FOUND_KHR;
    }
    return GetPlatformIDs(count, platforms, found);
}

QVX_EXPORT void* clGetExtensionFunctionAddress(const char* name) {
    // The other vendor and sharing functions are found through the per-platform lookup, not here.
    if (name && std::strcmp(name, "clIcdGetPlatformIDsKHR") == 0)
        return reinterpret_cast<void*>(clIcdGetPlatformIDsKHR);
    return nullptr;
}

// The loader reads the platform's suffix and extensions through this one
// before it trusts the dispatch table.
QVX_EXPORT cl_int clGetPlatformInfo(cl_platform_id p, cl_platform_info name, size_t size, void* value,
                                    size_t* sizeRet) {
    std::call_once(loaded, Load);
    if (!platform.inner) return CL_INVALID_PLATFORM;
    return GetPlatformInfo(p, name, size, value, sizeRet);
}
