#pragma once
// The process's raw input: which devices are registered for which window,
// the pump that turns injected input into records and WM_INPUT messages, and
// the records kept for GetRawInputData by their handles.
#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

#include "win32/inject.h"
#include "win32/rawinput.h"

namespace win32::rawinput {

class RawInputStore {
public:
    static RawInputStore& Get();
    ~RawInputStore();

    // Checks every entry before applying any; FALSE with the error set.
    BOOL Register(const RAWINPUTDEVICE* devices, UINT count);
    // The record a WM_INPUT handle names; false when unknown or too old.
    bool Find(HRAWINPUT handle, RAWINPUT* out);

    static RAWINPUT Translate(const ValtorInputEvent& e, WPARAM code, uint32_t* buttonState);

private:
    RawInputStore() = default;
    void Pump();
    void Deliver(const ValtorInputEvent& e);
    void StopPump();

    std::mutex mutex_;
    std::map<std::pair<USHORT, USHORT>, RAWINPUTDEVICE> registered_;
    std::deque<std::pair<uint32_t, RAWINPUT>> records_;
    uint32_t nextHandle_ = 1;
    uint32_t buttons_ = 0;
    ULONGLONG cursor_ = 0;
    std::thread pump_;
    std::atomic<bool> stop_{false};
};

} // namespace win32::rawinput
