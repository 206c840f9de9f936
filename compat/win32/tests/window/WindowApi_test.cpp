/*
 * Exercises the window calls inside a single process: class registration, creation and
 * destruction, lookup, text, properties, window longs, geometry and the capacity of the window
 * table. Tests register a class through Register, create windows through Make and check results
 * together with the last error. No message loop runs, so whatever a procedure sees arrives by a
 * direct call during creation, destruction or SendMessageW. Z-order, the foreground window and
 * class names are shared state, so the tests use class names of their own, and those that search
 * for windows destroy them before they end.
 */
#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <vector>

#include "machine/MachineRoot.h"
#include "win32/errors.h"
#include "win32/shellwindows.h"
#include "win32/window.h"

namespace {

// Messages are kept in order of arrival. The creation data is copied because lParam points at a
// structure that is valid only during WM_CREATE; the pointers within the copy are still borrowed.
struct Log {
    std::vector<UINT> messages;
    CREATESTRUCTW create{};
};
// A window procedure has a fixed signature, so the log reaches it through this global. While it is
// null LoggingProc records nothing. A test that points it at a local Log has to set it back to
// null before that Log goes out of scope.
Log* g_log = nullptr;

LRESULT CALLBACK LoggingProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (g_log) {
        g_log->messages.push_back(msg);
        if (msg == WM_CREATE) g_log->create = *reinterpret_cast<CREATESTRUCTW*>(lParam);
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// Answering WM_CREATE with -1 makes the creating call give up and return null. WM_NCCREATE still
// goes to the default procedure, since refusing there would end creation a step earlier.
LRESULT CALLBACK RefusingProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_CREATE) return -1;
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// Returns 0 when registration fails. The instance is left null, which is why the tests also pass
// nullptr to UnregisterClassW.
ATOM Register(const char16_t* name, WNDPROC proc = LoggingProc, int extra = 0) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = proc;
    wc.lpszClassName = name;
    wc.cbWndExtra = extra;
    return RegisterClassExW(&wc);
}

// Position and size are 0 and the default style lacks WS_VISIBLE, so a window starts hidden and
// empty unless a test asks otherwise.
HWND Make(const char16_t* cls, const char16_t* title, HWND parent = nullptr, DWORD style = 0) {
    return CreateWindowExW(0, cls, title, style, 0, 0, 0, 0, parent, nullptr, nullptr, nullptr);
}

// Collects handles in enumeration order, topmost first. The callback is a plain function pointer
// and cannot capture, so the vector travels through LPARAM; returning TRUE keeps the enumeration
// going.
std::vector<HWND> TopLevel() {
    std::vector<HWND> out;
    EnumWindows(
        [](HWND h, LPARAM lp) -> BOOL {
            reinterpret_cast<std::vector<HWND>*>(lp)->push_back(h);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&out));
    return out;
}

bool Listed(HWND h) {
    for (HWND x : TopLevel())
        if (x == h) return true;
    return false;
}

TEST(WindowClasses, RegisterTwiceFailsAndUnregisterNeedsNoWindows) {
    ASSERT_NE(Register(u"ClassA"), 0);
    // Class names compare without case, so this is the same class again.
    EXPECT_EQ(Register(u"classa"), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_ALREADY_EXISTS));
    HWND h = Make(u"ClassA", u"t");
    ASSERT_NE(h, nullptr);
    // A live window pins its class; the same call succeeds once the window is destroyed.
    EXPECT_FALSE(UnregisterClassW(u"ClassA", nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_HAS_WINDOWS));
    ASSERT_TRUE(DestroyWindow(h));
    EXPECT_TRUE(UnregisterClassW(u"CLASSA", nullptr));
    EXPECT_FALSE(UnregisterClassW(u"ClassA", nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_DOES_NOT_EXIST));
    EXPECT_EQ(Make(u"ClassA", u"t"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CANNOT_FIND_WND_CLASS));
}

TEST(WindowClasses, BadDescriptionsAreRefused) {
    WNDCLASSEXW wc{};
    // Each description has a single defect, and the previous one is repaired before the next is
    // tried: a size one byte short, an empty name, a missing procedure, then no description at
    // all.
    wc.cbSize = sizeof wc - 1;
    wc.lpfnWndProc = LoggingProc;
    wc.lpszClassName = u"Bad";
    EXPECT_EQ(RegisterClassExW(&wc), 0);
    wc.cbSize = sizeof wc;
    wc.lpszClassName = u"";
    EXPECT_EQ(RegisterClassExW(&wc), 0);
    wc.lpszClassName = u"Bad";
    wc.lpfnWndProc = nullptr;
    EXPECT_EQ(RegisterClassExW(&wc), 0);
    EXPECT_EQ(RegisterClassExW(nullptr), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(Windows, CreationAndDestructionSendTheirMessagesInOrder) {
    Log log;
    g_log = &log;
    ATOM atom = Register(u"Lifecycle");
    int param = 7;
    // The class is named by its atom here instead of by string. The numbers 1, 2, 3, 4 are x, y,
    // width and height, so the logged structure must show x as 1 and cy as 4.
    HWND h = CreateWindowExW(0, MAKEINTATOM(atom), u"Title", 0, 1, 2, 3, 4, nullptr, nullptr, nullptr, &param);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(log.create.lpCreateParams, &param);
    EXPECT_EQ(log.create.x, 1);
    EXPECT_EQ(log.create.cy, 4);
    // Set so that the lookup after destruction can show that properties go with their window.
    ASSERT_TRUE(SetPropW(h, u"P", reinterpret_cast<HANDLE>(5)));
    ASSERT_TRUE(DestroyWindow(h));
    g_log = nullptr;
    // The whole list is compared, so an extra message fails the test as surely as a missing one.
    // SetPropW, called between creation and destruction, must therefore add nothing.
    EXPECT_EQ(log.messages, (std::vector<UINT>{WM_NCCREATE, WM_CREATE, WM_DESTROY, WM_NCDESTROY}));
    EXPECT_FALSE(IsWindow(h));
    EXPECT_EQ(GetPropW(h, u"P"), nullptr);
    EXPECT_FALSE(DestroyWindow(h));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
}

TEST(Windows, CreateRefusedByTheProcedureReturnsNull) {
    Register(u"Refuser", RefusingProc);
    EXPECT_EQ(Make(u"Refuser", u"x"), nullptr);
    // A refused window must not stay behind in the table where a search could find it.
    EXPECT_EQ(FindWindowW(u"Refuser", nullptr), nullptr);
}

TEST(Windows, HandlesAreSmallAndDistinctAndNeverSpecial) {
    Register(u"Handles");
    std::vector<HWND> made;
    for (int i = 0; i < 5; ++i) made.push_back(Make(u"Handles", u""));
    for (size_t i = 0; i < made.size(); ++i) {
        auto v = reinterpret_cast<uintptr_t>(made[i]);
        // The lower bound keeps handles clear of small special values such as HWND_BOTTOM (1) and
        // HWND_BROADCAST (0xFFFF). The upper bound keeps the top bit of a 32-bit handle clear,
        // away from negative ones such as HWND_TOPMOST (-1) and HWND_MESSAGE (-3).
        EXPECT_GT(v, 0xFFFFu);
        EXPECT_LT(v, 0x80000000u);
        for (size_t j = 0; j < i; ++j) EXPECT_NE(made[i], made[j]);
    }
    // A destroyed window's handle is not handed out again at once.
    HWND first = made[0];
    DestroyWindow(first);
    HWND again = Make(u"Handles", u"");
    EXPECT_NE(again, first);
    // The first entry is already destroyed, so its call here just fails. As its handle was not
    // reissued, it cannot hit the newer window.
    for (HWND h : made) DestroyWindow(h);
    DestroyWindow(again);
}

TEST(Windows, FindMatchesClassWithoutCaseAndTitleAndTakesTheTopmostFirst) {
    Register(u"Finder");
    HWND older = Make(u"Finder", u"One");
    HWND newer = Make(u"Finder", u"Two");
    EXPECT_EQ(FindWindowW(u"FINDER", nullptr), newer);
    EXPECT_EQ(FindWindowW(u"Finder", u"One"), older);
    EXPECT_EQ(FindWindowW(nullptr, u"Two"), newer);
    EXPECT_EQ(FindWindowW(u"Finder", u"Three"), nullptr);
    // The search resumes below the window given, so passing the newer one yields the older, and
    // passing the older one yields nothing.
    EXPECT_EQ(FindWindowExW(nullptr, newer, u"Finder", nullptr), older);
    EXPECT_EQ(FindWindowExW(nullptr, older, u"Finder", nullptr), nullptr);
    // Bringing a window to the top changes which one is found first.
    ASSERT_TRUE(SetWindowPos(older, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE));
    EXPECT_EQ(FindWindowW(u"Finder", nullptr), older);
    auto all = TopLevel();
    ASSERT_GE(all.size(), 2u);
    EXPECT_EQ(all[0], older);
    DestroyWindow(older);
    DestroyWindow(newer);
}

TEST(Windows, MessageOnlyWindowsAreFoundOnlyUnderHwndMessage) {
    Register(u"Hidden");
    HWND msgOnly = Make(u"Hidden", u"m", HWND_MESSAGE);
    HWND top = Make(u"Hidden", u"t");
    ASSERT_NE(msgOnly, nullptr);
    EXPECT_FALSE(Listed(msgOnly));
    EXPECT_TRUE(Listed(top));
    // Neither enumeration nor a plain search sees a message-only window; it has to be asked for
    // with HWND_MESSAGE as the parent.
    EXPECT_EQ(FindWindowW(u"Hidden", u"m"), nullptr);
    EXPECT_EQ(FindWindowExW(HWND_MESSAGE, nullptr, u"Hidden", nullptr), msgOnly);
    EXPECT_TRUE(IsWindow(msgOnly));
    DestroyWindow(msgOnly);
    DestroyWindow(top);
}

TEST(Windows, ChildWindowsAreNotTopLevelAndDieWithTheirParent) {
    Register(u"Family");
    HWND parent = Make(u"Family", u"p");
    HWND child = Make(u"Family", u"c", parent, WS_CHILD);
    ASSERT_NE(child, nullptr);
    EXPECT_FALSE(Listed(child));
    EXPECT_EQ(GetParent(child), parent);
    EXPECT_EQ(GetAncestor(child, GA_ROOT), parent);
    EXPECT_EQ(FindWindowExW(parent, nullptr, u"Family", nullptr), child);
    DestroyWindow(parent);
    EXPECT_FALSE(IsWindow(child));
    // WS_CHILD without a parent is refused.
    EXPECT_EQ(Make(u"Family", u"orphan", nullptr, WS_CHILD), nullptr);
}

TEST(Windows, TextClassAndOwnerAreReadableWithTruncation) {
    Register(u"Texts");
    HWND h = Make(u"Texts", u"Qvx:DVR-CapturingWindow");
    WCHAR buf[64];
    // The result counts characters without the terminator: 23 for the full title. With room for 4,
    // three characters and the terminator fit, which leaves "Qvx".
    EXPECT_EQ(GetWindowTextW(h, buf, 64), 23);
    EXPECT_EQ(std::u16string(buf), u"Qvx:DVR-CapturingWindow");
    EXPECT_EQ(GetWindowTextW(h, buf, 4), 3);
    EXPECT_EQ(std::u16string(buf), u"Qvx");
    EXPECT_EQ(GetClassNameW(h, buf, 64), 5);
    EXPECT_EQ(std::u16string(buf), u"Texts");
    EXPECT_EQ(GetWindowTextLengthW(h), 23);
    ASSERT_TRUE(SetWindowTextW(h, u"New"));
    // Titles match without case, just as class names do.
    EXPECT_EQ(FindWindowW(nullptr, u"new"), h);
    // LoggingProc hands WM_SETTEXT to the default procedure, which stores the text; the next read
    // returns the 4 characters of "Sent".
    EXPECT_EQ(SendMessageW(h, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(u"Sent")), TRUE);
    EXPECT_EQ(GetWindowTextW(h, buf, 64), 4);
    DWORD pid = 0;
    EXPECT_NE(GetWindowThreadProcessId(h, &pid), 0u);
    EXPECT_EQ(pid, static_cast<DWORD>(getpid()));
    DestroyWindow(h);
    EXPECT_EQ(GetWindowTextW(h, buf, 64), 0);
    EXPECT_EQ(GetClassNameW(h, buf, 64), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
}

TEST(Windows, PropertiesAreKeptPerWindowAndNameWithoutCase) {
    Register(u"Props");
    HWND a = Make(u"Props", u"a");
    HWND b = Make(u"Props", u"b");
    const char16_t* guid = u"{4E0714A7-D68E-48EF-B92B-D7B7E8DFCF7E}";
    ASSERT_TRUE(SetPropW(a, guid, reinterpret_cast<HANDLE>(a)));
    // The same name in lower case finds the property, while window b, which never had it set,
    // returns null.
    EXPECT_EQ(GetPropW(a, u"{4e0714a7-d68e-48ef-b92b-d7b7e8dfcf7e}"), reinterpret_cast<HANDLE>(a));
    EXPECT_EQ(GetPropW(b, guid), nullptr);
    // Setting an existing name replaces its value, so the single removal below returns 9 and
    // leaves nothing behind.
    ASSERT_TRUE(SetPropW(a, guid, reinterpret_cast<HANDLE>(9)));
    EXPECT_EQ(GetPropW(a, guid), reinterpret_cast<HANDLE>(9));
    // A property can also be named by an atom, and this one is stored beside the string-named one
    // without disturbing it.
    ASSERT_TRUE(SetPropW(a, MAKEINTATOM(0xC123), reinterpret_cast<HANDLE>(3)));
    EXPECT_EQ(GetPropW(a, MAKEINTATOM(0xC123)), reinterpret_cast<HANDLE>(3));
    EXPECT_EQ(RemovePropW(a, guid), reinterpret_cast<HANDLE>(9));
    EXPECT_EQ(GetPropW(a, guid), nullptr);
    EXPECT_EQ(RemovePropW(a, guid), nullptr);
    std::u16string tooLong(65, u'x');
    EXPECT_FALSE(SetPropW(a, tooLong.c_str(), reinterpret_cast<HANDLE>(1)));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_FALSE(SetPropW(reinterpret_cast<HWND>(0x7ffe1234), u"P", nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
    DestroyWindow(a);
    DestroyWindow(b);
}

TEST(Windows, LongsUserDataProcedureAndExtraBytes) {
    Register(u"Longs", LoggingProc, 16);
    HWND h = Make(u"Longs", u"");
    EXPECT_EQ(GetWindowLongPtrW(h, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(&LoggingProc));
    // Setting returns the previous value, here 0. Failure returns 0 as well, so the last error is
    // what tells them apart.
    EXPECT_EQ(SetWindowLongPtrW(h, GWLP_USERDATA, 1234), 0);
    EXPECT_EQ(GetLastError(), 0u);
    EXPECT_EQ(GetWindowLongPtrW(h, GWLP_USERDATA), 1234);
    // The class has 16 extra bytes, which start out zeroed. Offset 8 leaves room for a whole
    // LONG_PTR, while offset 16 is the first one past the end and is refused.
    EXPECT_EQ(SetWindowLongPtrW(h, 8, 77), 0);
    EXPECT_EQ(GetWindowLongPtrW(h, 8), 77);
    EXPECT_EQ(GetWindowLongPtrW(h, 16), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_INDEX));
    WNDPROC old =
        reinterpret_cast<WNDPROC>(SetWindowLongPtrW(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&RefusingProc)));
    EXPECT_EQ(old, &LoggingProc);
    EXPECT_EQ(GetWindowLongPtrW(h, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(&RefusingProc));
    DestroyWindow(h);
}

TEST(Windows, VisibilityGeometryAndForeground) {
    Register(u"Geometry");
    HWND h = Make(u"Geometry", u"");
    EXPECT_FALSE(IsWindowVisible(h));
    // ShowWindow returns whether the window was visible before the call, not whether it succeeded:
    // false here, true when hiding it below.
    EXPECT_FALSE(ShowWindow(h, SW_SHOW));
    EXPECT_TRUE(IsWindowVisible(h));
    EXPECT_TRUE(GetWindowLongW(h, GWL_STYLE) & WS_VISIBLE);
    EXPECT_TRUE(ShowWindow(h, SW_HIDE));
    EXPECT_FALSE(IsWindowVisible(h));
    // Left 10, top 20, width 300 and height 200 give a bottom edge of 20 + 200 = 220.
    ASSERT_TRUE(MoveWindow(h, 10, 20, 300, 200, FALSE));
    RECT r;
    ASSERT_TRUE(GetWindowRect(h, &r));
    EXPECT_EQ(r.left, 10);
    EXPECT_EQ(r.bottom, 220);
    // SWP_NOSIZE makes the two zero sizes ignored, so the width stays 300 and the right edge
    // becomes 5 + 300 = 305.
    ASSERT_TRUE(SetWindowPos(h, HWND_TOPMOST, 5, 5, 0, 0, SWP_NOSIZE));
    ASSERT_TRUE(GetWindowRect(h, &r));
    EXPECT_EQ(r.right, 305);
    ASSERT_TRUE(SetForegroundWindow(h));
    EXPECT_EQ(GetForegroundWindow(), h);
    EXPECT_TRUE(IsWindow(GetDesktopWindow()));
    ASSERT_TRUE(GetWindowRect(GetDesktopWindow(), &r));
    EXPECT_GT(r.right, 0);
    DestroyWindow(h);
    // Destroying the foreground window leaves none; no other window is promoted in its place.
    EXPECT_EQ(GetForegroundWindow(), nullptr);
}

TEST(Windows, PointsFindTheTopmostVisibleWindowAndTheShellIsProgman) {
    Register(u"AtPoint");
    HWND below = Make(u"AtPoint", u"below", nullptr, WS_VISIBLE);
    HWND above = Make(u"AtPoint", u"above", nullptr, WS_VISIBLE);
    HWND hidden = Make(u"AtPoint", u"hidden");
    ASSERT_TRUE(MoveWindow(below, 50000, 50000, 100, 100, FALSE));
    ASSERT_TRUE(MoveWindow(above, 50050, 50000, 100, 100, FALSE));
    ASSERT_TRUE(MoveWindow(hidden, 50000, 50000, 400, 400, FALSE));
    ASSERT_TRUE(SetWindowPos(above, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE));
    // Right and bottom edges are exclusive: the lower window covers x from 50000 to 50099 and the
    // upper one from 50050 to 50149, so the shared strip belongs to the upper. The point 50300,
    // 50300 lies inside the hidden window alone, which is skipped, and the desktop window is
    // returned.
    struct Case {
        LONG x, y;
        HWND expected;
    } cases[] = {
        {50000, 50000, below},
        {50049, 50099, below},
        {50050, 50000, above},
        {50099, 50050, above},
        {50149, 50099, above},
        {50150, 50000, GetDesktopWindow()},
        {50000, 50100, GetDesktopWindow()},
        {50300, 50300, GetDesktopWindow()},
    };
    for (const Case& c : cases) EXPECT_EQ(WindowFromPoint(POINT{c.x, c.y}), c.expected) << c.x << "," << c.y;

    // There is no shell window until one of class Progman exists, and none again after it is
    // destroyed.
    EXPECT_EQ(GetShellWindow(), nullptr);
    Register(u"Progman");
    HWND shell = Make(u"Progman", u"Program Manager");
    EXPECT_EQ(GetShellWindow(), shell);
    DestroyWindow(shell);
    EXPECT_EQ(GetShellWindow(), nullptr);
    for (HWND h : {below, above, hidden}) DestroyWindow(h);
}

TEST(Windows, CloseDestroysThroughTheDefaultProcedure) {
    Register(u"Closer");
    HWND h = Make(u"Closer", u"");
    // SendMessageW returns after the procedure has run, so the window is already gone at the next
    // line.
    SendMessageW(h, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(h));
}

TEST(Windows, RegisteredMessagesAreSharedByName) {
    UINT a = RegisterWindowMessageW(u"TaskbarCreated");
    // Registered messages take numbers from 0xC000 to 0xFFFF, above the WM_USER and WM_APP ranges,
    // and 0 reports failure, as for the empty name below.
    EXPECT_GE(a, 0xC000u);
    EXPECT_LE(a, 0xFFFFu);
    EXPECT_EQ(RegisterWindowMessageW(u"taskbarcreated"), a);
    EXPECT_NE(RegisterWindowMessageW(u"Other"), a);
    EXPECT_EQ(RegisterWindowMessageW(u""), 0u);
}

// A desktop with many applications: 65,535 windows on one machine root, the
// shared file taking memory as windows are made, not all of it at once.
TEST(Windows, AMachineRootHolds65535WindowsAndMemoryFollowsUse) {
    // The default procedure is used directly, since tens of thousands of windows need no logging.
    ASSERT_TRUE(Register(u"Many", DefWindowProcW));
    const std::string file = (valtor::machine::Folder("kobj") / "windows.v2").string();
    // Counts the blocks actually allocated, in units of 512 bytes. The file's nominal size would
    // also include holes that have never been written.
    auto used = [&file] {
        struct stat st {};
        EXPECT_EQ(0, ::stat(file.c_str(), &st));
        return static_cast<uint64_t>(st.st_blocks) * 512;
    };
    std::vector<HWND> made;
    for (int i = 0; i < 10; ++i) made.push_back(Make(u"Many", u""));
    EXPECT_LT(used(), 1u << 20);

    // Runs until creation fails, so null is never stored. The ten windows made earlier count
    // towards the 65535.
    for (HWND h; (h = Make(u"Many", u"")) != nullptr;) made.push_back(h);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
    EXPECT_EQ(made.size(), 65535u);
    // Ten windows had to stay under 1 MiB; the full table must exceed 64 MiB, which is about 1 KiB
    // for each window.
    EXPECT_GT(used(), 64u << 20);

    // A freed slot is used again, under a handle not seen before.
    ASSERT_TRUE(DestroyWindow(made[5000]));
    HWND again = Make(u"Many", u"Last");
    ASSERT_NE(again, nullptr);
    EXPECT_NE(again, made[5000]);
    EXPECT_EQ(FindWindowW(u"Many", u"Last"), again);
    // One slot was freed and one taken, so the table is full again.
    EXPECT_EQ(Make(u"Many", u""), nullptr);
}

} // namespace
