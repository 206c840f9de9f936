#pragma once
// Typed, cached access to the application's registry values. Each value is
// read at most once per process; every operation holds the object's lock.
#include <QString>

#include <optional>

#include "RecursiveLock.h"

namespace Core {

class RegistryConfig {
 public:
  RegistryConfig();
  ~RegistryConfig();
  RegistryConfig(const RegistryConfig&) = delete;
  RegistryConfig& operator=(const RegistryConfig&) = delete;

  // True when the value exists; the caller keeps its own default otherwise.
  bool GetPreloadDelay(int* seconds);
  bool GetUnloadDelay(int* seconds);
  bool IsTrimMemory();
  int GetMemorySizeThreshold();
  bool GetLazeStart();
  QString GetApplicationDir();
  bool IsDriverVersionCompatible();

 private:
  bool ReadDelay(const char16_t* name, std::optional<int>* cache, bool* read, int* seconds);

  RecursiveLock* lock_;
  bool preloadRead_ = false;
  std::optional<int> preloadDelay_;
  bool unloadRead_ = false;
  std::optional<int> unloadDelay_;
  std::optional<bool> trimMemory_;
  std::optional<int> memorySizeThreshold_;
  std::optional<bool> lazeStart_;
  QString applicationDir_;
};

}  // namespace Core
