/*
 * Gives the tests access to the media runtime and the means to judge its output. Runtime loads the
 * library, obtains the factory and a context, and creates components through either the factory or
 * a component library's own entry point. The picture helpers work as a pair: NumberedSurface
 * paints a number into a frame, and DecodeNumbers reads it back from the finished file through
 * ReadNumber. Small setters and getters wrap property values in variants.
 */
#include "RuntimeLibraries.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>

namespace mediatest {

// Each step needs the one before it: library, entry point, factory, context. The first to fail
// puts its reason in problem and ends the load.
bool Runtime::Load(std::string* problem) {
    module = LoadLibraryW(u"nqsrt64.dll");
    if (!module) {
        *problem = "nqsrt64.dll did not load";
        return false;
    }
    auto init = reinterpret_cast<NQSInit_Fn>(GetProcAddress(module, "NQSInit"));
    if (!init || init(nqs::kRuntimeVersion, &factory) != MediaResult::Ok || !factory) {
        *problem = "NQSInit failed";
        return false;
    }
    if (factory->CreateContext(&context) != MediaResult::Ok) {
        *problem = "no context";
        return false;
    }
    return true;
}

Runtime::~Runtime() {
    if (context) context->Release();
}

MediaResultCode Runtime::Create(const char16_t* id, nqs::NQSComponent** component) {
    return factory->CreateComponent(context, id, component);
}

// Asks the library directly instead of the factory. The library is not unloaded here, so the
// component's code stays in place after the call.
MediaResultCode Runtime::CreateFromLibrary(const char16_t* library, const char16_t* id, nqs::NQSComponent** component) {
    HMODULE lib = LoadLibraryW(library);
    if (!lib) return MediaResult::Failed;
    auto create = reinterpret_cast<NQSCreateComponentInt_Fn>(GetProcAddress(lib, "NQSCreateComponentInt"));
    if (!create) return MediaResult::Failed;
    return create(context, id, component);
}

MediaResultCode SetInt(nqs::NQSPropertyStorage* storage, const char16_t* name, int64_t value) {
    MediaVariant v;
    MediaVariant::AssignInt64(&v, value);
    return storage->SetProperty(name, v);
}

MediaResultCode SetBool(nqs::NQSPropertyStorage* storage, const char16_t* name, bool value) {
    MediaVariant v;
    MediaVariant::AssignBool(&v, value);
    return storage->SetProperty(name, v);
}

MediaResultCode SetPair(nqs::NQSPropertyStorage* storage, const char16_t* name, int32_t kind, int32_t a, int32_t b) {
    MediaVariant v;
    MediaVariant::AssignPair(&v, kind, {a, b});
    return storage->SetProperty(name, v);
}

MediaResultCode SetText(nqs::NQSPropertyStorage* storage, const char16_t* name, const std::u16string& value) {
    MediaVariant v;
    MediaVariant::AssignWideString(&v, value.c_str());
    return storage->SetProperty(name, v);
}

// Returns -1 both when the property cannot be read and when its value does not convert, so a
// stored -1 looks the same as a failure.
int64_t GetInt(nqs::NQSPropertyStorage* storage, const char16_t* name) {
    MediaVariant v, n;
    if (storage->GetProperty(name, &v) != MediaResult::Ok) return -1;
    if (MediaVariant::ChangeType(&n, &v, MediaVariant::kInt64) != MediaResult::Ok) return -1;
    return n.int64Value;
}

// Writes the number as a row of blocks along the top edge, lowest bit on the left, bright for 1
// and dark for 0: number 5 lights blocks 0 and 2. The frame must be wide enough for all the
// blocks. Returns null if no surface can be allocated; otherwise the caller releases it.
nqs::NQSSurface* NumberedSurface(nqs::NQSContext* context, int width, int height, uint32_t number) {
    nqs::NQSSurface* surface = nullptr;
    if (context->AllocSurface(nqs::kMemoryHost, nqs::kSurfaceNV12, width, height, &surface) != MediaResult::Ok) {
        return nullptr;
    }
    nqs::NQSPlane* y = surface->GetPlaneAt(0);
    nqs::NQSPlane* uv = surface->GetPlaneAt(1);
    auto* luma = static_cast<uint8_t*>(y->GetNative());
    auto* chroma = static_cast<uint8_t*>(uv->GetNative());
    for (int row = 0; row < height; ++row) {
        // Rows are found by the pitch, which may be larger than the width.
        uint8_t* line = luma + static_cast<ptrdiff_t>(row) * y->GetWidthPitch();
        for (int x = 0; x < width; ++x) {
            const int bit = x / kCodeBlock;
            const bool code = row < kCodeBlock && bit < kCodeBits;
            // The rest of the picture is a diagonal ramp from 64 to 127.
            line[x] = code ? ((number >> bit) & 1 ? 235 : 16) : static_cast<uint8_t>(64 + (x + row) % 64);
        }
    }
    // NV12 has half as many chroma rows, with U and V interleaved, so each row is again width
    // bytes. 128 means no colour.
    for (int row = 0; row < height / 2; ++row)
        std::memset(chroma + static_cast<ptrdiff_t>(row) * uv->GetWidthPitch(), 128, width);
    return surface;
}

// Averages 16 by 16 pixels of each block, starting 8 in from its top and left edges, where
// compression blurs less. The 256 pixels average near 235 or near 16, so a threshold of 128
// survives lossy coding.
uint32_t ReadNumber(const uint8_t* luma, int pitch) {
    uint32_t number = 0;
    for (int bit = 0; bit < kCodeBits; ++bit) {
        int sum = 0;
        for (int row = 8; row < 24; ++row) {
            for (int x = 8; x < 24; ++x) sum += luma[row * pitch + bit * kCodeBlock + x];
        }
        if (sum / 256 > 128) number |= 1u << bit;
    }
    return number;
}

// The gray format has one byte per pixel and no padding, so a frame is exactly width times height
// bytes and the width serves as pitch. Passthrough stops ffmpeg from doubling or dropping frames
// to even out the rate. An incomplete last frame ends the loop and is not counted.
std::vector<uint32_t> DecodeNumbers(const std::filesystem::path& file, int width, int height) {
    std::vector<uint32_t> numbers;
    const std::string command =
        "ffmpeg -v error -nostdin -i '" + file.string() + "' -f rawvideo -pix_fmt gray -vsync passthrough -";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return numbers;
    std::vector<uint8_t> frame(static_cast<size_t>(width) * height);
    while (std::fread(frame.data(), 1, frame.size(), pipe) == frame.size()) {
        numbers.push_back(ReadNumber(frame.data(), width));
    }
    ::pclose(pipe);
    return numbers;
}

std::string Probe(const std::filesystem::path& file, const char* extra) {
    const std::string command =
        std::string("ffprobe -v error -of flat -show_streams -show_format ") + extra + " '" + file.string() + "' 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return {};
    std::string out;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
    // The text counts only if ffprobe ended without error; otherwise the result is empty, which
    // callers test for.
    return ::pclose(pipe) == 0 ? out : std::string();
}

std::string ProbeValue(const std::string& probe, const std::string& key) {
    std::istringstream lines(probe);
    std::string line;
    while (std::getline(lines, line)) {
        // The key must fill the line from its start up to the equals sign, so a longer name with
        // the same beginning does not match.
        if (line.rfind(key + "=", 0) != 0) continue;
        std::string value = line.substr(key.size() + 1);
        // Text values come in quotes and numbers do not; both are returned bare. A missing key
        // gives an empty string.
        if (value.size() >= 2 && value.front() == '"') value = value.substr(1, value.size() - 2);
        return value;
    }
    return {};
}

// The sample index first sets both phase and time, so buffers made for adjoining spans continue
// one unbroken 1,000 Hz tone.
nqs::NQSAudioBuffer* ToneBuffer(nqs::NQSContext* context, int rate, int first, int count) {
    nqs::NQSAudioBuffer* buffer = nullptr;
    if (context->AllocAudioBuffer(nqs::kMemoryHost, nqs::kAudioFloatPlanar, 2, rate, count, &buffer) !=
        MediaResult::Ok) {
        return nullptr;
    }
    auto* samples = static_cast<float*>(buffer->GetNative());
    for (int i = 0; i < count; ++i) {
        const float v = 0.5f * static_cast<float>(std::sin(2 * M_PI * 1000.0 * (first + i) / rate));
        samples[i] = v;
        // Planar layout: the second channel follows the first as a whole and holds the same tone.
        samples[count + i] = v;
    }
    // Widened before multiplying, since even 1,470 * 10,000,000 exceeds 32 bits; at 44,100 Hz that
    // gives 333,333, the time of frame 1.
    buffer->SetPts(static_cast<int64_t>(first) * 10000000 / rate);
    buffer->SetDuration(static_cast<int64_t>(count) * 10000000 / rate);
    return buffer;
}

} // namespace mediatest
