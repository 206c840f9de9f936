#pragma once
// What a committed registry write changed, in the terms change notifications
// are asked for: the names below a key (a subkey came or went), the values of
// a key, or the key itself being deleted.
#include <cstdint>
#include <vector>

namespace win32::registry {

using KeyId = int64_t;

enum class ChangeKind : uint32_t {
    Names = 1, // a subkey of the key was created or deleted
    Values = 4, // a value of the key was set or deleted
    Deleted = 0x100,
};

struct KeyChange {
    ChangeKind kind;
    // The changed key's ancestors from the hive's root down to the key itself,
    // so a watch on any ancestor with its subtree finds it.
    std::vector<KeyId> chain;
};

} // namespace win32::registry
