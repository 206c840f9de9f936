#include "devices/DeviceOpenGL.h"

#include <atomic>
#include <string>
#include <thread>

#include "core/DesktopInfo.h"
#include "core/ServiceLocator.h"
#include "core/SystemServices.h"
#include "core/base/CallerSlots.h"
#include "core/base/DisplayLibrary.h"
#include "core/base/Logger.h"
#include "core/base/WideText.h"

namespace {

constexpr int kPipelineComponent = 7;
constexpr int kTextureTries = 10;
constexpr DWORD kWindowWaitMs = 5000;
constexpr int kTextureOn = 10;
constexpr char16_t kWindowClass[] = u"QVXDVRGLWINCLASS";

constexpr char kVertexShader[] = R"(#version 420
layout(location = 0) in vec4 inVertex;
layout(location = 4) in vec2 inTexCoord;
out vec2 Texcoord;
void main() {
    gl_Position = inVertex;
    Texcoord = inTexCoord;
}
)";

constexpr char kFragmentShader[] = R"(#version 420
uniform sampler2D baseMap;
in vec2 Texcoord;
out vec4 fragColor;
void main() {
    fragColor = texture(baseMap, Texcoord);
}
)";

std::atomic<bool> g_classRegistered{false};

bool RegisterWindowClass() {
    if (g_classRegistered) return true;
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.style = CS_OWNDC;
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = kWindowClass;
    if (!RegisterClassExW(&windowClass) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return false;
    g_classRegistered = true;
    return true;
}

void LogWithCode(const char16_t* text) {
    Core::Logger::LogStdString(Core::Logger::kLevelError,
                               std::u16string(text) + Core::ToWide(std::to_string(GetLastError())));
}

// An extension of the GL binding by name, as the type the caller knows it by.
template <typename F> F Lookup(const char* name) {
    return reinterpret_cast<F>(reinterpret_cast<void*>(wglGetProcAddress(name)));
}

template <typename F> F Entry(Core::DisplayLibrary::EntryPoint which) {
    return reinterpret_cast<F>(Core::DisplayLibrary::GetEntryPoint(which));
}

} // namespace

// What the window thread hands over; shared, so a device that gave up
// waiting may go before the thread is done with it.
struct DeviceOpenGL::WindowSlot {
    HWND window = nullptr;
    HANDLE ready = nullptr;
    ~WindowSlot() {
        if (ready) CloseHandle(ready);
    }
};

DeviceOpenGL::DeviceOpenGL() = default;

DeviceOpenGL::~DeviceOpenGL() { Destroy(); }

int32_t DeviceOpenGL::DisplayNumber(const std::u16string& displayName) {
    constexpr size_t kDigitsAt = 11; // after "\\.\DISPLAY"
    if (displayName.size() <= kDigitsAt) return -1;
    int32_t number = 0;
    size_t i = kDigitsAt;
    for (; i < displayName.size() && displayName[i] >= u'0' && displayName[i] <= u'9' && number < 100000; ++i)
        number = number * 10 + (displayName[i] - u'0');
    return i == kDigitsAt ? -1 : number;
}

void DeviceOpenGL::GlWindowThread(std::shared_ptr<WindowSlot> slot, int32_t left, int32_t top) {
    HWND window = CreateWindowExW(0, kWindowClass, u"QvxGlWindow", 0, left, top, 0, 0, nullptr, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
    slot->window = window;
    SetEvent(slot->ready);
    // Without a window a loop would take every message of the thread.
    if (!window) return;
    MSG message;
    for (BOOL got; (got = GetMessageW(&message, window, 0, 0)) != 0 && got != -1;) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    Core::Logger::LogDebug(kPipelineComponent, "gl message loop quit\n");
}

int32_t DeviceOpenGL::Init(int32_t left, int32_t top, int32_t desktopId) {
    Core::ScopedLock guard(&contextLock_);
    desktopId_ = desktopId;
    source_ = -1;
    workstationGpu_ = ComputeWorkstationGpu();
    wglMakeCurrent(nullptr, nullptr);
    if (!RegisterWindowClass()) {
        Core::Logger::LogDebug(kPipelineComponent, "Failed to RegisterClassEx for OpenGL");
        return 1;
    }
    auto slot = std::make_shared<WindowSlot>();
    slot->ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!slot->ready) return 1;
    std::thread(GlWindowThread, slot, left, top).detach();
    WaitForSingleObject(slot->ready, kWindowWaitMs);
    window_ = slot->window;
    if (!window_) return 1;
    if (!CreateGLContext()) return 1;
    BindDesktopTextureFunctions();
    desktopTexture_ = 0;
    BuildShader();
    wglMakeCurrent(nullptr, nullptr);
    return 0;
}

bool DeviceOpenGL::CreateGLContext() {
    deviceContext_ = GetDC(window_);
    if (!deviceContext_) {
        LogWithCode(u"Could not GetDC. Error: ");
        return false;
    }
    PIXELFORMATDESCRIPTOR descriptor{};
    descriptor.nSize = sizeof descriptor;
    descriptor.nVersion = 1;
    descriptor.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    descriptor.iPixelType = PFD_TYPE_RGBA;
    descriptor.cColorBits = 24;
    descriptor.cDepthBits = 16;
    descriptor.iLayerType = PFD_MAIN_PLANE;
    const int format = ChoosePixelFormat(deviceContext_, &descriptor);
    if (!format || !SetPixelFormat(deviceContext_, format, &descriptor)) {
        LogWithCode(u"SetPixelFormat() failed. Error: ");
        return false;
    }
    glContext_ = wglCreateContext(deviceContext_);
    if (!glContext_) {
        LogWithCode(u"wglCreateContext()  failed. Error: ");
        return false;
    }
    if (!wglMakeCurrent(deviceContext_, glContext_)) return false;
    glewExperimental = GL_TRUE;
    if (glewInit() != GLEW_OK) return false;
    auto createWithAttributes = Lookup<PFNWGLCREATECONTEXTATTRIBSARBPROC>("wglCreateContextAttribsARB");
    if (createWithAttributes) {
        const int attributes[] = {
            WGL_CONTEXT_MAJOR_VERSION_ARB,    4, WGL_CONTEXT_MINOR_VERSION_ARB, 2, WGL_CONTEXT_PROFILE_MASK_ARB,
            WGL_CONTEXT_CORE_PROFILE_BIT_ARB, 0};
        wglMakeCurrent(nullptr, nullptr);
        wglDeleteContext(glContext_);
        glContext_ = createWithAttributes(deviceContext_, nullptr, attributes);
        if (!glContext_) return false;
        if (!wglMakeCurrent(deviceContext_, glContext_)) return false;
    }
    return wglMakeCurrent(deviceContext_, glContext_) != FALSE;
}

void DeviceOpenGL::BindDesktopTextureFunctions() {
    // In this order; the first one missing ends the lookup.
    if (!(getDesktopTexture_ = Lookup<PFNWGLGETDESKTOPTEXTUREQVXPROC>("wglGetDesktopTextureQvx"))) return;
    if (!(enablePostProcess_ = Lookup<PFNWGLENABLEPOSTPROCESSQVXPROC>("wglEnablePostProcessQvx"))) return;
    if (!(presentTextureToVideo_ = Lookup<PFNWGLPRESENTTEXTURETOVIDEOQVXPROC>("wglPresentTextureToVideoQvx"))) return;
    if (!(desktopTarget_ = Lookup<PFNWGLDESKTOPTARGETQVXPROC>("wglDesktopTargetQvx"))) return;
    genPresentTexture_ = Lookup<PFNWGLGENPRESENTTEXTUREQVXPROC>("wglGenPresentTextureQvx");
}

void DeviceOpenGL::BuildShader() {
    shader_ = std::make_unique<GLShader>();
    if (!shader_->Compile(kVertexShader, GL_VERTEX_SHADER))
        Core::Logger::LogDebug(kPipelineComponent, "OpenGL: Failed to create vertex shader.");
    if (!shader_->Compile(kFragmentShader, GL_FRAGMENT_SHADER))
        Core::Logger::LogDebug(kPipelineComponent, "OpenGL: Failed to create fragment shader.");
    if (!shader_->Link()) Core::Logger::LogDebug(kPipelineComponent, "OpenGL: Failed to build program.");
}

int32_t DeviceOpenGL::MakeCurrent() {
    contextLock_.Lock();
    if (glContext_ && wglMakeCurrent(deviceContext_, glContext_)) return 1;
    contextLock_.Unlock();
    Core::Logger::LogError(kPipelineComponent, "wglMakeCurrent failed");
    return 0;
}

void DeviceOpenGL::DoneCurrent() {
    contextLock_.Lock();
    wglMakeCurrent(nullptr, nullptr);
    contextLock_.Unlock();
    contextLock_.Unlock();
}

void DeviceOpenGL::DeleteDesktopTexture() {
    if (!desktopTexture_) return;
    glDeleteTextures(1, &desktopTexture_);
    desktopTexture_ = 0;
}

bool DeviceOpenGL::InitDesktopTexture(int32_t desktopId, const std::u16string& displayName, int32_t source,
                                      bool desktopRecordingDisabled) {
    Core::Logger::LogDebug(kPipelineComponent, "InitDesktopTexture");
    if (workstationEnablePending_) {
        enabledHere_ = EnableDesktopTextureOnWorkstations();
        workstationEnablePending_ = false;
    }
    // Without a current context there is no texture to give: false, so the
    // caller does not run on a texture that never came.
    if (!MakeCurrent()) {
        Core::Logger::LogError(kPipelineComponent, "OpenGL context is not valid");
        return false;
    }
    DeleteDesktopTexture();
    displayName_ = displayName.substr(0, 31);
    source_ = source;
    desktopId_ = desktopId;
    const int32_t display = DisplayNumber(displayName_);
    for (int attempt = 0; attempt < kTextureTries && getDesktopTexture_ && desktopTarget_; ++attempt) {
        if (desktopTarget_(static_cast<UINT>(display + gfx::kDesktopTargetBase))) {
            desktopTexture_ = getDesktopTexture_();
            if (desktopTexture_) break;
        }
        Core::Logger::LogDebug(kPipelineComponent, "Failed to get gl desktop texture %d (retry %d)", display, attempt);
        Sleep(100);
    }
    if (!desktopTexture_) {
        DoneCurrent();
        return false;
    }
    glBindTexture(GL_TEXTURE_2D, desktopTexture_);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &textureWidth_);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &textureHeight_);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &textureFormat_);
    Core::Logger::LogDebug(kPipelineComponent, "Desktop texture format: %dx%d, %08x", textureWidth_, textureHeight_,
                           static_cast<unsigned>(textureFormat_));
    glBindTexture(GL_TEXTURE_2D, 0);
    if (presentTextureToVideo_) {
        const int attributes[] = {gfx::kPresentModeAttribute,
                                  desktopRecordingDisabled ? gfx::kPresentRecordingDisabled : 0, 0};
        presentTextureToVideo_(desktopTexture_, attributes);
    }
    glFinish();
    DoneCurrent();
    return true;
}

void DeviceOpenGL::EnableKzrd(bool desktopRecordingDisabled) {
    if (!MakeCurrent()) return;
    Core::LeaveCallerProof();
    using EnableFn = int (*)(void*, int, int, int);
    auto enable = Entry<EnableFn>(Core::DisplayLibrary::kKzrdEnableX2);
    const int answer =
        enable ? enable(Core::DisplayLibrary::GetContext(), adapterIndex_, desktopId_, desktopRecordingDisabled ? 1 : 0)
               : -1;
    Core::Logger::LogDebug(kPipelineComponent, "KZRD_ENABLE source %d adapter %d device 0x%08x ret %d pid %llu",
                           source_, desktopId_, static_cast<uint32_t>(adapterIndex_), answer,
                           static_cast<unsigned long long>(GetCurrentProcessId()));
    if (enablePostProcess_) enablePostProcess_(TRUE);
    glFinish();
    DoneCurrent();
}

void DeviceOpenGL::DisableKzrd() {
    if (!MakeCurrent()) return;
    if (enablePostProcess_) enablePostProcess_(FALSE);
    if (!workstationEnablePending_) {
        if (enabledHere_) DisableDesktopTextureOnWorkstations();
        workstationEnablePending_ = true;
    }
    DeleteDesktopTexture();
    DoneCurrent();
}

bool DeviceOpenGL::EnableDesktopTextureOnWorkstations() {
    if (!workstationGpu_) return false;
    Core::Logger::LogDebug(kPipelineComponent, "EnableDesktopTextureOnWorkstations");
    using StateFn = int (*)(void*, int, int, int*);
    using EnableFn = int (*)(void*, int, int, int);
    int state = 0;
    if (auto get = Entry<StateFn>(Core::DisplayLibrary::kTextureStateGet))
        if (get(Core::DisplayLibrary::GetContext(), adapterIndex_, desktopId_, &state) != 0) state = 0;
    if (state == kTextureOn) return false;
    auto enable = Entry<EnableFn>(Core::DisplayLibrary::kTextureEnable);
    if (enable && enable(Core::DisplayLibrary::GetContext(), adapterIndex_, desktopId_, 1) == 0) return true;
    Core::Logger::LogError(kPipelineComponent, "Failed to enable Desktop texture");
    return false;
}

void DeviceOpenGL::DisableDesktopTextureOnWorkstations() {
    if (!enabledHere_) return;
    Core::Logger::LogDebug(kPipelineComponent, "DisableDesktopTextureOnWorkstations");
    using EnableFn = int (*)(void*, int, int, int);
    auto enable = Entry<EnableFn>(Core::DisplayLibrary::kTextureEnable);
    if (!enable || enable(Core::DisplayLibrary::GetContext(), adapterIndex_, desktopId_, 0) != 0)
        Core::Logger::LogError(kPipelineComponent, "Failed to disable Desktop texture");
    enabledHere_ = false;
    workstationEnablePending_ = false;
}

bool DeviceOpenGL::ComputeWorkstationGpu() const {
    // The library numbers desktops by adapter index; that record leads to
    // its GPU.
    Core::SystemServices* system = Core::ServiceLocator::GetSystemServices();
    if (!system) return false;
    const Core::DesktopInfo desktop = system->GetDesktop(adapterIndex_);
    const int32_t kind = system->GetGPU(desktop.gpu).familyClass;
    return kind >= 2 && kind <= 4;
}

int64_t DeviceOpenGL::ReadDesktopTexture(std::vector<uint8_t>& bgra) {
    if (!MakeCurrent()) return -1;
    int64_t number = -1;
    if (desktopTexture_ && textureWidth_ > 0 && textureHeight_ > 0) {
        bgra.resize(static_cast<size_t>(textureWidth_) * static_cast<size_t>(textureHeight_) * 4);
        glBindTexture(GL_TEXTURE_2D, desktopTexture_);
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_BGRA, GL_UNSIGNED_BYTE, bgra.data());
        glBindTexture(GL_TEXTURE_2D, 0);
        number = gfx::DesktopTextureFrame(desktopTexture_);
    }
    DoneCurrent();
    return number;
}

void DeviceOpenGL::Destroy() {
    Core::ScopedLock guard(&contextLock_);
    if (glContext_ && wglMakeCurrent(deviceContext_, glContext_)) {
        DeleteDesktopTexture();
        shader_.reset();
        glFinish();
        wglMakeCurrent(nullptr, nullptr);
    }
    if (glContext_) wglDeleteContext(glContext_);
    glContext_ = nullptr;
    if (deviceContext_) ReleaseDC(window_, deviceContext_);
    // The window's thread ends with its window.
    if (window_) PostMessageW(window_, WM_CLOSE, 0, 0);
    window_ = nullptr;
    deviceContext_ = nullptr;
}
