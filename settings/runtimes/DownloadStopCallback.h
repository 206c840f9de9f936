#pragma once
// A download's status callback that gives the download up once its owner is
// stopping: URLDownloadToFileW asks it while it waits for the server, so a
// shutdown never waits out the network's limits for a server that does not
// answer.
#include <windows.h>
#include <win32/bindstatus.h>
#include <win32/urlmon.h>

#include <atomic>

namespace Runtime {

class DownloadStopCallback final : public IBindStatusCallback {
public:
    explicit DownloadStopCallback(const std::atomic<bool>& stop) : stop_(stop) {}
    HRESULT WINAPI QueryInterface(REFIID, void** out) override {
        if (out) *out = nullptr;
        return E_NOINTERFACE;
    }
    // Lives on the downloading thread's stack for the one call.
    ULONG WINAPI AddRef() override { return 1; }
    ULONG WINAPI Release() override { return 1; }
    HRESULT WINAPI OnStartBinding(DWORD, IBinding*) override { return S_OK; }
    HRESULT WINAPI GetPriority(LONG*) override { return E_NOTIMPL; }
    HRESULT WINAPI OnLowResource(DWORD) override { return S_OK; }
    HRESULT WINAPI OnProgress(ULONG, ULONG, ULONG, LPCWSTR) override { return stop_ ? E_ABORT : S_OK; }
    HRESULT WINAPI OnStopBinding(HRESULT, LPCWSTR) override { return S_OK; }
    HRESULT WINAPI GetBindInfo(DWORD*, BINDINFO*) override { return E_NOTIMPL; }
    HRESULT WINAPI OnDataAvailable(DWORD, DWORD, FORMATETC*, STGMEDIUM*) override { return S_OK; }
    HRESULT WINAPI OnObjectAvailable(REFIID, IUnknown*) override { return S_OK; }

private:
    const std::atomic<bool>& stop_;
};

} // namespace Runtime
