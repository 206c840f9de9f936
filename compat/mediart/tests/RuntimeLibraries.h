#pragma once
// The runtime and its component libraries as the host loads them (by their
// platform names through the Windows layer), and what the tests feed them:
// NV12 surfaces whose frame number is drawn as 16 blocks of 32 x 32 pixels
// (bright for a 1 bit), and planar float sine tones.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <windows.h>

#include "nqs/NQSRuntime.h"

namespace mediatest {

struct Runtime {
    HMODULE module = nullptr;
    nqs::NQSFactory* factory = nullptr;
    nqs::NQSContext* context = nullptr;

    // Loads nqsrt64.dll and makes a context; false with a message when it cannot.
    bool Load(std::string* problem);
    ~Runtime();
    // A component of the runtime itself, or of a component library.
    MediaResultCode Create(const char16_t* id, nqs::NQSComponent** component);
    MediaResultCode CreateFromLibrary(const char16_t* library, const char16_t* id, nqs::NQSComponent** component);
};

MediaResultCode SetInt(nqs::NQSPropertyStorage* storage, const char16_t* name, int64_t value);
MediaResultCode SetBool(nqs::NQSPropertyStorage* storage, const char16_t* name, bool value);
MediaResultCode SetPair(nqs::NQSPropertyStorage* storage, const char16_t* name, int32_t kind, int32_t a, int32_t b);
MediaResultCode SetText(nqs::NQSPropertyStorage* storage, const char16_t* name, const std::u16string& value);
// -1 when absent or not a number.
int64_t GetInt(nqs::NQSPropertyStorage* storage, const char16_t* name);

constexpr int kCodeBits = 16;
constexpr int kCodeBlock = 32;
nqs::NQSSurface* NumberedSurface(nqs::NQSContext* context, int width, int height, uint32_t number);
// Reads the number back from decoded luma rows.
uint32_t ReadNumber(const uint8_t* luma, int pitch);

// Every frame of a video file (a container or an Annex B elementary
// stream) decoded by the ffmpeg program; the numbers read, in order.
std::vector<uint32_t> DecodeNumbers(const std::filesystem::path& file, int width, int height);

// ffprobe's answer for a file (-show_streams -show_format, flat), or empty.
std::string Probe(const std::filesystem::path& file, const char* extra = "");
// One value of a flat ffprobe answer ("streams.stream.0.codec_name"), unquoted.
std::string ProbeValue(const std::string& probe, const std::string& key);

// A planar float stereo sine of 1 kHz, count samples from sample `first`.
nqs::NQSAudioBuffer* ToneBuffer(nqs::NQSContext* context, int rate, int first, int count);

} // namespace mediatest
