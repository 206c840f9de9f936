// mf.dll: the video capture sources, the cameras of machine.json read afresh
// at each call.
#include <algorithm>
#include <codecvt>
#include <cstring>
#include <locale>
#include <vector>

#include <nlohmann/json.hpp>

#include "AttributeStore.h"
#include "machine/JsonFields.h"
#include "machine/MachineJson.h"

namespace {

std::u16string Wide(const std::string& text) {
    std::wstring_convert<std::codecvt_utf8_utf16<char16_t>, char16_t> convert;
    try {
        return convert.from_bytes(text);
    } catch (const std::range_error&) {
        return u"?";
    }
}

} // namespace

extern "C" __attribute__((visibility("default"))) HRESULT WINAPI MFEnumDeviceSources(IMFAttributes* attributes,
                                                                                     IMFActivate*** sources,
                                                                                     UINT32* count) {
    if (!attributes || !sources || !count) return E_POINTER;
    *sources = nullptr;
    *count = 0;
    GUID type{};
    const HRESULT hr = attributes->GetGUID(MF_DEVSOURCE_ATTRIBUTE_SOURCE_TYPE, &type);
    if (FAILED(hr)) return hr;
    // Audio capture sources come through the endpoint API here.
    if (!(type == MF_DEVSOURCE_ATTRIBUTE_SOURCE_TYPE_VIDCAP_GUID)) return E_INVALIDARG;

    namespace fields = valtor::machine::fields;
    const nlohmann::json machine = valtor::machine::ReadMachineJson();
    std::vector<IMFActivate*> found;
    int index = 0;
    for (const nlohmann::json& camera : fields::Array(machine, "cameras")) {
        const std::string name = fields::Text(camera, "name", "Camera " + std::to_string(index));
        const std::string link = fields::Text(camera, "symbolicLink", "\\\\?\\valtor#camera#" + std::to_string(index));
        mediafoundation::CameraOffer offer;
        offer.name = Wide(name);
        offer.link = Wide(link);
        std::string formats;
        for (const nlohmann::json& format : fields::Array(camera, "formats"))
            if (format.is_string()) formats += (formats.empty() ? "" : ",") + format.get<std::string>();
        offer.formats = Wide(formats.empty() ? "RGB32" : formats);
        // A frame is at most 4096 x 4096 at 1 to 240 frames a second. NV12
        // halves both sides for its chroma, so a camera offering it has
        // even sides; the others may be odd (packed YUV rows then end in a
        // whole pixel pair).
        const bool halves = formats.find("NV12") != std::string::npos;
        const UINT32 even = halves ? ~1u : ~0u;
        const int64_t least = halves ? 2 : 1;
        offer.width = static_cast<UINT32>(std::clamp<int64_t>(fields::Int(camera, "width", 640), least, 4096)) & even;
        offer.height = static_cast<UINT32>(std::clamp<int64_t>(fields::Int(camera, "height", 480), least, 4096)) & even;
        offer.fps = static_cast<UINT32>(std::clamp<int64_t>(fields::Int(camera, "fps", 30), 1, 240));
        if (IMFActivate* source = mediafoundation::NewCaptureSource(offer)) found.push_back(source);
        ++index;
    }
    if (found.empty()) return S_OK;
    auto* array = static_cast<IMFActivate**>(CoTaskMemAlloc(found.size() * sizeof(IMFActivate*)));
    if (!array) {
        for (IMFActivate* source : found) source->Release();
        return E_OUTOFMEMORY;
    }
    std::memcpy(array, found.data(), found.size() * sizeof(IMFActivate*));
    *sources = array;
    *count = static_cast<UINT32>(found.size());
    return S_OK;
}
