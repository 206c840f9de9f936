#pragma once
// Trust checks of downloaded files and the signer of driver INF files.
//
// The machine has no certificate chains: a file is trusted when the SHA-256 of
// its bytes (lower-case hex) is listed in machine.json,
//   "trustedPackages": ["9f86d081884c7d65...", ...]
// which stands for "signed by a publisher this machine trusts". The list is
// read at every check.
//
//   WINTRUST_FILE_INFO file{sizeof file, u"C:\\Downloads\\setup.exe", nullptr, nullptr};
//   WINTRUST_DATA data{};
//   data.cbStruct = sizeof data;
//   data.dwUIChoice = WTD_UI_NONE;
//   data.dwUnionChoice = WTD_CHOICE_FILE;
//   data.pFile = &file;
//   data.dwStateAction = WTD_STATEACTION_VERIFY;
//   LONG rc = WinVerifyTrust(nullptr, &WINTRUST_ACTION_GENERIC_VERIFY_V2, &data);  // 0: trusted
//
// An INF's signer is the record beside it: "<inf>.signer", a JSON object
//   {"catalog": "oem3.cat", "signer": "...", "signerVersion": "...", "score": 13}
// An INF named without a folder is looked for in the Windows INF folder of
// the machine root (Windows/INF).
#include "win32/base.h"
#include "win32/errors.h"

#define TRUST_E_PROVIDER_UNKNOWN ((LONG)0x800B0001L)
#define TRUST_E_ACTION_UNKNOWN ((LONG)0x800B0002L)
#define TRUST_E_SUBJECT_FORM_UNKNOWN ((LONG)0x800B0003L)
#define TRUST_E_SUBJECT_NOT_TRUSTED ((LONG)0x800B0004L)
#define TRUST_E_NOSIGNATURE ((LONG)0x800B0100L)

#define WTD_UI_ALL 1
#define WTD_UI_NONE 2
#define WTD_UI_NOBAD 3
#define WTD_UI_NOGOOD 4
#define WTD_REVOKE_NONE 0x00000000
#define WTD_REVOKE_WHOLECHAIN 0x00000001
#define WTD_CHOICE_FILE 1
#define WTD_CHOICE_CATALOG 2
#define WTD_CHOICE_BLOB 3
#define WTD_CHOICE_SIGNER 4
#define WTD_CHOICE_CERT 5
#define WTD_STATEACTION_IGNORE 0x00000000
#define WTD_STATEACTION_VERIFY 0x00000001
#define WTD_STATEACTION_CLOSE 0x00000002

struct WINTRUST_FILE_INFO {
    DWORD cbStruct;
    LPCWSTR pcwszFilePath;
    HANDLE hFile; // not read: the file is read by its path
    GUID* pgKnownSubject;
};
typedef WINTRUST_FILE_INFO* PWINTRUST_FILE_INFO;

struct WINTRUST_DATA {
    DWORD cbStruct;
    LPVOID pPolicyCallbackData;
    LPVOID pSIPClientData;
    DWORD dwUIChoice;
    DWORD fdwRevocationChecks;
    DWORD dwUnionChoice;
    union {
        WINTRUST_FILE_INFO* pFile;
        void* pCatalog;
        void* pBlob;
        void* pSgnr;
        void* pCert;
    };
    DWORD dwStateAction;
    HANDLE hWVTStateData;
    LPWSTR pwszURLReference;
    DWORD dwProvFlags;
    DWORD dwUIContext;
    void* pSignatureSettings;
};
typedef WINTRUST_DATA* PWINTRUST_DATA;

// The second layout of the INF signer record (cbSize 1568); the first ends
// before SignerScore (1564).
#define SIGNERSCORE_UNKNOWN 0xFF000000u
struct SP_INF_SIGNER_INFO_V1_W {
    DWORD cbSize;
    WCHAR CatalogFile[MAX_PATH];
    WCHAR DigitalSigner[MAX_PATH];
    WCHAR DigitalSignerVersion[MAX_PATH];
};
struct SP_INF_SIGNER_INFO_V2_W {
    DWORD cbSize;
    WCHAR CatalogFile[MAX_PATH];
    WCHAR DigitalSigner[MAX_PATH];
    WCHAR DigitalSignerVersion[MAX_PATH];
    DWORD SignerScore;
};
typedef SP_INF_SIGNER_INFO_V2_W* PSP_INF_SIGNER_INFO_V2_W;

extern "C" {

extern const GUID WINTRUST_ACTION_GENERIC_VERIFY_V2;

// 0 when the file is trusted; TRUST_E_NOSIGNATURE when its digest is not
// listed, HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) when it cannot be read;
// TRUST_E_PROVIDER_UNKNOWN for another action, TRUST_E_SUBJECT_FORM_UNKNOWN
// for a subject other than a file, E_INVALIDARG for a malformed record.
// WTD_STATEACTION_CLOSE releases nothing (no state is kept) and returns 0.
LONG WINAPI WinVerifyTrust(HWND hwnd, GUID* pgActionID, LPVOID pWVTData);

// Fills the signer record (either layout, by its cbSize) from the record
// beside the INF. FALSE with the last error ERROR_FILE_NOT_FOUND when the
// INF is missing, TRUST_E_NOSIGNATURE when it has no signer record or a
// malformed one, ERROR_INVALID_USER_BUFFER for a cbSize of neither layout,
// ERROR_INVALID_PARAMETER for a null name or record or an AltPlatformInfo
// (other platforms are not modelled).
BOOL WINAPI SetupVerifyInfFileW(LPCWSTR InfName, void* AltPlatformInfo, PSP_INF_SIGNER_INFO_V2_W InfSignerInfo);
}
