#include "devices/DeviceOpenCL.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <utility>
#include <vector>

#include "core/base/Logger.h"
#include "core/base/ScopeTimer.h"
#include "devices/DeviceOpenGL.h"
#include "devices/KernelProgram.h"

namespace {

constexpr int kDvrManagerComponent = 6;
constexpr int kPipelineComponent = 7;
constexpr char kPlatformVendor[] = "Quennix, Inc.";

void LogClError(const char* message, cl_int code) {
    Core::Logger::LogError(kDvrManagerComponent, "%s OpenCL Error: %d", message, int(code));
}

// The sharing extensions' numbers.
constexpr cl_uint kD3D11Device = 0x4019;
constexpr cl_uint kPreferredDevicesForD3D11 = 0x401B;
constexpr cl_context_properties kContextD3D11Device = 0x401D;
constexpr cl_uint kAdapterD3D9Ex = 0x2021;
constexpr cl_uint kPreferredDevicesForDX9 = 0x2023;
constexpr cl_context_properties kContextAdapterD3D9Ex = 0x2026;
constexpr cl_uint kCurrentDeviceForGlContext = 0x2006;
constexpr cl_context_properties kGlContext = 0x2008;
constexpr cl_context_properties kWglHdc = 0x200B;
constexpr cl_context_properties kContextInteropUserSync = 0x1085;

using GetDeviceIDsFromD3D11Fn = cl_int(CL_API_CALL*)(cl_platform_id, cl_uint, void*, cl_uint, cl_uint, cl_device_id*,
                                                     cl_uint*);
using GetDeviceIDsFromDX9Fn = cl_int(CL_API_CALL*)(cl_platform_id, cl_uint, const cl_uint*, void*, cl_uint, cl_uint,
                                                   cl_device_id*, cl_uint*);
using GetGLContextInfoFn = cl_int(CL_API_CALL*)(const cl_context_properties*, cl_uint, size_t, void*, size_t*);

std::string DeviceText(cl_device_id device, cl_device_info name) {
    char text[1024] = {};
    if (clGetDeviceInfo(device, name, sizeof(text) - 1, text, nullptr) != CL_SUCCESS) return {};
    return text;
}

template <typename F> F Lookup(cl_platform_id platform, const char* name) {
    return reinterpret_cast<F>(clGetExtensionFunctionAddressForPlatform(platform, name));
}

} // namespace

DeviceOpenCL::DeviceOpenCL(std::filesystem::path cacheFolder) : cacheFolder_(std::move(cacheFolder)) {}

DeviceOpenCL::~DeviceOpenCL() { Terminate(); }

uint64_t DeviceOpenCL::ProgramKey(std::string_view device, std::string_view options, std::string_view source) {
    uint64_t hash = 0xcbf29ce484222325ull;
    auto add = [&hash](std::string_view bytes) {
        for (unsigned char c : bytes) {
            hash ^= c;
            hash *= 0x100000001b3ull;
        }
    };
    // The zero bytes keep ("ab", "c") and ("a", "bc") apart.
    add(device);
    add(std::string_view("\0", 1));
    add(options);
    add(std::string_view("\0", 1));
    add(source);
    return hash;
}

std::string DeviceOpenCL::BuildOptions(int32_t versionMajor, bool bgra) {
    std::string options;
    if (versionMajor >= 2) options += " -cl-std=CL2.0 -D DVR_READ_WRITE_IMAGE";
    if (bgra) options += " -D DVR_BGRA_VER";
    return options;
}

bool DeviceOpenCL::FindPlatform() {
    cl_uint count = 0;
    cl_int error = clGetPlatformIDs(0, nullptr, &count);
    if (error != CL_SUCCESS && error != -1001 /* the loader found no platform at all */) {
        LogClError("clGetPlatformIDs() failed", error);
        return false;
    }
    if (count == 0) {
        Core::Logger::LogError(kDvrManagerComponent, "clGetm_platformIDs() returned 0 platforms: ");
        return false;
    }
    std::vector<cl_platform_id> platforms(count);
    error = clGetPlatformIDs(count, platforms.data(), nullptr);
    if (error != CL_SUCCESS) {
        LogClError("clGetPlatformIDs() failed", error);
        return false;
    }
    for (cl_platform_id platform : platforms) {
        char vendor[1000] = {};
        error = clGetPlatformInfo(platform, CL_PLATFORM_VENDOR, sizeof(vendor) - 1, vendor, nullptr);
        if (error != CL_SUCCESS) {
            LogClError("clGetPlatformInfo() failed", error);
            return false;
        }
        if (std::string_view(vendor) == kPlatformVendor) {
            platform_ = platform;
            return true;
        }
    }
    return false;
}

int32_t DeviceOpenCL::Init(IDirect3DDevice9* d3d9, ID3D11Device* d3d11, DeviceOpenGL* openGL) {
    Core::ScopeTimer timer(kDvrManagerComponent, "OpenCL Init");
    if (!FindPlatform()) {
        Core::Logger::LogError(kDvrManagerComponent, "Findm_platformID() failed Error:%d", 1);
        return 1;
    }
    std::vector<cl_context_properties> properties;
    cl_int error = CL_SUCCESS;
    device_ = nullptr;
    if (d3d11) {
        auto fromD3D11 = Lookup<GetDeviceIDsFromD3D11Fn>(platform_, "clGetDeviceIDsFromD3D11KHR");
        if (!fromD3D11) {
            Core::Logger::LogStdString(Core::Logger::kLevelError,
                                       u"Cannot resolve ClGetDeviceIDsFromD3D11KHR function");
            return 1;
        }
        error = fromD3D11(platform_, kD3D11Device, d3d11, kPreferredDevicesForD3D11, 1, &device_, nullptr);
        if (error != CL_SUCCESS) {
            LogClError("pClGetDeviceIDsFromD3D11KHR() failed", error);
            return 1;
        }
        properties.insert(properties.end(), {kContextD3D11Device, reinterpret_cast<cl_context_properties>(d3d11)});
    } else if (d3d9) {
        auto fromDX9 = Lookup<GetDeviceIDsFromDX9Fn>(platform_, "clGetDeviceIDsFromDX9MediaAdapterKHR");
        if (!fromDX9) {
            Core::Logger::LogStdString(Core::Logger::kLevelError,
                                       u"Cannot resolve clGetDeviceIDsFromDX9MediaAdapterKHR function");
            return 1;
        }
        const cl_uint adapterType = kAdapterD3D9Ex;
        void* adapter = d3d9;
        error = fromDX9(platform_, 1, &adapterType, &adapter, kPreferredDevicesForDX9, 1, &device_, nullptr);
        if (error != CL_SUCCESS) {
            LogClError("pclGetDeviceIDsFromDX9MediaAdapterKHR() failed", error);
            return 1;
        }
        properties.insert(properties.end(), {kContextAdapterD3D9Ex, reinterpret_cast<cl_context_properties>(d3d9)});
    }
    if (openGL) {
        SetOpenGL(openGL);
        auto glInfo = Lookup<GetGLContextInfoFn>(platform_, "clGetGLContextInfoKHR");
        if (!glInfo) {
            Core::Logger::LogStdString(Core::Logger::kLevelError, u"Cannot resolve clGetGLContextInfoKHR function");
            return 1;
        }
        const cl_context_properties glPairs[] = {
            kGlContext, reinterpret_cast<cl_context_properties>(openGL->GetGLContext()), kWglHdc,
            reinterpret_cast<cl_context_properties>(openGL->GetDeviceContext())};
        const cl_context_properties query[] = {CL_CONTEXT_PLATFORM,
                                               reinterpret_cast<cl_context_properties>(platform_),
                                               glPairs[0],
                                               glPairs[1],
                                               glPairs[2],
                                               glPairs[3],
                                               0};
        error = glInfo(query, kCurrentDeviceForGlContext, sizeof device_, &device_, nullptr);
        if (error != CL_SUCCESS) {
            LogClError("clGetGLContextInfoKHR() failed", error);
            return 1;
        }
        properties.insert(properties.end(), std::begin(glPairs), std::end(glPairs));
    }
    properties.insert(properties.end(), {kContextInteropUserSync, CL_TRUE, CL_CONTEXT_PLATFORM,
                                         reinterpret_cast<cl_context_properties>(platform_), 0});
    if (!device_) {
        error = clGetDeviceIDs(platform_, CL_DEVICE_TYPE_GPU, 1, &device_, nullptr);
        if (error != CL_SUCCESS) {
            LogClError("clGetDeviceIDs() failed", error);
            device_ = nullptr;
            return 1;
        }
    }
    contextProperties_ = properties;
    const std::string version = DeviceText(device_, CL_DEVICE_VERSION);
    if (std::sscanf(version.c_str(), "OpenCL %d.%d", &versionMajor_, &versionMinor_) != 2)
        versionMajor_ = versionMinor_ = 0;
    {
        Core::ScopeTimer create(kDvrManagerComponent, "OpenCL clCreateContext");
        context_ = clCreateContext(properties.data(), 1, &device_, nullptr, nullptr, &error);
    }
    if (!context_) {
        LogClError("clCreateContext() failed", error);
        return 1;
    }
    program_ = BuildProgram(BuildOptions(versionMajor_, false));
    bgraProgram_ = BuildProgram(BuildOptions(versionMajor_, true));
    // Through the platform's lookup: its sharing is its own, not the
    // implementation's the objects dispatch to.
    createFromGLTexture_ = Lookup<CreateFromGLTextureFn>(platform_, "clCreateFromGLTexture");
    acquireGLObjects_ = Lookup<MoveGLObjectsFn>(platform_, "clEnqueueAcquireGLObjects");
    releaseGLObjects_ = Lookup<MoveGLObjectsFn>(platform_, "clEnqueueReleaseGLObjects");
    convertImage_ = Lookup<ConvertImageFn>(platform_, "clConvertImageQvx");
    createFromD3D11_ = Lookup<CreateFromD3D11Fn>(platform_, "clCreateFromD3D11Texture2DKHR");
    createFromDX9_ = Lookup<CreateFromDX9Fn>(platform_, "clCreateFromDX9MediaSurfaceKHR");
    getPlane_ = Lookup<GetPlaneFn>(platform_, "clGetPlaneFromImageQvx");
    CreateCommandQueues();
    warmUpImage_ = nullptr;
    initialized_ = true;
    return 0;
}

std::string DeviceOpenCL::DeviceIdentity() const {
    return DeviceText(device_, CL_DEVICE_NAME) + "\n" + DeviceText(device_, CL_DEVICE_VERSION) + "\n" +
           DeviceText(device_, CL_DRIVER_VERSION);
}

cl_program DeviceOpenCL::BuildProgram(const std::string& options) {
    Core::ScopeTimer timer(kDvrManagerComponent, "OpenCL BuildProgram");
    const std::string_view source = KernelProgram::Source();
    const uint64_t key = ProgramKey(DeviceIdentity(), options, source);
    Core::Logger::LogDebug(kDvrManagerComponent, "clBuildProgram hash %llu", static_cast<unsigned long long>(key));
    cl_program program = LoadProgramBinary(key, options);
    if (!program) {
        Core::Logger::LogDebug(kDvrManagerComponent, "clBuildProgram rebuild from source");
        const char* text = source.data();
        const size_t length = source.size();
        cl_int error = CL_SUCCESS;
        program = clCreateProgramWithSource(context_, 1, &text, &length, &error);
        if (!program) {
            LogClError("clCreateProgramWithSource() failed", error);
            return nullptr;
        }
        if (clBuildProgram(program, 1, &device_, options.c_str(), nullptr, nullptr) == CL_SUCCESS)
            SaveProgramBinaries(program, key);
    }
    size_t logSize = 0;
    if (clGetProgramBuildInfo(program, device_, CL_PROGRAM_BUILD_LOG, 0, nullptr, &logSize) == CL_SUCCESS &&
        logSize > 1) {
        std::string log(logSize, '\0');
        clGetProgramBuildInfo(program, device_, CL_PROGRAM_BUILD_LOG, logSize, log.data(), nullptr);
        Core::Logger::LogDebug(kDvrManagerComponent, "%s", log.c_str());
    }
    return program;
}

cl_program DeviceOpenCL::LoadProgramBinary(uint64_t key, const std::string& options) {
    if (cacheFolder_.empty()) return nullptr;
    std::ifstream file(cacheFolder_ / std::to_string(key) / "0", std::ios::binary);
    if (!file) return nullptr;
    const std::vector<unsigned char> binary((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (binary.empty()) return nullptr;
    const unsigned char* bytes = binary.data();
    const size_t size = binary.size();
    cl_int status = CL_SUCCESS;
    cl_int error = CL_SUCCESS;
    cl_program program = clCreateProgramWithBinary(context_, 1, &device_, &size, &bytes, &status, &error);
    if (!program) return nullptr;
    if (status != CL_SUCCESS || clBuildProgram(program, 1, &device_, options.c_str(), nullptr, nullptr) != CL_SUCCESS) {
        clReleaseProgram(program);
        return nullptr;
    }
    return program;
}

// Each binary goes to a temporary file that is renamed over the old one, so a
// crash or a second host never leaves a torn binary for the next start.
void DeviceOpenCL::SaveProgramBinaries(cl_program program, uint64_t key) {
    if (cacheFolder_.empty()) return;
    cl_uint devices = 0;
    if (clGetProgramInfo(program, CL_PROGRAM_NUM_DEVICES, sizeof(devices), &devices, nullptr) != CL_SUCCESS ||
        devices == 0)
        return;
    std::vector<size_t> sizes(devices);
    if (clGetProgramInfo(program, CL_PROGRAM_BINARY_SIZES, sizeof(size_t) * devices, sizes.data(), nullptr) !=
        CL_SUCCESS)
        return;
    Core::Logger::LogDebug(kDvrManagerComponent, "number of bin %lld", static_cast<long long>(devices));
    std::vector<std::vector<unsigned char>> binaries(devices);
    std::vector<unsigned char*> pointers(devices);
    for (cl_uint i = 0; i < devices; ++i) {
        Core::Logger::LogDebug(kDvrManagerComponent, "bin size %d %lld", int(i), static_cast<long long>(sizes[i]));
        binaries[i].resize(sizes[i]);
        pointers[i] = binaries[i].data();
    }
    if (clGetProgramInfo(program, CL_PROGRAM_BINARIES, sizeof(unsigned char*) * devices, pointers.data(), nullptr) !=
        CL_SUCCESS)
        return;
    const std::filesystem::path folder = cacheFolder_ / std::to_string(key);
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error && !std::filesystem::is_directory(folder)) {
        Core::Logger::LogError(kPipelineComponent, "Error creating folder: %s", folder.string().c_str());
        return;
    }
    for (cl_uint i = 0; i < devices; ++i) {
        if (binaries[i].empty()) continue;
        const std::filesystem::path target = folder / std::to_string(i);
        std::filesystem::path temporary = target;
        temporary += ".tmp" + std::to_string(reinterpret_cast<uintptr_t>(this));
        {
            std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(binaries[i].data()), std::streamsize(binaries[i].size()));
            out.flush();
            if (!out) {
                std::filesystem::remove(temporary, error);
                continue;
            }
        }
        std::filesystem::rename(temporary, target, error);
        if (error) std::filesystem::remove(temporary, error);
    }
}

bool DeviceOpenCL::CreateCommandQueues() {
    Core::ScopedLock guard(&lock_);
    if (!context_) return true;
    Core::ScopeTimer timer(kDvrManagerComponent, "OpenCL CreateCommandQueues");
    bool failed = false;
    cl_int error = CL_SUCCESS;
    if (!queue2_) {
        queue2_ = clCreateCommandQueue(context_, device_, 0, &error);
        if (!queue2_) {
            LogClError("clCreateCommandQueue() failed", error);
            failed = true;
        }
    }
    if (queue2_ && !queue1_) {
        queue1_ = clCreateCommandQueue(context_, device_, 0, &error);
        if (!queue1_) {
            LogClError("clCreateCommandQueue() failed", error);
            failed = true;
        }
    }
    return failed;
}

void DeviceOpenCL::ReleaseCommandQueues() {
    Core::ScopedLock guard(&lock_);
    Core::ScopeTimer timer(kDvrManagerComponent, "OpenCL ReleaseCommandQueues");
    if (queue1_) clReleaseCommandQueue(std::exchange(queue1_, nullptr));
    if (queue2_) clReleaseCommandQueue(std::exchange(queue2_, nullptr));
}

cl_command_queue DeviceOpenCL::GetQueue() {
    Core::ScopedLock guard(&lock_);
    if (!queue1_) CreateCommandQueues();
    return queue1_;
}

cl_command_queue DeviceOpenCL::GetQueue2() {
    Core::ScopedLock guard(&lock_);
    if (!queue2_) CreateCommandQueues();
    return queue2_;
}

void DeviceOpenCL::ConvertImage(cl_mem* image) {
    if (!image || !*image || !convertImage_) return;
    cl_image_format format{};
    if (clGetImageInfo(*image, CL_IMAGE_FORMAT, sizeof format, &format, nullptr) != CL_SUCCESS ||
        format.image_channel_data_type != CL_UNSIGNED_INT8) {
        return;
    }
    format.image_channel_data_type = CL_UNORM_INT8;
    cl_int error = CL_SUCCESS;
    cl_mem converted = convertImage_(context_, *image, &format, &error);
    // Without a converted image the caller keeps a usable one.
    if (!converted) {
        Core::Logger::LogError(kPipelineComponent, "clConvertImageQvx failed (%d)", int(error));
        return;
    }
    clReleaseMemObject(*image);
    *image = converted;
}

cl_mem DeviceOpenCL::CreateFromD3D11Texture(ID3D11Texture2D* texture, cl_int* error) {
    if (!createFromD3D11_ || !context_) {
        if (error) *error = CL_INVALID_OPERATION;
        return nullptr;
    }
    return createFromD3D11_(context_, CL_MEM_READ_WRITE, texture, 0, error);
}

cl_mem DeviceOpenCL::GetPlaneFromImage(cl_mem image, cl_uint plane, cl_int* error) {
    if (!getPlane_ || !context_) {
        if (error) *error = CL_INVALID_OPERATION;
        return nullptr;
    }
    return getPlane_(context_, image, plane, error);
}

cl_mem DeviceOpenCL::CreateFromDX9Surface(IDirect3DSurface9* surface, void* sharedHandle, cl_uint plane,
                                          cl_int* error) {
    if (!createFromDX9_ || !context_) {
        if (error) *error = CL_INVALID_OPERATION;
        return nullptr;
    }
    struct {
        IDirect3DSurface9* resource;
        void* sharedHandle;
    } info{surface, sharedHandle};
    return createFromDX9_(context_, CL_MEM_READ_WRITE, kAdapterD3D9Ex, &info, plane, error);
}

void DeviceOpenCL::CopyImage() {
    if (!initialized_) return;
    if (!warmUpImage_) {
        const cl_image_format format{CL_RGBA, CL_UNORM_INT8};
        cl_image_desc desc{};
        desc.image_type = CL_MEM_OBJECT_IMAGE2D;
        desc.image_width = 16;
        desc.image_height = 16;
        desc.image_depth = 1;
        desc.image_array_size = 1;
        warmUpImage_ = clCreateImage(context_, CL_MEM_READ_WRITE, &format, &desc, nullptr, nullptr);
        if (!warmUpImage_) return;
    }
    cl_kernel kernel = clCreateKernel(program_, "copyImage", nullptr);
    if (!kernel) return;
    const cl_int zero = 0;
    clSetKernelArg(kernel, 0, sizeof(cl_mem), &warmUpImage_);
    clSetKernelArg(kernel, 1, sizeof(cl_mem), &warmUpImage_);
    for (cl_uint i = 2; i <= 5; ++i) clSetKernelArg(kernel, i, sizeof(cl_int), &zero);
    const size_t size[2] = {16, 16};
    for (cl_command_queue queue : {GetQueue(), GetQueue2()}) {
        if (!queue) continue;
        clEnqueueNDRangeKernel(queue, kernel, 2, nullptr, size, nullptr, 0, nullptr, nullptr);
        clFinish(queue);
    }
    clReleaseKernel(kernel);
    ++keepAliveCount_;
}

void DeviceOpenCL::Terminate() {
    Core::ScopeTimer timer(kDvrManagerComponent, "OpenCL Terminate");
    if (warmUpImage_) clReleaseMemObject(std::exchange(warmUpImage_, nullptr));
    ReleaseDesktopImage();
    ReleaseCommandQueues();
    if (program_) clReleaseProgram(std::exchange(program_, nullptr));
    if (bgraProgram_) clReleaseProgram(std::exchange(bgraProgram_, nullptr));
    device_ = nullptr;
    if (context_) {
        cl_uint references = 0;
        clGetContextInfo(context_, CL_CONTEXT_REFERENCE_COUNT, sizeof(references), &references, nullptr);
        Core::Logger::LogDebug(kDvrManagerComponent, "OpenCL CL_CONTEXT_REFERENCE_COUNT %d", int(references));
        Core::ScopeTimer release(kDvrManagerComponent, "OpenCL clReleaseContext");
        clReleaseContext(std::exchange(context_, nullptr));
    }
    initialized_ = false;
}
