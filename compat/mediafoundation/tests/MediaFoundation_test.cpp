// The Media Foundation libraries as a program loads them by name: the
// attribute store's values, the cameras of machine.json as video capture
// sources with their names and links, and the source reader's types and
// frames, read synchronously and through the asynchronous callback.
#include <gtest/gtest.h>

#include <windows.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "machine/MachineJson.h"
#include "machine/MachineRoot.h"
#include "mediafoundation/mfapi.h"

namespace {

// Members initialize in declaration order, so a module handle must stand above the functions
// looked up in it. A library or export that is not found leaves a null pointer, which the tests
// assert on before calling.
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
    HMODULE readwrite = LoadLibraryW(u"mfreadwrite.dll");
    // Converts through a generic function pointer type, as the two lookups above do by hand.
    template <typename F> F Find(HMODULE module, const char* name) const {
        return module ? reinterpret_cast<F>(reinterpret_cast<void (*)()>(GetProcAddress(module, name))) : nullptr;
    }
    PFN_MFCreateSourceReaderFromMediaSource createReader =
        Find<PFN_MFCreateSourceReaderFromMediaSource>(readwrite, "MFCreateSourceReaderFromMediaSource");
    PFN_MFGetStrideForBitmapInfoHeader stride =
        Find<PFN_MFGetStrideForBitmapInfoHeader>(platform, "MFGetStrideForBitmapInfoHeader");
    // Objects made by the libraries run their code, so a test has to release them before this
    // destructor.
    ~Libraries() {
        if (readwrite) FreeLibrary(readwrite);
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
            // The string was allocated for the caller, who frees it with the COM task allocator.
            CoTaskMemFree(text);
        }
        if (SUCCEEDED(sources[i]->GetAllocatedString(MF_DEVSOURCE_ATTRIBUTE_SOURCE_TYPE_VIDCAP_SYMBOLIC_LINK, &text,
                                                     &length))) {
            links->push_back(std::u16string(text, length));
            CoTaskMemFree(text);
        }
        sources[i]->Release();
    }
    // Frees just the array; its sources were released one by one above. With no camera the pointer
    // is null, which CoTaskMemFree accepts.
    CoTaskMemFree(sources);
    return S_OK;
}

TEST(MediaFoundation, TheAttributeStoreKeepsItsValuesByKindAndLength) {
    Libraries mf;
    ASSERT_TRUE(mf.create);
    IMFAttributes* attributes = nullptr;
    ASSERT_EQ(mf.create(&attributes, 1), S_OK);
    GUID type{};
    // A missing key and a key holding another kind of value are told apart: here nothing is stored
    // yet, below the key holds a string.
    EXPECT_EQ(attributes->GetGUID(MF_DEVSOURCE_ATTRIBUTE_SOURCE_TYPE, &type), MF_E_ATTRIBUTENOTFOUND);
    ASSERT_EQ(attributes->SetString(MF_DEVSOURCE_ATTRIBUTE_FRIENDLY_NAME, u"Cam"), S_OK);
    EXPECT_EQ(attributes->GetGUID(MF_DEVSOURCE_ATTRIBUTE_FRIENDLY_NAME, &type), MF_E_INVALIDTYPE);
    UINT32 length = 0;
    EXPECT_EQ(attributes->GetStringLength(MF_DEVSOURCE_ATTRIBUTE_FRIENDLY_NAME, &length), S_OK);
    // The length leaves out the terminator, but the buffer must hold it: "Cam" fails with 3
    // characters and fits in 4.
    EXPECT_EQ(length, 3u);
    WCHAR buffer[4] = {};
    EXPECT_EQ(attributes->GetString(MF_DEVSOURCE_ATTRIBUTE_FRIENDLY_NAME, buffer, 3, &length), E_NOT_SUFFICIENT_BUFFER);
    EXPECT_EQ(attributes->GetString(MF_DEVSOURCE_ATTRIBUTE_FRIENDLY_NAME, buffer, 4, &length), S_OK);
    EXPECT_EQ(std::u16string(buffer), u"Cam");
    UINT32 count = 0;
    EXPECT_EQ(attributes->GetCount(&count), S_OK);
    // The failed lookups above must not have added entries.
    EXPECT_EQ(count, 1u);
    IMFActivate* wrong = nullptr;
    // A plain attribute store must not pass itself off as an activation object.
    EXPECT_EQ(attributes->QueryInterface(IID_IMFActivate, reinterpret_cast<void**>(&wrong)), E_NOINTERFACE);
    // A count of 0 shows that none of the calls kept a reference.
    EXPECT_EQ(attributes->Release(), 0u);
}

TEST(MediaFoundation, CamerasOfTheMachineAreTheVideoCaptureSources) {
    Libraries mf;
    ASSERT_TRUE(mf.create && mf.enumerate);
    std::vector<std::u16string> names, links;
    ASSERT_EQ(Cameras(mf, &names, &links), S_OK);
    // The lists stay empty here, so the next call's appended results can be compared whole.
    EXPECT_TRUE(names.empty()) << "the default machine has no camera";

    nlohmann::json machine = valtor::machine::ReadMachineJson();
    // Three cases: a full entry, one without a link, and one that is not an object at all. The
    // last still counts as a camera and gets the default name with its index, "Camera 2".
    machine["cameras"] = {{{"name", "Valtor Cam"}, {"symbolicLink", "\\\\?\\usb#1"}}, {{"name", "Valtor Cam"}}, 7};
    ASSERT_TRUE(valtor::machine::WriteFileAtomically(valtor::machine::MachineJsonPath(), machine.dump()));
    ASSERT_EQ(Cameras(mf, &names, &links), S_OK);
    EXPECT_EQ(names, (std::vector<std::u16string>{u"Valtor Cam", u"Valtor Cam", u"Camera 2"}));
    ASSERT_EQ(links.size(), 3u);
    EXPECT_EQ(links[0], u"\\\\?\\usb#1");
    // Default links carry the camera's index, so two cameras without one, even with equal names,
    // stay distinct.
    EXPECT_NE(links[1], links[2]);

    // Anything but the video capture type is refused.
    IMFAttributes* attributes = nullptr;
    ASSERT_EQ(mf.create(&attributes, 1), S_OK);
    IMFActivate** sources = nullptr;
    UINT32 count = 0;
    // Without a source type the store's own lookup failure is passed on.
    EXPECT_EQ(mf.enumerate(attributes, &sources, &count), MF_E_ATTRIBUTENOTFOUND);
    // Any GUID other than the video capture one will do as the wrong value.
    attributes->SetGUID(MF_DEVSOURCE_ATTRIBUTE_SOURCE_TYPE, MF_DEVSOURCE_ATTRIBUTE_FRIENDLY_NAME);
    EXPECT_EQ(mf.enumerate(attributes, &sources, &count), E_INVALIDARG);
    EXPECT_EQ(mf.enumerate(nullptr, &sources, &count), E_POINTER);
    attributes->Release();
}

// Writes the cameras into machine.json and activates the first as a media
// source; null when that fails.
IMFMediaSource* FirstCamera(const Libraries& mf, const nlohmann::json& cameras) {
    // Reads the whole file first so that settings other than the cameras survive the rewrite. The
    // new list stays in place for later calls.
    nlohmann::json machine = valtor::machine::ReadMachineJson();
    machine["cameras"] = cameras;
    if (!valtor::machine::WriteFileAtomically(valtor::machine::MachineJsonPath(), machine.dump())) return nullptr;
    IMFAttributes* attributes = nullptr;
    if (FAILED(mf.create(&attributes, 1))) return nullptr;
    attributes->SetGUID(MF_DEVSOURCE_ATTRIBUTE_SOURCE_TYPE, MF_DEVSOURCE_ATTRIBUTE_SOURCE_TYPE_VIDCAP_GUID);
    IMFActivate** sources = nullptr;
    UINT32 count = 0;
    const HRESULT hr = mf.enumerate(attributes, &sources, &count);
    attributes->Release();
    if (FAILED(hr)) return nullptr;
    IMFMediaSource* source = nullptr;
    // A failed activation leaves source null, which is what the caller checks. On success the
    // caller owns the reference.
    if (count > 0) sources[0]->ActivateObject(IID_IMFMediaSource, reinterpret_cast<void**>(&source));
    // All sources are released, the activated one too; the media source has to live on its own
    // reference.
    for (UINT32 i = 0; i < count; ++i) sources[i]->Release();
    CoTaskMemFree(sources);
    return source;
}

GUID Subtype(IMFMediaType* type) {
    GUID subtype{};
    type->GetGUID(MF_MT_SUBTYPE, &subtype);
    return subtype;
}

// The bytes of a sample's one buffer.
std::vector<BYTE> Bytes(IMFSample* sample) {
    IMFMediaBuffer* buffer = nullptr;
    if (FAILED(sample->GetBufferByIndex(0, &buffer))) return {};
    BYTE* data = nullptr;
    DWORD length = 0;
    buffer->Lock(&data, nullptr, &length);
    // Copied before Unlock and Release, after which the pointer must not be used.
    std::vector<BYTE> bytes(data, data + length);
    buffer->Unlock();
    buffer->Release();
    return bytes;
}

TEST(MediaFoundation, AReaderOffersTheCamerasFormatsAndTakesOnlyThose) {
    Libraries mf;
    ASSERT_TRUE(mf.createReader);
    // H264 has no format code, so the reader should drop it and close the gap: three types from
    // four names.
    IMFMediaSource* source = FirstCamera(
        mf, {{{"name", "Cam"}, {"formats", {"MJPG", "YUY2", "H264", "RGB32"}}, {"width", 64}, {"height", 48}}});
    ASSERT_TRUE(source);
    IMFSourceReader* reader = nullptr;
    ASSERT_EQ(mf.createReader(source, nullptr, &reader), S_OK);
    // The reader holds its own reference, so the source can go now.
    source->Release();

    const GUID offered[] = {MFVideoFormat_MJPG, MFVideoFormat_YUY2, MFVideoFormat_RGB32};
    for (DWORD i = 0; i < 3; ++i) {
        IMFMediaType* type = nullptr;
        ASSERT_EQ(reader->GetNativeMediaType(MF_SOURCE_READER_FIRST_VIDEO_STREAM, i, &type), S_OK) << i;
        EXPECT_TRUE(Subtype(type) == offered[i]) << i;
        UINT64 size = 0;
        EXPECT_EQ(type->GetUINT64(MF_MT_FRAME_SIZE, &size), S_OK);
        EXPECT_EQ(size, (UINT64{64} << 32) | 48);
        type->Release();
    }
    IMFMediaType* none = nullptr;
    // The index after the last type ends the enumeration with its own code, different from that of
    // a bad stream.
    EXPECT_EQ(reader->GetNativeMediaType(MF_SOURCE_READER_FIRST_VIDEO_STREAM, 3, &none), MF_E_NO_MORE_TYPES);
    EXPECT_EQ(reader->GetNativeMediaType(1, 0, &none), MF_E_INVALIDSTREAMNUMBER);

    // Without converters, a format the camera does not send is refused.
    IMFMediaType* wanted = nullptr;
    // Index 2 is RGB32. This is a copy, so the edits below do not alter the reader's list.
    ASSERT_EQ(reader->GetNativeMediaType(0, 2, &wanted), S_OK);
    wanted->SetGUID(MF_MT_SUBTYPE, MFVideoFormat_NV12);
    EXPECT_EQ(reader->SetCurrentMediaType(MF_SOURCE_READER_FIRST_VIDEO_STREAM, nullptr, wanted), MF_E_INVALIDMEDIATYPE);
    wanted->SetGUID(MF_MT_SUBTYPE, MFVideoFormat_RGB32);
    // Right subtype, wrong size: nothing is scaled, so this is refused as well.
    wanted->SetUINT64(MF_MT_FRAME_SIZE, (UINT64{640} << 32) | 480);
    EXPECT_EQ(reader->SetCurrentMediaType(0, nullptr, wanted), MF_E_INVALIDMEDIATYPE);
    wanted->SetUINT64(MF_MT_FRAME_SIZE, (UINT64{64} << 32) | 48);
    EXPECT_EQ(reader->SetCurrentMediaType(0, nullptr, wanted), S_OK);
    wanted->Release();
    IMFMediaType* current = nullptr;
    ASSERT_EQ(reader->GetCurrentMediaType(0, &current), S_OK);
    EXPECT_TRUE(Subtype(current) == MFVideoFormat_RGB32);
    current->Release();

    // Frames are top-down BGRA: the white bar starts at x 0 and moves on by 8.
    for (int frame = 0; frame < 2; ++frame) {
        IMFSample* sample = nullptr;
        // Starting at 9 shows that the read accepts both pointers with values in them.
        DWORD stream = 9, flags = 9;
        LONGLONG time = -1;
        ASSERT_EQ(reader->ReadSample(0, 0, &stream, &flags, &time, &sample), S_OK);
        // The synchronous reader counts from 0: frame 1 is at 333333.
        EXPECT_EQ(time, frame * 10000000LL / 30);
        const std::vector<BYTE> bytes = Bytes(sample);
        sample->Release();
        ASSERT_EQ(bytes.size(), 64u * 4 * 48);
        auto pixel = [&](int x, int y) {
            // Reorders the stored B, G, R, A into R, G, B, A for comparison.
            const BYTE* p = &bytes[(y * 64 + x) * 4];
            return std::vector<int>{p[2], p[1], p[0], p[3]};
        };
        // The bar is 64 / 8 = 8 pixels wide, so frame 1 is white from x 8 to 15 and x 16 is field
        // again. Rows 47 and 0 are sampled to show that it runs the full height.
        const int bar = frame * 8;
        EXPECT_EQ(pixel(bar, 47), (std::vector<int>{255, 255, 255, 255})) << frame;
        EXPECT_EQ(pixel(bar + 7, 0), (std::vector<int>{255, 255, 255, 255})) << frame;
        EXPECT_EQ(pixel(bar + 8, 0), (std::vector<int>{230, 40, 180, 255})) << frame;
        EXPECT_EQ(pixel(63, 20), (std::vector<int>{230, 40, 180, 255})) << frame;
    }
    EXPECT_EQ(reader->Release(), 0u);
}

TEST(MediaFoundation, StridesOfTheCameraFormats) {
    Libraries mf;
    ASSERT_TRUE(mf.stride);
    // RGB24 rows round up to 4 bytes, so widths 3 and 4 both give 12. RGB32 at 641 is 641 * 4 =
    // 2564.
    struct Case {
        GUID format;
        DWORD width;
        LONG stride;
    } const cases[] = {{MFVideoFormat_RGB32, 641, 2564},
                       {MFVideoFormat_RGB24, 3, 12},
                       {MFVideoFormat_RGB24, 4, 12},
                       {MFVideoFormat_AYUV, 10, 40},
                       {MFVideoFormat_YUY2, 10, 20},
                       {MFVideoFormat_UYVY, 10, 20},
                       // An odd width of the packed formats ends in a whole pair.
                       {MFVideoFormat_YUY2, 11, 24},
                       {MFVideoFormat_UYVY, 1, 4},
                       {MFVideoFormat_NV12, 10, 10}};
    for (const Case& c : cases) {
        LONG stride = 0;
        EXPECT_EQ(mf.stride(c.format.Data1, c.width, &stride), S_OK);
        EXPECT_EQ(stride, c.stride) << std::hex << c.format.Data1 << " " << std::dec << c.width;
    }
    LONG stride = 0;
    // A compressed format has no rows and therefore no stride.
    EXPECT_EQ(mf.stride(MFVideoFormat_MJPG.Data1, 10, &stride), MF_E_INVALIDMEDIATYPE);
}

// Counts the samples that come, asks for the next after each, and lets the
// reader go from within the callback after `releaseAfter` of them.
class Collector final : public IMFSourceReaderCallback {
public:
    HRESULT WINAPI QueryInterface(REFIID iid, void** object) override {
        if (!(iid == IID_IUnknown) && !(iid == IID_IMFSourceReaderCallback)) return E_NOINTERFACE;
        AddRef();
        *object = static_cast<IMFSourceReaderCallback*>(this);
        return S_OK;
    }
    ULONG WINAPI AddRef() override { return ++refs; }
    // Does not delete: the object lives on the test's stack, and refs is there to be inspected.
    ULONG WINAPI Release() override { return --refs; }
    HRESULT WINAPI OnReadSample(HRESULT status, DWORD, DWORD, LONGLONG time, IMFSample* sample) override {
        std::unique_lock<std::mutex> lock(mutex);
        // An 8 x 4 YUY2 frame has 16 bytes a row, 64 in all. A failed or wrongly sized sample is
        // not counted.
        if (status == S_OK && sample && Bytes(sample).size() == 8u * 2 * 4) times.push_back(time);
        // The reader is picked under the lock but called after it, so this mutex is not held while
        // the reader takes its own. Clearing the member marks the reader as gone for later
        // callbacks.
        IMFSourceReader* next = reader;
        if (int(times.size()) == releaseAfter) reader = nullptr;
        lock.unlock();
        changed.notify_all();
        if (!next) return S_OK;
        // Reading times without the lock works because this thread is the one that adds to it.
        if (int(times.size()) == releaseAfter)
            next->Release();
        else
            next->ReadSample(0, 0, nullptr, nullptr, nullptr, nullptr);
        return S_OK;
    }
    HRESULT WINAPI OnFlush(DWORD) override { return S_OK; }
    HRESULT WINAPI OnEvent(DWORD, IMFMediaEvent*) override { return S_OK; }

    bool WaitFor(size_t count) {
        std::unique_lock<std::mutex> lock(mutex);
        // The five-second limit turns a lost callback into a failed test instead of a hang.
        return changed.wait_for(lock, std::chrono::seconds(5), [&] { return times.size() >= count; });
    }

    std::atomic<ULONG> refs{1};
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<LONGLONG> times;
    IMFSourceReader* reader = nullptr;
    // The default of -1 equals no count, so the callback keeps asking and the test itself must
    // release the reader.
    int releaseAfter = -1;
};

TEST(MediaFoundation, AsynchronousReadsComeToTheCallbackUntilTheReaderIsReleased) {
    Libraries mf;
    ASSERT_TRUE(mf.createReader);
    IMFMediaSource* source = FirstCamera(mf, {{{"formats", {"YUY2"}}, {"width", 8}, {"height", 4}, {"fps", 100}}});
    ASSERT_TRUE(source);
    // Covers both ends of a reader: -1 releases it from the test's thread, which joins the worker;
    // 3 releases it inside the third callback, where the worker has to be detached.
    for (const int releaseAfter : {-1, 3}) {
        Collector collector;
        collector.releaseAfter = releaseAfter;
        IMFAttributes* attributes = nullptr;
        ASSERT_EQ(mf.create(&attributes, 2), S_OK);
        attributes->SetUnknown(MF_SOURCE_READER_ASYNC_CALLBACK, &collector);
        attributes->SetUINT32(MF_READWRITE_DISABLE_CONVERTERS, 1);
        IMFSourceReader* reader = nullptr;
        ASSERT_EQ(mf.createReader(source, attributes, &reader), S_OK);
        attributes->Release();
        // May be set without the lock, since the worker makes no callback before the first
        // accepted read.
        collector.reader = reader;
        LONGLONG time = 0;
        IMFSample* sample = nullptr;
        // The refused read must not consume a frame; the check at the end expects the first sample
        // at time 0.
        EXPECT_EQ(reader->ReadSample(0, 0, nullptr, nullptr, &time, &sample), E_INVALIDARG);
        ASSERT_EQ(reader->ReadSample(0, 0, nullptr, nullptr, nullptr, nullptr), S_OK);
        ASSERT_TRUE(collector.WaitFor(3)) << releaseAfter;
        if (releaseAfter < 0) {
            {
                std::lock_guard<std::mutex> guard(collector.mutex);
                // Cleared first so that a later callback stops asking for samples from the reader
                // being released.
                collector.reader = nullptr;
            }
            // The destructor waits for a callback still running, so none comes after this line.
            EXPECT_EQ(reader->Release(), 0u);
        }
        // Once the reader is gone no sample comes, and its hold on the callback ends.
        for (int i = 0; i < 500 && collector.refs != 1; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        EXPECT_EQ(collector.refs, 1u) << releaseAfter;
        std::lock_guard<std::mutex> guard(collector.mutex);
        const std::vector<LONGLONG> seen = collector.times;
        ASSERT_GE(seen.size(), 3u);
        if (releaseAfter > 0) {
            // One read is outstanding at a time and the third callback asks for no more, so
            // exactly three arrive.
            EXPECT_EQ(seen.size(), 3u);
        }
        // At 100 frames a second a frame lasts 100000 units. Each new reader counts from 0 again,
        // although both share one source.
        for (size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i], LONGLONG(i) * 100000) << i;
    }
    source->Release();
}

} // namespace
