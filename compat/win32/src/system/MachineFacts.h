#pragma once
// The few facts of machine.json that the system services report: the
// operating system and the display adapters. Read on every call, so a test
// (or a user) that rewrites machine.json is seen at once.
#include <cstdint>
#include <string>
#include <vector>

namespace win32::system {

struct OsFacts {
  uint32_t major = 10;
  uint32_t minor = 0;
  uint32_t build = 19045;
  uint8_t productType = 1;  // VER_NT_WORKSTATION
  uint16_t servicePackMajor = 0;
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

struct MonitorFacts {
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
  uint32_t dpi = 96;
  bool primary = false;
};

// A missing or unreadable file, or a missing or malformed field, gives the
// default (Windows 10 build 19045 workstation) for that field.
OsFacts ReadOsFacts();

// GPUs in file order; an entry without numeric vendor and device ids is
// skipped, other missing numbers read as 0.
std::vector<GpuFacts> ReadGpuFacts();

// The desktops of the machine's display topology with a positive size, in
// order (a surround group is one monitor); the first is primary when none
// shows a primary display. No display at all gives one 1920 x 1080 monitor, as a
// desktop always has a screen.
std::vector<MonitorFacts> ReadMonitorFacts();

}  // namespace win32::system
