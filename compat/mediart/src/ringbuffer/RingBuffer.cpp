#include "RingBuffer.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "ffmpeg/HostText.h"
#include "ffmpeg/Muxer.h"
#include "objects/HostData.h"

namespace mediart {

namespace {

bool Same(const char16_t* a, const char16_t* b) { return a && b && std::u16string_view(a) == b; }

// Time stamps made from frame counts are rounded: a key frame a millisecond
// past the cut still counts as covering the duration.
constexpr int64_t kCutSlack = 10000;
// A packet larger than this is not a packet of any stream the host makes.
constexpr int64_t kLargestPacket = 64 << 20;

std::string NativePath(const std::u16string& path) {
    std::string out = Utf8(path);
    std::replace(out.begin(), out.end(), '\\', '/');
    return out;
}

bool IsKeyFrame(nqs::NQSData* data) {
    MediaVariant type, converted;
    const bool known = data->GetProperty(u"OutputDataType", &type) == MediaResult::Ok ||
                       data->GetProperty(u"HevcOutputDataType", &type) == MediaResult::Ok;
    return known && MediaVariant::ChangeType(&converted, &type, MediaVariant::kInt64) == MediaResult::Ok &&
           (converted.int64Value == 0 || converted.int64Value == 1);
}

} // namespace

RingBuffer::RingBuffer() {
    for (int32_t i = 0; i < 2; ++i) inputs_[i] = new RingBufferInput(this, i);
    MediaVariant empty;
    MediaVariant::AssignWideString(&empty, u"");
    for (const char16_t* name : {u"Path", u"Url", u"TempPath"}) Properties().Set(name, empty);
    Properties().SetInt64(u"Duration", duration_ / kSecond);
}

RingBuffer::~RingBuffer() {
    for (RingBufferInput* input : inputs_) {
        input->Detach();
        input->Release();
    }
    std::lock_guard<std::mutex> lock(mutex_);
    Forget();
}

bool RingBuffer::AcceptsProperty(const char16_t* name) const {
    for (const char16_t* n : {u"EnableVideo", u"EnableAudio", u"Path", u"Url", u"Duration", u"TempPath"}) {
        if (Same(name, n)) return true;
    }
    return false;
}

void RingBuffer::OnPropertyChanged(const char16_t* name) {
    if (!Same(name, u"Duration")) return;
    // Less than a second keeps a second: a clip has at least one.
    const int64_t seconds = std::clamp<int64_t>(Properties().GetInt64(u"Duration", 15), 1, 24 * 3600);
    std::lock_guard<std::mutex> lock(mutex_);
    duration_ = seconds * kSecond;
    Trim();
}

MediaResultCode RingBuffer::GetInput(int32_t index, nqs::NQSInput** input) {
    if (!input) return MediaResult::NullPointer;
    if (index < 0 || index >= 2) return MediaResult::InvalidArgument;
    inputs_[index]->Acquire();
    *input = inputs_[index];
    return MediaResult::Ok;
}

MediaResultCode RingBuffer::GetOutput(int32_t, nqs::NQSOutput** output) {
    if (output) *output = nullptr;
    return MediaResult::InvalidArgument;
}

MediaResultCode RingBuffer::QueryOutput(nqs::NQSData** data) {
    if (data) *data = nullptr;
    return MediaResult::NotSupported;
}

bool RingBuffer::VideoEnabled() const {
    return Properties().GetBool(u"EnableVideo", false) && inputs_[0]->Settings().GetBool(u"Enabled", false);
}

MediaResultCode RingBuffer::Init(int32_t, int32_t, int32_t) {
    std::lock_guard<std::mutex> lock(mutex_);
    Forget();
    const std::string scratch = NativePath(Properties().GetWideString(u"TempPath"));
    if (scratch.empty()) return MediaResult::InvalidArgument;
    auto spool = std::make_unique<PacketSpool>();
    if (!spool->Open(scratch)) return MediaResult::Failed;
    spool_ = std::move(spool);
    failed_ = false;
    return MediaResult::Ok;
}

MediaResultCode RingBuffer::Write(int32_t index, nqs::NQSData* data) {
    if (!data) return MediaResult::Ok;
    nqs::NQSBuffer* buffer = data->AsBuffer();
    if (!buffer || buffer->GetSize() <= 0 || buffer->GetSize() > kLargestPacket || !buffer->GetNative()) {
        return MediaResult::InvalidArgument;
    }
    const bool video = index == 0;
    const bool key = !video || IsKeyFrame(data);
    std::lock_guard<std::mutex> lock(mutex_);
    if (!spool_) return MediaResult::NotInitialized;
    if (failed_) return MediaResult::Failed;
    // A clip starts at a key frame: nothing is kept before the first one.
    if (packets_.empty() && VideoEnabled() && !(video && key)) return MediaResult::Ok;
    if (data->GetPts() < 0) return MediaResult::Ok;
    Packet packet{index, data->GetPts(), std::max<int64_t>(data->GetDuration(), 0), key, {}};
    if (!spool_->Append(buffer->GetNative(), static_cast<uint32_t>(buffer->GetSize()), &packet.place)) {
        failed_ = true;
        return MediaResult::Failed;
    }
    packets_.push_back(packet);
    newestEnd_ = std::max(newestEnd_, packet.pts + packet.duration);
    Trim();
    return MediaResult::Ok;
}

void RingBuffer::Trim() {
    if (packets_.empty()) return;
    const int64_t cut = newestEnd_ - duration_;
    const bool byKeyFrames = VideoEnabled();
    while (packets_.size() > 1) {
        // The next point a clip may start at: the next key frame, or with
        // sound alone the next packet.
        size_t next = 1;
        if (byKeyFrames) {
            while (next < packets_.size() && !(packets_[next].input == 0 && packets_[next].key)) ++next;
            if (next == packets_.size()) break;
        }
        if (packets_[next].pts > cut + kCutSlack) break;
        packets_.erase(packets_.begin(), packets_.begin() + static_cast<ptrdiff_t>(next));
    }
    if (spool_) spool_->DropBefore(packets_.front().place.segment);
}

size_t RingBuffer::KeptCount() {
    std::lock_guard<std::mutex> lock(mutex_);
    return packets_.size();
}

int64_t RingBuffer::KeptSpan() {
    std::lock_guard<std::mutex> lock(mutex_);
    return packets_.empty() ? 0 : newestEnd_ - packets_.front().pts;
}

void RingBuffer::Forget() {
    packets_.clear();
    newestEnd_ = -1;
    if (spool_) spool_->Close();
    spool_.reset();
}

MediaResultCode RingBuffer::Terminate() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!spool_) return MediaResult::Ok;
    MediaResultCode result = failed_ ? MediaResult::Failed : MediaResult::Ok;
    if (result == MediaResult::Ok && !packets_.empty() && !Properties().GetWideString(u"Path").empty()) {
        result = WriteClip(std::move(packets_), *spool_);
    }
    Forget();
    return result;
}

MediaResultCode RingBuffer::WriteClip(std::deque<Packet> packets, PacketSpool& spool) {
    auto* muxer = new Muxer();
    struct Releaser {
        Muxer* m;
        ~Releaser() { m->Release(); }
    } releaser{muxer};
    for (const char16_t* name : {u"EnableVideo", u"EnableAudio", u"Path"}) {
        MediaVariant value;
        if (Properties().Get(name, &value) == MediaResult::Ok) muxer->SetProperty(name, value);
    }
    std::array<nqs::NQSInput*, 2> into{};
    for (int32_t i = 0; i < 2; ++i) {
        if (muxer->GetInput(i, &into[i]) != MediaResult::Ok) return MediaResult::Unexpected;
        inputs_[i]->Settings().CopyTo(into[i]);
    }
    struct InputReleaser {
        std::array<nqs::NQSInput*, 2>& inputs;
        ~InputReleaser() {
            for (nqs::NQSInput* in : inputs) in->Release();
        }
    } inputReleaser{into};
    if (const MediaResultCode r = muxer->Init(0, 0, 0); r != MediaResult::Ok) return r;
    // The clip starts at 0 with its first key frame; sound from before it
    // has no picture to go with.
    const int64_t base = packets.front().pts;
    std::vector<uint8_t> bytes;
    MediaResultCode result = MediaResult::Ok;
    for (const Packet& packet : packets) {
        if (packet.pts < base) continue;
        if (!spool.Read(packet.place, &bytes)) {
            result = MediaResult::Failed;
            break;
        }
        HostBuffer* item = HostBuffer::CopyOf(bytes.data(), static_cast<int64_t>(bytes.size()));
        if (!item) {
            result = MediaResult::OutOfMemory;
            break;
        }
        item->SetPts(packet.pts - base);
        item->SetDuration(packet.duration);
        if (packet.input == 0) {
            MediaVariant type;
            MediaVariant::AssignInt64(&type, packet.key ? 0 : 2);
            item->SetProperty(u"OutputDataType", type);
        }
        const MediaResultCode written = into[static_cast<size_t>(packet.input)]->SubmitInput(item);
        item->Release();
        if (written != MediaResult::Ok) {
            result = written;
            break;
        }
    }
    const MediaResultCode finished = muxer->Terminate();
    return result != MediaResult::Ok ? result : finished;
}

} // namespace mediart
