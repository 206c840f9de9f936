#pragma once
// The few facts of machine.json that the system services report: the
// operating system, the display adapters and the serial ports. Read on every call, so a test
// (or a user) that rewrites machine.json is seen at once.
#include <cstdint>
#include <string>
#include <vector>

namespace win32::system {

struct OsFacts {
    uint32_t major = 10;
    uint32_t minor = 0;
    uint32_t build = 19045;
    uint8_t productType = 1; // VER_NT_WORKSTATION
    uint16_t servicePackMajor = 0;
    // The user's desktop-composition switch ("composition"), which only
    // systems before 6.2 let them turn off.
    bool composition = true;
};

struct GpuFacts {
    std::string name;
    uint32_t vendorId = 0;
    uint32_t deviceId = 0;
    uint32_t subsystemId = 0;
    uint32_t revisionId = 0;
    uint32_t bus = 0;
    uint32_t device = 0;
    uint32_t function = 0;
};

// A serial port: a USB device (vendor and product ids given) or a port of the
// board itself.
struct PortFacts {
    std::string port; // "COM3"
    std::string name; // the device's description
    bool usb = false;
    uint32_t vendorId = 0;
    uint32_t productId = 0;
    uint32_t revision = 0;
    std::string instance; // the last part of the device's instance id
    // The description of what is attached to the port (its "device" member)
    // as JSON text; empty when nothing is.
    std::string device;
};

struct MonitorFacts {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
    uint32_t dpi = 96;
    bool primary = false;
    // The GDI name of the desktop ("\\.\DISPLAY1"), which the kernel-mode
    // graphics layer knows it by too.
    std::string gdiName = "\\\\.\\DISPLAY1";
};

// A missing or unreadable file, or a missing or malformed field, gives the
// default (Windows 10 build 19045 workstation) for that field.
OsFacts ReadOsFacts();

// GPUs in file order; an entry without numeric vendor and device ids is
// skipped, other missing numbers read as 0.
std::vector<GpuFacts> ReadGpuFacts();

// Serial ports in file order; an entry without a port name COM1-COM255 is
// skipped, as is a second entry of the same port. A USB port needs both ids
// below 0x10000; the instance part defaults to one made from the position.
std::vector<PortFacts> ReadPortFacts();
// "COM" and a number 1-255 without leading zeros, the letters in any case;
// the name in upper case when it is one.
bool NormalPortName(const std::string& text, std::string* out);

// The desktops of the machine's display topology with a positive size, in
// order (a surround group is one monitor); the first is primary when none
// shows a primary display. No display at all gives one 1920 x 1080 monitor, as a
// desktop always has a screen.
std::vector<MonitorFacts> ReadMonitorFacts();

} // namespace win32::system
