/*
 * Turns NV12 surfaces into encoded packets through libavcodec, using libx264 for AVC and libx265
 * for HEVC. Properties are set first, Init reads them and opens the codec, then SubmitInput and
 * QueryOutput alternate until Drain ends the stream. Each accepted surface gets a frame number,
 * which goes through the codec as its timestamp and leads MakePacket back to the caller's own
 * times and properties in pending_. A non-null context_ means the encoder is open, and mutex_
 * guards it together with the frame, the packet and the pending entries.
 */
#include "VideoEncoder.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/opt.h>
}

#include "EncoderCapabilities.h"
#include "objects/HostData.h"

namespace mediart {

// The property names of one codec: the AVC encoder's plain names, the HEVC
// encoder's with the "Hevc" prefix.
struct EncoderNames {
    const char16_t* usage;
    const char16_t* preset;
    const char16_t* profile; // AVC only
    const char16_t* rateControl;
    const char16_t* level;
    const char16_t* frameSize;
    const char16_t* frameRate;
    const char16_t* targetBitrate;
    const char16_t* peakBitrate;
    const char16_t* vbvBufferSize;
    const char16_t* idrPeriod;
    const char16_t* fillerData;
    const char16_t* enforceHrd;
    const char16_t* extraData;
    const char16_t* outputDataType;
    const char16_t* maxMacroblocks;
    // Frames between the parameter sets sent in band (0: only in "ExtraData").
    const char16_t* headerSpacing;
    // Per-frame boolean on a surface: encode it as an IDR picture.
    const char16_t* forceKeyFrame;
    const char16_t* accepted[5]; // taken and kept, without effect on this encoder
};

namespace {

// The initialisers are positional, so their order must match the fields of EncoderNames; two
// swapped entries would still compile.
const EncoderNames kAvcNames = {
    u"Usage",
    u"QualityPreset",
    u"Profile",
    u"RateControlMethod",
    u"ProfileLevel",
    u"FrameSize",
    u"FrameRate",
    u"TargetBitrate",
    u"PeakBitrate",
    u"VBVBufferSize",
    u"IDRPeriod",
    u"FillerDataEnable",
    u"EnforceHRD",
    u"ExtraData",
    u"OutputDataType",
    u"MaxMBPerSec",
    u"HeaderInsertionSpacing",
    u"ForceKeyFrame",
    {u"BPicturesPattern", u"BReferenceEnable", nullptr, nullptr, nullptr},
};

// Same order as the AVC table. The IDR period is called a GOP size here, and there are no names
// that are merely accepted.
const EncoderNames kHevcNames = {
    u"HevcUsage",
    u"HevcQualityPreset",
    u"",
    u"HevcRateControlMethod",
    u"HevcProfileLevel",
    u"HevcFrameSize",
    u"HevcFrameRate",
    u"HevcTargetBitrate",
    u"HevcPeakBitrate",
    u"HevcVBVBufferSize",
    u"HevcGOPSize",
    u"HevcFillerDataEnable",
    u"HevcEnforceHRD",
    u"HevcExtraData",
    u"HevcOutputDataType",
    u"HevcMaxMBPerSec",
    u"HevcHeaderInsertionSpacing",
    u"HevcForceKeyFrame",
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// A null on either side compares unequal, so the unused null slots of the accepted list match
// nothing.
bool Same(const char16_t* a, const char16_t* b) { return a && b && std::u16string_view(a) == b; }

// The x264 and x265 presets that stand for the hardware's speed, balanced and quality.
const char* PresetName(VideoEncoder::Codec codec, int64_t value) {
    // Any AVC value other than 1 or 2, including the constructor's 0, means balanced.
    if (codec == VideoEncoder::Codec::Avc) {
        if (value == 1) return "veryfast";
        if (value == 2) return "medium";
        return "faster";
    }
    // HEVC values are ranges: 8 and up is speed, 3 to 7 balanced, below 3 quality. The
    // constructor's 5 therefore gives "faster".
    if (value >= 8) return "veryfast";
    if (value >= 3) return "faster";
    return "medium";
}

// Index into maxMacroblocksPerSecond (0 speed, 1 balanced, 2 quality). The thresholds must stay
// the same as in PresetName, or the published speed would belong to another preset than the one
// that encodes.
int PresetIndex(VideoEncoder::Codec codec, int64_t value) {
    if (codec == VideoEncoder::Codec::Avc) return value == 1 ? 0 : value == 2 ? 2 : 1;
    return value >= 8 ? 0 : value >= 3 ? 1 : 2;
}

} // namespace

// The preset default has to be stored before PublishCapabilities, which reads it to choose the
// macroblock rate.
VideoEncoder::VideoEncoder(Codec codec) : codec_(codec), names_(codec == Codec::Avc ? kAvcNames : kHevcNames) {
    Properties().SetInt64(names_.usage, 0);
    Properties().SetInt64(names_.preset, codec == Codec::Avc ? 0 : 5);
    PublishCapabilities();
}

VideoEncoder::~VideoEncoder() { Close(); }

// Lists what a host may set on the encoder. The names for extra data, output type and macroblock
// rate are left out because the encoder writes those itself, and the force-key-frame name because
// it is read from a surface.
bool VideoEncoder::AcceptsProperty(const char16_t* name) const {
    for (const char16_t* n :
         {names_.usage, names_.preset, names_.profile, names_.rateControl, names_.level, names_.frameSize,
          names_.frameRate, names_.targetBitrate, names_.peakBitrate, names_.vbvBufferSize, names_.idrPeriod,
          names_.fillerData, names_.enforceHrd, names_.headerSpacing}) {
        // An empty table entry marks a property this codec lacks; the test on its first character
        // keeps an empty name from matching it.
        if (*n && Same(name, n)) return true;
    }
    for (const char16_t* n : names_.accepted) {
        if (Same(name, n)) return true;
    }
    return false;
}

// Only the three bit-rate values reach an encoder that is already open; other settings wait for
// the next Open. The mutex is not recursive, so a change to one of those three must not arrive
// from code that already holds it.
void VideoEncoder::OnPropertyChanged(const char16_t* name) {
    if (Same(name, names_.preset)) PublishCapabilities();
    if (Same(name, names_.targetBitrate) || Same(name, names_.peakBitrate) || Same(name, names_.vbvBufferSize)) {
        std::lock_guard<std::mutex> lock(mutex_);
        // Before Init there is no context to update; the value stays in the properties and Open
        // applies it.
        if (context_) ApplyBitRates();
    }
}

// Refreshes the properties that describe the encoder to the host. It runs at construction and
// again on a preset change, since the macroblock rate depends on the preset.
void VideoEncoder::PublishCapabilities() {
    const EncoderCapabilities caps = EncoderCapabilities::ForCodec(codec_ == Codec::Avc);
    const int preset = PresetIndex(codec_, Properties().GetInt64(names_.preset, 0));
    Properties().SetInt64(names_.maxMacroblocks, caps.maxMacroblocksPerSecond[preset]);
    nqs::NQSPropertyStorage* object = caps.MakeObject(codec_ == Codec::Avc);
    if (object) {
        MediaVariant v;
        MediaVariant::AssignInterface(&v, object);
        Properties().Set(codec_ == Codec::Avc ? u"EncoderCaps" : u"HevcEncoderCaps", v);
        // AssignInterface took a reference of its own, so the one received from MakeObject is
        // given back here.
        object->Release();
    }
}

// Rate control as the hardware's: CBR keeps target = peak and pads with
// filler data; peak-constrained VBR caps at the peak bit rate.
void VideoEncoder::ApplyBitRates() {
    // Needs an open or opening context_ and the mutex held, as both callers arrange.
    const int64_t target = Properties().GetInt64(names_.targetBitrate, 20000000);
    // The code for CBR differs by codec, 1 for AVC and 3 for HEVC. The fallback of 2 is neither,
    // so an unset method means VBR.
    const bool cbr = Properties().GetInt64(names_.rateControl, 2) == (codec_ == Codec::Avc ? 1 : 3);
    // The peak is never below the target: with a target of 20000000 and a peak of 10000000, the
    // result is 20000000.
    const int64_t peak = cbr ? target : std::max(target, Properties().GetInt64(names_.peakBitrate, target));
    // Without a positive buffer size the target is used, which is one second of video at that
    // rate. The cap is needed because rc_buffer_size is an int.
    const int64_t vbv = Properties().GetInt64(names_.vbvBufferSize, target);
    context_->bit_rate = target;
    context_->rc_max_rate = peak;
    context_->rc_buffer_size = static_cast<int>(std::min<int64_t>(vbv > 0 ? vbv : target, INT32_MAX));
}

// The arguments are checked before anything is closed, so a rejected call leaves a running encoder
// as it was.
MediaResultCode VideoEncoder::Init(int32_t format, int32_t width, int32_t height) {
    if (format != nqs::kSurfaceNV12) return MediaResult::InvalidArgument;
    const EncoderCapabilities caps = EncoderCapabilities::ForCodec(codec_ == Codec::Avc);
    // NV12 holds one chroma sample pair for each 2 x 2 block of pixels, hence the demand for even
    // sizes.
    if (width < caps.minWidth || width > caps.maxWidth || height < caps.minHeight || height > caps.maxHeight ||
        width % 2 || height % 2) {
        return MediaResult::InvalidArgument;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    // A second Init drops the old codec along with packets not yet taken and their pending
    // entries.
    Close();
    return Open(width, height);
}

// Expects the mutex held and everything closed. Each failure after the allocations goes through
// Close, so context_ is never left pointing at a half-open codec.
MediaResultCode VideoEncoder::Open(int32_t width, int32_t height) {
    const bool avc = codec_ == Codec::Avc;
    const AVCodec* codec = avcodec_find_encoder_by_name(avc ? "libx264" : "libx265");
    if (!codec) return MediaResult::NotSupported;
    context_ = avcodec_alloc_context3(codec);
    frame_ = av_frame_alloc();
    packet_ = av_packet_alloc();
    if (!context_ || !frame_ || !packet_) {
        Close();
        return MediaResult::OutOfMemory;
    }
    const MediaVariant::Pair rate = Properties().GetPair(names_.frameRate, MediaVariant::kRate, {30, 1});
    // Both halves of the rate must be positive, otherwise the pair as a whole falls back to 30/1.
    const int fps = rate.first > 0 && rate.second > 0 ? rate.first : 30;
    const int fpsDen = rate.first > 0 && rate.second > 0 ? rate.second : 1;
    context_->width = width;
    context_->height = height;
    // libx265 takes planar chroma, not NV12, which is why SubmitInput splits the chroma plane for
    // HEVC.
    context_->pix_fmt = avc ? AV_PIX_FMT_NV12 : AV_PIX_FMT_YUV420P;
    // One tick is one frame, so timestamps are plain frame numbers; 30000/1001 frames per second
    // gives a time base of 1001/30000.
    context_->time_base = AVRational{fpsDen, fps};
    context_->framerate = AVRational{fps, fpsDen};
    // Without B-frames packets come out in the order the frames went in, which MakePacket relies
    // on when it discards older pending entries.
    context_->max_b_frames = 0;
    // The default is two seconds of frames: 120 at 60/1, and 59 at 30000/1001 because the division
    // truncates.
    const int64_t period = Properties().GetInt64(names_.idrPeriod, 2LL * fps / fpsDen);
    context_->gop_size = static_cast<int>(std::clamp<int64_t>(period, 1, 100000));
    // Equal minimum and maximum distances keep the regular key frames evenly spaced.
    context_->keyint_min = context_->gop_size;
    headerSpacing_ = Properties().GetInt64(names_.headerSpacing, 0);
    // Puts the parameter sets in extradata instead of the stream. The extra-data property and the
    // headers MakePacket inserts both come from there.
    context_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    ApplyBitRates();

    const bool cbr = Properties().GetInt64(names_.rateControl, 2) == (avc ? 1 : 3);
    const bool filler = Properties().GetBool(names_.fillerData, false);
    const bool hrd = Properties().GetBool(names_.enforceHrd, false);
    const int64_t level = Properties().GetInt64(names_.level, 0);
    // These private options are read while the codec opens, so they must all be set before
    // avcodec_open2.
    av_opt_set(context_->priv_data, "preset", PresetName(codec_, Properties().GetInt64(names_.preset, 0)), 0);
    // A hardware encoder hands each packet back within a frame or two; no
    // lookahead keeps this one as close, so a stopped or killed capture has
    // its last second in the file.
    av_opt_set(context_->priv_data, "tune", "zerolatency", 0);
    // A picture forced to intra is an IDR one, which a file may start at.
    av_opt_set_int(context_->priv_data, "forced-idr", 1, 0);
    std::string params;
    if (avc) {
        // 66, 77 and 100 are the H.264 profile numbers; an unset or different value gives Main.
        switch (Properties().GetInt64(names_.profile, 77)) {
        case 66: context_->profile = FF_PROFILE_H264_BASELINE; break;
        case 100: context_->profile = FF_PROFILE_H264_HIGH; break;
        default: context_->profile = FF_PROFILE_H264_MAIN; break;
        }
        if (level > 0) context_->level = static_cast<int>(level);
        // CBR signalling, which pads with filler, needs both CBR and the filler flag. CBR without
        // filler but with HRD enforced takes the "vbr" branch.
        if (cbr && filler) {
            av_opt_set(context_->priv_data, "nal-hrd", "cbr", 0);
        } else if (hrd) {
            av_opt_set(context_->priv_data, "nal-hrd", "vbr", 0);
        }
        // Scene-cut detection would add key frames of its own between the regular ones.
        params = "scenecut=0";
        av_opt_set(context_->priv_data, "x264-params", params.c_str(), 0);
    } else {
        char text[160];
        std::snprintf(text, sizeof text, "keyint=%d:min-keyint=%d:bframes=0:scenecut=0:log-level=none%s%s",
                      context_->gop_size, context_->gop_size, cbr ? ":strict-cbr=1" : "", hrd ? ":hrd=1" : "");
        // Copied out first because the same buffer is used again for the level.
        params = text;
        // HEVC levels are stored as thirty times the level number: 153 gives 153 / 30 = 5 and 3 /
        // 3 = 1, so "5.1"; 120 gives "4.0".
        if (level > 0) {
            std::snprintf(text, sizeof text, ":level-idc=%d.%d", static_cast<int>(level / 30),
                          static_cast<int>(level % 30 / 3));
            params += text;
        }
        av_opt_set(context_->priv_data, "x265-params", params.c_str(), 0);
    }
    if (avcodec_open2(context_, codec, nullptr) < 0) {
        Close();
        return MediaResult::Failed;
    }
    // One frame is allocated in the codec's own pixel format and refilled for each surface.
    frame_->format = context_->pix_fmt;
    frame_->width = width;
    frame_->height = height;
    if (av_frame_get_buffer(frame_, 0) < 0) {
        Close();
        return MediaResult::OutOfMemory;
    }
    // The extradata is complete only once the codec is open. The property keeps its own reference,
    // so the local one is released.
    if (HostBuffer* extra = HostBuffer::CopyOf(context_->extradata, context_->extradata_size)) {
        MediaVariant v;
        MediaVariant::AssignInterface(&v, extra);
        Properties().Set(names_.extraData, v);
        extra->Release();
    }
    MediaVariant size;
    MediaVariant::AssignPair(&size, MediaVariant::kSize, {width, height});
    Properties().Set(names_.frameSize, size);
    // Numbering restarts with each opening, in step with the pending map that Close emptied.
    nextFrame_ = 0;
    draining_ = false;
    return MediaResult::Ok;
}

// Does not lock, because Init and Terminate call it with the mutex held. The libav free functions
// accept null and reset the pointers, so it can run on a partly built encoder or twice in a row.
void VideoEncoder::Close() {
    avcodec_free_context(&context_);
    av_frame_free(&frame_);
    av_packet_free(&packet_);
    pending_.clear();
}

MediaResultCode VideoEncoder::Terminate() {
    std::lock_guard<std::mutex> lock(mutex_);
    Close();
    return MediaResult::Ok;
}

MediaResultCode VideoEncoder::Drain() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!context_) return MediaResult::NotInitialized;
    // A repeated drain succeeds without sending the codec a second flush.
    if (draining_) return MediaResult::Ok;
    // A frame still waits inside the codec while its last packet is not
    // taken: the end of the stream cannot be given yet. Marking the encoder
    // as draining here would lose the flush, and the frames held for
    // lookahead would never come out.
    const int r = avcodec_send_frame(context_, nullptr);
    // Busy asks the caller to take a packet with QueryOutput and drain again.
    if (r == AVERROR(EAGAIN)) return MediaResult::Busy;
    if (r < 0 && r != AVERROR_EOF) return MediaResult::Failed;
    draining_ = true;
    return MediaResult::Ok;
}

MediaResultCode VideoEncoder::SubmitInput(nqs::NQSData* data) {
    // A null surface ends the stream. This comes before the lock because Drain takes the mutex
    // itself.
    if (!data) return Drain();
    nqs::NQSSurface* surface = data->AsSurface();
    if (!surface) return MediaResult::InvalidArgument;
    std::lock_guard<std::mutex> lock(mutex_);
    if (!context_) return MediaResult::NotInitialized;
    // Once flushed, the codec takes no more frames until Init opens a new one.
    if (draining_) return MediaResult::WrongState;
    // Surfaces in other memory (the host's OpenCL capture buffers) come to
    // host memory first.
    if (surface->GetMemoryType() != nqs::MemoryType::Host &&
        surface->Convert(nqs::MemoryType::Host) != MediaResult::Ok) {
        return MediaResult::InvalidArgument;
    }
    nqs::NQSPlane* luma = surface->GetPlanesCount() == 2 ? surface->GetPlaneAt(0) : nullptr;
    nqs::NQSPlane* chroma = luma ? surface->GetPlaneAt(1) : nullptr;
    // Chroma pitch is compared with the full width because U and V bytes alternate: a 1920 x 1080
    // picture needs 960 x 540 chroma samples in rows of at least 1920 bytes.
    if (surface->GetFormat() != nqs::PixelFormat::NV12 || !luma || !chroma || !luma->GetNative() ||
        !chroma->GetNative() || luma->GetWidth() != context_->width || luma->GetHeight() != context_->height ||
        chroma->GetWidth() < context_->width / 2 || chroma->GetHeight() < context_->height / 2 ||
        luma->GetWidthPitch() < context_->width || chroma->GetWidthPitch() < context_->width) {
        return MediaResult::InvalidArgument;
    }
    struct {
        const uint8_t* data;
        int pitch;
    } y{static_cast<const uint8_t*>(luma->GetNative()), luma->GetWidthPitch()},
        uv{static_cast<const uint8_t*>(chroma->GetNative()), chroma->GetWidthPitch()};
    // The codec may still hold a reference to the last picture; this gives the frame a fresh
    // buffer in that case, so the copy below cannot alter it.
    if (av_frame_make_writable(frame_) < 0) return MediaResult::OutOfMemory;
    const int w = context_->width, h = context_->height;
    // Copied row by row, since the surface and the frame may pad their rows differently.
    for (int row = 0; row < h; ++row) {
        std::memcpy(frame_->data[0] + static_cast<ptrdiff_t>(row) * frame_->linesize[0],
                    y.data + static_cast<ptrdiff_t>(row) * y.pitch, static_cast<size_t>(w));
    }
    for (int row = 0; row < h / 2; ++row) {
        const uint8_t* in = uv.data + static_cast<ptrdiff_t>(row) * uv.pitch;
        if (codec_ == Codec::Avc) {
            std::memcpy(frame_->data[1] + static_cast<ptrdiff_t>(row) * frame_->linesize[1], in,
                        static_cast<size_t>(w));
        } else {
            uint8_t* u = frame_->data[1] + static_cast<ptrdiff_t>(row) * frame_->linesize[1];
            uint8_t* v = frame_->data[2] + static_cast<ptrdiff_t>(row) * frame_->linesize[2];
            // Even bytes are U and odd bytes are V, so each goes to its own plane.
            for (int x = 0; x < w / 2; ++x) {
                u[x] = in[2 * x];
                v[x] = in[2 * x + 1];
            }
        }
    }
    // The codec sees only the frame number; the caller's timestamp waits in pending_.
    frame_->pts = nextFrame_;
    MediaVariant forced, asBool;
    // The flag may be stored as another kind, such as the integer 1 or the text "true". A missing
    // or unconvertible value means no forced key frame.
    const bool key = data->GetProperty(names_.forceKeyFrame, &forced) == MediaResult::Ok &&
                     MediaVariant::ChangeType(&asBool, &forced, MediaVariant::kBool) == MediaResult::Ok &&
                     asBool.boolValue;
    // Written for each frame because frame_ is reused and would otherwise keep the last request.
    frame_->pict_type = key ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
    const int r = avcodec_send_frame(context_, frame_);
    // Nothing has been recorded yet, so the caller can submit the same surface again under the
    // same number.
    if (r == AVERROR(EAGAIN)) return MediaResult::Busy;
    if (r < 0) return MediaResult::Failed;
    // Recorded only after the codec took the frame. The mutex is still held, so QueryOutput cannot
    // receive the packet before its entry exists.
    auto properties = std::make_unique<PropertyStore>();
    for (int32_t i = 0, n = data->GetPropertyCount(); i < n; ++i) {
        char16_t* name = nullptr;
        MediaVariant value;
        if (data->GetPropertyAt(i, &name, &value) == MediaResult::Ok) properties->Set(name, value);
        // The name returned for each property is freed here, after it has been used as the key.
        nqs::FreeWideString(&name);
    }
    pending_[nextFrame_++] = Pending{data->GetPts(), data->GetDuration(), std::move(properties)};
    return MediaResult::Ok;
}

MediaResultCode VideoEncoder::QueryOutput(nqs::NQSData** data) {
    if (!data) return MediaResult::NullPointer;
    *data = nullptr;
    std::lock_guard<std::mutex> lock(mutex_);
    if (!context_) return MediaResult::NotInitialized;
    // Repeat means the codec needs more input first; EndOfStream follows a drain once the last
    // packet is out.
    const int r = avcodec_receive_packet(context_, packet_);
    if (r == AVERROR(EAGAIN)) return MediaResult::Repeat;
    if (r == AVERROR_EOF) return MediaResult::EndOfStream;
    if (r < 0) return MediaResult::Failed;
    const MediaResultCode made = MakePacket(data);
    // MakePacket copies the bytes, so the codec's packet can be released whatever the result.
    av_packet_unref(packet_);
    return made;
}

MediaResultCode VideoEncoder::MakePacket(nqs::NQSData** data) {
    // The parameter sets go in front of every key frame and every
    // spacing-th frame, as a stream a receiver may join at any time needs.
    const int64_t spacing = headerSpacing_;
    // With a spacing of 30, frames 0, 30 and 60 and the key frames carry headers. Testing for a
    // positive spacing first also prevents a division by zero.
    const bool headers = spacing > 0 && context_->extradata_size > 0 &&
                         ((packet_->flags & AV_PKT_FLAG_KEY) || packet_->pts % spacing == 0);
    const int extra = headers ? context_->extradata_size : 0;
    HostBuffer* out = HostBuffer::Create(static_cast<int64_t>(extra) + packet_->size);
    if (!out) return MediaResult::OutOfMemory;
    auto* bytes = static_cast<uint8_t*>(out->GetNative());
    if (extra > 0) std::memcpy(bytes, context_->extradata, static_cast<size_t>(extra));
    std::memcpy(bytes + extra, packet_->data, static_cast<size_t>(packet_->size));
    auto it = pending_.find(packet_->pts);
    if (it != pending_.end()) {
        out->SetPts(it->second.pts);
        out->SetDuration(it->second.duration);
        it->second.properties->CopyTo(out);
        // Removes the matched entry and the older ones, whose packets can no longer arrive, so the
        // map stays small.
        pending_.erase(pending_.begin(), std::next(it));
    }
    // 0 is a key frame, 1 an intra picture that is not a key frame, and 2 anything else.
    int64_t type = 2;
    if (packet_->flags & AV_PKT_FLAG_KEY) {
        type = 0;
    } else {
        size_t statsSize = 0;
        const uint8_t* stats = av_packet_get_side_data(packet_, AV_PKT_DATA_QUALITY_STATS, &statsSize);
        // In this side data a four-byte quality value comes first and the picture type is the byte
        // after it, hence the size check.
        if (stats && statsSize > 4 && stats[4] == AV_PICTURE_TYPE_I) type = 1;
    }
    MediaVariant v;
    MediaVariant::AssignInt64(&v, type);
    // Set after the surface's properties are copied, so the type found here is written last.
    out->SetProperty(names_.outputDataType, v);
    *data = out;
    return MediaResult::Ok;
}

} // namespace mediart
