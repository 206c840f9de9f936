// Icons from icon files and module resources, shared and own handles, and a
// window's icons set and read back through its messages.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <windows.h>

namespace {

namespace fs = std::filesystem;

void Put(std::string* out, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out->push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// An icon file of a 16x16 bitmap image and a 32x32 PNG image.
std::string IconFile() {
    const std::string bitmap = [] {
        std::string b;
        Put(&b, 40, 4);
        b.append(36, '\0');
        return b;
    }();
    const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + std::string(24, '\0');
    std::string file;
    Put(&file, 0, 2);
    Put(&file, 1, 2);
    Put(&file, 2, 2);
    const uint32_t first = 6 + 2 * 16;
    for (auto [size, bytes, offset] : {std::tuple{16u, bitmap.size(), first},
                                       std::tuple{32u, png.size(), first + static_cast<uint32_t>(bitmap.size())}}) {
        Put(&file, size, 1);
        Put(&file, size, 1);
        Put(&file, 0, 2);
        Put(&file, 1, 2);
        Put(&file, 32, 2);
        Put(&file, static_cast<uint32_t>(bytes), 4);
        Put(&file, offset, 4);
    }
    return file + bitmap + png;
}

std::u16string Write(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    const std::string s = path.string();
    return std::u16string(s.begin(), s.end());
}

fs::path Temp(const char* name) { return fs::path(std::getenv("VALTOR_ROOT")) / "icons" / name; }

TEST(Icons, IconFileSharedAndOwnHandles) {
    const std::u16string file = Write(Temp("icon_qk.ico"), IconFile());
    const UINT sharedFlags = LR_SHARED | LR_DEFAULTSIZE | LR_LOADFROMFILE;
    HANDLE a = LoadImageW(nullptr, file.c_str(), IMAGE_ICON, 16, 16, sharedFlags);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(LoadImageW(nullptr, file.c_str(), IMAGE_ICON, 16, 16, sharedFlags), a);
    HANDLE big = LoadImageW(nullptr, file.c_str(), IMAGE_ICON, 0, 0, sharedFlags);
    ASSERT_NE(big, nullptr);
    EXPECT_NE(big, a) << "another size is another icon";
    // Shared icons outlive DestroyIcon.
    EXPECT_TRUE(DestroyIcon(static_cast<HICON>(a)));
    EXPECT_EQ(LoadImageW(nullptr, file.c_str(), IMAGE_ICON, 16, 16, sharedFlags), a);

    HANDLE own1 = LoadImageW(nullptr, file.c_str(), IMAGE_ICON, 16, 16, LR_LOADFROMFILE);
    HANDLE own2 = LoadImageW(nullptr, file.c_str(), IMAGE_ICON, 16, 16, LR_LOADFROMFILE);
    ASSERT_NE(own1, nullptr);
    EXPECT_NE(own1, own2);
    EXPECT_TRUE(DestroyIcon(static_cast<HICON>(own1)));
    EXPECT_FALSE(DestroyIcon(static_cast<HICON>(own1)));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_ICON_HANDLE));
    EXPECT_TRUE(DestroyIcon(static_cast<HICON>(own2)));
}

TEST(Icons, MissingAndDamagedFilesAreReported) {
    const std::string good = IconFile();
    auto with = [&](size_t at, char v) {
        std::string b = good;
        b[at] = v;
        return b;
    };
    struct Case {
        const char* what;
        std::string bytes;
        DWORD error;
    } cases[] = {
        {"empty", "", ERROR_BAD_FORMAT},
        {"cursor file", with(2, 2), ERROR_BAD_FORMAT},
        {"no images", with(4, 0), ERROR_BAD_FORMAT},
        {"directory longer than the file", good.substr(0, 20), ERROR_BAD_FORMAT},
        {"image past the end", with(6 + 16 + 15, 0x7F), ERROR_BAD_FORMAT},
        {"image neither bitmap nor PNG", with(38, 41), ERROR_BAD_FORMAT},
    };
    for (const Case& c : cases) {
        const std::u16string file = Write(Temp("damaged.ico"), c.bytes);
        SetLastError(0);
        EXPECT_EQ(LoadImageW(nullptr, file.c_str(), IMAGE_ICON, 16, 16, LR_LOADFROMFILE), nullptr) << c.what;
        EXPECT_EQ(GetLastError(), c.error) << c.what;
    }
    const std::string missing = Temp("missing.ico").string();
    const std::u16string wide(missing.begin(), missing.end());
    EXPECT_EQ(LoadImageW(nullptr, wide.c_str(), IMAGE_ICON, 16, 16, LR_LOADFROMFILE), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(LoadImageW(nullptr, wide.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
}

TEST(Icons, ModuleIconResourcesAndStockIcons) {
    HMODULE program = GetModuleHandleW(nullptr);
    WCHAR path[MAX_PATH] = {};
    ASSERT_GT(GetModuleFileNameW(program, path, MAX_PATH), 0u);
    const fs::path resources = fs::path(std::string(path, path + std::char_traits<char16_t>::length(path)) + ".rsrc");
    Write(resources / "icon-7.ico", IconFile());
    HANDLE seven = LoadImageW(program, MAKEINTRESOURCEW(7), IMAGE_ICON, 16, 16, LR_SHARED | LR_DEFAULTSIZE);
    EXPECT_NE(seven, nullptr);
    EXPECT_EQ(LoadImageW(program, MAKEINTRESOURCEW(8), IMAGE_ICON, 16, 16, LR_SHARED), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_TYPE_NOT_FOUND));
    EXPECT_EQ(LoadIconW(program, MAKEINTRESOURCEW(7)), LoadIconW(program, MAKEINTRESOURCEW(7)));
    fs::remove_all(resources);

    HICON stock = LoadIconW(nullptr, IDI_APPLICATION);
    EXPECT_NE(stock, nullptr);
    EXPECT_EQ(LoadIconW(nullptr, IDI_APPLICATION), stock);
    EXPECT_EQ(LoadIconW(nullptr, u"named"), nullptr);
}

TEST(Icons, WindowKeepsTheIconsItIsGiven) {
    const std::u16string file = Write(Temp("window.ico"), IconFile());
    HICON small =
        static_cast<HICON>(LoadImageW(nullptr, file.c_str(), IMAGE_ICON, 16, 16, LR_LOADFROMFILE | LR_SHARED));
    HICON large =
        static_cast<HICON>(LoadImageW(nullptr, file.c_str(), IMAGE_ICON, 32, 32, LR_LOADFROMFILE | LR_SHARED));
    HICON classIcon = LoadIconW(nullptr, IDI_APPLICATION);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"IconTestClass";
    wc.hIconSm = classIcon;
    ASSERT_NE(RegisterClassExW(&wc), 0);
    HWND hwnd = CreateWindowExW(0, u"IconTestClass", u"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(hwnd, nullptr);

    EXPECT_EQ(SendMessageW(hwnd, WM_GETICON, ICON_SMALL, 0), 0);
    EXPECT_EQ(SendMessageW(hwnd, WM_GETICON, ICON_SMALL2, 0), reinterpret_cast<LRESULT>(classIcon));
    EXPECT_EQ(SendMessageW(hwnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small)), 0);
    EXPECT_EQ(SendMessageW(hwnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(large)), 0);
    EXPECT_EQ(SendMessageW(hwnd, WM_GETICON, ICON_SMALL, 0), reinterpret_cast<LRESULT>(small));
    EXPECT_EQ(SendMessageW(hwnd, WM_GETICON, ICON_BIG, 0), reinterpret_cast<LRESULT>(large));
    EXPECT_EQ(SendMessageW(hwnd, WM_GETICON, ICON_SMALL2, 0), reinterpret_cast<LRESULT>(small));
    // Setting returns the icon it replaces.
    EXPECT_EQ(SendMessageW(hwnd, WM_SETICON, ICON_SMALL, 0), reinterpret_cast<LRESULT>(small));
    EXPECT_EQ(SendMessageW(hwnd, WM_GETICON, ICON_SMALL2, 0), reinterpret_cast<LRESULT>(classIcon));
    DestroyWindow(hwnd);
    UnregisterClassW(u"IconTestClass", nullptr);
}

} // namespace
