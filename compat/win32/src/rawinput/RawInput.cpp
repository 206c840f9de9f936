// Raw input delivery: one thread per process follows the machine's input
// queue and posts WM_INPUT to the registered windows; the records stay
// readable for the newest kRecords events.
#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>

#include "win32/errors.h"
#include "win32/inject.h"
#include "win32/process.h"
#include "win32/rawinput.h"
#include "win32/thread.h"

namespace {

constexpr size_t kRecords = 256;

struct Registration {
  bool active = false;
  DWORD flags = 0;
  HWND target = nullptr;
};

class Delivery {
 public:
  static Delivery& Get() {
    static Delivery d;
    return d;
  }

  BOOL Register(const RAWINPUTDEVICE& device) {
    if (device.usUsagePage != 1) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    Registration* slot = device.usUsage == 2 ? &mouse_ : device.usUsage == 6 ? &keyboard_ : nullptr;
    if (!slot) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    std::lock_guard<std::mutex> guard(mutex_);
    if (device.dwFlags & RIDEV_REMOVE) {
      if (device.hwndTarget) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
      }
      *slot = Registration{};
      return TRUE;
    }
    if ((device.dwFlags & RIDEV_INPUTSINK) && !device.hwndTarget) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    if (device.hwndTarget && !IsWindow(device.hwndTarget)) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    *slot = Registration{true, device.dwFlags, device.hwndTarget};
    StartLocked();
    return TRUE;
  }

  UINT Read(HRAWINPUT handle, UINT command, LPVOID data, PUINT size, UINT headerSize) {
    if (!size || headerSize != sizeof(RAWINPUTHEADER) || (command != RID_INPUT && command != RID_HEADER)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return static_cast<UINT>(-1);
    }
    uint64_t id = reinterpret_cast<uintptr_t>(handle);
    RAWINPUT record;
    {
      std::lock_guard<std::mutex> guard(mutex_);
      const Stored& stored = records_[id % kRecords];
      if (id == 0 || stored.id != id) {
        SetLastError(ERROR_INVALID_HANDLE);
        return static_cast<UINT>(-1);
      }
      record = stored.input;
    }
    UINT needed = command == RID_HEADER ? static_cast<UINT>(sizeof(RAWINPUTHEADER)) : record.header.dwSize;
    if (!data) {
      *size = needed;
      return 0;
    }
    if (*size < needed) {
      *size = needed;
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return static_cast<UINT>(-1);
    }
    std::memcpy(data, &record, needed);
    return needed;
  }

  ~Delivery() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }

 private:
  struct Stored {
    uint64_t id = 0;
    RAWINPUT input{};
  };

  void StartLocked() {
    if (thread_.joinable()) return;
    // Only what happens from now on is delivered.
    ValtorInputEvent e;
    while (ValtorReadInjectedInput(&cursor_, &e, 0)) {
    }
    thread_ = std::thread([this] { Run(); });
  }

  void Run() {
    ValtorInputEvent e;
    while (!stop_) {
      if (!ValtorReadInjectedInput(&cursor_, &e, 100)) continue;
      Deliver(e);
    }
  }

  void Deliver(const ValtorInputEvent& e) {
    RAWINPUT record{};
    Registration reg;
    {
      std::lock_guard<std::mutex> guard(mutex_);
      reg = e.kind == VALTOR_INPUT_KEY ? keyboard_ : mouse_;
    }
    if (!reg.active) return;
    HWND foreground = GetForegroundWindow();
    DWORD foregroundPid = 0;
    if (foreground) GetWindowThreadProcessId(foreground, &foregroundPid);
    bool ours = foreground && foregroundPid == GetCurrentProcessId();
    if (!ours && !(reg.flags & RIDEV_INPUTSINK)) return;
    HWND target = reg.target ? reg.target : foreground;
    if (!target) return;
    if (e.kind == VALTOR_INPUT_KEY) {
      record.header.dwType = RIM_TYPEKEYBOARD;
      record.header.dwSize = static_cast<DWORD>(sizeof(RAWINPUTHEADER) + sizeof(RAWKEYBOARD));
      record.data.keyboard.MakeCode = e.scanCode;
      record.data.keyboard.Flags = static_cast<USHORT>(((e.flags & VALTOR_KEY_UP) ? RI_KEY_BREAK : RI_KEY_MAKE) |
                                                       ((e.flags & VALTOR_KEY_EXTENDED) ? RI_KEY_E0 : 0));
      record.data.keyboard.VKey = e.vk;
      record.data.keyboard.Message = (e.flags & VALTOR_KEY_UP) ? WM_KEYUP : WM_KEYDOWN;
    } else {
      record.header.dwType = RIM_TYPEMOUSE;
      record.header.dwSize = static_cast<DWORD>(sizeof(RAWINPUTHEADER) + sizeof(RAWMOUSE));
      record.data.mouse.usFlags = (e.flags & VALTOR_MOUSE_ABSOLUTE) ? MOUSE_MOVE_ABSOLUTE : MOUSE_MOVE_RELATIVE;
      record.data.mouse.usButtonFlags = static_cast<USHORT>(e.buttons & 0xFFFF);
      record.data.mouse.usButtonData = (e.buttons & RI_MOUSE_WHEEL) ? static_cast<USHORT>(e.wheel) : 0;
      record.data.mouse.lLastX = e.x;
      record.data.mouse.lLastY = e.y;
    }
    record.header.wParam = ours ? RIM_INPUT : RIM_INPUTSINK;
    uint64_t id;
    {
      std::lock_guard<std::mutex> guard(mutex_);
      id = ++lastId_;
      records_[id % kRecords] = Stored{id, record};
    }
    PostMessageW(target, WM_INPUT, record.header.wParam, static_cast<LPARAM>(id));
  }

  std::mutex mutex_;
  Registration keyboard_;
  Registration mouse_;
  Stored records_[kRecords];
  uint64_t lastId_ = 0;
  ULONGLONG cursor_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace

extern "C" {

BOOL WINAPI RegisterRawInputDevices(PCRAWINPUTDEVICE devices, UINT count, UINT size) {
  if (!devices || count == 0 || size != sizeof(RAWINPUTDEVICE)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  for (UINT i = 0; i < count; ++i) {
    if (!Delivery::Get().Register(devices[i])) return FALSE;
  }
  return TRUE;
}

UINT WINAPI GetRawInputData(HRAWINPUT input, UINT command, LPVOID data, PUINT size, UINT headerSize) {
  return Delivery::Get().Read(input, command, data, size, headerSize);
}
}
