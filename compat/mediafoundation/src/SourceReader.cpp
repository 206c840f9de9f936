/*
 * Makes a reader that draws a camera's frames on request. NewSourceReader parses the source's
 * format list into native types and hands them to SourceReader, which takes size and rate from the
 * first; afterwards the format alone can change. Without a callback, ReadSample draws a frame and
 * returns it at once. With one, it just counts a request, and the Deliver thread answers requests
 * one at a time at the frame rate. Both ways call ReaderState::NextSample with the state's mutex
 * held, so a frame number is used once.
 */
#include "SourceReader.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "AttributeStore.h"
#include "FramePattern.h"

namespace mediafoundation {

namespace {

class MemoryBuffer final : public IMFMediaBuffer {
public:
    // length_ reads bytes_ after the move into it, which works because bytes_ is declared first.
    explicit MemoryBuffer(std::vector<BYTE> bytes) : bytes_(std::move(bytes)), length_(DWORD(bytes_.size())) {}
    HRESULT WINAPI QueryInterface(REFIID iid, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        if (!(iid == IID_IUnknown)) return E_NOINTERFACE;
        AddRef();
        *object = static_cast<IUnknown*>(this);
        return S_OK;
    }
    ULONG WINAPI AddRef() override { return ++refs_; }
    ULONG WINAPI Release() override {
        // The count is copied out because refs_ is gone after the delete.
        const ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }
    // Hands out the vector's own storage. The vector is not resized after construction, so the
    // pointer stays good as long as the buffer is referenced.
    HRESULT WINAPI Lock(BYTE** data, DWORD* maxLength, DWORD* currentLength) override {
        if (!data) return E_POINTER;
        *data = bytes_.data();
        if (maxLength) *maxLength = DWORD(bytes_.size());
        if (currentLength) *currentLength = length_;
        return S_OK;
    }
    HRESULT WINAPI Unlock() override { return S_OK; }
    HRESULT WINAPI GetCurrentLength(DWORD* length) override {
        if (!length) return E_POINTER;
        *length = length_;
        return S_OK;
    }
    HRESULT WINAPI SetCurrentLength(DWORD length) override {
        // The used length may shrink or grow within the allocation, but not past it.
        if (length > bytes_.size()) return E_INVALIDARG;
        length_ = length;
        return S_OK;
    }
    HRESULT WINAPI GetMaxLength(DWORD* length) override {
        if (!length) return E_POINTER;
        *length = DWORD(bytes_.size());
        return S_OK;
    }

private:
    ~MemoryBuffer() = default;
    std::vector<BYTE> bytes_;
    DWORD length_;
    // A new object starts with its creator's reference.
    std::atomic<ULONG> refs_{1};
};

class Sample final : public AttributeStore<IMFSample> {
public:
    // Takes over the caller's reference to the buffer instead of adding one; the destructor gives
    // it back.
    Sample(IMFMediaBuffer* buffer, LONGLONG time) : buffer_(buffer), time_(time) {}
    HRESULT WINAPI GetSampleTime(LONGLONG* time) override {
        if (!time) return E_POINTER;
        *time = time_;
        return S_OK;
    }
    HRESULT WINAPI GetBufferCount(DWORD* count) override {
        if (!count) return E_POINTER;
        *count = 1;
        return S_OK;
    }
    HRESULT WINAPI GetBufferByIndex(DWORD index, IMFMediaBuffer** buffer) override {
        if (!buffer) return E_POINTER;
        *buffer = nullptr;
        if (index != 0) return E_INVALIDARG;
        // The caller gets a reference of its own, so the buffer can outlive the sample.
        buffer_->AddRef();
        *buffer = buffer_;
        return S_OK;
    }

private:
    ~Sample() override { buffer_->Release(); }
    IMFMediaBuffer* buffer_;
    LONGLONG time_;
};

// Stream 0 and the "first video stream" constant both name the single stream.
bool IsVideoStream(DWORD index) { return index == 0 || index == MF_SOURCE_READER_FIRST_VIDEO_STREAM; }

// What the reader and its delivery thread share; the thread keeps it alive
// after a reader released from within its own callback.
struct ReaderState {
    std::mutex mutex;
    std::condition_variable wake;
    bool stop = false;
    // Reads asked for but not yet answered; used with a callback.
    int pending = 0;
    DWORD format = 0;
    DWORD width = 0, height = 0, fps = 30;
    uint64_t frame = 0;
    IMFSourceReaderCallback* callback = nullptr;

    ~ReaderState() {
        if (callback) callback->Release();
    }

    // Call with the mutex held: it advances frame and reads the format, which SetCurrentMediaType
    // may change.
    IMFSample* NextSample() {
        // The number is taken before anything is allocated, so a failed frame is skipped, not
        // repeated.
        const uint64_t number = frame++;
        auto* buffer = new (std::nothrow) MemoryBuffer(DrawFrame(format, width, height, number));
        if (!buffer) return nullptr;
        // Time is in units of 100 nanoseconds, computed from the frame number so that rounding
        // does not add up: at 30 frames a second, frame 1 is at 333333 and frame 3 at 1000000.
        auto* sample = new (std::nothrow) Sample(buffer, LONGLONG(number * 10000000 / fps));
        // No sample took over the buffer's reference, so it is dropped here.
        if (!sample) buffer->Release();
        return sample;
    }
};

// Holds the state by value, so the state and its callback reference last until this thread
// returns, even if the reader is already gone.
void Deliver(std::shared_ptr<ReaderState> state) {
    auto due = std::chrono::steady_clock::now();
    std::unique_lock<std::mutex> lock(state->mutex);
    for (;;) {
        state->wake.wait(lock, [&] { return state->stop || state->pending > 0; });
        if (state->stop) return;
        // Sleeps until the frame is due with the mutex released. New reads may wake it, but the
        // predicate sends it back to sleep; it returns true just for a stop.
        if (state->wake.wait_until(lock, due, [&] { return state->stop; })) return;
        // The next frame is due one period on, 33333 microseconds at 30 frames a second. After an
        // idle spell or a slow callback, due moves up to now, so queued reads are not fired in a
        // burst to catch up.
        due = std::max(due + std::chrono::microseconds(1000000 / state->fps), std::chrono::steady_clock::now());
        --state->pending;
        IMFSample* sample = state->NextSample();
        LONGLONG time = 0;
        if (sample) sample->GetSampleTime(&time);
        // The callback may call ReadSample or release the reader, and both lock this mutex;
        // holding it here would deadlock.
        lock.unlock();
        state->callback->OnReadSample(sample ? S_OK : E_OUTOFMEMORY, 0, 0, time, sample);
        // The callback must add its own reference to keep the sample beyond the call.
        if (sample) sample->Release();
        lock.lock();
    }
}

class SourceReader final : public IMFSourceReader {
public:
    // Takes over the references in natives, which must not be empty, and adds its own to source
    // and callback.
    SourceReader(IMFMediaSource* source, std::vector<IMFMediaType*> natives, IMFSourceReaderCallback* callback)
        : source_(source), natives_(std::move(natives)), state_(std::make_shared<ReaderState>()) {
        source_->AddRef();
        UINT64 size = 0, rate = 0;
        natives_.front()->GetUINT64(MF_MT_FRAME_SIZE, &size);
        natives_.front()->GetUINT64(MF_MT_FRAME_RATE, &rate);
        // Size packs the width in the high 32 bits and the height in the low ones.
        state_->width = DWORD(size >> 32);
        state_->height = DWORD(size);
        // The high half of the rate is used; 0 becomes 30 because fps is a divisor later.
        state_->fps = DWORD(rate >> 32) ? DWORD(rate >> 32) : 30;
        current_ = natives_.front();
        current_->AddRef();
        state_->format = Subtype(current_).Data1;
        if (callback) {
            callback->AddRef();
            state_->callback = callback;
            // Started last, since Deliver reads the callback, rate and format set above.
            worker_ = std::thread(Deliver, state_);
        }
    }

    HRESULT WINAPI QueryInterface(REFIID iid, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        if (!(iid == IID_IUnknown)) return E_NOINTERFACE;
        AddRef();
        *object = static_cast<IUnknown*>(this);
        return S_OK;
    }
    ULONG WINAPI AddRef() override { return ++refs_; }
    ULONG WINAPI Release() override {
        const ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }

    HRESULT WINAPI GetNativeMediaType(DWORD stream, DWORD index, IMFMediaType** type) override {
        if (!type) return E_POINTER;
        *type = nullptr;
        if (!IsVideoStream(stream)) return MF_E_INVALIDSTREAMNUMBER;
        if (index >= natives_.size()) return MF_E_NO_MORE_TYPES;
        // Needs no lock: natives_ stays as constructed. The caller gets a copy and can edit it
        // without changing what the camera offers.
        return Copy(natives_[index], type);
    }

    HRESULT WINAPI GetCurrentMediaType(DWORD stream, IMFMediaType** type) override {
        if (!type) return E_POINTER;
        *type = nullptr;
        if (!IsVideoStream(stream)) return MF_E_INVALIDSTREAMNUMBER;
        std::lock_guard<std::mutex> guard(state_->mutex);
        return Copy(current_, type);
    }

    HRESULT WINAPI SetCurrentMediaType(DWORD stream, DWORD* /*reserved*/, IMFMediaType* type) override {
        if (!type) return E_POINTER;
        if (!IsVideoStream(stream)) return MF_E_INVALIDSTREAMNUMBER;
        GUID subtype{};
        if (FAILED(type->GetGUID(MF_MT_SUBTYPE, &subtype))) return MF_E_INVALIDMEDIATYPE;
        UINT64 size = 0;
        // A type without a frame size matches on subtype alone.
        const bool sized = SUCCEEDED(type->GetUINT64(MF_MT_FRAME_SIZE, &size));
        // The camera converts nothing: only what it offers is taken.
        for (IMFMediaType* native : natives_) {
            UINT64 nativeSize = 0;
            native->GetUINT64(MF_MT_FRAME_SIZE, &nativeSize);
            if (!(Subtype(native) == subtype) || (sized && size != nativeSize)) continue;
            std::lock_guard<std::mutex> guard(state_->mutex);
            // natives_ holds its own reference, so this release cannot destroy the type even when
            // native is already the current one.
            current_->Release();
            current_ = native;
            current_->AddRef();
            // Takes effect with the next frame drawn; reads already pending come in the new format
            // too.
            state_->format = subtype.Data1;
            return S_OK;
        }
        return MF_E_INVALIDMEDIATYPE;
    }

    HRESULT WINAPI ReadSample(DWORD stream, DWORD /*controlFlags*/, DWORD* actualStream, DWORD* streamFlags,
                              LONGLONG* timestamp, IMFSample** sample) override {
        if (!IsVideoStream(stream)) return MF_E_INVALIDSTREAMNUMBER;
        std::lock_guard<std::mutex> guard(state_->mutex);
        if (state_->callback) {
            // Results go to the callback, so out pointers are refused before the request is
            // counted.
            if (actualStream || streamFlags || timestamp || sample) return E_INVALIDARG;
            ++state_->pending;
            state_->wake.notify_all();
            return S_OK;
        }
        // A synchronous read does not wait for the frame rate; only the timestamps follow it.
        if (!sample || !timestamp) return E_POINTER;
        *sample = state_->NextSample();
        if (!*sample) return E_OUTOFMEMORY;
        (*sample)->GetSampleTime(timestamp);
        if (actualStream) *actualStream = 0;
        if (streamFlags) *streamFlags = 0;
        return S_OK;
    }

private:
    ~SourceReader() {
        {
            std::lock_guard<std::mutex> guard(state_->mutex);
            // Set under the mutex so the worker cannot check the flag, miss the change and then
            // sleep through the notification.
            state_->stop = true;
        }
        state_->wake.notify_all();
        if (worker_.joinable()) {
            // Released from the callback: the thread ends when the callback returns.
            if (worker_.get_id() == std::this_thread::get_id())
                worker_.detach();
            else
                worker_.join();
        }
        // current_ has a reference apart from the one in natives_, so both are released.
        current_->Release();
        for (IMFMediaType* native : natives_) native->Release();
        source_->Release();
    }

    static GUID Subtype(IMFMediaType* type) {
        GUID subtype{};
        type->GetGUID(MF_MT_SUBTYPE, &subtype);
        return subtype;
    }

    static HRESULT Copy(IMFMediaType* from, IMFMediaType** to) {
        IMFMediaType* copy = NewMediaType();
        if (!copy) return E_OUTOFMEMORY;
        from->CopyAllItems(copy);
        *to = copy;
        return S_OK;
    }

    IMFMediaSource* source_;
    std::vector<IMFMediaType*> natives_;
    IMFMediaType* current_ = nullptr;
    std::shared_ptr<ReaderState> state_;
    std::thread worker_;
    std::atomic<ULONG> refs_{1};
};

} // namespace

IMFSourceReader* NewSourceReader(IMFMediaSource* source, IMFAttributes* attributes, HRESULT* hr) {
    std::u16string formats;
    UINT32 length = 0;
    if (FAILED(*hr = source->GetStringLength(kCameraFormatsKey, &length))) return nullptr;
    // One extra character makes room for the terminator, which the second resize cuts off.
    formats.resize(length + 1);
    if (FAILED(*hr = source->GetString(kCameraFormatsKey, formats.data(), length + 1, &length))) return nullptr;
    formats.resize(length);
    UINT64 size = 0, rate = 0;
    source->GetUINT64(MF_MT_FRAME_SIZE, &size);
    source->GetUINT64(MF_MT_FRAME_RATE, &rate);

    std::vector<IMFMediaType*> natives;
    size_t start = 0;
    // The last name has no comma after it, so its end is the string's size and start then passes
    // it, ending the loop. An empty list yields one empty name, which has no code.
    while (start <= formats.size()) {
        const size_t comma = std::min(formats.find(u',', start), formats.size());
        const DWORD code = FormatCode(formats.substr(start, comma - start));
        // Moved on before the skip below, or an unknown name would loop forever.
        start = comma + 1;
        if (code == 0) continue;
        IMFMediaType* type = NewMediaType();
        if (!type) break;
        // The video subtypes used here differ in their first field alone, so any of them serves as
        // the template.
        GUID subtype = MFVideoFormat_RGB32;
        subtype.Data1 = code;
        type->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video);
        type->SetGUID(MF_MT_SUBTYPE, subtype);
        type->SetUINT64(MF_MT_FRAME_SIZE, size);
        type->SetUINT64(MF_MT_FRAME_RATE, rate);
        natives.push_back(type);
    }
    if (natives.empty()) {
        *hr = MF_E_INVALIDMEDIATYPE;
        return nullptr;
    }
    // Stays null without the attribute, which makes the reader synchronous.
    IMFSourceReaderCallback* callback = nullptr;
    if (attributes)
        attributes->GetUnknown(MF_SOURCE_READER_ASYNC_CALLBACK, IID_IMFSourceReaderCallback,
                               reinterpret_cast<void**>(&callback));
    auto* reader = new (std::nothrow) SourceReader(source, std::move(natives), callback);
    // Drops the reference GetUnknown gave; the reader has added its own by now.
    if (callback) callback->Release();
    *hr = reader ? S_OK : E_OUTOFMEMORY;
    return reader;
}

} // namespace mediafoundation
