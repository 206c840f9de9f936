// The user's and the machine's well-known folders, all inside the machine
// root so that tests and simulated machines never touch the real home.
#include <cstring>

#include "core/Wide.h"
#include "machine/MachineRoot.h"
#include "win32/errors.h"
#include "win32/process.h"

extern "C" {
const KNOWNFOLDERID FOLDERID_LocalAppData = {
    0xF1B32785, 0x6FBA, 0x4FCF, {0x9D, 0x55, 0x7B, 0x8E, 0x7F, 0x15, 0x70, 0x91}};
const KNOWNFOLDERID FOLDERID_RoamingAppData = {
    0x3EB685DB, 0x65F9, 0x4CF6, {0xA0, 0x3A, 0xE3, 0xEF, 0x65, 0x72, 0x9F, 0x3D}};
const KNOWNFOLDERID FOLDERID_Desktop = {0xB4BFCC3A, 0xDB2C, 0x424C, {0xB0, 0x29, 0x7F, 0xE9, 0x9A, 0x87, 0xC6, 0x41}};
const KNOWNFOLDERID FOLDERID_Documents = {0xFDD39AD0, 0x238F, 0x46AF, {0xAD, 0xB4, 0x6C, 0x85, 0x48, 0x03, 0x69, 0xC7}};
const KNOWNFOLDERID FOLDERID_Videos = {0x18989B1D, 0x99B5, 0x455B, {0x84, 0x1C, 0xAB, 0x7C, 0x74, 0xE4, 0xDD, 0xFC}};
const KNOWNFOLDERID FOLDERID_Pictures = {0x33E28130, 0x4E1E, 0x4676, {0x83, 0x5A, 0x98, 0x39, 0x5C, 0x3B, 0xC3, 0xBB}};
const KNOWNFOLDERID FOLDERID_Downloads = {0x374DE290, 0x123F, 0x4565, {0x91, 0x64, 0x39, 0xC4, 0x92, 0x5E, 0x46, 0x7B}};
const KNOWNFOLDERID FOLDERID_Music = {0x4BD8D571, 0x6D19, 0x48D3, {0xBE, 0x97, 0x42, 0x22, 0x20, 0x08, 0x0E, 0x43}};
const KNOWNFOLDERID FOLDERID_Games = {0xCAC52C1A, 0xB53D, 0x4EDC, {0x92, 0xD7, 0x6B, 0x2E, 0x8A, 0xC1, 0x94, 0x34}};
const KNOWNFOLDERID FOLDERID_SavedGames = {
    0x4C5C32FF, 0xBB9D, 0x43B0, {0xB5, 0xB4, 0x2D, 0x72, 0xE5, 0x4E, 0xAA, 0xA4}};
const KNOWNFOLDERID FOLDERID_StartMenu = {0x625B53C3, 0xAB48, 0x4EC1, {0xBA, 0x1F, 0xA1, 0xEF, 0x41, 0x46, 0xFC, 0x19}};
const KNOWNFOLDERID FOLDERID_CommonStartMenu = {
    0xA4115719, 0xD62E, 0x491D, {0xAA, 0x7C, 0xE7, 0x4B, 0x8B, 0xE3, 0xB0, 0x67}};
const KNOWNFOLDERID FOLDERID_PublicDesktop = {
    0xC4AA340D, 0xF20F, 0x4863, {0xAF, 0xEF, 0xF8, 0x7E, 0xF2, 0xE6, 0xBA, 0x25}};
const KNOWNFOLDERID FOLDERID_QuickLaunch = {
    0x52A4F021, 0x7B75, 0x48A9, {0x9F, 0x6B, 0x4B, 0x87, 0xA2, 0x10, 0xBC, 0x8F}};
const KNOWNFOLDERID FOLDERID_ProgramData = {
    0x62AB5D82, 0xFDC1, 0x4DC3, {0xA9, 0xDD, 0x07, 0x0D, 0x1D, 0x49, 0x5D, 0x97}};
const KNOWNFOLDERID FOLDERID_ProgramFiles = {
    0x905E63B6, 0xC1BF, 0x494E, {0xB2, 0x9C, 0x65, 0xB7, 0x32, 0xD3, 0xD2, 0x1A}};
const KNOWNFOLDERID FOLDERID_System = {0x1AC14E77, 0x02E7, 0x4E5D, {0xB7, 0x44, 0x2E, 0xB1, 0xAE, 0x51, 0x98, 0xB7}};
}

namespace {

struct FolderEntry {
    const KNOWNFOLDERID* id;
    int csidl;
    const char* relative;
};

const FolderEntry kFolders[] = {
    {&FOLDERID_LocalAppData, CSIDL_LOCAL_APPDATA, "user/AppData/Local"},
    {&FOLDERID_RoamingAppData, CSIDL_APPDATA, "user/AppData/Roaming"},
    {&FOLDERID_Desktop, CSIDL_DESKTOPDIRECTORY, "user/Desktop"},
    {&FOLDERID_Documents, CSIDL_PERSONAL, "user/Documents"},
    {&FOLDERID_Videos, CSIDL_MYVIDEO, "user/Videos"},
    {&FOLDERID_Pictures, CSIDL_MYPICTURES, "user/Pictures"},
    {&FOLDERID_Downloads, -1, "user/Downloads"},
    {&FOLDERID_Music, -1, "user/Music"},
    {&FOLDERID_Games, -1, "user/Games"},
    {&FOLDERID_SavedGames, -1, "user/Saved Games"},
    {&FOLDERID_StartMenu, -1, "user/AppData/Roaming/Start Menu"},
    {&FOLDERID_QuickLaunch, -1, "user/AppData/Roaming/Quick Launch"},
    {&FOLDERID_CommonStartMenu, -1, "ProgramData/Start Menu"},
    {&FOLDERID_PublicDesktop, -1, "public/Desktop"},
    {&FOLDERID_ProgramData, CSIDL_COMMON_APPDATA, "ProgramData"},
    {&FOLDERID_ProgramFiles, CSIDL_PROGRAM_FILES, "Program Files"},
    {&FOLDERID_System, -1, "Windows/System32"},
};

} // namespace

extern "C" {

HRESULT WINAPI SHGetKnownFolderPath(REFKNOWNFOLDERID rfid, DWORD, HANDLE, PWSTR* out) {
    if (!out) return E_INVALIDARG;
    *out = nullptr;
    for (const auto& f : kFolders) {
        if (*f.id == rfid) {
            std::u16string path = win32::Widen(valtor::machine::Folder(f.relative).string());
            auto* mem = static_cast<PWSTR>(CoTaskMemAlloc((path.size() + 1) * sizeof(WCHAR)));
            if (!mem) return E_OUTOFMEMORY;
            std::memcpy(mem, path.c_str(), (path.size() + 1) * sizeof(WCHAR));
            *out = mem;
            return S_OK;
        }
    }
    return E_INVALIDARG;
}

HRESULT WINAPI SHGetFolderPathW(HWND, int csidl, HANDLE, DWORD, LPWSTR path) {
    if (!path) return E_INVALIDARG;
    int wanted = csidl & ~CSIDL_FLAG_CREATE;
    for (const auto& f : kFolders) {
        if (f.csidl == wanted) {
            std::u16string p = win32::Widen(valtor::machine::Folder(f.relative).string());
            if (p.size() + 1 > MAX_PATH) return HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE);
            std::memcpy(path, p.c_str(), (p.size() + 1) * sizeof(WCHAR));
            return S_OK;
        }
    }
    path[0] = 0;
    return E_INVALIDARG;
}

} // extern "C"
