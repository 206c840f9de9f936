#pragma once
// What the two audio pipelines share: integer properties set in order and
// the runtime's error lines.
#include <cstdint>
#include <string>

#include "core/base/Logger.h"
#include "pipelines/base/NQSComponent.h"
#include "pipelines/base/NQSFactoryHelper.h"

namespace audiopipeline {

struct IntProperty {
    const char16_t* name;
    int64_t value;
};

inline void SetAll(nqs::NQSPropertyStorage* component, std::initializer_list<IntProperty> properties) {
    for (const IntProperty& p : properties) {
        MediaVariant v;
        MediaVariant::AssignInt64(&v, p.value);
        component->SetProperty(p.name, v);
    }
}

inline void LogFailure(const std::u16string& line, MediaResultCode result) {
    Core::Logger::LogStdString(Core::Logger::kLevelError, line + MediaResultText(result));
}

// The component from the runtime's FFmpeg library; none (logged) on failure.
inline MediaResultCode LoadComponent(nqs::NQSContext* context, const char16_t* id,
                                     nqs::NQSInterfacePtr_T<nqs::NQSComponent>* component) {
    component->Reset();
    nqs::NQSComponent* made = nullptr;
    const MediaResultCode r = LoadExternalComponent(context, u"nqs-component-ffmpeg64.dll", id, &made);
    if (r != MediaResult::Ok || !made) {
        if (made) made->Release();
        LogFailure(u"LoadExternalComponent(" + std::u16string(id) + u") failed", r ? r : MediaResult::Unexpected);
        return r ? r : MediaResult::Unexpected;
    }
    *component = nqs::NQSInterfacePtr_T<nqs::NQSComponent>::Attach(made);
    return MediaResult::Ok;
}

} // namespace audiopipeline
