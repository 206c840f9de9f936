/*
 * Writes encoded video and audio packets into a container file or an FLV stream through
 * libavformat. Init turns the settings of both inputs into streams, opens the target and writes
 * the header; the inputs then pass their data to Write, and Terminate, the destructor or the next
 * Init writes the trailer. Input settings are read in Init only, so they have to be set before it.
 * mutex_ guards the format context, the streams and failed_, which both inputs share. After a
 * failed write, further writes are refused until an Init succeeds.
 */
#include "Muxer.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/opt.h>
}

#include "CodecNumbers.h"
#include "HostText.h"

namespace mediart {

namespace {

constexpr AVRational kHostTime = {1, 10000000};

bool Same(const char16_t* a, const char16_t* b) { return a && b && std::u16string_view(a) == b; }

// Only the text is lowered, so `end` has to be given in lower case: "A.MKV" matches ".mkv".
bool EndsWith(const std::string& text, const char* end) {
    const size_t n = std::char_traits<char>::length(end);
    if (text.size() < n) return false;
    return std::equal(text.end() - static_cast<ptrdiff_t>(n), text.end(), end,
                      [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
}

} // namespace

Muxer::Muxer() {
    for (int32_t i = 0; i < 2; ++i) inputs_[i] = new MuxerInput(this, i);
    MediaVariant empty;
    MediaVariant::AssignWideString(&empty, u"");
    Properties().Set(u"Path", empty);
    Properties().Set(u"Url", empty);
}

// Detach waits for a Write running through that input and bars later ones. It has to run before
// mutex_ is taken: such a Write holds the input's lock while it waits for mutex_, so the opposite
// order could deadlock. Release gives back only the muxer's reference; an input held elsewhere
// lives on.
Muxer::~Muxer() {
    for (MuxerInput* input : inputs_) {
        input->Detach();
        input->Release();
    }
    std::lock_guard<std::mutex> lock(mutex_);
    Close(true);
}

bool Muxer::AcceptsProperty(const char16_t* name) const {
    for (const char16_t* n : {u"EnableVideo", u"EnableAudio", u"Path", u"Url"}) {
        if (Same(name, n)) return true;
    }
    return false;
}

MediaResultCode Muxer::GetInput(int32_t index, nqs::NQSInput** input) {
    if (!input) return MediaResult::NullPointer;
    if (index < 0 || index >= 2) return MediaResult::InvalidArgument;
    // The caller gets a reference of its own and has to release it.
    inputs_[index]->Acquire();
    *input = inputs_[index];
    return MediaResult::Ok;
}

MediaResultCode Muxer::GetOutput(int32_t, nqs::NQSOutput** output) {
    if (output) *output = nullptr;
    return MediaResult::InvalidArgument;
}

MediaResultCode Muxer::SubmitInput(nqs::NQSData*) { return MediaResult::InvalidArgument; }

MediaResultCode Muxer::QueryOutput(nqs::NQSData** data) {
    if (data) *data = nullptr;
    return MediaResult::NotSupported;
}

// A null packet makes libavformat write out what it holds back for interleaving. Without an open
// target, or after a failed write, there is nothing to do and the answer is Ok.
MediaResultCode Muxer::Drain() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!format_ || failed_) return MediaResult::Ok;
    if (av_interleaved_write_frame(format_, nullptr) < 0) {
        failed_ = true;
        return MediaResult::Failed;
    }
    return MediaResult::Ok;
}

// Runs under mutex_ with format_ allocated. An input that is switched off, on its own side or on
// the muxer's, gives Ok and leaves its streams_ entry null. An error can leave a half-filled
// stream in format_, which Init drops with the whole context.
MediaResultCode Muxer::AddStream(int32_t index) {
    const PropertyStore& in = inputs_[index]->Settings();
    if (!in.GetBool(u"Enabled", false)) return MediaResult::Ok;
    if (!Properties().GetBool(index == 0 ? u"EnableVideo" : u"EnableAudio", false)) return MediaResult::Ok;
    const AVCodecID codec = CodecFromHost(in.GetInt64(u"CodecID", 0));
    if (codec == AV_CODEC_ID_NONE) return MediaResult::NotSupported;
    AVStream* stream = avformat_new_stream(format_, nullptr);
    if (!stream) return MediaResult::OutOfMemory;
    AVCodecParameters* par = stream->codecpar;
    par->codec_id = codec;
    par->bit_rate = in.GetInt64(u"BitRate", 0);
    if (index == 0) {
        const MediaVariant::Pair size = in.GetPair(u"FrameSize", MediaVariant::kSize, {0, 0});
        const MediaVariant::Pair rate = in.GetPair(u"FrameRate", MediaVariant::kRate, {30, 1});
        if (size.first <= 0 || size.second <= 0) return MediaResult::InvalidArgument;
        par->codec_type = AVMEDIA_TYPE_VIDEO;
        par->width = size.first;
        par->height = size.second;
        par->format = AV_PIX_FMT_YUV420P;
        if (rate.first > 0 && rate.second > 0)
            stream->avg_frame_rate = stream->r_frame_rate = {rate.first, rate.second};
        // This is a request: writing the header may change the time base, so Write reads it back
        // from the stream.
        stream->time_base = {1, 90000};
        const int64_t rotation = in.GetInt64(u"FrameRotation", 0);
        if (rotation % 360 != 0) {
            auto* matrix = reinterpret_cast<int32_t*>(
                av_stream_new_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, sizeof(int32_t) * 9));
            // The angle changes sign here, so 90 is passed as -90. If the side data cannot be
            // allocated, the stream goes on without rotation.
            if (matrix) av_display_rotation_set(matrix, -static_cast<double>(rotation));
        }
    } else {
        const int64_t rate = in.GetInt64(u"SampleRate", 0);
        const int64_t channels = in.GetInt64(u"Channels", 0);
        if (rate <= 0 || rate > 384000 || channels <= 0 || channels > 8) return MediaResult::InvalidArgument;
        par->codec_type = AVMEDIA_TYPE_AUDIO;
        par->sample_rate = static_cast<int>(rate);
        av_channel_layout_default(&par->ch_layout, static_cast<int>(channels));
        par->format = static_cast<int>(in.GetInt64(u"SampleFormat", AV_SAMPLE_FMT_FLTP));
        // Clamped while still 64 bits wide, so that narrowing to int cannot change the value.
        par->frame_size = static_cast<int>(std::clamp<int64_t>(in.GetInt64(u"FrameSize", 1024), 0, 1 << 16));
        par->block_align = static_cast<int>(std::clamp<int64_t>(in.GetInt64(u"BlockAlign", 0), 0, 1 << 16));
        stream->time_base = {1, par->sample_rate};
    }
    // GetInterface hands over a reference, released below. The casts rely on the stored object
    // being an NQSData.
    if (nqs::NQSInterface* extra = in.GetInterface(u"ExtraData")) {
        auto* data = static_cast<nqs::NQSData*>(static_cast<nqs::NQSPropertyStorage*>(extra));
        nqs::NQSBuffer* buffer = data->AsBuffer();
        const int64_t size = buffer ? buffer->GetSize() : 0;
        // Extra data that is empty or reaches 1 MiB is left out without an error.
        if (size > 0 && size < (1 << 20)) {
            // FFmpeg's parsers may read past the end, hence the zeroed padding, which
            // extradata_size does not count. The block belongs to the stream and is freed with the
            // context.
            par->extradata =
                static_cast<uint8_t*>(av_mallocz(static_cast<size_t>(size) + AV_INPUT_BUFFER_PADDING_SIZE));
            if (par->extradata) {
                std::memcpy(par->extradata, buffer->GetNative(), static_cast<size_t>(size));
                par->extradata_size = static_cast<int>(size);
            }
        }
        extra->Release();
    }
    streams_[index] = stream;
    return MediaResult::Ok;
}

MediaResultCode Muxer::Init(int32_t, int32_t, int32_t) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Finishes a file still open from an earlier Init; its result does not affect this one.
    Close(true);
    std::string target = Utf8(Properties().GetWideString(u"Path"));
    const bool toFile = !target.empty();
    if (toFile) {
        std::replace(target.begin(), target.end(), '\\', '/');
    } else {
        target = Utf8(Properties().GetWideString(u"Url"));
    }
    if (target.empty()) return MediaResult::InvalidArgument;
    // Path wins over Url when both are set, and an extension other than .mkv or .m4a gives MP4.
    const char* formatName = !toFile                    ? "flv"
                             : EndsWith(target, ".mkv") ? "matroska"
                             : EndsWith(target, ".m4a") ? "ipod"
                                                        : "mp4";
    if (avformat_alloc_output_context2(&format_, nullptr, formatName, target.c_str()) < 0 || !format_) {
        format_ = nullptr;
        return MediaResult::OutOfMemory;
    }
    for (int32_t i = 0; i < 2; ++i) {
        const MediaResultCode r = AddStream(i);
        if (r != MediaResult::Ok) {
            Close(false);
            return r;
        }
    }
    if (!streams_[0] && !streams_[1]) {
        Close(false);
        return MediaResult::InvalidArgument;
    }
    // Opened only once the settings have passed, so refused settings neither create nor truncate a
    // file.
    if (avio_open(&format_->pb, target.c_str(), AVIO_FLAG_WRITE) < 0) {
        Close(false);
        return MediaResult::Failed;
    }
    AVDictionary* options = nullptr;
    // Each fragment reaches the file as soon as it is complete, not when the
    // write buffer fills.
    av_dict_set(&options, "flush_packets", "1", 0);
    if (toFile && std::string(formatName) != "matroska") {
        // A fragment per video key frame, and at least one a second whatever
        // the key frames: a file cut off by a killed process keeps all but
        // its last second even when few frames were made.
        av_dict_set(&options, "movflags",
                    streams_[0] ? "frag_keyframe+empty_moov+default_base_moof" : "empty_moov+default_base_moof", 0);
        // Counted in microseconds, so 1000000 is one second.
        av_dict_set(&options, "frag_duration", "1000000", 0);
    }
    const int written = avformat_write_header(format_, &options);
    // libavformat leaves the options it did not use in the dictionary, which stays ours to free.
    av_dict_free(&options);
    if (written < 0) {
        Close(false);
        return MediaResult::Failed;
    }
    failed_ = false;
    return MediaResult::Ok;
}

MediaResultCode Muxer::Write(int32_t index, nqs::NQSData* data) {
    // This has to come before the lock, because Drain takes the same non-recursive mutex.
    if (!data) return Drain();
    nqs::NQSBuffer* buffer = data->AsBuffer();
    if (!buffer) return MediaResult::InvalidArgument;
    std::lock_guard<std::mutex> lock(mutex_);
    if (!format_) return MediaResult::NotInitialized;
    if (failed_) return MediaResult::Failed;
    AVStream* stream = streams_[index];
    if (!stream) return MediaResult::InvalidArgument;
    AVPacket* packet = av_packet_alloc();
    if (!packet || av_new_packet(packet, static_cast<int>(buffer->GetSize())) < 0) {
        av_packet_free(&packet);
        return MediaResult::OutOfMemory;
    }
    // The packet gets its own copy, so the caller's buffer is not needed after the return.
    std::memcpy(packet->data, buffer->GetNative(), static_cast<size_t>(buffer->GetSize()));
    packet->stream_index = stream->index;
    // With dts equal to pts, each stream has to arrive in rising time order; libavformat refuses a
    // dts that goes back. In a 1/90000 time base, pts 333333 becomes 3000.
    packet->pts = packet->dts = av_rescale_q(data->GetPts(), kHostTime, stream->time_base);
    packet->duration = av_rescale_q(data->GetDuration(), kHostTime, stream->time_base);
    // Audio packets all count as key. Video counts as key only when one of the two type properties
    // can be read as 0 or 1; a missing type means not key. With frag_keyframe set, this flag
    // decides where MP4 fragments begin.
    bool key = true;
    if (index == 0) {
        MediaVariant type, converted;
        const bool known = data->GetProperty(u"OutputDataType", &type) == MediaResult::Ok ||
                           data->GetProperty(u"HevcOutputDataType", &type) == MediaResult::Ok;
        key = known && MediaVariant::ChangeType(&converted, &type, MediaVariant::kInt64) == MediaResult::Ok &&
              (converted.int64Value == 0 || converted.int64Value == 1);
    }
    if (key) packet->flags |= AV_PKT_FLAG_KEY;
    // The call takes over the packet's data even when it fails, so only the empty packet is left
    // to free.
    const int r = av_interleaved_write_frame(format_, packet);
    av_packet_free(&packet);
    if (r < 0) {
        failed_ = true;
        return MediaResult::Failed;
    }
    return MediaResult::Ok;
}

// Runs under mutex_ and does nothing when no context exists, so repeated calls give Ok. `finish`
// may be true only after the header was written, which is why the failure paths in Init pass
// false. The trailer needs pb open, and pb has to be closed before the context that holds it is
// freed.
MediaResultCode Muxer::Close(bool finish) {
    if (!format_) return MediaResult::Ok;
    bool ok = true;
    // The trailer is attempted even after a failed write, but the result then stays Failed.
    if (finish && format_->pb) ok = av_write_trailer(format_) >= 0 && !failed_;
    if (format_->pb && avio_closep(&format_->pb) < 0) ok = false;
    avformat_free_context(format_);
    format_ = nullptr;
    // The streams were freed with the context, so these pointers must not outlive it.
    streams_ = {};
    return ok ? MediaResult::Ok : MediaResult::Failed;
}

MediaResultCode Muxer::Terminate() {
    std::lock_guard<std::mutex> lock(mutex_);
    return Close(true);
}

} // namespace mediart
