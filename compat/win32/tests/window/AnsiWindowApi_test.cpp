#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "win32/errors.h"
#include "win32/process.h"
#include "win32/window.h"

namespace {

// "Grüße": seven bytes narrow, five units wide.
const char kTitle[] = "Gr\xc3\xbc\xc3\x9f"
                      "e";
const char16_t kWideTitle[] = u"Gr\u00fc\u00dfe";

struct NarrowLog {
    std::string createClass, createName, setText;
    std::vector<UINT> posted;
};
NarrowLog* g_log = nullptr;

LRESULT CALLBACK NarrowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (g_log) {
        if (msg == WM_CREATE) {
            const auto* cs = reinterpret_cast<const CREATESTRUCTA*>(lParam);
            g_log->createClass = cs->lpszClass;
            g_log->createName = cs->lpszName ? cs->lpszName : "";
        }
        if (msg == WM_SETTEXT) g_log->setText = reinterpret_cast<LPCSTR>(lParam);
        if (msg >= WM_APP) g_log->posted.push_back(msg);
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

LRESULT CALLBACK WideProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

ATOM RegisterNarrow(const char* name) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = NarrowProc;
    wc.lpszClassName = name;
    return RegisterClassA(&wc);
}

} // namespace

TEST(AnsiWindows, ANarrowClassGetsItsCreationTextNarrowAndTheTitleIsOneForBothForms) {
    NarrowLog log;
    g_log = &log;
    ASSERT_NE(RegisterNarrow("NarrowClass"), 0);
    HWND h = CreateWindowExA(0, "NarrowClass", kTitle, 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(log.createClass, "NarrowClass");
    EXPECT_EQ(log.createName, kTitle);

    WCHAR wide[16];
    EXPECT_EQ(GetWindowTextW(h, wide, 16), 5);
    EXPECT_EQ(std::u16string(wide), kWideTitle);
    EXPECT_EQ(GetWindowTextLengthA(h), 7);
    char narrow[16];
    EXPECT_EQ(GetClassNameA(h, narrow, 16), 11);
    EXPECT_EQ(std::string(narrow), "NarrowClass");
    EXPECT_EQ(FindWindowA("narrowclass", kTitle), h);
    EXPECT_EQ(FindWindowW(u"NarrowClass", kWideTitle), h);
    EXPECT_EQ(FindWindowA(nullptr, "nobody has this title"), nullptr);

    // Wide text sent to the narrow window arrives narrow.
    EXPECT_TRUE(SendMessageW(h, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(u"\u00e9t\u00e9")));
    EXPECT_EQ(log.setText, "\xc3\xa9t\xc3\xa9");
    EXPECT_EQ(SendMessageW(h, WM_GETTEXT, 16, reinterpret_cast<LPARAM>(wide)), 3);
    EXPECT_EQ(std::u16string(wide), u"\u00e9t\u00e9");

    // The queue calls are the wide ones.
    EXPECT_TRUE(PostMessageA(h, WM_APP + 1, 0, 0));
    MSG msg{};
    ASSERT_TRUE(PeekMessageA(&msg, h, 0, 0, PM_NOREMOVE));
    ASSERT_TRUE(GetMessageA(&msg, h, 0, 0));
    DispatchMessageA(&msg);
    EXPECT_EQ(log.posted, std::vector<UINT>{WM_APP + 1});

    WNDCLASSEXA info{};
    EXPECT_NE(GetClassInfoExA(nullptr, "NarrowClass", &info), 0);
    EXPECT_EQ(info.lpfnWndProc, &NarrowProc);
    EXPECT_STREQ(info.lpszClassName, "NarrowClass");
    EXPECT_TRUE(DestroyWindow(h));
    EXPECT_TRUE(UnregisterClassA("NarrowClass", nullptr));
    g_log = nullptr;
}

TEST(AnsiWindows, NarrowTextIsCutOnlyBetweenCharacters) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = WideProc;
    wc.lpszClassName = u"WideForNarrow";
    ASSERT_NE(RegisterClassExW(&wc), 0);
    HWND wideWindow = CreateWindowExW(0, u"WideForNarrow", u"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(RegisterNarrow("NarrowForNarrow"), 0);
    HWND narrowWindow = CreateWindowExA(0, "NarrowForNarrow", "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    struct Case {
        int size;
        int copied;
        const char* text;
    };
    // "Gr" is two bytes, "ü" two more, then "ß" two and "e" one.
    const Case cases[] = {
        {8, 7, kTitle}, {7, 6, "Gr\xc3\xbc\xc3\x9f"}, {5, 4, "Gr\xc3\xbc"}, {4, 2, "Gr"}, {3, 2, "Gr"}, {1, 0, ""},
    };
    for (HWND h : {wideWindow, narrowWindow}) {
        ASSERT_TRUE(SendMessageA(h, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(kTitle)));
        WCHAR wide[16];
        EXPECT_EQ(GetWindowTextW(h, wide, 16), 5);
        EXPECT_EQ(SendMessageA(h, WM_GETTEXTLENGTH, 0, 0), 7);
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << (h == wideWindow ? "wide" : "narrow") << " window, size " << c.size);
            char buffer[16];
            std::fill(std::begin(buffer), std::end(buffer), 'x');
            EXPECT_EQ(GetWindowTextA(h, buffer, c.size), c.copied);
            EXPECT_STREQ(buffer, c.text);
            std::fill(std::begin(buffer), std::end(buffer), 'x');
            EXPECT_EQ(SendMessageA(h, WM_GETTEXT, static_cast<WPARAM>(c.size), reinterpret_cast<LPARAM>(buffer)),
                      c.copied);
            EXPECT_STREQ(buffer, c.text);
        }
        DWORD_PTR result = 0;
        EXPECT_TRUE(SendMessageTimeoutA(h, WM_GETTEXTLENGTH, 0, 0, SMTO_NORMAL, 1000, &result));
        EXPECT_EQ(result, 7u);
    }
    DestroyWindow(wideWindow);
    DestroyWindow(narrowWindow);
}

TEST(AnsiWindows, NarrowCallsRefuseWhatTheWideOnesRefuse) {
    ASSERT_NE(RegisterNarrow("Twice"), 0);
    WNDCLASSEXA badSize{};
    badSize.cbSize = sizeof badSize - 1;
    badSize.lpfnWndProc = NarrowProc;
    badSize.lpszClassName = "BadSize";
    WNDCLASSA noProc{};
    noProc.lpszClassName = "NoProc";
    struct Case {
        const char* name;
        std::function<bool()> fails;
        DWORD error;
    };
    const Case cases[] = {
        {"a class registered twice", [] { return RegisterNarrow("twice") == 0; }, ERROR_CLASS_ALREADY_EXISTS},
        {"a class record of the wrong size", [&] { return RegisterClassExA(&badSize) == 0; }, ERROR_INVALID_PARAMETER},
        {"a class without procedure", [&] { return RegisterClassA(&noProc) == 0; }, ERROR_INVALID_PARAMETER},
        {"a window of no class",
         [] {
             return CreateWindowExA(0, "NoSuchClass", "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr) == nullptr;
         },
         ERROR_CANNOT_FIND_WND_CLASS},
        {"unregistering no class", [] { return !UnregisterClassA("NoSuchClass", nullptr); },
         ERROR_CLASS_DOES_NOT_EXIST},
        {"a bitmap image", [] { return LoadImageA(nullptr, "x.bmp", IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE) == nullptr; },
         ERROR_NOT_SUPPORTED},
        {"an icon file that is not there",
         [] { return LoadImageA(nullptr, "/nonexistent/x.ico", IMAGE_ICON, 0, 0, LR_LOADFROMFILE) == nullptr; },
         ERROR_FILE_NOT_FOUND},
        {"a named icon of no module", [] { return LoadIconA(nullptr, "NoSuchIcon") == nullptr; },
         ERROR_RESOURCE_TYPE_NOT_FOUND},
        {"the text of no window", [] { return !SetWindowTextA(reinterpret_cast<HWND>(0x7FFF), "x"); },
         ERROR_INVALID_WINDOW_HANDLE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetLastError(0);
        EXPECT_TRUE(c.fails());
        EXPECT_EQ(GetLastError(), c.error);
    }
    EXPECT_NE(LoadIconA(nullptr, MAKEINTRESOURCEA(32512)), nullptr) << "the stock application icon";

    char buffer[8] = "xxxxxxx";
    EXPECT_EQ(GetWindowTextA(reinterpret_cast<HWND>(0x7FFF), buffer, 8), 0);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(GetWindowTextLengthA(reinterpret_cast<HWND>(0x7FFF)), 0);
}

TEST(AnsiWindows, PropertiesAndRegisteredMessagesAreThoseOfTheWideNames) {
    ASSERT_NE(RegisterNarrow("Props"), 0);
    HWND h = CreateWindowExA(0, "Props", "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(SetPropA(h, "Cookie", reinterpret_cast<HANDLE>(7)));
    EXPECT_EQ(GetPropW(h, u"cookie"), reinterpret_cast<HANDLE>(7));
    EXPECT_EQ(RemovePropA(h, "COOKIE"), reinterpret_cast<HANDLE>(7));
    EXPECT_EQ(GetPropA(h, "Cookie"), nullptr);
    const UINT id = RegisterWindowMessageA("ValtorNarrowMessage");
    EXPECT_GE(id, 0xC000u);
    EXPECT_EQ(RegisterWindowMessageW(u"ValtorNarrowMessage"), id);
    EXPECT_EQ(RegisterWindowMessageA(""), 0u);
    SetWindowLongPtrA(h, GWLP_USERDATA, 99);
    EXPECT_EQ(GetWindowLongPtrW(h, GWLP_USERDATA), 99);
    DestroyWindow(h);
}
