#pragma once
// The caller's view of a download (URLDownloadToFileW's last argument, see
// win32/urlmon.h). Of its methods the layer asks only OnProgress, on the
// downloading thread: before the request and at least once a second while
// the download waits or runs (BINDSTATUS_CONNECTING, no figures). E_ABORT
// from it ends the download with E_ABORT, an earlier file left as it was.
#include "win32/base.h"
#include "win32/process.h"

#ifndef E_ABORT
#define E_ABORT ((HRESULT)0x80004004)
#endif

#define BINDSTATUS_CONNECTING 2

struct IBinding;
struct BINDINFO;
struct FORMATETC;
struct STGMEDIUM;

struct IBindStatusCallback : IUnknown {
    virtual HRESULT WINAPI OnStartBinding(DWORD dwReserved, IBinding* pib) = 0;
    virtual HRESULT WINAPI GetPriority(LONG* pnPriority) = 0;
    virtual HRESULT WINAPI OnLowResource(DWORD reserved) = 0;
    virtual HRESULT WINAPI OnProgress(ULONG ulProgress, ULONG ulProgressMax, ULONG ulStatusCode,
                                      LPCWSTR szStatusText) = 0;
    virtual HRESULT WINAPI OnStopBinding(HRESULT hresult, LPCWSTR szError) = 0;
    virtual HRESULT WINAPI GetBindInfo(DWORD* grfBINDF, BINDINFO* pbindinfo) = 0;
    virtual HRESULT WINAPI OnDataAvailable(DWORD grfBSCF, DWORD dwSize, FORMATETC* pformatetc, STGMEDIUM* pstgmed) = 0;
    virtual HRESULT WINAPI OnObjectAvailable(REFIID riid, IUnknown* punk) = 0;
};
