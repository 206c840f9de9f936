// The driver-private escape channel: every escape is logged, checked for its
// envelope and header, and answered per code.
#include "Kernel.h"

#include "Bytes.h"

#include <algorithm>
#include <cstring>

namespace kmt {

namespace {

constexpr uint32_t kEnvelopeSize = 76;
constexpr uint32_t kEscapeHeaderSize = 128;
// A reply status for codes this driver does not handle.
constexpr uint32_t kEscapeStatusUnknownCode = 2;

} // namespace

NTSTATUS Kernel::Escape(const D3DKMT_ESCAPE* a) {
    if (a == nullptr || a->pPrivateDriverData == nullptr || a->Type != KMT_ESCAPE_DRIVERPRIVATE) {
        return KMT_STATUS_INVALID_PARAMETER;
    }
    std::lock_guard g(lock_);
    if (adapters_.count(a->hAdapter) == 0 || (a->hDevice != 0 && devices_.count(a->hDevice) == 0)) {
        return KMT_STATUS_INVALID_PARAMETER;
    }
    auto* data = static_cast<uint8_t*>(a->pPrivateDriverData);
    uint32_t size = a->PrivateDriverDataSize;
    KmtEscape entry{};
    entry.device = a->hDevice;
    entry.hardwareAccess = (a->Flags & KMT_ESCAPE_FLAG_HARDWARE_ACCESS) != 0;
    if (!catalogue_.emulation) {
        if (size < kEnvelopeSize || Dword(data, 0) != 2 || Dword(data, 4) != 0x10002 ||
            Dword(data, 72) != size - kEnvelopeSize) {
            return KMT_STATUS_INVALID_PARAMETER;
        }
        entry.enveloped = 1;
        entry.envelopeGpuIndex = Dword(data, 12);
        data += kEnvelopeSize;
        size -= kEnvelopeSize;
    }
    if (size < kEscapeHeaderSize || Dword(data, 0) != kEscapeHeaderSize || Dword(data, 4) != 0x10000) {
        return KMT_STATUS_INVALID_PARAMETER;
    }
    entry.code = Dword(data, 8);
    entry.packetSize = size;
    entry.context = a->hContext;
    std::memcpy(entry.packet, data, std::min<size_t>(size, sizeof entry.packet));
    escapes_.push_back(entry);

    uint32_t status = escapeReplyStatus_;
    if (status == 0) {
        const uint32_t sub = size >= 140 ? Dword(data, 136) : 0;
        if (entry.code == 0x3000000 && sub == 0xC0001F && size >= 192) {
            PutDword(data, 172, 250000); // engine clock, 10 kHz units
            PutDword(data, 180, 225000); // memory clock
        } else if (entry.code == 0x3000000 && sub == 0x400160 && size >= 284) {
            // Engine setup of a context: taken as sent.
        } else if (entry.code == 0x3008603 && size >= 212 && contexts_.count(a->hContext) == 1) {
            // A context's information: a value of its own and two flag bits.
            const uint64_t value = 0xC0000000000ull | a->hContext;
            std::memcpy(data + 200, &value, sizeof value);
            PutDword(data, 208, 0x1);
        } else if (entry.code == 0x3007503 && size >= 1192) {
            // A context's two strings: taken as sent.
        } else if (entry.code == 0x3008705 && size >= 264) {
            PutDword(data, 200, 0x1);
        } else if (entry.code == 0x3003f03 && size >= 264) {
            PutDword(data, 204, 1);
            PutDword(data, 208, 0);
        } else if (entry.code == 0x3008203 && size >= 264) {
            // Linked present mode: accepted as sent.
        } else if (entry.code == 0x1003503 && size >= 256) {
            // Page-table notices of the older interface: taken as sent.
        } else if ((entry.code == 0x1000503 && size >= 140) || (entry.code == 0x1001403 && size >= 188)) {
            // Full screen taken or given up, and the ownership state: the
            // logged packet is what tests read.
        } else if (const uint32_t privateStatus = AnswerPrivateDisplayEscape(entry.code, data, size, a->hDevice);
                   privateStatus != kNotADisplayEscape) {
            status = privateStatus;
        } else if (const uint32_t displayStatus =
                       AnswerDisplayEscape(entry.code, data, size, catalogue_, adapters_.at(a->hAdapter).desc);
                   displayStatus != kNotADisplayEscape) {
            status = displayStatus;
        } else if (const uint32_t memoryStatus =
                       AnswerMemoryEscape(entry.code, data, size, DescOf(a->hAdapter)->gpus.size());
                   memoryStatus != kNotAMemoryEscape) {
            status = memoryStatus;
        } else if (const uint32_t powerStatus = AnswerPowerEscape(entry.code, data, size, DescOf(a->hAdapter)->power);
                   powerStatus != kNotADisplayEscape) {
            status = powerStatus;
        } else if (const uint32_t registryStatus =
                       AnswerKmdRegistryEscape(entry.code, data, size, *DescOf(a->hAdapter));
                   registryStatus != kNotADisplayEscape) {
            status = registryStatus;
        } else if (entry.code == 0x1002403 && size >= 336) {
            // Retired address ranges: the simulated GPU holds none back, so
            // the batch comes back empty.
            uint64_t buffer = 0;
            std::memcpy(&buffer, data + 152, sizeof buffer);
            if (buffer != 0 && Dword(data, 144) >= 4) {
                std::memset(reinterpret_cast<void*>(buffer), 0, 4);
            }
            PutDword(data, 272, 0);
            PutDword(data, 276, 0);
            PutDword(data, 280, 0);
        } else {
            status = kEscapeStatusUnknownCode;
        }
    }
    PutDword(data, 72, status);
    return KMT_STATUS_SUCCESS;
}

uint32_t Kernel::EscapeCount() {
    std::lock_guard g(lock_);
    return static_cast<uint32_t>(escapes_.size());
}

bool Kernel::GetEscape(uint32_t index, KmtEscape* out) {
    std::lock_guard g(lock_);
    if (index >= escapes_.size() || out == nullptr) {
        return false;
    }
    *out = escapes_[index];
    return true;
}

void Kernel::SetEscapeReplyStatus(uint32_t status) {
    std::lock_guard g(lock_);
    escapeReplyStatus_ = status;
}

} // namespace kmt
