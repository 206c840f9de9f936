#include "api/PrivateDisplay.h"

#include "api/Device.h"
#include "api/Messages.h"
#include "api/ObjectInfo.h"

namespace Gr {

PrivateDisplay* PrivateDisplay::FromHandle(GR_OBJECT handle) {
    Object* object = ObjectOf(handle);
    return object != nullptr && object->GetType() == PrivateDisplayObjectType ? static_cast<PrivateDisplay*>(object)
                                                                              : nullptr;
}

Object* PrivateDisplay::GetDevice() const { return device_; }

GR_RESULT PrivateDisplay::GetInfo(uint32_t infoIndex, GR_SIZE* pDataSize, void* pData) {
    std::lock_guard guard(lock_);
    if (removed_ != 0) {
        return GR_RESULT_PRIVATE_DISPLAY_REMOVED;
    }
    return GetCommonObjectInfo(device_, this, infoIndex, pDataSize, pData);
}

GR_RESULT PrivateDisplay::Destroy(uint32_t* keepAllocation) {
    this->~PrivateDisplay();
    if (keepAllocation != nullptr) {
        *keepAllocation = 0;
    }
    return GR_RESULT_SUCCESS;
}

void PrivateDisplay::AttachScreen(Platform::IPrivateScreen* screen) {
    std::lock_guard guard(lock_);
    if (screen_ != nullptr) {
        removed_ = 1;
    }
    screen_ = screen;
    screenId_ = screen != nullptr ? screen->ScreenId() : 0;
    if (screen != nullptr) {
        screen->SetOwner(this);
    }
}

void PrivateDisplay::ReleaseScreen() {
    std::lock_guard guard(lock_);
    // A removed display's screen may be gone already.
    if (screen_ != nullptr && removed_ == 0) {
        screen_->SetOwner(nullptr);
    }
    screen_ = nullptr;
}

void PrivateDisplay::MarkRemoved() {
    std::lock_guard guard(lock_);
    removed_ = 1;
}

bool PrivateDisplay::List() {
    std::lock_guard guard(lock_);
    if (screen_ == nullptr) {
        return false;
    }
    removed_ = 0;
    return true;
}

GR_RESULT PrivateDisplay::ReportRemoved(const char* function) const {
    GR_REPORT_FOR_DEVICE(device_, handle_, 501, "Private Display 0x%p has been removed and cannot be used in %s.",
                         static_cast<void*>(handle_), function);
    return GR_RESULT_PRIVATE_DISPLAY_REMOVED;
}

const DispatchBlock& PrivateDisplay::Block() {
    // Displays belong to their device: grDestroyObject and
    // grBindObjectMemory are refused.
    static const DispatchBlock block = BuildBlock({}, BlockTraits{true});
    return block;
}

const ExtensionTable& PrivateDisplay::Table() { return PlainExtensionTable(); }

GR_RESULT GetPrivateDisplaysEntry(GR_DEVICE device, GR_UINT32* pDisplayCount, GR_OBJECT* pDisplays) {
    if (pDisplayCount == nullptr) {
        return GR_RESULT_ERROR_INVALID_POINTER;
    }
    return ObjectAs<Device>(device)->GetPrivateDisplays(pDisplayCount, pDisplays);
}

GR_RESULT RegisterPrivateDisplayEventEntry(GR_DEVICE device, const GR_PRIVATE_DISPLAY_EVENT_INFO* pEventInfo) {
    if (pEventInfo == nullptr) {
        return GR_RESULT_ERROR_INVALID_POINTER;
    }
    return ObjectAs<Device>(device)->RegisterPrivateDisplayEvent(*pEventInfo);
}

} // namespace Gr
