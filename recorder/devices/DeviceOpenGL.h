#pragma once
// The driver's desktop texture for one desktop: a hidden window on a thread
// of its own, a GL context on it, the maker's desktop-texture functions, the
// texture itself and a small blit program; and the switch that turns desktop
// capture on and off in the display library for that desktop (on
// workstation GPUs enabling the desktop texture feature first).
#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/base/RecursiveLock.h"
#include "devices/GLShader.h"
#include "gfx/DesktopTextureQvx.h"

class DeviceOpenGL {
public:
    DeviceOpenGL();
    virtual ~DeviceOpenGL();
    DeviceOpenGL(const DeviceOpenGL&) = delete;
    DeviceOpenGL& operator=(const DeviceOpenGL&) = delete;

    // Set by the pipeline builder before Init.
    void SetAdapterIndex(int32_t index) { adapterIndex_ = index; }
    int32_t GetAdapterIndex() const { return adapterIndex_; }

    // 0 on success, 1 on failure.
    int32_t Init(int32_t left, int32_t top, int32_t desktopId);
    // Nonzero with the context current on this thread and the context lock
    // held until DoneCurrent.
    int32_t MakeCurrent();
    void DoneCurrent();
    // Gives the desktop texture of the named display ("\\.\DISPLAYn"); false
    // when no texture comes or the context cannot be made current.
    bool InitDesktopTexture(int32_t desktopId, const std::u16string& displayName, int32_t source,
                            bool desktopRecordingDisabled);
    void EnableKzrd(bool desktopRecordingDisabled);
    void DisableKzrd();

    HWND GetWindow() const { return window_; }
    HDC GetDeviceContext() const { return deviceContext_; }
    HGLRC GetGLContext() const { return glContext_; }
    GLuint GetDesktopTexture() const { return desktopTexture_; }
    bool HasDesktopTexture() const { return desktopTexture_ != 0; }
    int32_t GetTextureWidth() const { return textureWidth_; }
    int32_t GetTextureHeight() const { return textureHeight_; }
    int32_t GetTextureFormat() const { return textureFormat_; }
    int32_t GetDesktopId() const { return desktopId_; }
    GLuint GetShaderProgram() const { return shader_ ? shader_->GetProgram() : 0; }
    bool IsWorkstationGpu() const { return workstationGpu_; }

    // The texture's newest picture as packed BGRA rows; its frame number, or
    // -1 without a texture or before its first frame.
    int64_t ReadDesktopTexture(std::vector<uint8_t>& bgra);

    // The number of a "\\.\DISPLAYn" name (from its twelfth character), -1
    // when there is none.
    static int32_t DisplayNumber(const std::u16string& displayName);

private:
    struct WindowSlot;
    static void GlWindowThread(std::shared_ptr<WindowSlot> slot, int32_t left, int32_t top);
    bool CreateGLContext();
    void BindDesktopTextureFunctions();
    void BuildShader();
    bool EnableDesktopTextureOnWorkstations();
    void DisableDesktopTextureOnWorkstations();
    bool ComputeWorkstationGpu() const;
    void DeleteDesktopTexture();
    void Destroy();

    PFNWGLGETDESKTOPTEXTUREQVXPROC getDesktopTexture_ = nullptr;
    PFNWGLENABLEPOSTPROCESSQVXPROC enablePostProcess_ = nullptr;
    PFNWGLPRESENTTEXTURETOVIDEOQVXPROC presentTextureToVideo_ = nullptr;
    PFNWGLDESKTOPTARGETQVXPROC desktopTarget_ = nullptr;
    PFNWGLGENPRESENTTEXTUREQVXPROC genPresentTexture_ = nullptr;
    HWND window_ = nullptr;
    HDC deviceContext_ = nullptr;
    HGLRC glContext_ = nullptr;
    int32_t desktopId_ = -1;
    int32_t textureWidth_ = 0;
    int32_t textureHeight_ = 0;
    int32_t textureFormat_ = 0;
    GLuint desktopTexture_ = 0;
    std::unique_ptr<GLShader> shader_;
    Core::RecursiveLock contextLock_;
    int32_t adapterIndex_ = -1;
    bool enabledHere_ = false;
    bool workstationEnablePending_ = true;
    bool workstationGpu_ = false;
    int32_t source_ = -1;
    std::u16string displayName_;
};
