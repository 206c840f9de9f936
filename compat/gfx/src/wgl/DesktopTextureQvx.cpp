// The maker's desktop-texture functions: each display's frame clock (one per
// display, shared by every texture that shows it) takes the virtual
// desktop's frames; a texture takes the newest of them when its context is
// made current, which is when the host is about to use it.
#include <GL/gl.h>
#include <GL/glext.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "WglInternal.h"
#include "gfx/DesktopTexture.h"
#include "gfx/DesktopTextureQvx.h"
#include "machine/DisplayTopology.h"

namespace gfx::wgl {
namespace {

constexpr int kMaxDisplayNumber = 99;

struct DisplayClock {
    std::unique_ptr<DesktopTexture> texture;
};

struct Binding {
    HGLRC context = nullptr;
    GLuint name = 0;
    std::shared_ptr<DisplayClock> clock;
    int64_t framesShown = -1; // the clock's frame count at the last upload
    int64_t number = -1;
    int presentMode = -1;
};

struct DesktopFacts {
    int width = 0;
    int height = 0;
    int refreshHz = 60;
    int adapterIndex = 0;
};

std::mutex g_mutex;
std::map<int, std::weak_ptr<DisplayClock>> g_clocks;
std::vector<Binding> g_bindings;
std::atomic<bool> g_postProcess{false};
thread_local int t_target = -1;

bool FactsOf(int displayNumber, DesktopFacts* facts) {
    valtor::machine::Topology topology;
    if (!valtor::machine::ReadTopology(&topology)) return false;
    const int d = topology.DesktopByName("\\\\.\\DISPLAY" + std::to_string(displayNumber));
    if (d < 0) return false;
    const auto& desktop = topology.desktops[static_cast<size_t>(d)];
    if (desktop.width <= 0 || desktop.height <= 0) return false;
    facts->width = desktop.width;
    facts->height = desktop.height;
    facts->adapterIndex = desktop.adapterIndex;
    if (!desktop.displays.empty()) {
        const int hz = topology.displays[static_cast<size_t>(desktop.displays.front())].refreshHz;
        if (hz > 0 && hz <= 1000) facts->refreshHz = hz;
    }
    return true;
}

// The desktop's events go to the registrations of its adapter index in the
// display library this process loaded, which also keeps the number of the
// desktop's newest frame for other processes to read.
void RaiseDesktopEvent(int adapterIndex, int eventId, int64_t frameNumber) {
    using RaiseFn = int (*)(int, int);
    using NoteFn = void (*)(int, long long);
    static HMODULE module = LoadLibraryW(u"vkqoxlxx.dll");
    static const RaiseFn raise =
        module ? reinterpret_cast<RaiseFn>(reinterpret_cast<void*>(GetProcAddress(module, "OXLSim_RaiseDesktopEvent")))
               : nullptr;
    static const NoteFn note =
        module ? reinterpret_cast<NoteFn>(reinterpret_cast<void*>(GetProcAddress(module, "OXLSim_NoteDesktopFrame")))
               : nullptr;
    if (note && eventId == DesktopTexture::kFrameEvent) note(adapterIndex, frameNumber);
    if (raise) raise(adapterIndex, eventId);
}

std::shared_ptr<DisplayClock> ClockOf(int displayNumber) {
    if (auto clock = g_clocks[displayNumber].lock()) return clock;
    DesktopFacts facts;
    if (!FactsOf(displayNumber, &facts)) return nullptr;
    auto clock = std::make_shared<DisplayClock>();
    const int adapterIndex = facts.adapterIndex;
    clock->texture =
        DesktopTexture::Start(VirtualDesktop::Open(facts.width, facts.height), facts.refreshHz,
                              [adapterIndex](int id, int64_t number) { RaiseDesktopEvent(adapterIndex, id, number); });
    if (!clock->texture) return nullptr;
    g_clocks[displayNumber] = clock;
    return clock;
}

void Upload(Binding& binding) {
    thread_local std::vector<uint8_t> pixels;
    const int64_t frames = binding.clock->texture->Frames();
    if (frames == binding.framesShown) return;
    const int64_t number = binding.clock->texture->Read(pixels);
    if (number < 0) return;
    GLint previous = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    glBindTexture(GL_TEXTURE_2D, binding.name);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, binding.clock->texture->Width(), binding.clock->texture->Height(), GL_BGRA,
                    GL_UNSIGNED_BYTE, pixels.data());
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
    binding.framesShown = frames;
    binding.number = number;
}

Binding* BindingOf(HGLRC context, GLuint texture) {
    for (Binding& binding : g_bindings)
        if (binding.context == context && binding.name == texture) return &binding;
    return nullptr;
}

BOOL WINAPI DesktopTarget(UINT target) {
    const int number = static_cast<int>(target) - static_cast<int>(kDesktopTargetBase);
    DesktopFacts facts;
    if (number < 1 || number > kMaxDisplayNumber || !FactsOf(number, &facts)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    t_target = number;
    return TRUE;
}

GLuint WINAPI GetDesktopTexture() {
    const HGLRC context = CurrentContext();
    if (!context || t_target < 0) return 0;
    std::lock_guard<std::mutex> guard(g_mutex);
    std::shared_ptr<DisplayClock> clock = ClockOf(t_target);
    if (!clock) return 0;
    GLuint name = 0;
    glGenTextures(1, &name);
    if (!name) return 0;
    GLint previous = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, clock->texture->Width(), clock->texture->Height(), 0, GL_BGRA,
                 GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
    if (glGetError() != GL_NO_ERROR) {
        glDeleteTextures(1, &name);
        return 0;
    }
    g_bindings.push_back(Binding{context, name, clock});
    Upload(g_bindings.back());
    return name;
}

BOOL WINAPI EnablePostProcess(BOOL enable) {
    g_postProcess = enable != FALSE;
    return TRUE;
}

BOOL WINAPI PresentTextureToVideo(GLuint texture, const int* attributes) {
    int mode = 0;
    for (const int* a = attributes; a && a[0] != 0; a += 2) {
        if (a[0] != kPresentModeAttribute || (a[1] != 0 && a[1] != kPresentRecordingDisabled)) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        mode = a[1];
    }
    const HGLRC context = CurrentContext();
    if (!context || !texture) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::lock_guard<std::mutex> guard(g_mutex);
    if (Binding* binding = BindingOf(context, texture)) binding->presentMode = mode;
    return TRUE;
}

BOOL WINAPI GenPresentTexture(GLsizei count, GLuint* textures) {
    if (!CurrentContext() || count <= 0 || !textures) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    glGenTextures(count, textures);
    return TRUE;
}

} // namespace

PROC DesktopTextureFunction(std::string_view name) {
    if (name == "wglGetDesktopTextureQvx") return AsProc(&GetDesktopTexture);
    if (name == "wglEnablePostProcessQvx") return AsProc(&EnablePostProcess);
    if (name == "wglPresentTextureToVideoQvx") return AsProc(&PresentTextureToVideo);
    if (name == "wglDesktopTargetQvx") return AsProc(&DesktopTarget);
    if (name == "wglGenPresentTextureQvx") return AsProc(&GenPresentTexture);
    return nullptr;
}

namespace {

void VisitBindings(HGLRC context, bool upload) {
    std::vector<std::shared_ptr<DisplayClock>> dropped; // stopped outside the lock
    std::lock_guard<std::mutex> guard(g_mutex);
    for (auto it = g_bindings.begin(); it != g_bindings.end();) {
        if (it->context != context) {
            ++it;
        } else if (!glIsTexture(it->name)) {
            dropped.push_back(std::move(it->clock));
            it = g_bindings.erase(it);
        } else {
            if (upload) Upload(*it);
            ++it;
        }
    }
}

} // namespace

void RefreshDesktopTextures(HGLRC context) { VisitBindings(context, true); }

void SweepDesktopTextures(HGLRC context) { VisitBindings(context, false); }

void ForgetDesktopTextures(HGLRC context) {
    std::vector<std::shared_ptr<DisplayClock>> dropped;
    std::lock_guard<std::mutex> guard(g_mutex);
    for (auto it = g_bindings.begin(); it != g_bindings.end();) {
        if (it->context == context) {
            dropped.push_back(std::move(it->clock));
            it = g_bindings.erase(it);
        } else {
            ++it;
        }
    }
}

} // namespace gfx::wgl

namespace gfx {

int64_t DesktopTextureFrame(GLuint texture) {
    std::lock_guard<std::mutex> guard(wgl::g_mutex);
    const wgl::Binding* binding = wgl::BindingOf(wgl::CurrentContext(), texture);
    return binding ? binding->number : -1;
}

int DesktopTexturePresentMode(GLuint texture) {
    std::lock_guard<std::mutex> guard(wgl::g_mutex);
    const wgl::Binding* binding = wgl::BindingOf(wgl::CurrentContext(), texture);
    return binding ? binding->presentMode : -1;
}

bool DesktopPostProcessEnabled() { return wgl::g_postProcess.load(); }

} // namespace gfx
