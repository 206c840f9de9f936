#include "resource/StringTable.h"

#include <cstring>

namespace win32::resource {

namespace {

constexpr char kMagic[4] = {'V', 'S', 'T', 'R'};

bool ReadU32(std::string_view bytes, size_t* at, uint32_t* out) {
    if (bytes.size() - *at < 4) return false;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + *at);
    *out = p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
    *at += 4;
    return true;
}

void WriteU32(std::string* out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out->push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

} // namespace

std::optional<StringTable> StringTable::Parse(std::string_view bytes) {
    if (bytes.size() < 8 || std::memcmp(bytes.data(), kMagic, 4) != 0) return std::nullopt;
    size_t at = 4;
    uint32_t count = 0;
    ReadU32(bytes, &at, &count);
    StringTable table;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t id = 0, length = 0;
        if (!ReadU32(bytes, &at, &id) || !ReadU32(bytes, &at, &length)) return std::nullopt;
        // Lengths come from the file: checked against what is left of it.
        if (length > (bytes.size() - at) / 2) return std::nullopt;
        std::u16string text(length, u'\0');
        for (uint32_t k = 0; k < length; ++k) {
            const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + at + 2 * k);
            text[k] = static_cast<char16_t>(p[0] | (p[1] << 8));
        }
        at += 2 * static_cast<size_t>(length);
        table.entries_[id] = std::move(text);
    }
    return table;
}

std::string StringTable::Serialize(const std::map<uint32_t, std::u16string>& entries) {
    std::string out(kMagic, 4);
    WriteU32(&out, static_cast<uint32_t>(entries.size()));
    for (const auto& [id, text] : entries) {
        WriteU32(&out, id);
        WriteU32(&out, static_cast<uint32_t>(text.size()));
        for (char16_t c : text) {
            out.push_back(static_cast<char>(c & 0xFF));
            out.push_back(static_cast<char>(c >> 8));
        }
    }
    return out;
}

const std::u16string* StringTable::Find(uint32_t id) const {
    auto it = entries_.find(id);
    return it == entries_.end() ? nullptr : &it->second;
}

} // namespace win32::resource
