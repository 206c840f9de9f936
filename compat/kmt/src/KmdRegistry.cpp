// The kernel driver's own registry values, asked in two steps: the size of
// a value (with a token for it), then its bytes into the caller's buffer.
// The values live under the adapter's registry key of the machine root: the
// asked key name is a subkey of it, the value name a value there (none: the
// subkey's default value), and the value kind is the registry type asked.
#include "Kernel.h"

#include "Bytes.h"

#include <cstring>
#include <vector>

namespace kmt {

namespace {

constexpr uint32_t kSizeQueryCode = 0x3002903;
constexpr uint32_t kSizeQuerySize = 1352;
constexpr uint32_t kReadCode = 0x3002a03;
constexpr uint32_t kReadSize = 264;
constexpr size_t kKeyNameOffset = 136;
constexpr size_t kValueNameOffset = 648;
constexpr size_t kNameChars = 256;
constexpr size_t kValueKindOffset = 1208;
constexpr size_t kDataSizeOffset = 1292;
constexpr size_t kTokenOffset = 1296;
// Reply statuses of this channel.
constexpr uint32_t kStatusNoValue = 1;
constexpr uint32_t kStatusStaleRead = 3;

// A name field of the request: at most 256 UTF-16 characters, terminated
// earlier or not at all.
std::u16string NameAt(const uint8_t* packet, size_t offset) {
    std::u16string name;
    for (size_t i = 0; i < kNameChars; ++i) {
        char16_t c = 0;
        std::memcpy(&c, packet + offset + 2 * i, 2);
        if (c == 0) {
            break;
        }
        name.push_back(c);
    }
    return name;
}

// The value's bytes when it exists with the asked registry type.
bool ReadValue(const std::string& adapterKey, const std::u16string& key, const std::u16string& value, uint32_t kind,
               std::vector<uint8_t>* bytes) {
    std::u16string path(adapterKey.begin(), adapterKey.end());
    if (!key.empty()) {
        path.push_back(u'\\');
        path.append(key);
    }
    HKEY hkey = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &hkey) != ERROR_SUCCESS) {
        return false;
    }
    DWORD type = 0;
    DWORD size = 0;
    bool found = RegQueryValueExW(hkey, value.c_str(), nullptr, &type, nullptr, &size) == ERROR_SUCCESS && type == kind;
    if (found) {
        bytes->assign(size, 0);
        found = RegQueryValueExW(hkey, value.c_str(), nullptr, &type, bytes->data(), &size) == ERROR_SUCCESS &&
                size == bytes->size();
    }
    RegCloseKey(hkey);
    return found;
}

} // namespace

uint32_t Kernel::AnswerKmdRegistryEscape(uint32_t code, uint8_t* packet, uint32_t size, const AdapterDesc& adapter) {
    if (code == kSizeQueryCode && size >= kSizeQuerySize) {
        KmdRegistryRead read{NameAt(packet, kKeyNameOffset), NameAt(packet, kValueNameOffset),
                             Dword(packet, kValueKindOffset)};
        std::vector<uint8_t> bytes;
        if (!ReadValue(adapter.registryKey, read.key, read.value, read.kind, &bytes)) {
            return kStatusNoValue;
        }
        const uint64_t token = nextKmdRegistryToken_++;
        kmdRegistryReads_[token] = std::move(read);
        PutDword(packet, kDataSizeOffset, static_cast<uint32_t>(bytes.size()));
        PutQword(packet, kTokenOffset, token);
        return 0;
    }
    if (code == kReadCode && size >= kReadSize) {
        const uint32_t room = Dword(packet, 136);
        auto it = kmdRegistryReads_.find(Qword(packet, 140));
        const uint64_t buffer = Qword(packet, 148);
        if (it == kmdRegistryReads_.end() || buffer == 0) {
            return kStatusStaleRead;
        }
        const KmdRegistryRead read = it->second;
        kmdRegistryReads_.erase(it);
        // A value that changed size since its size was asked is not read.
        std::vector<uint8_t> bytes;
        if (!ReadValue(adapter.registryKey, read.key, read.value, read.kind, &bytes) || bytes.size() != room) {
            return kStatusStaleRead;
        }
        std::memcpy(reinterpret_cast<void*>(buffer), bytes.data(), bytes.size());
        return 0;
    }
    return kNotADisplayEscape;
}

} // namespace kmt
