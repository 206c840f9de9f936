#pragma once
// Menus of this process and the one pop-up menu the shell has open. A
// tracked menu is recorded in shell/open-menu.json (owner window, position,
// items with their ids, texts, check marks and submenus) and TrackPopupMenu
// returns at once; the user's choice comes through ValtorInjectMenuChoice,
// which posts WM_COMMAND to the owner as the system does when a menu ends.
#include "win32/window.h"

#define MF_STRING 0x00000000
#define MF_BYCOMMAND 0x00000000
#define MF_ENABLED 0x00000000
#define MF_UNCHECKED 0x00000000
#define MF_GRAYED 0x00000001
#define MF_DISABLED 0x00000002
#define MF_CHECKED 0x00000008
#define MF_POPUP 0x00000010
#define MF_SEPARATOR 0x00000800
#define MF_BYPOSITION 0x00000400

#define TPM_LEFTALIGN 0x0000
#define TPM_CENTERALIGN 0x0004
#define TPM_RIGHTALIGN 0x0008
#define TPM_TOPALIGN 0x0000
#define TPM_VCENTERALIGN 0x0010
#define TPM_BOTTOMALIGN 0x0020
#define TPM_LEFTBUTTON 0x0000
#define TPM_RIGHTBUTTON 0x0002
#define TPM_NONOTIFY 0x0080
#define TPM_RETURNCMD 0x0100

extern "C" {
HMENU WINAPI CreatePopupMenu(void);
HMENU WINAPI CreateMenu(void);
// Destroys the menu and the submenus it holds.
BOOL WINAPI DestroyMenu(HMENU menu);
BOOL WINAPI IsMenu(HMENU menu);
// With MF_POPUP, idNewItem is the submenu's handle.
BOOL WINAPI AppendMenuW(HMENU menu, UINT flags, UINT_PTR idNewItem, LPCWSTR text);
BOOL WINAPI InsertMenuW(HMENU menu, UINT position, UINT flags, UINT_PTR idNewItem, LPCWSTR text);
BOOL WINAPI RemoveMenu(HMENU menu, UINT position, UINT flags);
// The former check state (MF_CHECKED or MF_UNCHECKED), or (DWORD)-1 when the
// item does not exist.
DWORD WINAPI CheckMenuItem(HMENU menu, UINT item, UINT check);
int WINAPI GetMenuItemCount(HMENU menu);
UINT WINAPI GetMenuItemID(HMENU menu, int position);
UINT WINAPI GetMenuState(HMENU menu, UINT item, UINT flags);
int WINAPI GetMenuStringW(HMENU menu, UINT item, LPWSTR text, int max, UINT flags);
HMENU WINAPI GetSubMenu(HMENU menu, int position);
// Records the menu as the open one. Without TPM_RETURNCMD: TRUE; with it: 0,
// as no item is chosen while the call runs.
BOOL WINAPI TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved, HWND owner, const RECT* rect);

// Test side: chooses the item of the open menu (its submenus included) with
// that command id: WM_COMMAND(id, 0) is posted to the owner unless the menu
// was tracked with TPM_NONOTIFY or TPM_RETURNCMD; the menu closes. FALSE when
// no menu is open or it has no enabled item with that id (the menu stays open).
BOOL WINAPI ValtorInjectMenuChoice(UINT id);
// Closes the open menu without a choice. FALSE when none is open.
BOOL WINAPI ValtorDismissMenu(void);
}
