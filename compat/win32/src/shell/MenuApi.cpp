// Menus built in this process; the tracked one recorded for the shell.
#include <algorithm>

#include "core/Wide.h"
#include "shell/MenuTable.h"
#include "shell/ShellFiles.h"
#include "win32/errors.h"
#include "win32/process.h"
#include "window/WindowHandle.h"

using win32::shell::Menu;
using win32::shell::MenuItem;
using win32::shell::MenuTable;

namespace {

constexpr UINT kKeptFlags = MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_POPUP | MF_SEPARATOR;

std::filesystem::path OpenMenuFile() { return win32::shell::Folder() / "open-menu.json"; }

BOOL Fail(DWORD error) {
    SetLastError(error);
    return FALSE;
}

bool MakeItem(UINT flags, UINT_PTR id, LPCWSTR text, MenuItem* out) {
    if ((flags & MF_POPUP) && !IsMenu(reinterpret_cast<HMENU>(id))) return false;
    out->flags = flags & kKeptFlags;
    out->id = id;
    if (!(flags & MF_SEPARATOR) && text) out->text = std::u16string(win32::WView(text));
    return true;
}

// The enabled command `id` among the recorded items, submenus included.
bool HasChoice(const nlohmann::json& items, UINT id) {
    if (!items.is_array()) return false;
    for (const nlohmann::json& item : items) {
        if (!item.is_object() || !item.value("enabled", false)) continue;
        if (item.contains("items") ? HasChoice(item["items"], id) : item.value("id", 0u) == id) return true;
    }
    return false;
}

} // namespace

extern "C" {

HMENU WINAPI CreatePopupMenu(void) { return MenuTable::Get().Create(true); }

HMENU WINAPI CreateMenu(void) { return MenuTable::Get().Create(false); }

BOOL WINAPI DestroyMenu(HMENU menu) { return MenuTable::Get().Destroy(menu) ? TRUE : Fail(ERROR_INVALID_MENU_HANDLE); }

BOOL WINAPI IsMenu(HMENU menu) {
    return MenuTable::Get().With(menu, [](Menu&) {}) ? TRUE : FALSE;
}

BOOL WINAPI AppendMenuW(HMENU menu, UINT flags, UINT_PTR id, LPCWSTR text) {
    MenuItem item;
    if (!MakeItem(flags, id, text, &item)) return Fail(ERROR_INVALID_MENU_HANDLE);
    return MenuTable::Get().With(menu, [&](Menu& m) { m.items.push_back(item); }) ? TRUE
                                                                                  : Fail(ERROR_INVALID_MENU_HANDLE);
}

BOOL WINAPI InsertMenuW(HMENU menu, UINT position, UINT flags, UINT_PTR id, LPCWSTR text) {
    MenuItem item;
    if (!MakeItem(flags, id, text, &item)) return Fail(ERROR_INVALID_MENU_HANDLE);
    bool placed = false;
    const bool known = MenuTable::Get().With(menu, [&](Menu& m) {
        if (flags & MF_BYPOSITION) {
            // Past the end (as with -1) appends.
            const size_t at = std::min<size_t>(position, m.items.size());
            m.items.insert(m.items.begin() + static_cast<std::ptrdiff_t>(at), item);
            placed = true;
            return;
        }
        auto it = std::find_if(m.items.begin(), m.items.end(), [&](const MenuItem& e) {
            return !(e.flags & (MF_POPUP | MF_SEPARATOR)) && e.id == position;
        });
        if (it == m.items.end()) return;
        m.items.insert(it, item);
        placed = true;
    });
    if (!known) return Fail(ERROR_INVALID_MENU_HANDLE);
    return placed ? TRUE : Fail(ERROR_MENU_ITEM_NOT_FOUND);
}

BOOL WINAPI RemoveMenu(HMENU menu, UINT position, UINT flags) {
    bool removed = false;
    const bool known = MenuTable::Get().With(menu, [&](Menu& m) {
        for (size_t i = 0; i < m.items.size(); ++i) {
            const MenuItem& e = m.items[i];
            const bool match =
                (flags & MF_BYPOSITION) ? i == position : !(e.flags & (MF_POPUP | MF_SEPARATOR)) && e.id == position;
            if (!match) continue;
            m.items.erase(m.items.begin() + static_cast<std::ptrdiff_t>(i));
            removed = true;
            return;
        }
    });
    if (!known) return Fail(ERROR_INVALID_MENU_HANDLE);
    return removed ? TRUE : Fail(ERROR_MENU_ITEM_NOT_FOUND);
}

DWORD WINAPI CheckMenuItem(HMENU menu, UINT item, UINT check) {
    DWORD former = static_cast<DWORD>(-1);
    MenuTable& table = MenuTable::Get();
    table.With(menu, [&](Menu& m) {
        MenuItem* entry = table.Find(m, item, check);
        if (!entry) return;
        former = entry->flags & MF_CHECKED;
        entry->flags = (entry->flags & ~MF_CHECKED) | (check & MF_CHECKED);
    });
    return former;
}

int WINAPI GetMenuItemCount(HMENU menu) {
    int count = -1;
    if (!MenuTable::Get().With(menu, [&](Menu& m) { count = static_cast<int>(m.items.size()); }))
        SetLastError(ERROR_INVALID_MENU_HANDLE);
    return count;
}

UINT WINAPI GetMenuItemID(HMENU menu, int position) {
    UINT id = static_cast<UINT>(-1);
    MenuTable::Get().With(menu, [&](Menu& m) {
        if (position < 0 || static_cast<size_t>(position) >= m.items.size()) return;
        const MenuItem& e = m.items[static_cast<size_t>(position)];
        if (e.flags & MF_POPUP) return;
        id = (e.flags & MF_SEPARATOR) ? 0 : static_cast<UINT>(e.id);
    });
    return id;
}

UINT WINAPI GetMenuState(HMENU menu, UINT item, UINT flags) {
    UINT state = static_cast<UINT>(-1);
    MenuTable& table = MenuTable::Get();
    table.With(menu, [&](Menu& m) {
        if (const MenuItem* e = table.Find(m, item, flags)) state = e->flags;
    });
    return state;
}

int WINAPI GetMenuStringW(HMENU menu, UINT item, LPWSTR text, int max, UINT flags) {
    int length = 0;
    MenuTable& table = MenuTable::Get();
    table.With(menu, [&](Menu& m) {
        const MenuItem* e = table.Find(m, item, flags);
        if (!e) return;
        length = static_cast<int>(e->text.size());
        if (!text || max <= 0) return;
        length = std::min(length, max - 1);
        e->text.copy(text, static_cast<size_t>(length));
        text[length] = 0;
    });
    return length;
}

HMENU WINAPI GetSubMenu(HMENU menu, int position) {
    HMENU sub = nullptr;
    MenuTable::Get().With(menu, [&](Menu& m) {
        if (position < 0 || static_cast<size_t>(position) >= m.items.size()) return;
        const MenuItem& e = m.items[static_cast<size_t>(position)];
        if (e.flags & MF_POPUP) sub = reinterpret_cast<HMENU>(e.id);
    });
    return sub;
}

BOOL WINAPI TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int, HWND owner, const RECT*) {
    bool popup = false;
    if (!MenuTable::Get().With(menu, [&](Menu& m) { popup = m.popup; }) || !popup)
        return Fail(ERROR_INVALID_MENU_HANDLE);
    if (!IsWindow(owner)) return Fail(ERROR_INVALID_WINDOW_HANDLE);
    const nlohmann::json record = {{"pid", GetCurrentProcessId()},
                                   {"owner", win32::window::H(owner)},
                                   {"x", x},
                                   {"y", y},
                                   {"flags", flags},
                                   {"items", MenuTable::Get().Describe(menu)}};
    win32::shell::FolderLock lock(win32::shell::Folder());
    if (!win32::shell::WriteJson(OpenMenuFile(), record)) return Fail(ERROR_ACCESS_DENIED);
    // No choice is made while the call runs.
    return (flags & TPM_RETURNCMD) ? FALSE : TRUE;
}

BOOL WINAPI ValtorInjectMenuChoice(UINT id) {
    win32::shell::FolderLock lock(win32::shell::Folder());
    std::optional<nlohmann::json> open = win32::shell::ReadJson(OpenMenuFile());
    if (!open) return Fail(ERROR_FILE_NOT_FOUND);
    if (!HasChoice((*open)["items"], id)) return Fail(ERROR_MENU_ITEM_NOT_FOUND);
    std::error_code ec;
    std::filesystem::remove(OpenMenuFile(), ec);
    if (open->value("flags", 0u) & (TPM_NONOTIFY | TPM_RETURNCMD)) return TRUE;
    return PostMessageW(win32::window::W(open->value("owner", 0u)), WM_COMMAND, id, 0);
}

BOOL WINAPI ValtorDismissMenu(void) {
    win32::shell::FolderLock lock(win32::shell::Folder());
    std::error_code ec;
    return std::filesystem::remove(OpenMenuFile(), ec) ? TRUE : Fail(ERROR_FILE_NOT_FOUND);
}

} // extern "C"
