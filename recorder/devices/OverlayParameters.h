#pragma once
// The per-desktop record every pipeline and element receives when it is set
// up for a desktop: the desktop and its device set. A copy owns its desktop
// record; the devices are plain references the pipeline builder keeps alive.
// The media context and the encoder configuration join when those arrive.
#include "core/DesktopInfo.h"
#include "devices/EncoderCaps.h"

class DeviceDX9;
class DeviceDX11;
class DeviceOpenCL;
class DeviceOpenGL;

struct OverlayParameters {
    DeviceDX9* deviceDX9 = nullptr;
    // Present but without a device where Direct3D 11 is not used.
    DeviceDX11* deviceDX11 = nullptr;
    DeviceOpenGL* deviceOpenGL = nullptr;
    DeviceOpenCL* deviceOpenCL = nullptr;
    Core::DesktopInfo desktop;
    EncoderCaps avcCaps;
    EncoderCaps hevcCaps;
    // The size of the encoded picture while a region is captured.
    int32_t regionOutputWidth = 0;
    int32_t regionOutputHeight = 0;
};
