// Pop-up menus: items, check marks and submenus; a tracked menu is recorded
// and a choice comes back to its owner as WM_COMMAND.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <windows.h>

#include "../../src/shell/ShellFiles.h"
#include "machine/MachineRoot.h"

namespace {

HWND Window() {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"MenuOwner";
    RegisterClassExW(&wc);
    return CreateWindowExW(0, u"MenuOwner", u"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
}

nlohmann::json OpenMenu() {
    return win32::shell::ReadJson(valtor::machine::Root() / "shell" / "open-menu.json").value_or(nlohmann::json());
}

TEST(Menu, ItemsChecksAndSubmenus) {
    HMENU menu = CreatePopupMenu();
    HMENU sub = CreatePopupMenu();
    ASSERT_TRUE(IsMenu(menu));
    ASSERT_TRUE(AppendMenuW(menu, MF_STRING, 100, u"Open"));
    ASSERT_TRUE(AppendMenuW(sub, MF_STRING | MF_CHECKED, 200, u"Balanced"));
    ASSERT_TRUE(AppendMenuW(sub, MF_STRING, 201, u"Custom"));
    ASSERT_TRUE(AppendMenuW(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(sub), u"Profile"));
    ASSERT_TRUE(InsertMenuW(menu, 0, MF_BYPOSITION | MF_SEPARATOR, 0, nullptr));
    ASSERT_TRUE(InsertMenuW(menu, 100, MF_BYCOMMAND | MF_STRING, 99, u"First"));
    EXPECT_FALSE(InsertMenuW(menu, 555, MF_BYCOMMAND, 1, u"nowhere"));
    EXPECT_FALSE(AppendMenuW(menu, MF_POPUP, 0x999, u"not a menu"));

    EXPECT_EQ(GetMenuItemCount(menu), 4);
    EXPECT_EQ(GetMenuItemID(menu, 0), 0u); // separator
    EXPECT_EQ(GetMenuItemID(menu, 1), 99u);
    EXPECT_EQ(GetMenuItemID(menu, 3), static_cast<UINT>(-1)); // submenu
    EXPECT_EQ(GetSubMenu(menu, 3), sub);
    // Found by command through the submenu; the former state comes back.
    EXPECT_EQ(CheckMenuItem(menu, 200, MF_BYCOMMAND | MF_UNCHECKED), static_cast<DWORD>(MF_CHECKED));
    EXPECT_EQ(CheckMenuItem(menu, 201, MF_BYCOMMAND | MF_CHECKED), static_cast<DWORD>(MF_UNCHECKED));
    EXPECT_EQ(CheckMenuItem(menu, 777, MF_BYCOMMAND | MF_CHECKED), static_cast<DWORD>(-1));
    EXPECT_EQ(GetMenuState(sub, 201, MF_BYCOMMAND) & MF_CHECKED, static_cast<UINT>(MF_CHECKED));
    WCHAR text[4];
    EXPECT_EQ(GetMenuStringW(menu, 100, text, 4, MF_BYCOMMAND), 3);
    EXPECT_EQ(std::u16string(text), u"Ope");
    ASSERT_TRUE(RemoveMenu(menu, 99, MF_BYCOMMAND));
    EXPECT_EQ(GetMenuItemCount(menu), 3);

    // Destroying a menu destroys its submenus.
    ASSERT_TRUE(DestroyMenu(menu));
    EXPECT_FALSE(IsMenu(sub));
    EXPECT_FALSE(DestroyMenu(menu));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_MENU_HANDLE));
}

TEST(Menu, TrackedMenuIsRecordedAndAChoicePostsTheCommand) {
    HWND owner = Window();
    ASSERT_NE(owner, nullptr);
    HMENU menu = CreatePopupMenu();
    HMENU sub = CreatePopupMenu();
    AppendMenuW(menu, MF_STRING, 34785, u"Open");
    AppendMenuW(menu, MF_STRING | MF_GRAYED, 34786, u"Grey");
    AppendMenuW(sub, MF_STRING | MF_CHECKED, 34779, u"Balanced");
    AppendMenuW(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(sub), u"Graphics Profile");

    EXPECT_FALSE(ValtorInjectMenuChoice(34785)); // nothing open
    ASSERT_TRUE(TrackPopupMenu(menu, TPM_BOTTOMALIGN, 40, 50, 0, owner, nullptr));
    nlohmann::json open = OpenMenu();
    EXPECT_EQ(open["x"], 40);
    EXPECT_EQ(open["items"][0]["text"], "Open");
    EXPECT_EQ(open["items"][2]["text"], "Graphics Profile");
    EXPECT_EQ(open["items"][2]["items"][0]["checked"], true);

    EXPECT_FALSE(ValtorInjectMenuChoice(34786)); // greyed
    EXPECT_FALSE(ValtorInjectMenuChoice(1)); // not in the menu
    ASSERT_TRUE(ValtorInjectMenuChoice(34779));
    MSG m{};
    ASSERT_TRUE(PeekMessageW(&m, owner, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, static_cast<UINT>(WM_COMMAND));
    EXPECT_EQ(m.wParam, 34779u);
    EXPECT_TRUE(OpenMenu().is_null()); // closed
    EXPECT_FALSE(ValtorDismissMenu());

    // With TPM_RETURNCMD the call chooses nothing and no command is posted.
    EXPECT_FALSE(TrackPopupMenu(menu, TPM_RETURNCMD, 0, 0, 0, owner, nullptr));
    ASSERT_TRUE(ValtorInjectMenuChoice(34785));
    EXPECT_FALSE(PeekMessageW(&m, owner, 0, 0, PM_REMOVE));

    EXPECT_FALSE(TrackPopupMenu(menu, 0, 0, 0, 0, reinterpret_cast<HWND>(0x7FFF0), nullptr));
    DestroyMenu(menu);
    EXPECT_FALSE(TrackPopupMenu(menu, 0, 0, 0, 0, owner, nullptr));
    DestroyWindow(owner);
}

} // namespace
