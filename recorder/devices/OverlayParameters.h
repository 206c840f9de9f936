#pragma once
// The per-desktop record every pipeline and element receives when it is set
// up for a desktop: the desktop and its device set. A copy owns its desktop
// record; the devices are plain references the pipeline builder keeps alive.
// The media context, the Direct3D devices and the encoder configuration join
// when those arrive.
#include "core/DesktopInfo.h"
#include "devices/EncoderCaps.h"

class DeviceOpenCL;
class DeviceOpenGL;

struct OverlayParameters {
    DeviceOpenGL* deviceOpenGL = nullptr;
    DeviceOpenCL* deviceOpenCL = nullptr;
    Core::DesktopInfo desktop;
    EncoderCaps avcCaps;
    EncoderCaps hevcCaps;
};
