#pragma once
// The maker's service proxy library, loaded from the path the registry names
// and used for its sleep feature only: four exports, each returning 0 on
// success.
//   int InitializeVL7Service(void);
//   int UnInitializeVL7Service(void);
//   int GetVL7FeatureStatus(unsigned char* enabled);
//   int SetVL7FeatureStatus(unsigned char enabled);
// Without the library or one of its exports the feature reads as off and a
// change does nothing.
#include <QString>

namespace UI_Launcher {

class ServiceProxy {
public:
    ServiceProxy() = default;
    ~ServiceProxy();
    ServiceProxy(const ServiceProxy&) = delete;
    ServiceProxy& operator=(const ServiceProxy&) = delete;

    bool Load(const QString& path);
    bool IsLoaded() const { return module_ != nullptr; }
    // The feature's state; the service is initialised on the first query.
    bool QueryStatus();
    void SetStatus(bool enabled);
    // Undoes the initialisation when one was made.
    void Uninitialize();

private:
    void* Resolve(const char* name) const;

    void* module_ = nullptr;
    bool initialised_ = false;
};

} // namespace UI_Launcher
