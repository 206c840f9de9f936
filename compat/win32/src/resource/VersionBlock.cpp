#include "resource/VersionBlock.h"

#include <cstdio>
#include <cstring>
#include <map>

#include "core/Wide.h"

namespace win32::resource {

namespace {

constexpr size_t kHeader = 6; // length, value length, type
constexpr uint16_t kBinary = 0;
constexpr uint16_t kText = 1;
constexpr size_t kMaxNode = 0xFFFF;

size_t Align4(size_t n) { return (n + 3) & ~size_t{3}; }

uint16_t Word(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

void PutWord(std::string* out, size_t at, uint16_t v) {
    (*out)[at] = static_cast<char>(v & 0xFF);
    (*out)[at + 1] = static_cast<char>(v >> 8);
}

void AppendText(std::string* out, std::u16string_view text) {
    for (char16_t c : text) {
        out->push_back(static_cast<char>(c & 0xFF));
        out->push_back(static_cast<char>(c >> 8));
    }
    out->append(2, '\0');
}

void Pad(std::string* out) { out->resize(Align4(out->size()), '\0'); }

// One node with its value and already-built children; nothing when too long.
std::optional<std::string> Node(std::u16string_view key, uint16_t type, std::string_view value, uint16_t valueLength,
                                const std::vector<std::string>& children) {
    std::string out(kHeader, '\0');
    AppendText(&out, key);
    Pad(&out);
    out.append(value);
    for (const std::string& child : children) {
        Pad(&out);
        out.append(child);
    }
    if (out.size() > kMaxNode) return std::nullopt;
    PutWord(&out, 0, static_cast<uint16_t>(out.size()));
    PutWord(&out, 2, valueLength);
    PutWord(&out, 4, type);
    return out;
}

std::u16string TableKey(DWORD translation) {
    char key[9];
    std::snprintf(key, sizeof key, "%04x%04x", LOWORD(translation), HIWORD(translation));
    return Widen(key);
}

// A node as read from the block, bounds checked against `end`.
struct View {
    const unsigned char* at;
    size_t length;
    std::u16string_view key;
    uint16_t type;
    uint16_t valueLength;
    const unsigned char* value;
    size_t valueBytes;
    const unsigned char* children;
};

std::optional<View> Read(const unsigned char* at, const unsigned char* end) {
    if (end - at < static_cast<ptrdiff_t>(kHeader)) return std::nullopt;
    View v;
    v.at = at;
    v.length = Word(at);
    v.valueLength = Word(at + 2);
    v.type = Word(at + 4);
    if (v.length < kHeader || v.length > static_cast<size_t>(end - at) || v.type > kText) return std::nullopt;
    const unsigned char* nodeEnd = at + v.length;
    const unsigned char* key = at + kHeader;
    const unsigned char* p = key;
    while (true) {
        if (nodeEnd - p < 2) return std::nullopt;
        if (Word(p) == 0) break;
        p += 2;
    }
    // The key is UTF-16 in the block's byte order; read it through a copy-free
    // view only where the alignment allows, otherwise reject the node.
    if (reinterpret_cast<uintptr_t>(key) % alignof(char16_t) != 0) return std::nullopt;
    v.key = std::u16string_view(reinterpret_cast<const char16_t*>(key), static_cast<size_t>(p - key) / 2);
    const size_t valueOffset = Align4(static_cast<size_t>(p + 2 - at));
    v.valueBytes = v.type == kText ? size_t{v.valueLength} * 2 : v.valueLength;
    if (valueOffset > v.length || v.valueBytes > v.length - valueOffset) return std::nullopt;
    v.value = at + valueOffset;
    const size_t childOffset = Align4(valueOffset + v.valueBytes);
    v.children = at + (childOffset < v.length ? childOffset : v.length);
    return v;
}

// Walks the children of a node; false when one is malformed.
template <typename Fn> bool ForEachChild(const View& parent, Fn&& fn) {
    const unsigned char* end = parent.at + parent.length;
    const unsigned char* p = parent.children;
    while (p < end) {
        std::optional<View> child = Read(p, end);
        if (!child) return false;
        if (!fn(*child)) return true;
        p += Align4(child->length);
    }
    return true;
}

bool WellFormed(const View& node, int depth) {
    if (depth > 8) return false;
    bool ok = true;
    const bool walked = ForEachChild(node, [&](const View& child) {
        ok = WellFormed(child, depth + 1);
        return ok;
    });
    return walked && ok;
}

} // namespace

std::optional<std::string> BuildVersionBlock(const VS_FIXEDFILEINFO& fixed, const std::vector<DWORD>& translations,
                                             const std::vector<VALTOR_VERSION_STRING>& strings) {
    std::map<DWORD, std::vector<std::string>> tables;
    std::vector<DWORD> tableOrder;
    for (const VALTOR_VERSION_STRING& s : strings) {
        const std::u16string_view value = WView(s.value);
        std::string text;
        AppendText(&text, value);
        auto node = Node(WView(s.name), kText, text, static_cast<uint16_t>(value.size() + 1), {});
        if (!node || value.size() + 1 > kMaxNode) return std::nullopt;
        if (!tables.count(s.translation)) tableOrder.push_back(s.translation);
        tables[s.translation].push_back(*node);
    }
    std::vector<std::string> rootChildren;
    if (!tableOrder.empty()) {
        std::vector<std::string> tableNodes;
        for (DWORD t : tableOrder) {
            auto table = Node(TableKey(t), kText, {}, 0, tables[t]);
            if (!table) return std::nullopt;
            tableNodes.push_back(*table);
        }
        auto info = Node(u"StringFileInfo", kText, {}, 0, tableNodes);
        if (!info) return std::nullopt;
        rootChildren.push_back(*info);
    }
    if (!translations.empty()) {
        std::string array;
        for (DWORD t : translations) {
            for (int i = 0; i < 4; ++i) array.push_back(static_cast<char>((t >> (8 * i)) & 0xFF));
        }
        if (array.size() > kMaxNode) return std::nullopt;
        auto var = Node(u"Translation", kBinary, array, static_cast<uint16_t>(array.size()), {});
        if (!var) return std::nullopt;
        auto info = Node(u"VarFileInfo", kText, {}, 0, {*var});
        if (!info) return std::nullopt;
        rootChildren.push_back(*info);
    }
    std::string fixedBytes(sizeof fixed, '\0');
    std::memcpy(fixedBytes.data(), &fixed, sizeof fixed);
    return Node(u"VS_VERSION_INFO", kBinary, fixedBytes, sizeof fixed, rootChildren);
}

bool IsWellFormedVersionBlock(std::string_view bytes) {
    const auto* begin = reinterpret_cast<const unsigned char*>(bytes.data());
    std::optional<View> root = Read(begin, begin + bytes.size());
    if (!root || root->key != u"VS_VERSION_INFO") return false;
    return WellFormed(*root, 0);
}

std::optional<VersionValue> QueryVersionBlock(const void* block, std::u16string_view path) {
    const auto* begin = static_cast<const unsigned char*>(block);
    // The root's own length bounds the walk: the block was checked when read.
    std::optional<View> node = Read(begin, begin + Word(begin));
    if (!node) return std::nullopt;
    size_t at = 0;
    while (at < path.size()) {
        while (at < path.size() && path[at] == u'\\') ++at;
        if (at == path.size()) break;
        size_t next = path.find(u'\\', at);
        if (next == std::u16string_view::npos) next = path.size();
        const std::u16string_view name = path.substr(at, next - at);
        at = next;
        std::optional<View> found;
        ForEachChild(*node, [&](const View& child) {
            if (EqualsNoCase(child.key, name)) found = child;
            return !found;
        });
        if (!found) return std::nullopt;
        node = found;
    }
    VersionValue result;
    result.data = node->value;
    result.length = node->type == kText ? node->valueLength : static_cast<uint32_t>(node->valueBytes);
    return result;
}

} // namespace win32::resource
