// The sharing extensions as this machine can offer them: the Direct3D and GL
// objects are CPU or GL objects the open implementation cannot see, so a
// shared GL texture is an image of the implementation whose content is
// copied in from the texture when it is acquired and back when it is
// released (with the texture's GL context current on the calling thread,
// as the sharing rules require of the caller anyway). The Direct3D device
// lookups name the platform's device; their textures and surfaces are shared
// in place (QvxSurfaceSharing.cpp).
#include <dlfcn.h>

#include <cstring>
#include <map>
#include <mutex>
#include <string_view>
#include <vector>

#include "QvxPlatform.h"

namespace qvxocl {
namespace {

// Hands out the sharing functions by name and carries out the GL ones by copying pixels through
// host memory. Creating an image from a GL texture measures the texture and records it in
// g_textures; acquire and release look that record up and run the same Move in opposite
// directions. The record goes when the implementation destroys the image. Device lookups answer
// with the implementation's first device, and the image conversion works without the map. Names
// not known here are passed on to the Direct3D surface sharing.
constexpr cl_int kInvalidGlSharegroup = -1000; // CL_INVALID_GL_SHAREGROUP_REFERENCE_KHR
constexpr cl_uint kCurrentDeviceForGlContext = 0x2006;
constexpr cl_uint kDevicesForGlContext = 0x2007;
constexpr cl_context_properties kGlContext = 0x2008;
constexpr unsigned kGlTexture2D = 0x0DE1;
constexpr unsigned kGlTextureBinding2D = 0x8069;
constexpr unsigned kGlTextureWidth = 0x1000;
constexpr unsigned kGlTextureHeight = 0x1001;
constexpr unsigned kGlRgba = 0x1908;
constexpr unsigned kGlUnsignedByte = 0x1401;
constexpr unsigned kGlPackAlignment = 0x0D05;
constexpr unsigned kGlUnpackAlignment = 0x0CF5;

// The GL entry points of the calling thread's current context.
struct Gl {
    void (*getIntegerv)(unsigned, int*) = nullptr;
    void (*bindTexture)(unsigned, unsigned) = nullptr;
    void (*getTexLevelParameteriv)(unsigned, int, unsigned, int*) = nullptr;
    void (*getTexImage)(unsigned, int, unsigned, unsigned, void*) = nullptr;
    void (*texSubImage2D)(unsigned, int, int, int, int, int, unsigned, unsigned, const void*) = nullptr;
    void (*pixelStorei)(unsigned, int) = nullptr;
    // True only when the library opened and all six functions were found. The pointers may be null
    // otherwise, so callers test this before using one.
    bool ok = false;
};

const Gl& GlFunctions() {
    // Resolved once, on first use, and a failure is kept as well. One table serves all threads
    // because each GL function acts on whatever context is current on the thread that calls it.
    static const Gl gl = [] {
        Gl g;
        void* library = dlopen("libGL.so.1", RTLD_NOW | RTLD_LOCAL);
        if (!library) return g;
        auto get = [library](auto& slot, const char* name) {
            // The slot's own pointer type drives the cast, so each function keeps the signature
            // declared in Gl.
            slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(dlsym(library, name));
            return slot != nullptr;
        };
        g.ok = get(g.getIntegerv, "glGetIntegerv") && get(g.bindTexture, "glBindTexture") &&
               get(g.getTexLevelParameteriv, "glGetTexLevelParameteriv") && get(g.getTexImage, "glGetTexImage") &&
               get(g.texSubImage2D, "glTexSubImage2D") && get(g.pixelStorei, "glPixelStorei");
        return g;
    }();
    return gl;
}

// The size is measured when the image is made, and Move sizes its buffer from it, so level 0 of
// the texture must keep these dimensions as long as the image is in use.
struct SharedTexture {
    unsigned texture = 0;
    size_t width = 0;
    size_t height = 0;
    // False for an image made with CL_MEM_READ_ONLY: kernels cannot have changed it, so release
    // has nothing to copy back.
    bool writeBack = false;
};

std::mutex g_mutex;
std::map<cl_mem, SharedTexture> g_textures;

// Called by the implementation when the image is destroyed. Without it a later image given the
// same handle value would be taken for this texture's.
void CL_CALLBACK Forget(cl_mem image, void*) {
    std::lock_guard<std::mutex> guard(g_mutex);
    g_textures.erase(image);
}

// Copies the record out under the lock, so Move can make its slow GL and OpenCL calls without
// holding the mutex.
bool SharedOf(cl_mem image, SharedTexture* out) {
    std::lock_guard<std::mutex> guard(g_mutex);
    auto it = g_textures.find(image);
    if (it == g_textures.end()) return false;
    *out = it->second;
    return true;
}

// The platform's one device: the implementation's first.
cl_int FirstDevice(cl_uint entries, cl_device_id* devices, cl_uint* found) {
    if ((entries == 0 && devices) || (!devices && !found)) return CL_INVALID_VALUE;
    cl_device_id device = nullptr;
    cl_uint count = 0;
    // count may come back larger than 1, but it serves only to tell whether there is a device; the
    // caller is told of one.
    const cl_int got = Inner()->clGetDeviceIDs(InnerPlatform(), CL_DEVICE_TYPE_ALL, 1, &device, &count);
    if (got != CL_SUCCESS || count == 0) return CL_DEVICE_NOT_FOUND;
    if (devices) devices[0] = device;
    if (found) *found = 1;
    return CL_SUCCESS;
}

cl_int CL_API_CALL GetDeviceIDsFromD3D11(cl_platform_id platform, cl_uint, void* object, cl_uint, cl_uint entries,
                                         cl_device_id* devices, cl_uint* found) {
    if (!IsOurPlatform(platform)) return CL_INVALID_PLATFORM;
    // The Direct3D object is only required to be present; which one it is does not change the
    // answer.
    if (!object) return CL_INVALID_VALUE;
    return FirstDevice(entries, devices, found);
}

cl_int CL_API_CALL GetDeviceIDsFromDX9MediaAdapter(cl_platform_id platform, cl_uint adapters, const cl_uint* types,
                                                   void* objects, cl_uint, cl_uint entries, cl_device_id* devices,
                                                   cl_uint* found) {
    if (!IsOurPlatform(platform)) return CL_INVALID_PLATFORM;
    if (adapters == 0 || !types || !objects) return CL_INVALID_VALUE;
    return FirstDevice(entries, devices, found);
}

cl_int CL_API_CALL GetGLContextInfo(const cl_context_properties* properties, cl_uint name, size_t size, void* value,
                                    size_t* sizeRet) {
    // Set only by a GL context property with a nonzero value. {0x2008, 0, 0} or a null list
    // therefore ends in the sharegroup error, while a platform other than ours is refused as soon
    // as it is met.
    bool context = false;
    for (const cl_context_properties* p = properties; p && *p; p += 2) {
        if (p[0] == CL_CONTEXT_PLATFORM && !IsOurPlatform(reinterpret_cast<cl_platform_id>(p[1])))
            return CL_INVALID_PLATFORM;
        if (p[0] == kGlContext) context = p[1] != 0;
    }
    if (!context) return kInvalidGlSharegroup;
    // With a single device, the current device and the list of devices are the same answer: one
    // cl_device_id.
    if (name != kCurrentDeviceForGlContext && name != kDevicesForGlContext) return CL_INVALID_VALUE;
    cl_device_id device = nullptr;
    const cl_int got = FirstDevice(1, &device, nullptr);
    if (got != CL_SUCCESS) return got;
    if (sizeRet) *sizeRet = sizeof device;
    if (value) {
        if (size < sizeof device) return CL_INVALID_VALUE;
        std::memcpy(value, &device, sizeof device);
    }
    return CL_SUCCESS;
}

cl_mem CL_API_CALL CreateFromGLTexture(cl_context context, cl_mem_flags flags, unsigned target, int level,
                                       unsigned texture, cl_int* error) {
    auto fail = [error](cl_int code) -> cl_mem {
        if (error) *error = code;
        return nullptr;
    };
    const Gl& gl = GlFunctions();
    if (!gl.ok) return fail(CL_INVALID_OPERATION);
    // Only the base level of a plain 2D texture can be shared, and name 0 is GL's default texture,
    // not an object of the caller's.
    if (target != kGlTexture2D || level != 0 || texture == 0) return fail(CL_INVALID_VALUE);
    int previous = 0, width = 0, height = 0;
    // The size can only be read from the bound texture, so the caller's binding is saved here and
    // put back once both values are read.
    gl.getIntegerv(kGlTextureBinding2D, &previous);
    gl.bindTexture(kGlTexture2D, texture);
    gl.getTexLevelParameteriv(kGlTexture2D, 0, kGlTextureWidth, &width);
    gl.getTexLevelParameteriv(kGlTexture2D, 0, kGlTextureHeight, &height);
    gl.bindTexture(kGlTexture2D, static_cast<unsigned>(previous));
    // Both start at 0, so a texture without storage, or a query that wrote nothing, is refused
    // here.
    if (width <= 0 || height <= 0) return fail(CL_INVALID_GL_OBJECT);
    const cl_image_format format{CL_RGBA, CL_UNORM_INT8};
    cl_image_desc desc{};
    desc.image_type = CL_MEM_OBJECT_IMAGE2D;
    desc.image_width = size_t(width);
    desc.image_height = size_t(height);
    cl_int made = CL_SUCCESS;
    // No host pointer is given: the image has no defined content until the first acquire copies
    // the texture in.
    cl_mem image = Inner()->clCreateImage(context, flags, &format, &desc, nullptr, &made);
    if (!image) return fail(made);
    {
        std::lock_guard<std::mutex> guard(g_mutex);
        // Flags of 0 or CL_MEM_WRITE_ONLY turn writeBack on; CL_MEM_READ_ONLY turns it off.
        g_textures[image] = SharedTexture{texture, size_t(width), size_t(height), !(flags & CL_MEM_READ_ONLY)};
    }
    // Registered after the entry is stored, so the callback has something to erase.
    Inner()->clSetMemObjectDestructorCallback(image, Forget, nullptr);
    if (error) *error = CL_SUCCESS;
    return image;
}

// Copies each texture into its image (in) or each image into its texture
// (out), on the caller's queue, before answering.
cl_int Move(cl_command_queue queue, cl_uint count, const cl_mem* objects, cl_uint waits, const cl_event* waitList,
            cl_event* event, bool in) {
    const Gl& gl = GlFunctions();
    if (!gl.ok) return CL_INVALID_OPERATION;
    if (!queue) return CL_INVALID_COMMAND_QUEUE;
    // Count and list must agree. Zero objects with a null list is valid and goes on to the waits
    // and the event.
    if ((count > 0) != (objects != nullptr)) return CL_INVALID_VALUE;
    // The GL copies run on this thread and not in the queue, so the events have to be finished on
    // the host before the first pixel moves.
    if (waits > 0) {
        const cl_int waited = Inner()->clWaitForEvents(waits, waitList);
        if (waited != CL_SUCCESS) return waited;
    }
    std::vector<uint8_t> pixels;
    for (cl_uint i = 0; i < count; ++i) {
        SharedTexture shared;
        if (!SharedOf(objects[i], &shared)) return CL_INVALID_GL_OBJECT;
        // Skipped before any GL state is touched.
        if (!in && !shared.writeBack) continue;
        // Four bytes for each RGBA pixel: 640 by 480 takes 1,228,800 bytes. The buffer is reused
        // from one object to the next.
        pixels.resize(shared.width * shared.height * 4);
        const size_t origin[3] = {0, 0, 0};
        const size_t region[3] = {shared.width, shared.height, 1};
        int previous = 0;
        gl.getIntegerv(kGlTextureBinding2D, &previous);
        gl.bindTexture(kGlTexture2D, shared.texture);
        cl_int moved = CL_SUCCESS;
        if (in) {
            // Rows of width * 4 bytes are already multiples of 4, so this alignment adds no
            // padding and matches the tight rows meant by a pitch of 0 below. With an alignment of
            // 8, a row of 3 pixels would grow from 12 to 16 bytes and overrun the buffer.
            gl.pixelStorei(kGlPackAlignment, 4);
            gl.getTexImage(kGlTexture2D, 0, kGlRgba, kGlUnsignedByte, pixels.data());
            // Blocking, because the next object overwrites the buffer and it is freed on return.
            moved = Inner()->clEnqueueWriteImage(queue, objects[i], CL_TRUE, origin, region, 0, 0, pixels.data(), 0,
                                                 nullptr, nullptr);
        } else {
            moved = Inner()->clEnqueueReadImage(queue, objects[i], CL_TRUE, origin, region, 0, 0, pixels.data(), 0,
                                                nullptr, nullptr);
            // After a failed read the buffer does not hold the image, so the texture is left as it
            // was.
            if (moved == CL_SUCCESS) {
                gl.pixelStorei(kGlUnpackAlignment, 4);
                gl.texSubImage2D(kGlTexture2D, 0, 0, 0, int(shared.width), int(shared.height), kGlRgba, kGlUnsignedByte,
                                 pixels.data());
            }
        }
        // The caller's binding is restored before the result is tested, so an error leaves it in
        // place too.
        gl.bindTexture(kGlTexture2D, static_cast<unsigned>(previous));
        if (moved != CL_SUCCESS) return moved;
    }
    // All copies are finished by now, so the marker needs no wait list; it only gives the caller
    // an event on its own queue.
    return event ? Inner()->clEnqueueMarkerWithWaitList(queue, 0, nullptr, event) : CL_SUCCESS;
}

cl_int CL_API_CALL EnqueueAcquireGLObjects(cl_command_queue queue, cl_uint count, const cl_mem* objects, cl_uint waits,
                                           const cl_event* waitList, cl_event* event) {
    return Move(queue, count, objects, waits, waitList, event, true);
}

cl_int CL_API_CALL EnqueueReleaseGLObjects(cl_command_queue queue, cl_uint count, const cl_mem* objects, cl_uint waits,
                                           const cl_event* waitList, cl_event* event) {
    return Move(queue, count, objects, waits, waitList, event, false);
}

// The maker's conversion of an image to another channel data type of the
// same size per channel (unsigned 8-bit integer to normalised 8-bit): a new
// image with the same bytes.
cl_mem CL_API_CALL ConvertImage(cl_context context, cl_mem image, const cl_image_format* format, cl_int* error) {
    auto fail = [error](cl_int code) -> cl_mem {
        if (error) *error = code;
        return nullptr;
    };
    if (!context || !image || !format) return fail(CL_INVALID_VALUE);
    cl_image_format from{};
    size_t width = 0, height = 0;
    // The height is also tested for 0, which is what an image without a second dimension reports.
    if (Inner()->clGetImageInfo(image, CL_IMAGE_FORMAT, sizeof from, &from, nullptr) != CL_SUCCESS ||
        Inner()->clGetImageInfo(image, CL_IMAGE_WIDTH, sizeof width, &width, nullptr) != CL_SUCCESS ||
        Inner()->clGetImageInfo(image, CL_IMAGE_HEIGHT, sizeof height, &height, nullptr) != CL_SUCCESS || height == 0) {
        return fail(CL_INVALID_MEM_OBJECT);
    }
    // Signed 8-bit sources are accepted, but the target must be one of the two unsigned types. The
    // bytes stay the same and only their reading changes: a stored 255 that kernels read as the
    // integer 255 reads as 1.0 in CL_UNORM_INT8.
    const bool eightBits = [](cl_channel_type t) {
        return t == CL_UNSIGNED_INT8 || t == CL_UNORM_INT8 || t == CL_SIGNED_INT8 || t == CL_SNORM_INT8;
    }(from.image_channel_data_type);
    if (format->image_channel_order != from.image_channel_order || !eightBits ||
        (format->image_channel_data_type != CL_UNORM_INT8 && format->image_channel_data_type != CL_UNSIGNED_INT8)) {
        return fail(CL_IMAGE_FORMAT_NOT_SUPPORTED);
    }
    cl_device_id device = nullptr;
    if (Inner()->clGetContextInfo(context, CL_CONTEXT_DEVICES, sizeof device, &device, nullptr) != CL_SUCCESS)
        return fail(CL_INVALID_CONTEXT);
    size_t pixel = 0;
    Inner()->clGetImageInfo(image, CL_IMAGE_ELEMENT_SIZE, sizeof pixel, &pixel, nullptr);
    // A 1920 by 1080 image with one 8-bit channel needs 2,073,600 bytes. If the element size query
    // leaves 0, four bytes a pixel are assumed, the size of four 8-bit channels.
    std::vector<uint8_t> bytes(width * height * (pixel ? pixel : 4));
    cl_int code = CL_SUCCESS;
    // The caller passes no queue, so one is made for this single read and released below whether
    // or not the read worked.
    cl_command_queue queue = Inner()->clCreateCommandQueue(context, device, 0, &code);
    if (!queue) return fail(code);
    const size_t origin[3] = {0, 0, 0};
    const size_t region[3] = {width, height, 1};
    cl_mem converted = nullptr;
    code = Inner()->clEnqueueReadImage(queue, image, CL_TRUE, origin, region, 0, 0, bytes.data(), 0, nullptr, nullptr);
    if (code == CL_SUCCESS) {
        cl_image_desc desc{};
        desc.image_type = CL_MEM_OBJECT_IMAGE2D;
        desc.image_width = width;
        desc.image_height = height;
        // The new image takes its own copy of the bytes, so the local buffer may go when this
        // returns. It is readable and writable whatever the source's flags were.
        converted = Inner()->clCreateImage(context, CL_MEM_READ_WRITE | CL_MEM_COPY_HOST_PTR, format, &desc,
                                           bytes.data(), &code);
    }
    Inner()->clReleaseCommandQueue(queue);
    // code holds the error of the step that failed, the read or the creation.
    if (!converted) return fail(code);
    if (error) *error = CL_SUCCESS;
    return converted;
}

} // namespace

// Names must match exactly and must not be null. A null answer from the surface lookup lets the
// platform ask the implementation next.
void* SharingFunction(const char* name) {
    const std::string_view wanted(name);
    if (wanted == "clGetDeviceIDsFromD3D11KHR") return reinterpret_cast<void*>(GetDeviceIDsFromD3D11);
    if (wanted == "clGetDeviceIDsFromDX9MediaAdapterKHR")
        return reinterpret_cast<void*>(GetDeviceIDsFromDX9MediaAdapter);
    if (wanted == "clGetGLContextInfoKHR") return reinterpret_cast<void*>(GetGLContextInfo);
    if (wanted == "clCreateFromGLTexture") return reinterpret_cast<void*>(CreateFromGLTexture);
    if (wanted == "clEnqueueAcquireGLObjects") return reinterpret_cast<void*>(EnqueueAcquireGLObjects);
    if (wanted == "clEnqueueReleaseGLObjects") return reinterpret_cast<void*>(EnqueueReleaseGLObjects);
    if (wanted == "clConvertImageQvx") return reinterpret_cast<void*>(ConvertImage);
    return SurfaceSharingFunction(name);
}

} // namespace qvxocl
