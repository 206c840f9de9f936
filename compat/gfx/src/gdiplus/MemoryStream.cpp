// The shell's memory stream: a copy of the bytes it was made from, grown by
// writes past its end.
#include <algorithm>
#include <cstring>
#include <vector>

#include "d3d11/ComObject.h"
#include "gfx/stream.h"

extern "C" const IID IID_IStream = {0x0000000C, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

namespace gfx {
namespace {

constexpr uint64_t kMaxStream = 0xFFFFFFFFull;

// position_ may lie beyond the end of bytes_: reading there yields nothing, and writing there
// fills the gap.
class MemoryStream final : public ComObject<IStream> {
public:
    // A null data gives an empty stream whatever size says.
    MemoryStream(const BYTE* data, UINT size) : bytes_(data, data + (data ? size : 0)) {}
    HRESULT WINAPI QueryInterface(REFIID iid, void** object) override {
        return Answer(iid, object, {&IID_IUnknown, &IID_IStream}, static_cast<IStream*>(this));
    }
    HRESULT WINAPI Read(void* buffer, ULONG size, ULONG* read) override {
        if (!buffer && size) return STG_E_INVALIDPOINTER;
        // The comparison comes first because the subtraction would wrap when the position is past
        // the end.
        const size_t left = position_ < bytes_.size() ? bytes_.size() - position_ : 0;
        const ULONG n = ULONG(std::min<size_t>(size, left));
        if (n) std::memcpy(buffer, bytes_.data() + position_, n);
        position_ += n;
        if (read) *read = n;
        // A short read is still a success code, so callers looking for the end must check the
        // count, as the Bitmap constructor does.
        return n == size ? S_OK : S_FALSE;
    }
    HRESULT WINAPI Write(const void* buffer, ULONG size, ULONG* written) override {
        if (!buffer && size) return STG_E_INVALIDPOINTER;
        // Checked before anything changes, so a refused write leaves contents and position alone.
        if (position_ + size > kMaxStream) return STG_E_MEDIUMFULL;
        // resize fills with zeros: with 4 bytes held and the position at 10, writing 2 makes 12
        // bytes, of which 4 to 9 are zero.
        if (position_ + size > bytes_.size()) bytes_.resize(position_ + size);
        if (size) std::memcpy(bytes_.data() + position_, buffer, size);
        position_ += size;
        if (written) *written = size;
        return S_OK;
    }
    HRESULT WINAPI Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) override {
        int64_t base = 0;
        switch (origin) {
        case STREAM_SEEK_SET: base = 0; break;
        case STREAM_SEEK_CUR: base = int64_t(position_); break;
        case STREAM_SEEK_END: base = int64_t(bytes_.size()); break;
        default: return STG_E_INVALIDFUNCTION;
        }
        const int64_t target = base + move.QuadPart;
        // Seeking past the end is allowed and does not lengthen the stream; only a later write
        // does. A refused move keeps the old position.
        if (target < 0 || uint64_t(target) > kMaxStream) return STG_E_INVALIDFUNCTION;
        position_ = size_t(target);
        if (position) position->QuadPart = uint64_t(position_);
        return S_OK;
    }
    HRESULT WINAPI SetSize(ULARGE_INTEGER size) override {
        if (size.QuadPart > kMaxStream) return STG_E_MEDIUMFULL;
        // Growing adds zeros, shrinking cuts the tail, and position_ stays put even if it is now
        // past the end.
        bytes_.resize(size_t(size.QuadPart));
        return S_OK;
    }
    HRESULT WINAPI Stat(STATSTG* statistics, DWORD) override {
        if (!statistics) return STG_E_INVALIDPOINTER;
        // The name stays null whatever flag was passed, so the caller has no string to free.
        std::memset(statistics, 0, sizeof *statistics);
        statistics->type = 2; // a stream
        statistics->cbSize.QuadPart = bytes_.size();
        return S_OK;
    }

private:
    std::vector<uint8_t> bytes_;
    size_t position_ = 0;
};

} // namespace
} // namespace gfx

extern "C" IStream* WINAPI SHCreateMemStream(const BYTE* data, UINT size) { return new gfx::MemoryStream(data, size); }
