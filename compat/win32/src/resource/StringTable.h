#pragma once
// A resource library loaded as a data file: its string table in memory.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace win32::resource {

class StringTable {
public:
    // Parses the file image; nothing when it is not a well-formed table.
    static std::optional<StringTable> Parse(std::string_view bytes);
    static std::string Serialize(const std::map<uint32_t, std::u16string>& entries);

    const std::u16string* Find(uint32_t id) const;

private:
    std::map<uint32_t, std::u16string> entries_;
};

} // namespace win32::resource
