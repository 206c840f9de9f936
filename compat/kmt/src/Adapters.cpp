// Adapters opened by device name, and what the kernel reports of them:
// driver model, adapter type, the private information blocks and registry
// values under the adapter's key.
#include "Kernel.h"

#include "AdapterInfo.h"
#include "Bytes.h"
#include "Desktops.h"

#include <cstring>

namespace kmt {

// Each successful open adds its own entry under a new handle, so one device name can be open
// several times and each handle is closed separately. The name must match a catalogue path
// exactly, including case. The output fields are written only on success.
NTSTATUS Kernel::OpenAdapter(D3DKMT_OPENADAPTERFROMDEVICENAME* a) {
    if (a == nullptr || a->pDeviceName == nullptr) {
        return KMT_STATUS_INVALID_PARAMETER;
    }
    std::lock_guard g(lock_);
    const std::u16string name(a->pDeviceName);
    for (size_t i = 0; i < catalogue_.adapters.size(); ++i) {
        if (catalogue_.adapters[i].path == name) {
            const D3DKMT_HANDLE h = NewHandle();
            // An adapter keeps its LUID across opens: the one the display
            // configuration names its GPU by.
            Adapter adapter{i, {static_cast<DWORD>(i + 1), 0}, {}, {}};
            a->hAdapter = h;
            a->AdapterLuid = adapter.luid;
            adapters_.emplace(h, std::move(adapter));
            return KMT_STATUS_SUCCESS;
        }
    }
    return KMT_STATUS_OBJECT_NAME_NOT_FOUND;
}

// The erase count doubles as the validity check: an unknown handle, or one already closed, erases
// nothing and is reported as invalid.
NTSTATUS Kernel::CloseAdapter(D3DKMT_HANDLE h) {
    std::lock_guard g(lock_);
    return adapters_.erase(h) == 1 ? KMT_STATUS_SUCCESS : KMT_STATUS_INVALID_PARAMETER;
}

// Each fixed-size query compares the caller's size exactly before it writes; the registry query
// only needs a minimum, since its value follows the record. The lock is held for the whole call,
// so the adapter cannot be closed while its description is being read.
NTSTATUS Kernel::QueryAdapterInfo(const D3DKMT_QUERYADAPTERINFO* a) {
    if (a == nullptr || a->pPrivateDriverData == nullptr) {
        return KMT_STATUS_INVALID_PARAMETER;
    }
    std::lock_guard g(lock_);
    const AdapterDesc* desc = DescOf(a->hAdapter);
    if (desc == nullptr) {
        return KMT_STATUS_INVALID_PARAMETER;
    }
    auto* out = static_cast<uint8_t*>(a->pPrivateDriverData);
    switch (a->Type) {
    case KMTQAITYPE_DRIVER_MODEL_VERSION:
    case KMTQAITYPE_ADAPTERTYPE: {
        if (a->PrivateDriverDataSize != 4) {
            return KMT_STATUS_INVALID_PARAMETER;
        }
        // The driver-model value of the operating system counts in hundreds
        // (2.0 = 2000), the kernel driver's own in nibbles (0x2000).
        const uint32_t v = a->Type == KMTQAITYPE_ADAPTERTYPE
                               ? desc->adapterType
                               : ((desc->driverModel >> 12) & 0xF) * 1000 + ((desc->driverModel >> 8) & 0xF) * 100;
        // For example, 0x2300 becomes 2 * 1000 + 3 * 100 = 2300; the low byte of the kernel
        // driver's value is ignored. The adapter type goes out unchanged.
        PutDword(out, 0, v);
        return KMT_STATUS_SUCCESS;
    }
    case KMTQAITYPE_UMDRIVERPRIVATE: {
        const uint32_t n = static_cast<uint32_t>(desc->gpus.size());
        const uint32_t size = a->PrivateDriverDataSize;
        // Under emulation the blocks start at the beginning of the buffer, with no header in front
        // of them.
        const uint32_t prefix = catalogue_.emulation ? 0 : kHeaderSize;
        uint32_t blockSize = 0;
        // A buffer of exactly the header's size gets the header alone, under emulation too.
        if (size == kHeaderSize) {
            const auto h = BuildHeader(*desc);
            std::memcpy(out, h.data(), h.size());
            return KMT_STATUS_SUCCESS;
        }
        // The size is the only thing that tells which block is wanted. For two GPUs behind a
        // header, 2400 + 2 * 608 = 3616 asks for the small blocks and 2400 + 2 * 14848 = 32096 for
        // the large ones.
        if (size == prefix + n * kBlock1Size) {
            blockSize = kBlock1Size;
        } else if (size == prefix + n * kBlock2Size) {
            blockSize = kBlock2Size;
        } else {
            return KMT_STATUS_INVALID_PARAMETER;
        }
        if (prefix != 0) {
            const auto h = BuildHeader(*desc);
            std::memcpy(out, h.data(), h.size());
        }
        // Blocks follow in GPU order without gaps, so the second small block behind a header
        // starts at 2400 + 608 = 3008.
        for (uint32_t i = 0; i < n; ++i) {
            const auto b =
                blockSize == kBlock1Size ? BuildBlock1(*desc, desc->gpus[i]) : BuildBlock2(*desc, desc->gpus[i]);
            std::memcpy(out + prefix + i * blockSize, b.data(), blockSize);
        }
        return KMT_STATUS_SUCCESS;
    }
    case KMTQAITYPE_QUERYREGISTRY: return QueryRegistry(*desc, a->pPrivateDriverData, a->PrivateDriverDataSize);
    case KMTQAITYPE_CURRENTDISPLAYMODE:
        if (a->PrivateDriverDataSize != sizeof(D3DKMT_CURRENTDISPLAYMODE)) {
            return KMT_STATUS_INVALID_PARAMETER;
        }
        // The index comes from pointer subtraction, so the description has to be the element
        // inside the catalogue's vector and not a copy of it.
        return CurrentDisplayMode(static_cast<size_t>(desc - catalogue_.adapters.data()),
                                  static_cast<D3DKMT_CURRENTDISPLAYMODE*>(a->pPrivateDriverData))
                   ? KMT_STATUS_SUCCESS
                   : KMT_STATUS_INVALID_PARAMETER;
    default: return KMT_STATUS_NOT_IMPLEMENTED;
    }
}

// There are two results. The returned status says whether the record itself was usable, while the
// record's Status says how the lookup went, so a missing key or value still returns success.
NTSTATUS Kernel::QueryRegistry(const AdapterDesc& desc, void* record, UINT size) {
    if (size < KMT_QUERYREGISTRY_FIXED_SIZE) {
        return KMT_STATUS_INVALID_PARAMETER;
    }
    auto* info = static_cast<KMT_QUERYREGISTRY_INFO*>(record);
    const UINT room = size - KMT_QUERYREGISTRY_FIXED_SIZE;
    // Failure is set first, so each early return below leaves a valid answer in the record.
    info->Status = KMT_QUERYREGISTRY_STATUS_FAIL;
    if (info->QueryType != KMT_QUERYREGISTRY_ADAPTERKEY) {
        return KMT_STATUS_SUCCESS;
    }
    // The name need not be terminated within its 260 characters.
    size_t length = 0;
    while (length < 259 && info->ValueName[length] != 0) {
        ++length;
    }
    std::u16string name(info->ValueName, length);
    std::u16string key(desc.registryKey.begin(), desc.registryKey.end());
    // A name may carry a subkey path. Everything before the last backslash moves to the key and
    // the rest is the value name: A\B\C reads value C from subkey A\B of the adapter's key.
    const size_t slash = name.rfind(u'\\');
    if (slash != std::u16string::npos) {
        key.push_back(u'\\');
        key.append(name, 0, slash);
        name.erase(0, slash + 1);
    }
    HKEY hkey = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &hkey) != ERROR_SUCCESS) {
        return KMT_STATUS_SUCCESS;
    }
    DWORD type = 0;
    DWORD bytes = 0;
    // Without a data buffer this call fetches only the type and the size. A value of another type
    // than the one asked for leaves the status at failure.
    LSTATUS st = RegQueryValueExW(hkey, name.c_str(), nullptr, &type, nullptr, &bytes);
    if (st == ERROR_SUCCESS && type == info->ValueType) {
        // The size is stored before the room check, so a caller whose buffer is too small learns
        // how much to allocate. The second read passes the same size as its capacity; if the value
        // has grown in between, that read fails and so does the lookup.
        info->OutputValueSize = bytes;
        if (bytes > room) {
            info->Status = KMT_QUERYREGISTRY_STATUS_BUFFER_OVERFLOW;
        } else if (RegQueryValueExW(hkey, name.c_str(), nullptr, &type, info->Output, &bytes) == ERROR_SUCCESS) {
            info->Status = KMT_QUERYREGISTRY_STATUS_SUCCESS;
        }
    }
    RegCloseKey(hkey);
    return KMT_STATUS_SUCCESS;
}

// Counts open handles, not catalogue adapters: two opens of one adapter count as two.
uint32_t Kernel::OpenAdapterCount() {
    std::lock_guard g(lock_);
    return static_cast<uint32_t>(adapters_.size());
}

} // namespace kmt
