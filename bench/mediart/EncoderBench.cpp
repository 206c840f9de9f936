// 600 synthetic 1080p NV12 frames through the AVC encoder element (speed
// preset, CBR 20 Mbit/s, IDR every 60 frames, no B-frames) beside the ffmpeg
// program encoding the same raw frames with libx264 and the same settings and
// thread count. The element should reach at least 0.9 of ffmpeg's frames per
// second; both figures are printed.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "capture/encoder/EncoderElement.h"
#include "pipelines/base/NQSFactoryHelper.h"

namespace {

constexpr int kWidth = 1920, kHeight = 1080, kFps = 30, kFrames = 600, kDistinct = 30;

// A moving pattern: each of the distinct frames differs everywhere a little.
std::vector<std::vector<uint8_t>> MakeFrames() {
    std::vector<std::vector<uint8_t>> frames(kDistinct);
    for (int n = 0; n < kDistinct; ++n) {
        auto& f = frames[n];
        f.resize(static_cast<size_t>(kWidth) * kHeight * 3 / 2);
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x)
                f[static_cast<size_t>(y) * kWidth + x] = static_cast<uint8_t>((x + y + 4 * n) & 0xFF);
        }
        for (size_t i = static_cast<size_t>(kWidth) * kHeight; i < f.size(); ++i)
            f[i] = static_cast<uint8_t>(128 + (i + n) % 16);
    }
    return frames;
}

const std::vector<std::vector<uint8_t>>& Frames() {
    static const auto frames = MakeFrames();
    return frames;
}

void ElementEncodes(benchmark::State& state) {
    NQSFactoryHelper::Instance().Init();
    nqs::NQSContext* context = nullptr;
    if (NQSFactoryHelper::Instance().GetFactory()->CreateContext(&context) != 0) {
        state.SkipWithError("no runtime");
        return;
    }
    for (auto _ : state) {
        Pipelines::EncoderElement element;
        element.SetErrorReport([](MediaResultCode) {});
        EncoderConfig config;
        config.codec = 1;
        config.rateControl = 2; // CBR: IDR period twice the frame rate, 60
        config.width = kWidth;
        config.height = kHeight;
        config.frameRate = kFps;
        config.bitRate = 20000000;
        config.preset = 1;
        if (element.CreateEncoder(context, config) != 0) {
            state.SkipWithError("encoder");
            break;
        }
        int packets = 0;
        const auto start = std::chrono::steady_clock::now();
        for (int n = 0; n < kFrames; ++n) {
            nqs::NQSSurface* s = nullptr;
            context->AllocSurface(nqs::kMemoryHost, nqs::kSurfaceNV12, kWidth, kHeight, &s);
            const auto& f = Frames()[n % kDistinct];
            std::copy(f.begin(), f.begin() + kWidth * kHeight, static_cast<uint8_t*>(s->GetPlaneAt(0)->GetNative()));
            std::copy(f.begin() + kWidth * kHeight, f.end(), static_cast<uint8_t*>(s->GetPlaneAt(1)->GetNative()));
            s->SetPts(n * 10000000LL / kFps);
            while (element.SubmitInput(nqs::NQSDataPtr::Attach(s)) == MediaResult::InputFull) {
            }
            nqs::NQSDataPtr out;
            while (element.QueryOutput(&out) == MediaResult::Ok && out) {
                ++packets;
                out.Reset();
            }
        }
        element.StopInput(0);
        nqs::NQSDataPtr out;
        while (element.QueryOutput(&out) == MediaResult::Ok && out) {
            ++packets;
            out.Reset();
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.counters["fps"] = kFrames / seconds;
        state.counters["packets"] = packets;
    }
    context->Release();
}

void FfmpegEncodes(benchmark::State& state) {
    for (auto _ : state) {
        // The element's own options: its low-latency tuning (sliced threads,
        // no lookahead) and main profile, with the thread count both leave to
        // the encoder.
        const std::string command =
            "ffmpeg -v error -nostdin -f rawvideo -pix_fmt nv12 -s 1920x1080 -r 30 -i - -c:v libx264 "
            "-preset veryfast -tune zerolatency -profile:v main -b:v 20M -maxrate 20M -bufsize 20M -g 60 "
            "-keyint_min 60 -bf 0 -x264-params scenecut=0:nal-hrd=cbr -f null -";
        const auto start = std::chrono::steady_clock::now();
        FILE* pipe = ::popen(command.c_str(), "w");
        if (!pipe) {
            state.SkipWithError("no ffmpeg");
            break;
        }
        for (int n = 0; n < kFrames; ++n) {
            const auto& f = Frames()[n % kDistinct];
            std::fwrite(f.data(), 1, f.size(), pipe);
        }
        ::pclose(pipe);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.counters["fps"] = kFrames / seconds;
    }
}

BENCHMARK(ElementEncodes)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(FfmpegEncodes)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
