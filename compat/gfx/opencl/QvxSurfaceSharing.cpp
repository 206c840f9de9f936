// Direct3D 11 textures and Direct3D 9Ex surfaces shared with OpenCL: the
// images are the implementation's own, made over the texture's or surface's
// memory (gfx/SharedSurface.h), so kernels write straight into what the
// encoder reads. An NV12 texture's image stands for the whole texture; its
// planes come from clGetPlaneFromImageQvx (luma as one channel, chroma as
// four-channel texels whose first two are U and V). An NV12 surface gives
// each plane directly.
#include <map>
#include <mutex>
#include <string_view>

#include "QvxPlatform.h"
#include "gfx/SharedSurface.h"
#include "gfx/d3d11.h"
#include "gfx/d3d9.h"

namespace qvxocl {
namespace {

// Wraps the memory of Direct3D textures and surfaces in OpenCL images without copying. Both
// creation paths and the plane lookup end in ImageOver, which makes the image, takes a reference
// on the memory and records it in g_images; Forget undoes both when the image is destroyed.
// Acquire and release go through one Move that checks and flips the recorded state and otherwise
// only deals with events. The map is shared by all entry points and guarded by one mutex.
constexpr cl_int kInvalidD3D11Resource = -1007;
constexpr cl_int kD3D11AlreadyAcquired = -1008;
constexpr cl_int kD3D11NotAcquired = -1009;
constexpr cl_int kInvalidDx9MediaAdapter = -1010;
constexpr cl_int kInvalidDx9MediaSurface = -1011;
constexpr cl_int kDx9AlreadyAcquired = -1012;
constexpr cl_int kDx9NotAcquired = -1013;
constexpr cl_uint kAdapterD3D9Ex = 0x2021;

// Recorded for each image so that one made from a D3D11 texture cannot be acquired through the DX9
// functions or the other way round, and so that Move picks the right error codes.
enum class Kind { D3D11, Dx9 };

struct SharedImage {
    ISharedSurfaceMemory* memory = nullptr; // one reference, for the image's life
    Kind kind = Kind::D3D11;
    // An NV12 texture's image, whose planes clGetPlaneFromImageQvx gives.
    bool hasPlanes = false;
    bool acquired = false;
};

// Callers pass this through a void pointer, so the order and types of the fields are part of the
// interface.
struct SurfaceInfo {
    IDirect3DSurface9* resource;
    HANDLE sharedHandle;
};

std::mutex g_mutex;
// An image made from a GL texture is recorded elsewhere, so Move answers CL_INVALID_MEM_OBJECT for
// it here.
std::map<cl_mem, SharedImage> g_images;

void CL_CALLBACK Forget(cl_mem image, void*) {
    ISharedSurfaceMemory* memory = nullptr;
    {
        std::lock_guard<std::mutex> guard(g_mutex);
        auto it = g_images.find(image);
        if (it == g_images.end()) return;
        memory = it->second.memory;
        g_images.erase(it);
    }
    // Gives back the reference ImageOver took. It is done outside the lock, so that no work done
    // by the release runs under the mutex.
    memory->Release();
}

cl_mem Fail(cl_int* error, cl_int code) {
    if (error) *error = code;
    return nullptr;
}

// An image of the implementation over one plane's bytes.
cl_mem ImageOver(cl_context context, cl_mem_flags flags, ISharedSurfaceMemory* memory, UINT plane,
                 cl_channel_order order, Kind kind, bool hasPlanes, cl_int* error) {
    constexpr cl_mem_flags kAccess = CL_MEM_READ_WRITE | CL_MEM_WRITE_ONLY | CL_MEM_READ_ONLY;
    if (!context) return Fail(error, CL_INVALID_CONTEXT);
    // At most one access flag, and no other flags: CL_MEM_READ_ONLY | CL_MEM_WRITE_ONLY has two
    // bits set and is refused, while 0 passes and becomes CL_MEM_READ_WRITE below. Host pointer
    // flags are refused because the memory is supplied here.
    if ((flags & ~kAccess) != 0 || __builtin_popcountll(flags & kAccess) > 1) return Fail(error, CL_INVALID_VALUE);
    SharedSurfacePlane bytes{};
    if (FAILED(memory->GetPlane(plane, &bytes))) return Fail(error, CL_INVALID_VALUE);
    const cl_image_format format{order, CL_UNORM_INT8};
    cl_image_desc desc{};
    desc.image_type = CL_MEM_OBJECT_IMAGE2D;
    desc.image_width = bytes.width;
    desc.image_height = bytes.height;
    // The surface's rows may be longer than their pixels. For a one-channel plane 1920 wide with a
    // pitch of 2048, row 1 starts at byte 2048.
    desc.image_row_pitch = bytes.rowPitch;
    cl_int made = CL_SUCCESS;
    // CL_MEM_USE_HOST_PTR places the image over the surface's bytes; the memory must therefore
    // outlive the image.
    cl_mem image = Inner()->clCreateImage(context, (flags ? flags : CL_MEM_READ_WRITE) | CL_MEM_USE_HOST_PTR, &format,
                                          &desc, bytes.data, &made);
    if (!image) return Fail(error, made);
    // Taken only once the image exists, so the failures above have nothing to give back. This
    // reference is separate from the one the caller holds and releases.
    memory->AddRef();
    {
        std::lock_guard<std::mutex> guard(g_mutex);
        g_images[image] = SharedImage{memory, kind, hasPlanes, false};
    }
    Inner()->clSetMemObjectDestructorCallback(image, Forget, nullptr);
    if (error) *error = CL_SUCCESS;
    return image;
}

cl_channel_order FourByteOrder(bool rgba) { return rgba ? CL_RGBA : CL_BGRA; }

cl_mem CL_API_CALL CreateFromD3D11Texture2D(cl_context context, cl_mem_flags flags, ID3D11Texture2D* texture,
                                            UINT subresource, cl_int* error) {
    if (!texture) return Fail(error, kInvalidD3D11Resource);
    if (subresource != 0) return Fail(error, CL_INVALID_VALUE);
    ISharedSurfaceMemory* memory = nullptr;
    if (FAILED(texture->QueryInterface(IID_ISharedSurfaceMemory, reinterpret_cast<void**>(&memory))))
        return Fail(error, kInvalidD3D11Resource);
    D3D11_TEXTURE2D_DESC desc{};
    texture->GetDesc(&desc);
    const bool nv12 = memory->IsNv12();
    // For NV12 this image covers only the luma bytes, but it is marked as having planes, which is
    // what GetPlaneFromImage looks for.
    cl_mem image =
        ImageOver(context, flags, memory, 0, nv12 ? CL_R : FourByteOrder(desc.Format == DXGI_FORMAT_R8G8B8A8_UNORM),
                  Kind::D3D11, nv12, error);
    // Drops the reference from QueryInterface; on success the image holds its own.
    memory->Release();
    return image;
}

cl_mem CL_API_CALL GetPlaneFromImage(cl_context context, cl_mem image, cl_uint plane, cl_int* error) {
    ISharedSurfaceMemory* memory = nullptr;
    {
        std::lock_guard<std::mutex> guard(g_mutex);
        auto it = g_images.find(image);
        if (it == g_images.end() || !it->second.hasPlanes) return Fail(error, CL_INVALID_MEM_OBJECT);
        memory = it->second.memory;
        // Taken under the lock: otherwise the image could be destroyed on another thread and
        // Forget could release the memory before ImageOver uses it.
        memory->AddRef();
    }
    cl_mem_flags flags = 0;
    Inner()->clGetMemObjectInfo(image, CL_MEM_FLAGS, sizeof flags, &flags, nullptr);
    // The plane inherits the parent's access. CL_MEM_USE_HOST_PTR is removed because ImageOver
    // refuses it from callers and adds it itself. The result is an image of its own, with its own
    // reference and acquired state, and has no planes to ask for.
    cl_mem result = plane > 1 ? Fail(error, CL_INVALID_VALUE)
                              : ImageOver(context, flags & ~cl_mem_flags(CL_MEM_USE_HOST_PTR), memory, plane,
                                          plane == 0 ? CL_R : CL_RGBA, Kind::D3D11, false, error);
    memory->Release();
    return result;
}

cl_mem CL_API_CALL CreateFromDX9MediaSurface(cl_context context, cl_mem_flags flags, cl_uint adapterType,
                                             void* surfaceInfo, cl_uint plane, cl_int* error) {
    if (adapterType != kAdapterD3D9Ex) return Fail(error, kInvalidDx9MediaAdapter);
    const auto* info = static_cast<const SurfaceInfo*>(surfaceInfo);
    if (!info || !info->resource) return Fail(error, CL_INVALID_VALUE);
    ISharedSurfaceMemory* memory = nullptr;
    if (FAILED(info->resource->QueryInterface(IID_ISharedSurfaceMemory, reinterpret_cast<void**>(&memory))))
        return Fail(error, kInvalidDx9MediaSurface);
    cl_mem image = nullptr;
    // The handle is optional: null skips the comparison, any other value must be the surface's
    // own. These branches leave image null and fall through to the one Release below.
    if (info->sharedHandle && info->sharedHandle != memory->GetSharedHandle()) {
        Fail(error, kInvalidDx9MediaSurface);
    } else if (plane >= memory->GetPlaneCount()) {
        Fail(error, CL_INVALID_VALUE);
    } else {
        // NV12 gives one channel for plane 0 and four for plane 1; other surfaces are taken as
        // BGRA.
        const cl_channel_order order = memory->IsNv12() ? (plane == 0 ? CL_R : CL_RGBA) : FourByteOrder(false);
        image = ImageOver(context, flags, memory, plane, order, Kind::Dx9, false, error);
    }
    memory->Release();
    return image;
}

// Memory is shared in place, so acquiring and releasing only order the
// queue and keep the ownership rules: each object acquired once before it
// is released.
cl_int Move(Kind kind, cl_command_queue queue, cl_uint count, const cl_mem* objects, cl_uint waits,
            const cl_event* waitList, cl_event* event, bool acquire) {
    if (!queue) return CL_INVALID_COMMAND_QUEUE;
    if ((count > 0) != (objects != nullptr) || (waits > 0) != (waitList != nullptr)) return CL_INVALID_VALUE;
    {
        // All objects are checked before one is changed, under a single lock. Acquiring a free
        // image together with one already acquired fails and leaves the free one free.
        std::lock_guard<std::mutex> guard(g_mutex);
        for (cl_uint i = 0; i < count; ++i) {
            auto it = g_images.find(objects[i]);
            if (it == g_images.end() || it->second.kind != kind) return CL_INVALID_MEM_OBJECT;
            // The state must differ from the one asked for: acquiring needs false, releasing needs
            // true.
            if (it->second.acquired == acquire) {
                if (kind == Kind::D3D11) return acquire ? kD3D11AlreadyAcquired : kD3D11NotAcquired;
                return acquire ? kDx9AlreadyAcquired : kDx9NotAcquired;
            }
        }
        for (cl_uint i = 0; i < count; ++i) g_images[objects[i]].acquired = acquire;
    }
    // With an event the waits are left to the queue's marker and the call returns at once; without
    // one, the calling thread waits for them here.
    if (event) return Inner()->clEnqueueMarkerWithWaitList(queue, waits, waitList, event);
    return waits > 0 ? Inner()->clWaitForEvents(waits, waitList) : CL_SUCCESS;
}

cl_int CL_API_CALL AcquireD3D11(cl_command_queue queue, cl_uint count, const cl_mem* objects, cl_uint waits,
                                const cl_event* waitList, cl_event* event) {
    return Move(Kind::D3D11, queue, count, objects, waits, waitList, event, true);
}
cl_int CL_API_CALL ReleaseD3D11(cl_command_queue queue, cl_uint count, const cl_mem* objects, cl_uint waits,
                                const cl_event* waitList, cl_event* event) {
    return Move(Kind::D3D11, queue, count, objects, waits, waitList, event, false);
}
cl_int CL_API_CALL AcquireDx9(cl_command_queue queue, cl_uint count, const cl_mem* objects, cl_uint waits,
                              const cl_event* waitList, cl_event* event) {
    return Move(Kind::Dx9, queue, count, objects, waits, waitList, event, true);
}
cl_int CL_API_CALL ReleaseDx9(cl_command_queue queue, cl_uint count, const cl_mem* objects, cl_uint waits,
                              const cl_event* waitList, cl_event* event) {
    return Move(Kind::Dx9, queue, count, objects, waits, waitList, event, false);
}

} // namespace

// A null answer means the name is not one of ours.
void* SurfaceSharingFunction(const char* name) {
    const std::string_view wanted(name);
    if (wanted == "clCreateFromD3D11Texture2DKHR") return reinterpret_cast<void*>(CreateFromD3D11Texture2D);
    if (wanted == "clEnqueueAcquireD3D11ObjectsKHR") return reinterpret_cast<void*>(AcquireD3D11);
    if (wanted == "clEnqueueReleaseD3D11ObjectsKHR") return reinterpret_cast<void*>(ReleaseD3D11);
    if (wanted == "clCreateFromDX9MediaSurfaceKHR") return reinterpret_cast<void*>(CreateFromDX9MediaSurface);
    if (wanted == "clEnqueueAcquireDX9MediaSurfacesKHR") return reinterpret_cast<void*>(AcquireDx9);
    if (wanted == "clEnqueueReleaseDX9MediaSurfacesKHR") return reinterpret_cast<void*>(ReleaseDx9);
    if (wanted == "clGetPlaneFromImageQvx") return reinterpret_cast<void*>(GetPlaneFromImage);
    return nullptr;
}

} // namespace qvxocl
