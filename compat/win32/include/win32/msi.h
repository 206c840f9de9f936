#pragma once
// The installer. A package here is a JSON file describing the product it
// installs: {"ProductCode": "{GUID}", "ProductName": "...", "RebootRequired": false}.
// Installed products are kept in the machine root ("installer/products/
// <ProductCode>.json", with the properties of the last command line), where
// MsiQueryProductStateW and reconfiguration find them. Command lines are
// PROPERTY=value pairs separated by spaces; a value with spaces stands in
// double quotes, a double quote inside it is written twice.
#include "win32/base.h"
#include "win32/errors.h"

enum INSTALLUILEVEL {
    INSTALLUILEVEL_NOCHANGE = 0,
    INSTALLUILEVEL_DEFAULT = 1,
    INSTALLUILEVEL_NONE = 2,
    INSTALLUILEVEL_BASIC = 3,
    INSTALLUILEVEL_REDUCED = 4,
    INSTALLUILEVEL_FULL = 5,
    INSTALLUILEVEL_HIDECANCEL = 0x20,
    INSTALLUILEVEL_PROGRESSONLY = 0x40,
    INSTALLUILEVEL_ENDDIALOG = 0x80,
    INSTALLUILEVEL_SOURCERESONLY = 0x100,
    INSTALLUILEVEL_UACONLY = 0x200,
};

enum INSTALLSTATE {
    INSTALLSTATE_INVALIDARG = -2,
    INSTALLSTATE_UNKNOWN = -1,
    INSTALLSTATE_ADVERTISED = 1,
    INSTALLSTATE_ABSENT = 2,
    INSTALLSTATE_LOCAL = 3,
    INSTALLSTATE_DEFAULT = 5,
};

#define INSTALLLEVEL_DEFAULT 0
#define INSTALLLEVEL_MINIMUM 1
#define INSTALLLEVEL_MAXIMUM 0xFFFF

extern "C" {

// Returns the previous level; INSTALLUILEVEL_NOCHANGE keeps it and sets only
// the parent window when one is given. The level and window are the
// process's (on the platform: the thread's), read by later installer calls.
INSTALLUILEVEL WINAPI MsiSetInternalUI(INSTALLUILEVEL dwUILevel, HWND* phWnd);
// ERROR_SUCCESS, or ERROR_SUCCESS_REBOOT_REQUIRED for a package that needs a
// restart (never carried out); ERROR_INSTALL_PACKAGE_OPEN_FAILED for a
// missing file, ERROR_INSTALL_PACKAGE_INVALID for one that is not a package,
// ERROR_INVALID_COMMAND_LINE for a malformed command line.
UINT WINAPI MsiInstallProductW(LPCWSTR szPackagePath, LPCWSTR szCommandLine);
// INSTALLSTATE_ABSENT removes an installed product, INSTALLSTATE_DEFAULT or
// INSTALLSTATE_LOCAL reconfigures it with the command line's properties;
// ERROR_UNKNOWN_PRODUCT for a product that is not installed.
UINT WINAPI MsiConfigureProductExW(LPCWSTR szProduct, int iInstallLevel, INSTALLSTATE eInstallState,
                                   LPCWSTR szCommandLine);
// INSTALLSTATE_DEFAULT for an installed product, INSTALLSTATE_UNKNOWN
// otherwise, INSTALLSTATE_INVALIDARG for a code that is not a GUID in braces.
INSTALLSTATE WINAPI MsiQueryProductStateW(LPCWSTR szProduct);
}
