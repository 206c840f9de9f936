// The two Media Foundation libraries as a program loads them by name: the
// attribute store's values, and the cameras of machine.json as video capture
// sources with their names and links.
#include <gtest/gtest.h>

#include <windows.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "machine/MachineJson.h"
#include "machine/MachineRoot.h"
#include "mediafoundation/mfapi.h"

namespace {

struct Libraries {
    HMODULE platform = LoadLibraryW(u"mfplat.dll");
    HMODULE sources = LoadLibraryW(u"mf.dll");
    PFN_MFCreateAttributes create = platform ? reinterpret_cast<PFN_MFCreateAttributes>(reinterpret_cast<void (*)()>(
                                                   GetProcAddress(platform, "MFCreateAttributes")))
                                             : nullptr;
    PFN_MFEnumDeviceSources enumerate =
        sources ? reinterpret_cast<PFN_MFEnumDeviceSources>(
                      reinterpret_cast<void (*)()>(GetProcAddress(sources, "MFEnumDeviceSources")))
                : nullptr;
    ~Libraries() {
        if (sources) FreeLibrary(sources);
        if (platform) FreeLibrary(platform);
    }
};

// Names of the video capture sources, or the failing result.
HRESULT Cameras(const Libraries& mf, std::vector<std::u16string>* names, std::vector<std::u16string>* links) {
    IMFAttributes* attributes = nullptr;
    HRESULT hr = mf.create(&attributes, 1);
    if (FAILED(hr)) return hr;
    attributes->SetGUID(MF_DEVSOURCE_ATTRIBUTE_SOURCE_TYPE, MF_DEVSOURCE_ATTRIBUTE_SOURCE_TYPE_VIDCAP_GUID);
    IMFActivate** sources = nullptr;
    UINT32 count = 0;
    hr = mf.enumerate(attributes, &sources, &count);
    attributes->Release();
    if (FAILED(hr)) return hr;
    for (UINT32 i = 0; i < count; ++i) {
        LPWSTR text = nullptr;
        UINT32 length = 0;
        if (SUCCEEDED(sources[i]->GetAllocatedString(MF_DEVSOURCE_ATTRIBUTE_FRIENDLY_NAME, &text, &length))) {
            names->push_back(std::u16string(text, length));
            CoTaskMemFree(text);
        }
        if (SUCCEEDED(sources[i]->GetAllocatedString(MF_DEVSOURCE_ATTRIBUTE_SOURCE_TYPE_VIDCAP_SYMBOLIC_LINK, &text,
                                                     &length))) {
            links->push_back(std::u16string(text, length));
            CoTaskMemFree(text);
        }
        sources[i]->Release();
    }
    CoTaskMemFree(sources);
    return S_OK;
}

TEST(MediaFoundation, TheAttributeStoreKeepsItsValuesByKindAndLength) {
    Libraries mf;
    ASSERT_TRUE(mf.create);
    IMFAttributes* attributes = nullptr;
    ASSERT_EQ(mf.create(&attributes, 1), S_OK);
    GUID type{};
    EXPECT_EQ(attributes->GetGUID(MF_DEVSOURCE_ATTRIBUTE_SOURCE_TYPE, &type), MF_E_ATTRIBUTENOTFOUND);
    ASSERT_EQ(attributes->SetString(MF_DEVSOURCE_ATTRIBUTE_FRIENDLY_NAME, u"Cam"), S_OK);
    EXPECT_EQ(attributes->GetGUID(MF_DEVSOURCE_ATTRIBUTE_FRIENDLY_NAME, &type), MF_E_INVALIDTYPE);
    UINT32 length = 0;
    EXPECT_EQ(attributes->GetStringLength(MF_DEVSOURCE_ATTRIBUTE_FRIENDLY_NAME, &length), S_OK);
    EXPECT_EQ(length, 3u);
    WCHAR buffer[4] = {};
    EXPECT_EQ(attributes->GetString(MF_DEVSOURCE_ATTRIBUTE_FRIENDLY_NAME, buffer, 3, &length), E_NOT_SUFFICIENT_BUFFER);
    EXPECT_EQ(attributes->GetString(MF_DEVSOURCE_ATTRIBUTE_FRIENDLY_NAME, buffer, 4, &length), S_OK);
    EXPECT_EQ(std::u16string(buffer), u"Cam");
    UINT32 count = 0;
    EXPECT_EQ(attributes->GetCount(&count), S_OK);
    EXPECT_EQ(count, 1u);
    IMFActivate* wrong = nullptr;
    EXPECT_EQ(attributes->QueryInterface(IID_IMFActivate, reinterpret_cast<void**>(&wrong)), E_NOINTERFACE);
    EXPECT_EQ(attributes->Release(), 0u);
}

TEST(MediaFoundation, CamerasOfTheMachineAreTheVideoCaptureSources) {
    Libraries mf;
    ASSERT_TRUE(mf.create && mf.enumerate);
    std::vector<std::u16string> names, links;
    ASSERT_EQ(Cameras(mf, &names, &links), S_OK);
    EXPECT_TRUE(names.empty()) << "the default machine has no camera";

    nlohmann::json machine = valtor::machine::ReadMachineJson();
    machine["cameras"] = {{{"name", "Valtor Cam"}, {"symbolicLink", "\\\\?\\usb#1"}}, {{"name", "Valtor Cam"}}, 7};
    ASSERT_TRUE(valtor::machine::WriteFileAtomically(valtor::machine::MachineJsonPath(), machine.dump()));
    ASSERT_EQ(Cameras(mf, &names, &links), S_OK);
    EXPECT_EQ(names, (std::vector<std::u16string>{u"Valtor Cam", u"Valtor Cam", u"Camera 2"}));
    ASSERT_EQ(links.size(), 3u);
    EXPECT_EQ(links[0], u"\\\\?\\usb#1");
    EXPECT_NE(links[1], links[2]);

    // Anything but the video capture type is refused.
    IMFAttributes* attributes = nullptr;
    ASSERT_EQ(mf.create(&attributes, 1), S_OK);
    IMFActivate** sources = nullptr;
    UINT32 count = 0;
    EXPECT_EQ(mf.enumerate(attributes, &sources, &count), MF_E_ATTRIBUTENOTFOUND);
    attributes->SetGUID(MF_DEVSOURCE_ATTRIBUTE_SOURCE_TYPE, MF_DEVSOURCE_ATTRIBUTE_FRIENDLY_NAME);
    EXPECT_EQ(mf.enumerate(attributes, &sources, &count), E_INVALIDARG);
    EXPECT_EQ(mf.enumerate(nullptr, &sources, &count), E_POINTER);
    attributes->Release();
}

} // namespace
