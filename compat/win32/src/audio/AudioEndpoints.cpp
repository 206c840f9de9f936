/*
 * Turns the machine description into endpoint models, and a model into the wave format that
 * clients see. ReadEndpoints builds the list from the JSON, filling gaps with defaults, or returns
 * a fixed speaker and microphone pair when no endpoints are described. The device and stream code
 * then works on copies of those models, and MakeMixFormat derives a format from one whenever it is
 * needed. Nothing is cached between calls. The identifiers and PropVariantClear serve the property
 * and format records.
 */
#include "audio/AudioEndpoints.h"

#include <algorithm>
#include <cstring>
#include <nlohmann/json.hpp>

#include "machine/JsonFields.h"
#include "machine/MachineJson.h"

extern "C" {
const GUID KSDATAFORMAT_SUBTYPE_PCM = {0x00000001, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
const GUID KSDATAFORMAT_SUBTYPE_IEEE_FLOAT = {
    0x00000003, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
const PROPERTYKEY PKEY_Device_FriendlyName = {
    {0xA45C254E, 0xDF1C, 0x4EFD, {0x80, 0x20, 0x67, 0xD1, 0x46, 0xA8, 0x50, 0xE0}}, 14};

// A string is the one kind of value freed here, so a new kind that owns memory needs its own case.
// Resetting the record afterwards makes a second clear harmless.
HRESULT WINAPI PropVariantClear(PROPVARIANT* pvar) {
    if (!pvar) return E_POINTER;
    if (pvar->vt == VT_LPWSTR) CoTaskMemFree(pvar->pwszVal);
    PropVariantInit(pvar);
    return S_OK;
}
}

namespace win32::audio {
namespace {

namespace fields = valtor::machine::fields;

std::u16string Wide(const std::string& text) {
    // Names and ids are ASCII in practice; other bytes pass as Latin-1.
    std::u16string out;
    // Going through unsigned char matters where char is signed: byte 0xE9 becomes 0x00E9, not
    // 0xFFE9.
    for (unsigned char c : text) out += static_cast<char16_t>(c);
    return out;
}

// The match is exact, and an unknown word counts as active.
DWORD StateOf(const std::string& text) {
    if (text == "disabled") return DEVICE_STATE_DISABLED;
    if (text == "notpresent") return DEVICE_STATE_NOTPRESENT;
    if (text == "unplugged") return DEVICE_STATE_UNPLUGGED;
    return DEVICE_STATE_ACTIVE;
}

// Each listed layout sets one bit per channel. Other counts, such as 3, give 0, which assigns no
// speaker positions.
uint32_t DefaultMask(uint16_t channels) {
    switch (channels) {
    case 1: return SPEAKER_FRONT_CENTER;
    case 2: return SPEAKER_FRONT_LEFT | SPEAKER_FRONT_RIGHT;
    case 4: return 0x33;
    case 6: return 0x3F;
    case 8: return 0xFF;
    default: return 0;
    }
}

} // namespace

std::vector<EndpointModel> ReadEndpoints() {
    const nlohmann::json machine = valtor::machine::ReadMachineJson();
    std::vector<EndpointModel> endpoints;
    // Only a missing list brings the default pair. A list that is present but empty goes through
    // the loop and yields no endpoints.
    if (!machine.is_object() || !machine.contains("audioEndpoints")) {
        EndpointModel speakers;
        speakers.id = u"valtor-render-0";
        speakers.name = u"Speakers (Valtor Audio)";
        speakers.isDefault = true;
        speakers.channelMask = DefaultMask(2);
        EndpointModel microphone;
        microphone.id = u"valtor-capture-0";
        microphone.name = u"Microphone (Valtor Audio)";
        microphone.flow = eCapture;
        microphone.isDefault = true;
        microphone.channels = 1;
        microphone.channelMask = DefaultMask(1);
        microphone.toneHz = 880;
        return {speakers, microphone};
    }
    // Counts entries of both flows together, so a render entry followed by a capture entry without
    // ids become valtor-render-0 and valtor-capture-1.
    int index = 0;
    for (const nlohmann::json& e : fields::Array(machine, "audioEndpoints")) {
        EndpointModel m;
        m.flow = fields::Text(e, "flow", "render") == "capture" ? eCapture : eRender;
        m.id = Wide(
            fields::Text(e, "id", (m.flow == eCapture ? "valtor-capture-" : "valtor-render-") + std::to_string(index)));
        m.name = Wide(fields::Text(e, "name", "Endpoint " + std::to_string(index)));
        m.state = StateOf(fields::Text(e, "state", "active"));
        // The type is checked first because get<bool> throws on a value that is not a boolean;
        // such a value reads as false.
        m.isDefault = fields::Member(e, "default").is_boolean() && fields::Member(e, "default").get<bool>();
        // The lower bound also keeps the rate from being 0, which the stream code divides by.
        m.sampleRate = static_cast<uint32_t>(std::clamp(fields::Int(e, "sampleRate", 48000), 8000, 384000));
        m.channels = static_cast<uint16_t>(std::clamp(fields::Int(e, "channels", 2), 1, 8));
        m.bits = static_cast<uint16_t>(fields::Int(e, "bits", 32));
        m.isFloat = fields::Text(e, "format", "float") == "float";
        const nlohmann::json& extensible = fields::Member(e, "extensible");
        m.extensible = extensible.is_boolean() ? extensible.get<bool>() : true;
        // Needs the channel count read above, because the default mask depends on it.
        m.channelMask = static_cast<uint32_t>(fields::Int(e, "channelMask", static_cast<int>(DefaultMask(m.channels))));
        m.toneHz = fields::Int(e, "toneHz", m.flow == eCapture ? 880 : 440);
        endpoints.push_back(m);
        ++index;
    }
    return endpoints;
}

WAVEFORMATEX* MakeMixFormat(const EndpointModel& m) {
    const size_t size = m.extensible ? sizeof(WAVEFORMATEXTENSIBLE) : sizeof(WAVEFORMATEX);
    auto* format = static_cast<WAVEFORMATEX*>(CoTaskMemAlloc(size));
    if (!format) return nullptr;
    std::memset(format, 0, size);
    format->wFormatTag = m.extensible ? WAVE_FORMAT_EXTENSIBLE : m.isFloat ? WAVE_FORMAT_IEEE_FLOAT : WAVE_FORMAT_PCM;
    format->nChannels = m.channels;
    format->nSamplesPerSec = m.sampleRate;
    format->wBitsPerSample = m.bits;
    // Comes before the byte rate, which is computed from it: 2 channels of 32 bits give 8 bytes a
    // frame, and at 48000 Hz 384000 bytes a second.
    format->nBlockAlign = static_cast<WORD>(m.channels * m.bits / 8);
    format->nAvgBytesPerSec = m.sampleRate * format->nBlockAlign;
    if (m.extensible) {
        auto* ext = reinterpret_cast<WAVEFORMATEXTENSIBLE*>(format);
        // Counts only the bytes that follow the WAVEFORMATEX part. The extensible tag says nothing
        // about the sample type, so SubFormat has to carry it.
        format->cbSize = sizeof(WAVEFORMATEXTENSIBLE) - sizeof(WAVEFORMATEX);
        ext->Samples.wValidBitsPerSample = m.bits;
        ext->dwChannelMask = m.channelMask;
        ext->SubFormat = m.isFloat ? KSDATAFORMAT_SUBTYPE_IEEE_FLOAT : KSDATAFORMAT_SUBTYPE_PCM;
    }
    return format;
}

} // namespace win32::audio
