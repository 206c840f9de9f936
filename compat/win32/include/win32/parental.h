#pragma once
// The system's parental controls for the current user, as the "account"
// member of machine.json describes them:
//   "account": {"parentalControls": {"restrictions": 2, "loggingRequired": true}}
// (restriction bits as WPCFLAG_*; without the member the user has none).
// The object is created with CoCreateInstance(CLSID_WindowsParentalControls,
// nullptr, CLSCTX_INPROC_SERVER, IID_IWindowsParentalControlsCore, ...).
#include "win32/base.h"
#include "win32/process.h"

#define WPCFLAG_NO_RESTRICTION 0x00u
#define WPCFLAG_LOGGING_REQUIRED 0x01u
#define WPCFLAG_WEB_FILTERED 0x02u
#define WPCFLAG_HOURS_RESTRICTED 0x04u
#define WPCFLAG_GAMES_BLOCKED 0x08u
#define WPCFLAG_APPS_RESTRICTED 0x10u
#define WPCFLAG_TIME_ALLOWANCE_RESTRICTED 0x20u
#define WPCFLAG_GAMES_RESTRICTED 0x40u

enum WPCFLAG_VISIBILITY {
    WPCFLAG_WPC_VISIBLE = 0,
    WPCFLAG_WPC_HIDDEN = 1,
};

extern "C" const CLSID CLSID_WindowsParentalControls;
extern "C" const IID IID_IWindowsParentalControlsCore;

struct IWPCSettings : IUnknown {
    virtual HRESULT WINAPI IsLoggingRequired(BOOL* pfRequired) = 0;
    // The time the machine description was last changed.
    virtual HRESULT WINAPI GetLastSettingsChangeTime(SYSTEMTIME* pTime) = 0;
    virtual HRESULT WINAPI GetRestrictions(DWORD* pdwRestrictions) = 0;
};

struct IWPCWebSettings;

struct IWindowsParentalControlsCore : IUnknown {
    virtual HRESULT WINAPI GetVisibility(WPCFLAG_VISIBILITY* peVisibility) = 0;
    // The current user's settings with a null user; other users are not
    // described (E_INVALIDARG).
    virtual HRESULT WINAPI GetUserSettings(LPCWSTR pcszSID, IWPCSettings** ppSettings) = 0;
    // Web filter details are not described by the machine: E_NOTIMPL.
    virtual HRESULT WINAPI GetWebSettings(LPCWSTR pcszSID, IWPCWebSettings** ppSettings) = 0;
    virtual HRESULT WINAPI GetWebFilterInfo(GUID* pguidID, LPWSTR* ppszName) = 0;
};
