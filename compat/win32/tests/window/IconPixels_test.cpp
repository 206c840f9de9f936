// The pictures behind icon handles: GetIconInfo gives colour and mask
// bitmaps that GetObjectW and GetDIBits read, for icons of this process, for
// an icon another process set on its window and for a program's image from
// the shell.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <windows.h>

#include "testsupport/ForkedChild.h"

namespace {

namespace fs = std::filesystem;
using ChildProcess = valtor::test::ForkedChild;

constexpr UINT kDrop = WM_APP + 1;
constexpr UINT kQuit = WM_APP + 2;

void Put(std::string* out, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out->push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// A 2 x 2 picture: BGRA pixels top row first, and which of them the AND mask
// makes transparent.
struct Picture {
    uint32_t pixels[4];
    bool transparent[4];
};

// The icon bitmap of `p` at `bits` a pixel; palette depths index the pixels'
// colours in order.
std::string Dib(const Picture& p, int bits) {
    std::string b;
    Put(&b, 40, 4);
    Put(&b, 2, 4);
    Put(&b, 4, 4); // colour and mask rows
    Put(&b, 1, 2);
    Put(&b, static_cast<uint32_t>(bits), 2);
    Put(&b, 0, 4);
    b.append(20, '\0');
    if (bits <= 8) {
        for (uint32_t px : p.pixels) Put(&b, px & 0xFFFFFF, 4);
        for (int i = 4; i < (1 << bits); ++i) Put(&b, 0, 4);
    }
    for (int y = 1; y >= 0; --y) { // bottom row first
        std::string row;
        if (bits == 32 || bits == 24) {
            for (int x = 0; x < 2; ++x) Put(&row, p.pixels[y * 2 + x], bits / 8);
        } else {
            const int first = y * 2, second = y * 2 + 1;
            if (bits == 8)
                row = {static_cast<char>(first), static_cast<char>(second)};
            else
                row.push_back(static_cast<char>(first << 4 | second));
        }
        row.resize((row.size() + 3) / 4 * 4, '\0');
        b += row;
    }
    for (int y = 1; y >= 0; --y) {
        const uint8_t bitsOfRow = (p.transparent[y * 2] ? 0x80 : 0) | (p.transparent[y * 2 + 1] ? 0x40 : 0);
        Put(&b, bitsOfRow, 4);
    }
    return b;
}

std::string IconFileOf(const std::string& image) {
    std::string file;
    Put(&file, 0, 2);
    Put(&file, 1, 2);
    Put(&file, 1, 2);
    Put(&file, 2, 1);
    Put(&file, 2, 1);
    Put(&file, 0, 2);
    Put(&file, 1, 2);
    Put(&file, 32, 2);
    Put(&file, static_cast<uint32_t>(image.size()), 4);
    Put(&file, 22, 4);
    return file + image;
}

HICON LoadFrom(const char* name, const std::string& bytes) {
    const fs::path path = fs::path(std::getenv("VALTOR_ROOT")) / "icon-files" / name;
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    const std::string s = path.string();
    const std::u16string wide(s.begin(), s.end());
    return static_cast<HICON>(LoadImageW(nullptr, wide.c_str(), IMAGE_ICON, 0, 0, LR_LOADFROMFILE));
}

// The icon's colour as 32-bit pixels, top row first; empty when unreadable.
std::vector<uint32_t> ReadPixels(HICON icon, BITMAP* header = nullptr, bool bottomUp = false) {
    ICONINFO info{};
    if (!GetIconInfo(icon, &info)) return {};
    BITMAP bm{};
    const bool known = GetObjectW(info.hbmColor, sizeof bm, &bm) == sizeof bm;
    if (header) *header = bm;
    std::vector<uint32_t> pixels(known ? size_t(bm.bmWidth) * size_t(bm.bmHeight) : 0);
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = bm.bmWidth;
    bi.bmiHeader.biHeight = bottomUp ? bm.bmHeight : -bm.bmHeight;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    HDC dc = GetDC(nullptr);
    if (known && GetDIBits(dc, info.hbmColor, 0, static_cast<UINT>(bm.bmHeight), pixels.data(), &bi, DIB_RGB_COLORS) !=
                     bm.bmHeight) {
        pixels.clear();
    }
    ReleaseDC(nullptr, dc);
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    return pixels;
}

const Picture kPicture{{0x80102030u, 0xFF405060u, 0x00000000u, 0xFF0000FFu}, {false, false, true, false}};

TEST(IconPixels, EveryBitmapDepthReadsBackAsItsPixels) {
    // Without alpha, the mask gives the transparency.
    const std::vector<uint32_t> opaque{0xFF102030u, 0xFF405060u, 0x00000000u, 0xFF0000FFu};
    const struct {
        int bits;
        std::vector<uint32_t> want;
    } cases[] = {
        {32, {0x80102030u, 0xFF405060u, 0x00000000u, 0xFF0000FFu}},
        {24, opaque},
        {8, opaque},
        {4, opaque},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bits);
        HICON icon = LoadFrom(("depth" + std::to_string(c.bits) + ".ico").c_str(), IconFileOf(Dib(kPicture, c.bits)));
        ASSERT_NE(icon, nullptr);
        ICONINFO info{};
        ASSERT_TRUE(GetIconInfo(icon, &info)) << GetLastError();
        EXPECT_TRUE(info.fIcon);
        EXPECT_EQ(info.xHotspot, 1u);
        BITMAP mask{};
        ASSERT_EQ(GetObjectW(info.hbmMask, sizeof mask, &mask), static_cast<int>(sizeof mask));
        EXPECT_EQ(mask.bmBitsPixel, 1);
        uint16_t maskRows[2] = {};
        EXPECT_EQ(GetBitmapBits(info.hbmMask, sizeof maskRows, maskRows), 4);
        EXPECT_EQ(maskRows[0], 0);
        EXPECT_EQ(maskRows[1] & 0xFF, 0x80) << "bottom-left is transparent";
        DeleteObject(info.hbmColor);
        DeleteObject(info.hbmMask);

        BITMAP bm{};
        EXPECT_EQ(ReadPixels(icon, &bm), c.want);
        EXPECT_EQ(bm.bmWidth, 2);
        EXPECT_EQ(bm.bmHeight, 2);
        EXPECT_EQ(bm.bmBitsPixel, 32);
        const std::vector<uint32_t> bottomUp = ReadPixels(icon, nullptr, true);
        EXPECT_EQ(bottomUp, (std::vector<uint32_t>{c.want[2], c.want[3], c.want[0], c.want[1]}));
        EXPECT_TRUE(DestroyIcon(icon));
    }
}

TEST(IconPixels, UnreadableIconsAndRequestsAreRefused) {
    ICONINFO info{};
    EXPECT_FALSE(GetIconInfo(reinterpret_cast<HICON>(static_cast<uintptr_t>(0x7FFFFFF0)), &info));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_CURSOR_HANDLE));

    // Pixel rows missing behind a sound header, and a PNG image: the handle
    // is an icon whose picture this layer does not give.
    std::string cut = Dib(kPicture, 32);
    cut.resize(cut.size() - 6);
    const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + std::string(24, '\0');
    for (const std::string& image : {cut, png}) {
        HICON icon = LoadFrom("unreadable.ico", IconFileOf(image));
        ASSERT_NE(icon, nullptr);
        EXPECT_FALSE(GetIconInfo(icon, &info));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
        DestroyIcon(icon);
    }

    HICON icon = LoadFrom("good.ico", IconFileOf(Dib(kPicture, 32)));
    ASSERT_TRUE(GetIconInfo(icon, &info));
    uint32_t pixels[4] = {};
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    // Asked without pixels, the header is filled in.
    EXPECT_EQ(GetDIBits(nullptr, info.hbmColor, 0, 2, nullptr, &bi, DIB_RGB_COLORS), 1);
    EXPECT_EQ(bi.bmiHeader.biWidth, 2);
    EXPECT_EQ(bi.bmiHeader.biHeight, 2);
    EXPECT_EQ(bi.bmiHeader.biBitCount, 32);
    EXPECT_EQ(bi.bmiHeader.biSizeImage, 16u);
    // Another depth or width is not given.
    bi.bmiHeader.biBitCount = 24;
    EXPECT_EQ(GetDIBits(nullptr, info.hbmColor, 0, 2, pixels, &bi, DIB_RGB_COLORS), 0);
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biWidth = 3;
    EXPECT_EQ(GetDIBits(nullptr, info.hbmColor, 0, 2, pixels, &bi, DIB_RGB_COLORS), 0);
    bi.bmiHeader.biWidth = 2;
    // Rows past the last are not copied: one row from row 1 (from the bottom).
    EXPECT_EQ(GetDIBits(nullptr, info.hbmColor, 1, 5, pixels, &bi, DIB_RGB_COLORS), 1);
    EXPECT_EQ(pixels[0], 0x80102030u);
    EXPECT_EQ(GetDIBits(nullptr, info.hbmColor, 2, 1, pixels, &bi, DIB_RGB_COLORS), 0);
    DeleteObject(info.hbmColor);
    EXPECT_EQ(GetDIBits(nullptr, info.hbmColor, 0, 2, pixels, &bi, DIB_RGB_COLORS), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    DeleteObject(info.hbmMask);
    DestroyIcon(icon);
}

TEST(IconPixels, TheShellGivesAProgramsFirstIcon) {
    const fs::path program = fs::path(std::getenv("VALTOR_ROOT")) / "programs" / "game.exe";
    fs::create_directories(program.string() + ".rsrc");
    std::ofstream(program) << "program";
    const std::string s = program.string();
    const std::u16string wide(s.begin(), s.end());
    SHFILEINFOW info{};
    EXPECT_EQ(SHGetFileInfoW(wide.c_str(), 0, &info, sizeof info, SHGFI_ICON), 0u) << "no icon resource";
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_TYPE_NOT_FOUND));

    auto place = [&](const char* name, uint32_t colour) {
        Picture p = kPicture;
        p.pixels[0] = colour;
        std::ofstream(program.string() + ".rsrc/" + name, std::ios::binary) << IconFileOf(Dib(p, 32));
    };
    auto firstPixel = [&](UINT flags) -> uint32_t {
        SHFILEINFOW got{};
        if (!SHGetFileInfoW(wide.c_str(), 0, &got, sizeof got, flags) || !got.hIcon) return 0;
        const std::vector<uint32_t> pixels = ReadPixels(got.hIcon);
        EXPECT_TRUE(DestroyIcon(got.hIcon)) << "the caller's own icon";
        return pixels.empty() ? 0 : pixels[0];
    };
    // Numbered icons by number, not by name; named ones before them.
    place("icon-12.ico", 0xFF000012u);
    place("icon-3.ico", 0xFF000003u);
    EXPECT_EQ(firstPixel(SHGFI_ICON | SHGFI_LARGEICON), 0xFF000003u);
    EXPECT_EQ(firstPixel(SHGFI_ICON | SHGFI_SMALLICON), 0xFF000003u);
    place("icon-MAIN.ico", 0xFF0000AAu);
    EXPECT_EQ(firstPixel(SHGFI_ICON), 0xFF0000AAu);

    const std::u16string missing = wide + u".gone";
    EXPECT_EQ(SHGetFileInfoW(missing.c_str(), 0, &info, sizeof info, SHGFI_ICON), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(SHGetFileInfoW(wide.c_str(), 0, &info, sizeof info - 1, SHGFI_ICON), 0u);
    EXPECT_EQ(SHGetFileInfoW(wide.c_str(), 0, &info, sizeof info, SHGFI_ICON | 0x4000), 0u) << "no image lists";
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

LRESULT CALLBACK OwnerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == kDrop) {
        HICON icon = reinterpret_cast<HICON>(SendMessageW(hwnd, WM_SETICON, ICON_BIG, 0));
        return DestroyIcon(icon) ? 1 : 0;
    }
    if (msg == kQuit) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// A process whose window carries an icon of its own; it gives it up on
// kDrop and ends on kQuit.
int RunIconOwner(ChildProcess& self) {
    HICON icon = LoadFrom("owner.ico", IconFileOf(Dib(kPicture, 24)));
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = OwnerProc;
    wc.lpszClassName = u"IconOwnerClass";
    RegisterClassExW(&wc);
    HWND hwnd = CreateWindowExW(0, u"IconOwnerClass", u"owner", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    if (!icon || !hwnd) return 2;
    SendMessageW(hwnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
    self.Send(reinterpret_cast<uintptr_t>(hwnd));
    MSG m;
    while (GetMessageW(&m, nullptr, 0, 0) > 0) DispatchMessageW(&m);
    return 0;
}

TEST(IconPixels, AnotherProcessesWindowIconIsReadUntilItIsDestroyed) {
    ChildProcess child([](ChildProcess& self) { return RunIconOwner(self); });
    HWND hwnd = reinterpret_cast<HWND>(static_cast<uintptr_t>(child.Receive()));
    ASSERT_NE(hwnd, nullptr);
    DWORD_PTR answer = 0;
    ASSERT_TRUE(SendMessageTimeoutW(hwnd, WM_GETICON, ICON_BIG, 0, SMTO_ABORTIFHUNG, 5000, &answer));
    HICON icon = reinterpret_cast<HICON>(answer);
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(ReadPixels(icon), (std::vector<uint32_t>{0xFF102030u, 0xFF405060u, 0x00000000u, 0xFF0000FFu}));
    // Not ours to destroy.
    EXPECT_FALSE(DestroyIcon(icon));

    DWORD_PTR dropped = 0;
    ASSERT_TRUE(SendMessageTimeoutW(hwnd, kDrop, 0, 0, SMTO_ABORTIFHUNG, 5000, &dropped));
    EXPECT_EQ(dropped, 1u);
    ICONINFO info{};
    EXPECT_FALSE(GetIconInfo(icon, &info));
    PostMessageW(hwnd, kQuit, 0, 0);
    EXPECT_EQ(child.Wait(), 0);
}

} // namespace
