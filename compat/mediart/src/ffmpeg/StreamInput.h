#pragma once
// One input of a multi-input component (the muxer, the ring buffer): input
// `index` carries "StreamType" `index` (0 video, 1 audio), which cannot be
// changed, and hands what it is offered to its owner's Write. The owner
// detaches it before it goes, so an input still held by a pipeline answers
// "wrong state" instead of reaching a freed component.
#include <mutex>
#include <string_view>

#include "objects/Counted.h"
#include "objects/PropertyStore.h"

namespace mediart {

template <typename Owner> class StreamInput final : public WithProperties<Counted<nqs::NQSInput>> {
public:
    StreamInput(Owner* owner, int32_t index) : owner_(owner), index_(index) {
        Properties().SetInt64(u"StreamType", index);
    }
    MediaResultCode SubmitInput(nqs::NQSData* data) override {
        std::lock_guard<std::mutex> lock(ownerMutex_);
        if (!owner_) return MediaResult::WrongState;
        return owner_->Write(index_, data);
    }
    void Detach() {
        std::lock_guard<std::mutex> lock(ownerMutex_);
        owner_ = nullptr;
    }
    // The stream properties the host set, readable by the owner.
    const PropertyStore& Settings() const { return Properties(); }

protected:
    bool AcceptsProperty(const char16_t* name) const override {
        return !name || std::u16string_view(name) != u"StreamType";
    }

private:
    std::mutex ownerMutex_;
    Owner* owner_;
    const int32_t index_;
};

} // namespace mediart
