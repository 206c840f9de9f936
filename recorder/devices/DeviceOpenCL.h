#pragma once
// The host's compute device for one desktop: a context on the maker's OpenCL
// platform, two in-order queues, the two builds of the kernel program (taken
// from a binary cache once built), and the vendor functions the capture
// chain calls. The desktop texture reaches OpenCL through the platform's GL
// sharing.
#include <CL/cl.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/RecursiveLock.h"

class DeviceOpenGL;
struct IDirect3DDevice9;
struct IDirect3DSurface9;
struct ID3D11Device;
struct ID3D11Texture2D;

class DeviceOpenCL {
public:
    // The program binary cache lives in cacheFolder (the recorder's local
    // application-data folder); an empty path keeps no cache.
    explicit DeviceOpenCL(std::filesystem::path cacheFolder);
    virtual ~DeviceOpenCL();
    DeviceOpenCL(const DeviceOpenCL&) = delete;
    DeviceOpenCL& operator=(const DeviceOpenCL&) = delete;

    // The context shares with the Direct3D 11 device (or, without one, the
    // Direct3D 9Ex device) and with the OpenGL device, which it keeps (not
    // owned); none of them is needed. 0 on success, 1 on failure (logged).
    int32_t Init(IDirect3DDevice9* d3d9 = nullptr, ID3D11Device* d3d11 = nullptr, DeviceOpenGL* openGL = nullptr);
    void Terminate();

    // Created on first use; none when creation failed.
    cl_command_queue GetQueue();
    cl_command_queue GetQueue2();
    // The keep-alive dispatch.
    void CopyImage();
    // How many keep-alive dispatches ran on the device's queues.
    uint64_t GetKeepAliveCount() const { return keepAliveCount_.load(); }
    // An image of unsigned 8-bit integers becomes one of normalised 8-bit
    // values with the same bytes (the old one released); any other image,
    // or one the platform cannot convert, stays as it is.
    void ConvertImage(cl_mem* image);
    // Images over Direct3D objects, through the platform's sharing: the
    // whole of a texture (subresource 0), a plane of an NV12 texture's image,
    // a plane of a Direct3D 9Ex surface shared under its handle. Read-write;
    // none (with the error) when the platform lacks the function or refuses.
    cl_mem CreateFromD3D11Texture(ID3D11Texture2D* texture, cl_int* error);
    cl_mem GetPlaneFromImage(cl_mem image, cl_uint plane, cl_int* error);
    cl_mem CreateFromDX9Surface(IDirect3DSurface9* surface, void* sharedHandle, cl_uint plane, cl_int* error);

    // The desktop's OpenGL device, whose texture becomes the desktop image;
    // not owned.
    void SetOpenGL(DeviceOpenGL* openGL);
    // Answered by the event window's DVR_EVENT_DESKTOP_PIPELINE_ERROR post
    // when the desktop image cannot be made.
    void SetPipelineErrorNotice(std::function<void()> notice);
    // The desktop image with a new reference for the caller, holding the
    // texture's newest picture; none without a texture.
    cl_mem GetDesktopImage();
    void ReleaseDesktopImage();
    // The texture changed: the next GetDesktopImage makes the image anew.
    void MarkDesktopImageStale();
    // The consumer has finished with the present desktop frame.
    void SignalFrameConsumed();

    cl_context GetContext() const { return context_; }
    // The property list the context was made with.
    const std::vector<cl_context_properties>& GetContextProperties() const { return contextProperties_; }
    cl_device_id GetDevice() const { return device_; }
    cl_program GetProgram() const { return program_; }
    cl_program GetBgraProgram() const { return bgraProgram_; }
    int32_t GetVersionMajor() const { return versionMajor_; }
    int32_t GetVersionMinor() const { return versionMinor_; }
    bool IsInitialized() const { return initialized_; }

    // The cache key of a build: device name and version, options and source,
    // so another device or driver never loads a binary it did not make.
    static uint64_t ProgramKey(std::string_view device, std::string_view options, std::string_view source);
    // The build options of the plain and the BGRA build for a device version.
    static std::string BuildOptions(int32_t versionMajor, bool bgra);

private:
    bool FindPlatform();
    cl_program BuildProgram(const std::string& options);
    cl_program LoadProgramBinary(uint64_t key, const std::string& options);
    void SaveProgramBinaries(cl_program program, uint64_t key);
    bool CreateCommandQueues();
    void ReleaseCommandQueues();
    std::string DeviceIdentity() const;

    Core::RecursiveLock lock_;
    std::filesystem::path cacheFolder_;
    cl_platform_id platform_ = nullptr;
    cl_device_id device_ = nullptr;
    cl_context context_ = nullptr;
    cl_command_queue queue1_ = nullptr;
    cl_command_queue queue2_ = nullptr;
    cl_program program_ = nullptr;
    cl_program bgraProgram_ = nullptr;
    cl_mem warmUpImage_ = nullptr;
    std::atomic<uint64_t> keepAliveCount_{0};
    DeviceOpenGL* openGL_ = nullptr;
    std::function<void()> pipelineErrorNotice_;
    cl_mem desktopImage_ = nullptr;
    bool desktopImageStale_ = true;
    std::vector<cl_context_properties> contextProperties_;
    using CreateFromGLTextureFn = cl_mem(CL_API_CALL*)(cl_context, cl_mem_flags, cl_uint, cl_int, cl_uint, cl_int*);
    using MoveGLObjectsFn = cl_int(CL_API_CALL*)(cl_command_queue, cl_uint, const cl_mem*, cl_uint, const cl_event*,
                                                 cl_event*);
    CreateFromGLTextureFn createFromGLTexture_ = nullptr;
    using ConvertImageFn = cl_mem(CL_API_CALL*)(cl_context, cl_mem, const cl_image_format*, cl_int*);
    ConvertImageFn convertImage_ = nullptr;
    using CreateFromD3D11Fn = cl_mem(CL_API_CALL*)(cl_context, cl_mem_flags, ID3D11Texture2D*, unsigned, cl_int*);
    using GetPlaneFn = cl_mem(CL_API_CALL*)(cl_context, cl_mem, cl_uint, cl_int*);
    using CreateFromDX9Fn = cl_mem(CL_API_CALL*)(cl_context, cl_mem_flags, cl_uint, void*, cl_uint, cl_int*);
    CreateFromD3D11Fn createFromD3D11_ = nullptr;
    CreateFromDX9Fn createFromDX9_ = nullptr;
    GetPlaneFn getPlane_ = nullptr;
    MoveGLObjectsFn acquireGLObjects_ = nullptr;
    MoveGLObjectsFn releaseGLObjects_ = nullptr;
    int32_t versionMajor_ = 0;
    int32_t versionMinor_ = 0;
    bool initialized_ = false;
};
