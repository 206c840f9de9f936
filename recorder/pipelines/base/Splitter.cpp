#include "pipelines/base/Splitter.h"

#include <string>

#include "core/base/Logger.h"

Splitter::Splitter(bool, int32_t outputCount) : outputCount_(outputCount > 0 ? outputCount : 0) {}

Splitter::~Splitter() = default;

MediaResultCode Splitter::SubmitInput(const nqs::NQSDataPtr& item) {
    nqs::NQSScopeLock guard(&lock_);
    if (pending_.size() >= kPendingLimit) return MediaResult::InputFull;
    pending_.push_back(Pending{item, std::vector<bool>(static_cast<size_t>(outputCount_), false)});
    return MediaResult::Ok;
}

MediaResultCode Splitter::QueryOutput(nqs::NQSDataPtr* item, int32_t outputSlot) {
    nqs::NQSScopeLock guard(&lock_);
    if (outputSlot < 0 || outputSlot >= outputCount_) {
        const std::string digits = std::to_string(outputSlot);
        Core::Logger::LogStdString(Core::Logger::kLevelError,
                                   u"Bad slot=" + std::u16string(digits.begin(), digits.end()));
        return MediaResult::InvalidArgument;
    }
    MediaResultCode answer = ended_ ? MediaResult::EndOfStream : MediaResult::Repeat;
    const size_t slot = static_cast<size_t>(outputSlot);
    for (auto it = pending_.begin(); it != pending_.end(); ++it) {
        if (it->taken[slot]) continue;
        it->taken[slot] = true;
        *item = it->item;
        answer = MediaResult::Ok;
        bool all = true;
        for (bool taken : it->taken) all = all && taken;
        if (all) pending_.erase(it);
        break;
    }
    return answer;
}

MediaResultCode Splitter::StopInput(int32_t) {
    nqs::NQSScopeLock guard(&lock_);
    ended_ = true;
    return MediaResult::Ok;
}
