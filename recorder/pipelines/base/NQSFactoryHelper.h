#pragma once
// The host's binding of the media framework runtime: nqsrt64.dll loaded and
// initialised once for the version the host was built for, its factory,
// debug and trace interfaces, and the component libraries loaded by name
// (each once for the life of the process, whatever the case of its name).
#include <atomic>
#include <cstdint>
#include <list>
#include <string>

#include <windows.h>

#include "pipelines/base/NQSComponent.h"

class NQSFactoryHelper {
public:
    // The process-wide binding; the pipeline builder initialises it.
    static NQSFactoryHelper& Instance();

    // A binding of the given runtime library (tests give other names).
    explicit NQSFactoryHelper(std::u16string runtimeLibrary = u"nqsrt64.dll");
    virtual ~NQSFactoryHelper();
    NQSFactoryHelper(const NQSFactoryHelper&) = delete;
    NQSFactoryHelper& operator=(const NQSFactoryHelper&) = delete;

    // Loads and initialises the runtime once, then counts one more use: 0;
    // 1 for a missing library or export, else the failing export's answer.
    MediaResultCode Init();

    nqs::NQSFactory* GetFactory() const { return factory_; }
    nqs::NQSDebug* GetDebug() const { return debug_; }
    nqs::NQSTrace* GetTrace() const { return trace_; }
    uint64_t GetRuntimeVersion() const { return runtimeVersion_; }
    HMODULE GetRuntimeModule() const { return runtime_; }
    int32_t GetUseCount() const { return useCount_.load(); }

    // The component library record's use count, 0 when there is none.
    int32_t GetLibraryUseCount(const std::u16string& fileName) const;

    // 4 for a null context or name; 1 when the library cannot be loaded or
    // lacks NQSCreateComponentInt; 2 for a record without a module; else the
    // library's answer.
    MediaResultCode LoadComponent(nqs::NQSContext* context, const char16_t* fileName, const char16_t* componentId,
                                  nqs::NQSComponent** component);

private:
    struct ComponentLibrary {
        HMODULE module = nullptr;
        std::atomic<int32_t> useCount{0};
        std::u16string fileName;
    };
    ComponentLibrary* Find(const std::u16string& fileName) const;

    const std::u16string runtimeLibrary_;
    HMODULE runtime_ = nullptr;
    nqs::NQSFactory* factory_ = nullptr;
    nqs::NQSDebug* debug_ = nullptr;
    nqs::NQSTrace* trace_ = nullptr;
    uint64_t runtimeVersion_ = 0;
    std::atomic<int32_t> useCount_{0};
    std::list<ComponentLibrary> libraries_;
};

// A component of a component library, through the process-wide binding.
MediaResultCode LoadExternalComponent(nqs::NQSContext* context, const char16_t* fileName, const char16_t* componentId,
                                      nqs::NQSComponent** component);

// The runtime's trace interface for turning result codes into text, fetched
// at the first use and kept; null while the runtime cannot be loaded.
nqs::NQSTrace* GetMediaFrameworkTrace();

// " Error:" and the runtime's text of the result, as error lines end; the
// number itself when there is no trace interface.
std::u16string MediaResultText(MediaResultCode result);
