#pragma once
// The menus of this process: items in order, each a command, a separator or
// a submenu, under one lock.
#include <cstdint>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "win32/menu.h"

namespace win32::shell {

struct MenuItem {
    UINT flags = 0; // MF_GRAYED, MF_DISABLED, MF_CHECKED, MF_POPUP, MF_SEPARATOR
    UINT_PTR id = 0; // command id, or the submenu's handle with MF_POPUP
    std::u16string text;
};

struct Menu {
    bool popup = true;
    std::vector<MenuItem> items;
};

class MenuTable {
public:
    static MenuTable& Get();

    HMENU Create(bool popup);
    bool Destroy(HMENU menu);
    // Runs f(menu) under the lock; false when the handle is unknown.
    template <typename F> bool With(HMENU menu, F f) {
        std::lock_guard<std::mutex> g(lock_);
        auto it = menus_.find(reinterpret_cast<uintptr_t>(menu));
        if (it == menus_.end()) return false;
        f(it->second);
        return true;
    }
    // The item named by position or command id (searched through submenus);
    // null when none. Called with the lock held (inside With).
    MenuItem* Find(Menu& menu, UINT item, UINT flags);
    // The menu and its submenus as the shell records them.
    nlohmann::json Describe(HMENU menu);

private:
    void DestroyLocked(uintptr_t handle);
    nlohmann::json DescribeLocked(uintptr_t handle, int depth);

    std::mutex lock_;
    std::map<uintptr_t, Menu> menus_;
    uintptr_t next_ = 0x4d10;
};

} // namespace win32::shell
