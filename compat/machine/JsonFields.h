#pragma once
// Lenient reads of machine.json fields: a missing member, or one of another
// type, gives the fallback, so a hand-edited file never stops the layers.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

namespace valtor::machine::fields {

using nlohmann::json;

inline int Int(const json& object, const char* key, int fallback) {
    if (!object.is_object()) return fallback;
    auto it = object.find(key);
    if (it == object.end() || !it->is_number_integer()) return fallback;
    const auto v = it->get<int64_t>();
    return v < INT32_MIN || v > INT32_MAX ? fallback : static_cast<int>(v);
}

inline std::string Text(const json& object, const char* key, const std::string& fallback = {}) {
    if (!object.is_object()) return fallback;
    auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : fallback;
}

// The member, or null.
inline const json& Member(const json& object, const char* key) {
    static const json kNull;
    if (!object.is_object()) return kNull;
    auto it = object.find(key);
    return it == object.end() ? kNull : *it;
}

// The member when it is an array, or an empty one.
inline const json& Array(const json& object, const char* key) {
    static const json kEmpty = json::array();
    if (!object.is_object()) return kEmpty;
    auto it = object.find(key);
    return it != object.end() && it->is_array() ? *it : kEmpty;
}

} // namespace valtor::machine::fields
