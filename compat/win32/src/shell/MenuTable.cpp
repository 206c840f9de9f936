#include "shell/MenuTable.h"

#include "core/Wide.h"

namespace win32::shell {

namespace {
// Submenus may be shared or even loop; the record stops at this depth.
constexpr int kMaxDepth = 8;
} // namespace

MenuTable& MenuTable::Get() {
    static MenuTable* table = new MenuTable; // used until the process ends
    return *table;
}

HMENU MenuTable::Create(bool popup) {
    std::lock_guard<std::mutex> g(lock_);
    const uintptr_t handle = next_;
    next_ += 4;
    menus_[handle].popup = popup;
    return reinterpret_cast<HMENU>(handle);
}

bool MenuTable::Destroy(HMENU menu) {
    std::lock_guard<std::mutex> g(lock_);
    const uintptr_t handle = reinterpret_cast<uintptr_t>(menu);
    if (!menus_.count(handle)) return false;
    DestroyLocked(handle);
    return true;
}

void MenuTable::DestroyLocked(uintptr_t handle) {
    auto it = menus_.find(handle);
    if (it == menus_.end()) return;
    std::vector<MenuItem> items = std::move(it->second.items);
    menus_.erase(it);
    for (const MenuItem& item : items)
        if (item.flags & MF_POPUP) DestroyLocked(item.id);
}

MenuItem* MenuTable::Find(Menu& menu, UINT item, UINT flags) {
    if (flags & MF_BYPOSITION) return item < menu.items.size() ? &menu.items[item] : nullptr;
    for (MenuItem& entry : menu.items) {
        if (!(entry.flags & (MF_POPUP | MF_SEPARATOR)) && entry.id == item) return &entry;
    }
    for (MenuItem& entry : menu.items) {
        if (!(entry.flags & MF_POPUP)) continue;
        auto sub = menus_.find(entry.id);
        if (sub == menus_.end() || &sub->second == &menu) continue;
        if (MenuItem* found = Find(sub->second, item, flags)) return found;
    }
    return nullptr;
}

nlohmann::json MenuTable::Describe(HMENU menu) {
    std::lock_guard<std::mutex> g(lock_);
    return DescribeLocked(reinterpret_cast<uintptr_t>(menu), 0);
}

nlohmann::json MenuTable::DescribeLocked(uintptr_t handle, int depth) {
    nlohmann::json items = nlohmann::json::array();
    auto it = menus_.find(handle);
    if (it == menus_.end() || depth >= kMaxDepth) return items;
    for (const MenuItem& item : it->second.items) {
        nlohmann::json entry = {{"text", Narrow(item.text)},
                                {"checked", (item.flags & MF_CHECKED) != 0},
                                {"enabled", (item.flags & (MF_GRAYED | MF_DISABLED)) == 0}};
        if (item.flags & MF_SEPARATOR) {
            entry = {{"separator", true}};
        } else if (item.flags & MF_POPUP) {
            entry["items"] = DescribeLocked(item.id, depth + 1);
        } else {
            entry["id"] = static_cast<uint32_t>(item.id & 0xFFFF);
        }
        items.push_back(entry);
    }
    return items;
}

} // namespace win32::shell
