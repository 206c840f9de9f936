#include "pipelines/base/NQSFactoryHelper.h"

#include <string>

namespace {

bool SameNameIgnoringCase(const std::u16string& a, const std::u16string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char16_t x = a[i], y = b[i];
        if (x >= u'A' && x <= u'Z') x = static_cast<char16_t>(x - u'A' + u'a');
        if (y >= u'A' && y <= u'Z') y = static_cast<char16_t>(y - u'A' + u'a');
        if (x != y) return false;
    }
    return true;
}

} // namespace

NQSFactoryHelper& NQSFactoryHelper::Instance() {
    static NQSFactoryHelper helper;
    return helper;
}

NQSFactoryHelper::NQSFactoryHelper(std::u16string runtimeLibrary) : runtimeLibrary_(std::move(runtimeLibrary)) {}

NQSFactoryHelper::~NQSFactoryHelper() {
    if (runtime_ && --useCount_ == 0) {
        FreeLibrary(runtime_);
        runtime_ = nullptr;
        factory_ = nullptr;
        debug_ = nullptr;
        trace_ = nullptr;
    }
    // Component libraries stay loaded: components made from them may outlive
    // the binding at process exit.
    libraries_.clear();
}

MediaResultCode NQSFactoryHelper::Init() {
    if (!runtime_) {
        HMODULE module = LoadLibraryW(runtimeLibrary_.c_str());
        if (!module) return MediaResult::Failed;
        runtime_ = module;
        auto init = reinterpret_cast<NQSInit_Fn>(GetProcAddress(runtime_, "NQSInit"));
        if (!init) return MediaResult::Failed;
        if (const MediaResultCode r = init(nqs::kRuntimeVersion, &factory_); r != MediaResult::Ok) return r;
        auto version = reinterpret_cast<NQSQueryVersion_Fn>(GetProcAddress(runtime_, "NQSQueryVersion"));
        if (!version) return MediaResult::Failed;
        if (const MediaResultCode r = version(&runtimeVersion_); r != MediaResult::Ok) return r;
        if (factory_) {
            factory_->GetTrace(&trace_);
            factory_->GetDebug(&debug_);
        }
    }
    ++useCount_;
    return MediaResult::Ok;
}

NQSFactoryHelper::ComponentLibrary* NQSFactoryHelper::Find(const std::u16string& fileName) const {
    for (const ComponentLibrary& library : libraries_) {
        if (SameNameIgnoringCase(library.fileName, fileName)) return const_cast<ComponentLibrary*>(&library);
    }
    return nullptr;
}

int32_t NQSFactoryHelper::GetLibraryUseCount(const std::u16string& fileName) const {
    const ComponentLibrary* library = Find(fileName);
    return library ? library->useCount.load() : 0;
}

MediaResultCode NQSFactoryHelper::LoadComponent(nqs::NQSContext* context, const char16_t* fileName,
                                                const char16_t* componentId, nqs::NQSComponent** component) {
    if (!context || !fileName) return MediaResult::InvalidArgument;
    ComponentLibrary* library = Find(fileName);
    if (library) {
        if (!library->module) return MediaResult::Unexpected;
        ++library->useCount;
    } else {
        HMODULE module = LoadLibraryW(fileName);
        if (!module) return MediaResult::Failed;
        library = &libraries_.emplace_back();
        library->module = module;
        library->useCount = 1;
        library->fileName = fileName;
    }
    auto create = reinterpret_cast<NQSCreateComponentInt_Fn>(GetProcAddress(library->module, "NQSCreateComponentInt"));
    if (!create) return MediaResult::Failed;
    return create(context, componentId, component);
}

MediaResultCode LoadExternalComponent(nqs::NQSContext* context, const char16_t* fileName, const char16_t* componentId,
                                      nqs::NQSComponent** component) {
    return NQSFactoryHelper::Instance().LoadComponent(context, fileName, componentId, component);
}

nqs::NQSTrace* GetMediaFrameworkTrace() {
    static nqs::NQSTrace* trace = nullptr;
    if (trace) return trace;
    HMODULE module = LoadLibraryW(u"nqsrt64.dll");
    if (!module) return nullptr;
    auto init = reinterpret_cast<NQSInit_Fn>(GetProcAddress(module, "NQSInit"));
    nqs::NQSFactory* factory = nullptr;
    if (init && init(nqs::kRuntimeVersion, &factory) == MediaResult::Ok && factory) factory->GetTrace(&trace);
    // This call's reference to the library is kept: the trace interface lives
    // in it, and freeing it before the binding holds the runtime would leave
    // the pointer dangling.
    if (!trace) FreeLibrary(module);
    return trace;
}

std::u16string MediaResultText(MediaResultCode result) {
    nqs::NQSTrace* trace = GetMediaFrameworkTrace();
    const char16_t* text = trace ? trace->GetResultText(result) : nullptr;
    if (text) return std::u16string(u" Error:") + text;
    const std::string number = std::to_string(result);
    return std::u16string(u" Error:") + std::u16string(number.begin(), number.end());
}
