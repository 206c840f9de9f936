#pragma once
// The audio endpoints of the machine as machine.json describes them.
#include <string>
#include <vector>

#include "win32/audio.h"

namespace win32::audio {

struct EndpointModel {
    std::u16string id;
    std::u16string name;
    EDataFlow flow = eRender;
    DWORD state = DEVICE_STATE_ACTIVE;
    bool isDefault = false;
    uint32_t sampleRate = 48000;
    uint16_t channels = 2;
    uint16_t bits = 32;
    bool isFloat = true;
    bool extensible = true;
    uint32_t channelMask = 0;
    double toneHz = 440;
};

// Read afresh at each call, so a test can change the endpoints between calls.
std::vector<EndpointModel> ReadEndpoints();

// The endpoint's mix format (WAVEFORMATEXTENSIBLE when extensible) in a
// CoTaskMemAlloc block.
WAVEFORMATEX* MakeMixFormat(const EndpointModel& model);

HRESULT CreateDeviceEnumerator(REFIID iid, void** object);
IMMDevice* MakeDevice(const EndpointModel& model);
HRESULT CreateAudioClient(const EndpointModel& model, REFIID iid, void** object);

} // namespace win32::audio
