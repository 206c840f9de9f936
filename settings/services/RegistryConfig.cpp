#include "RegistryConfig.h"

#include <windows.h>

#include "RegistryUtils.h"
#include "TextConvert.h"

namespace Core {

namespace {

const WCHAR kAppKey[] = u"SOFTWARE\\Qvx\\Qk";
constexpr DWORD kTextBytes = 520;
constexpr DWORD kLongTextBytes = 2080;

// "23.20.5" gives 2320: the first part and at most two characters of the
// second. False when there is no second part.
bool MajorMinor(const std::u16string& version, std::u16string* out) {
  size_t dot = version.find(u'.');
  if (dot == std::u16string::npos) return false;
  std::u16string rest = version.substr(dot + 1);
  size_t dot2 = rest.find(u'.');
  std::u16string second = dot2 == std::u16string::npos ? rest : rest.substr(0, dot2);
  *out = version.substr(0, dot) + second.substr(0, 2);
  return true;
}

}  // namespace

RegistryConfig::RegistryConfig() : lock_(new RecursiveLock) { lock_->Initialize(); }

RegistryConfig::~RegistryConfig() {
  lock_->Close();
  delete lock_;
}

bool RegistryConfig::ReadDelay(const char16_t* name, std::optional<int>* cache, bool* read, int* seconds) {
  ScopedLock guard(lock_);
  if (!*read) {
    DWORD v = 0;
    if (Utilities::ReadRegistryDword(kAppKey, name, &v, false)) *cache = static_cast<int>(v);
    *read = true;
  }
  if (!cache->has_value()) return false;
  if (seconds) *seconds = **cache;
  return true;
}

bool RegistryConfig::GetPreloadDelay(int* seconds) {
  return ReadDelay(u"PreloadDelay", &preloadDelay_, &preloadRead_, seconds);
}

bool RegistryConfig::GetUnloadDelay(int* seconds) {
  return ReadDelay(u"UnloadDelay", &unloadDelay_, &unloadRead_, seconds);
}

bool RegistryConfig::IsTrimMemory() {
  ScopedLock guard(lock_);
  if (!trimMemory_) {
    WCHAR text[kTextBytes / 2] = {};
    bool on = true;
    if (Utilities::ReadRegistryString(kAppKey, u"TrimMemory", text, sizeof text, false))
      on = QString::fromStdU16String(text).compare(QStringLiteral("false"), Qt::CaseInsensitive) != 0;
    trimMemory_ = on;
  }
  return *trimMemory_;
}

int RegistryConfig::GetMemorySizeThreshold() {
  ScopedLock guard(lock_);
  if (!memorySizeThreshold_) {
    DWORD v = 0;
    memorySizeThreshold_ = Utilities::ReadRegistryDword(kAppKey, u"MemorySizeTreshold", &v, false) ? static_cast<int>(v) : 0;
  }
  return *memorySizeThreshold_;
}

bool RegistryConfig::GetLazeStart() {
  ScopedLock guard(lock_);
  if (!lazeStart_) {
    DWORD v = 0;
    lazeStart_ = Utilities::ReadRegistryDword(kAppKey, u"LazeStart", &v, false) && v != 0;
  }
  return *lazeStart_;
}

QString RegistryConfig::GetApplicationDir() {
  ScopedLock guard(lock_);
  if (applicationDir_.isEmpty()) {
    WCHAR path[520] = {};
    DWORD n = GetModuleFileNameW(nullptr, path, 520);
    if (n > 0 && n < 520) {
      std::u16string p(path, n);
      size_t cut = p.find_last_of(u"\\/");
      if (cut != std::u16string::npos) applicationDir_ = QString::fromStdU16String(p.substr(0, cut));
    }
  }
  return applicationDir_;
}

bool RegistryConfig::IsDriverVersionCompatible() {
  ScopedLock guard(lock_);
  WCHAR installed[kLongTextBytes / 2] = {};
  // The user and machine sources only: a driver-key value here would compare
  // the driver with itself.
  if (!(Utilities::ReadRegistryStringUser(kAppKey, u"DriverVersion", installed, sizeof installed) && installed[0]) &&
      !(Utilities::ReadRegistryStringMachine(kAppKey, u"DriverVersion", installed, sizeof installed, true) &&
        installed[0]))
    return true;
  WCHAR driver[kLongTextBytes / 2] = {};
  if (!Utilities::ReadDriverRegistryValue(u"DriverVersion", driver, sizeof driver - sizeof(WCHAR))) return false;
  std::u16string a, b;
  if (!MajorMinor(installed, &a) || !MajorMinor(driver, &b)) return false;
  return a == b;
}

}  // namespace Core
