// RegCopyTreeW: the source is read whole before anything is written, so a
// destination inside the source gets the tree as it was, not a copy that
// keeps growing into itself. Existing keys and values at the destination are
// merged into, as the platform does.
#include <string>
#include <vector>

#include "win32/errors.h"
#include "win32/registry.h"

namespace {

// One value as read from the source; the type is carried through unchanged, so Write can store the
// same bytes under it.
struct Value {
    std::u16string name;
    DWORD type = 0;
    std::vector<BYTE> data;
};

// A key with everything below it. The root's name stays empty, since Write uses only the names of
// children.
struct Node {
    std::u16string name;
    std::vector<Value> values;
    std::vector<Node> children;
};

// Goes depth first: the key's own values, then each subkey through a handle of its own and a
// recursive call. The first failing call ends the whole read and its code travels up, so
// RegCopyTreeW never writes a partly read tree.
LONG Read(HKEY key, Node* node) {
    DWORD subKeys = 0, maxSubKey = 0, values = 0, maxValueName = 0, maxValue = 0;
    if (LONG r = RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subKeys, &maxSubKey, nullptr, &values, &maxValueName,
                                  &maxValue, nullptr, nullptr))
        return r;
    // The reported maximum leaves out the terminator: a longest name of 5 characters needs a
    // buffer of 6.
    std::u16string name(maxValueName + 1, u'\0');
    for (DWORD i = 0; i < values; ++i) {
        Value v;
        // Both sizes are capacity going in and length coming out, so they are set again for each
        // value.
        DWORD chars = static_cast<DWORD>(name.size());
        DWORD bytes = maxValue;
        v.data.resize(maxValue);
        if (LONG r = RegEnumValueW(key, i, name.data(), &chars, nullptr, &v.type, v.data.data(), &bytes)) return r;
        v.name.assign(name.data(), chars);
        v.data.resize(bytes);
        node->values.push_back(std::move(v));
    }
    std::u16string keyName(maxSubKey + 1, u'\0');
    for (DWORD i = 0; i < subKeys; ++i) {
        DWORD chars = static_cast<DWORD>(keyName.size());
        if (LONG r = RegEnumKeyExW(key, i, keyName.data(), &chars, nullptr, nullptr, nullptr, nullptr)) return r;
        Node child;
        child.name.assign(keyName.data(), chars);
        HKEY sub = nullptr;
        if (LONG r = RegOpenKeyExW(key, child.name.c_str(), 0, KEY_READ, &sub)) return r;
        // The result is held until the handle is closed, so a failure below does not leak it.
        const LONG r = Read(sub, &child);
        RegCloseKey(sub);
        if (r) return r;
        node->children.push_back(std::move(child));
    }
    return ERROR_SUCCESS;
}

// Stops at the first error; what was written up to then stays at the destination.
LONG Write(HKEY key, const Node& node) {
    for (const Value& v : node.values)
        if (LONG r = RegSetValueExW(key, v.name.c_str(), 0, v.type, v.data.data(), static_cast<DWORD>(v.data.size())))
            return r;
    for (const Node& child : node.children) {
        HKEY sub = nullptr;
        // Asks for just the two rights the recursive call uses on the new handle.
        if (LONG r = RegCreateKeyExW(key, child.name.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                     KEY_SET_VALUE | KEY_CREATE_SUB_KEY, nullptr, &sub, nullptr))
            return r;
        const LONG r = Write(sub, child);
        RegCloseKey(sub);
        if (r) return r;
    }
    return ERROR_SUCCESS;
}

} // namespace

extern "C" LSTATUS WINAPI RegCopyTreeW(HKEY hKeySrc, LPCWSTR lpSubKey, HKEY hKeyDest) {
    if (!hKeyDest) return ERROR_INVALID_HANDLE;
    HKEY source = hKeySrc;
    if (lpSubKey && *lpSubKey)
        if (LONG r = RegOpenKeyExW(hKeySrc, lpSubKey, 0, KEY_READ, &source)) return r;
    Node tree;
    LONG r = Read(source, &tree);
    // Without a subkey name, source is the caller's own handle and must stay open.
    if (source != hKeySrc) RegCloseKey(source);
    if (r) return r;
    return Write(hKeyDest, tree);
}
