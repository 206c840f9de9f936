// Region capture's window list: which windows are offered, their program
// paths, the models the page binds to, the stored window choice (and no
// region command when it could not be stored), and the list's icons.
#include <gtest/gtest.h>
#include <windows.h>

#include <QCoreApplication>
#include <QPointer>
#include <QSignalSpy>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "DvrRegionCaptureModel.h"
#include "DvrRegionModel.h"
#include "RegionWindowList.h"
#include "RegionWindowRules.h"
#include "RegionalCaptureIconProvider.h"
#include "RegistryUtils.h"
#include "TestApp.h"
#include "testsupport/ForkedChild.h"

namespace {

using namespace UI_Dvr;

constexpr uint32_t kOverlappedWindow = 0x00CF0000u;
constexpr uint32_t kPopup = 0x80000000u;
// One of the bits inside kOverlappedWindow: taking it out of 0x00CF0000 leaves 0x00CE0000, a frame
// that is no longer whole.
constexpr uint32_t kMaximizeBox = 0x00010000u;

// A window that passes every rule. Each case starts from it and changes what its rule looks at, so
// a refusal can be traced to that change.
RegionWindowFacts Application() {
    RegionWindowFacts w;
    w.visible = true;
    w.style = kOverlappedWindow;
    w.title = QStringLiteral("Game");
    w.width = 640;
    w.height = 480;
    w.className = QStringLiteral("GameWindow");
    return w;
}

// Runs the rules on plain facts without creating a window, so states that are hard to produce for
// real, such as a cloaked window, can be tested too.
TEST(RegionWindowRules, WhichWindowsAreOffered) {
    struct Case {
        const char* what;
        // The lambdas capture nothing, so they convert to this plain function pointer.
        void (*change)(RegionWindowFacts&);
        bool offered;
    } cases[] = {
        {"application window", [](RegionWindowFacts&) {}, true},
        {"hidden", [](RegionWindowFacts& w) { w.visible = false; }, false},
        {"shell or desktop", [](RegionWindowFacts& w) { w.shellOrDesktop = true; }, false},
        {"owned, not a pop-up", [](RegionWindowFacts& w) { w.hasParentOrOwner = true; }, false},
        {"owned pop-up with the whole frame",
         [](RegionWindowFacts& w) {
             w.hasParentOrOwner = true;
             // Owned windows are offered when they are pop-ups with every frame bit set; the next
             // case removes a single bit and is refused.
             w.style = kPopup | kOverlappedWindow;
         },
         true},
        {"owned pop-up without the maximise box",
         [](RegionWindowFacts& w) {
             w.hasParentOrOwner = true;
             w.style = (kPopup | kOverlappedWindow) & ~kMaximizeBox;
         },
         false},
        {"unowned pop-up", [](RegionWindowFacts& w) { w.style = kPopup; }, true},
        {"no title", [](RegionWindowFacts& w) { w.title.clear(); }, false},
        {"one pixel wide", [](RegionWindowFacts& w) { w.width = 1; }, true},
        {"no width", [](RegionWindowFacts& w) { w.width = 0; }, false},
        {"no height", [](RegionWindowFacts& w) { w.height = -1; }, false},
        {"recorder overlay", [](RegionWindowFacts& w) { w.className = QStringLiteral("QVXDVROVERLAYWINDOWCLASS"); },
         false},
        {"overlay class in other case",
         [](RegionWindowFacts& w) { w.className = QStringLiteral("qvxdvroverlaywindowclass"); }, true},
        {"store frame", [](RegionWindowFacts& w) { w.className = QStringLiteral("ApplicationFrameWindow"); }, false},
        {"cloaked", [](RegionWindowFacts& w) { w.cloaked = true; }, false},
        {"tool window", [](RegionWindowFacts& w) { w.exStyle = 0x80; }, false},
        {"own capture window", [](RegionWindowFacts& w) { w.title = QStringLiteral("Qvx:ZvvSlim-CapturingWindow"); },
         false},
    };
    for (const Case& c : cases) {
        // A fresh copy each time, so the changes of one case do not reach the next.
        RegionWindowFacts w = Application();
        c.change(w);
        EXPECT_EQ(IsRegionCandidate(w), c.offered) << c.what;
    }
}

// A path that starts with a drive's device name gets the drive letter instead. The comparison
// ignores case, a backslash must follow the name, and a path that matches no drive comes back as
// it was.
TEST(RegionWindowRules, DevicePathsBecomeDriveLetterPaths) {
    // The first device name is the beginning of the second. Without the check for the backslash, a
    // file on HarddiskVolume10 would turn into "C:0\b.exe".
    const std::vector<DriveDevice> drives = {{QStringLiteral("C:"), QStringLiteral("\\Device\\HarddiskVolume1")},
                                             {QStringLiteral("D:"), QStringLiteral("\\Device\\HarddiskVolume10")}};
    const struct {
        const char* device;
        const char* expected;
    } cases[] = {
        {"\\Device\\HarddiskVolume1\\Games\\a.exe", "C:\\Games\\a.exe"},
        {"\\device\\harddiskvolume1\\a.exe", "C:\\a.exe"},
        // A device name that only begins another one's is no match.
        {"\\Device\\HarddiskVolume10\\b.exe", "D:\\b.exe"},
        {"\\Device\\HarddiskVolume2\\c.exe", "\\Device\\HarddiskVolume2\\c.exe"},
        {"\\Device\\HarddiskVolume1", "\\Device\\HarddiskVolume1"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DriveLetterPath(QString::fromLatin1(c.device), drives), QString::fromLatin1(c.expected)) << c.device;

    // A device name of 260 characters is not a drive's.
    const QString longDevice = QStringLiteral("\\") + QString(259, QLatin1Char('x'));
    // The name is one backslash and 259 letters, 260 characters in all, and is refused, so the
    // path comes back unchanged.
    EXPECT_EQ(DriveLetterPath(longDevice + QStringLiteral("\\a.exe"), {{QStringLiteral("E:"), longDevice}}),
              longDevice + QStringLiteral("\\a.exe"));
    // One character shorter, 259, is the longest name that still matches.
    const QString lastDevice = longDevice.left(259);
    EXPECT_EQ(DriveLetterPath(lastDevice + QStringLiteral("\\a.exe"), {{QStringLiteral("E:"), lastDevice}}),
              QStringLiteral("E:\\a.exe"));
}

// An icon whose colours exceed their alpha is taken as not premultiplied, and then the whole image
// is converted. The decision is made for the image, not for each pixel.
TEST(RegionWindowRules, IconAlphaCorrection) {
    QImage opaque(2, 1, QImage::Format_ARGB32);
    opaque.setPixel(0, 0, qRgba(200, 10, 255, 255));
    opaque.setPixel(1, 0, qRgba(0, 0, 0, 255));
    QImage same = opaque;
    CorrectIconAlpha(&same);
    // With alpha 255 no channel can be above it, so the image must stay as it is.
    EXPECT_EQ(same, opaque);

    // One pixel brighter than its alpha premultiplies them all.
    QImage mixed(2, 1, QImage::Format_ARGB32);
    // Blue 255 is above alpha 128, which triggers the conversion: 200 * 128 / 255 gives 100, and
    // 255 becomes 128.
    mixed.setPixel(0, 0, qRgba(200, 0, 255, 128));
    mixed.setPixel(1, 0, qRgba(100, 100, 100, 200));
    CorrectIconAlpha(&mixed);
    EXPECT_EQ(mixed.pixel(0, 0), qRgba(100, 0, 128, 128));
    // This pixel alone would not trigger it, as 100 is below 200, but it is converted along with
    // the other: 100 * 200 / 255 gives 78.
    EXPECT_EQ(mixed.pixel(1, 0), qRgba(78, 78, 78, 200));
}

// An id is a window number in decimal followed by a file address. If the text before the address
// is absent or not purely a number, the window is 0 and the address is still used. Percent escapes
// are passed on undecoded, and 4294967295 shows that the full 32 bits are accepted.
TEST(RegionWindowRules, IconIds) {
    const struct {
        const char* id;
        uint32_t window;
        const char* filePart;
    } cases[] = {
        {"4660file:///C:/Games/a.exe", 4660, "file:///C:/Games/a.exe"},
        {"4660file:///C:%5CGames%5Ca.exe", 4660, "file:///C:%5CGames%5Ca.exe"},
        {"4294967295file:///x", 4294967295u, "file:///x"},
        {"0file:///C:/a.exe", 0, "file:///C:/a.exe"},
        {"file:///C:/a.exe", 0, "file:///C:/a.exe"},
        {"12xfile:///C:/a.exe", 0, "file:///C:/a.exe"},
        {"77", 77, ""},
    };
    for (const auto& c : cases) {
        const RegionIconId id = ParseRegionIconId(QString::fromLatin1(c.id));
        EXPECT_EQ(id.window, c.window) << c.id;
        EXPECT_EQ(id.filePart, QString::fromLatin1(c.filePart)) << c.id;
    }
}

// Holds both what the replaced sources answer and what they were asked. The sources keep a pointer
// to it, so it must outlive the provider using them.
struct IconCalls {
    QStringList log;
    // Made-up handles, 1 and 2 in the test; they are compared as numbers and never given to
    // Windows.
    HICON big = nullptr;
    HICON small = nullptr;
    QSize shellSize;
};

// Replaces the window and shell queries, so the provider's order of attempts can be read from a
// log without real windows or files.
RegionIconSources Sources(IconCalls* calls) {
    RegionIconSources s;
    s.windowIcon = [calls](HWND window, int kind) {
        calls->log << QStringLiteral("icon %1 %2").arg(reinterpret_cast<uintptr_t>(window)).arg(kind);
        // Any kind other than ICON_BIG gets the small icon. In the log ICON_BIG is 1 and
        // ICON_SMALL2 is 2.
        return kind == ICON_BIG ? calls->big : calls->small;
    };
    s.iconImage = [](HICON icon) {
        // The width tells which handle was drawn: handle 1 gives 48 pixels, any other 16.
        QImage image(reinterpret_cast<uintptr_t>(icon) == 1 ? 48 : 16, 16, QImage::Format_ARGB32);
        // Red 200 is above alpha 128, so the provider's alpha correction must change it, to 200 *
        // 128 / 255 = 100.
        image.fill(qRgba(200, 0, 0, 128));
        return image;
    };
    s.shellImage = [calls](const QString& name, const QSize& size) {
        calls->log << QStringLiteral("shell ") + name;
        calls->shellSize = size;
        // A name containing "missing" gives a null image, as for a program without one. Otherwise
        // the pixels are left unset, since the test looks at the size alone.
        return name.contains(QLatin1String("missing")) ? QImage() : QImage(size, QImage::Format_ARGB32);
    };
    return s;
}

// Follows the fallbacks in turn: the big window icon, the small one, then the program's image from
// the shell.
TEST(RegionalCaptureIconProvider, WindowIconThenProgramImage) {
    TestApp();
    IconCalls calls;
    RegionalCaptureIconProvider provider(Sources(&calls));
    QSize size;

    calls.big = reinterpret_cast<HICON>(1);
    QPixmap pixmap = provider.requestPixmap(QStringLiteral("9file:///C:/a.exe"), &size, QSize());
    EXPECT_EQ(size, QSize(48, 16));
    EXPECT_EQ(pixmap.toImage().convertToFormat(QImage::Format_ARGB32).pixel(0, 0), qRgba(100, 0, 0, 128));
    // The big icon was found, so neither the small one nor the shell is asked.
    EXPECT_EQ(calls.log, QStringList{QStringLiteral("icon 9 1")});

    calls.log.clear();
    calls.big = nullptr;
    calls.small = reinterpret_cast<HICON>(2);
    provider.requestPixmap(QStringLiteral("9file:///C:/a.exe"), &size, QSize());
    EXPECT_EQ(size, QSize(16, 16));
    EXPECT_EQ(calls.log, (QStringList{QStringLiteral("icon 9 1"), QStringLiteral("icon 9 2")}));

    // A window without an icon (closed, hung): the program's image, 32 x 32
    // unless both requested sides are given.
    calls.log.clear();
    calls.small = nullptr;
    // One requested side is 0, so the whole request counts as not given and the shell is asked for
    // 32 x 32, not 64 x 32.
    pixmap = provider.requestPixmap(QStringLiteral("9file:///C:/a.exe"), &size, QSize(64, 0));
    EXPECT_EQ(calls.shellSize, QSize(32, 32));
    EXPECT_EQ(size, QSize(32, 32));
    EXPECT_EQ(calls.log.last(), QStringLiteral("shell file:///C:/a.exe"));
    // Both sides are given here, so they reach the shell unchanged.
    provider.requestPixmap(QStringLiteral("0file:///C:/a.exe"), &size, QSize(64, 48));
    EXPECT_EQ(calls.shellSize, QSize(64, 48));
    EXPECT_EQ(calls.log.last(), QStringLiteral("shell file:///C:/a.exe"));

    // A marker value: if it is still there afterwards, the provider did not write a size for an
    // image it could not get.
    size = QSize(1, 1);
    EXPECT_TRUE(provider.requestPixmap(QStringLiteral("0file:///C:/missing.exe"), &size, QSize()).isNull());
    EXPECT_EQ(size, QSize(1, 1));
    // No id at all: the application icon, no size given.
    calls.log.clear();
    // The empty log shows that neither a window nor the shell was asked.
    provider.requestPixmap(QString(), &size, QSize());
    EXPECT_TRUE(calls.log.isEmpty());
    EXPECT_EQ(size, QSize(1, 1));
}

LRESULT CALLBACK WindowProc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcW(h, m, w, l); }

// Creates and shows a window, because hidden ones are not offered. A class registered by an
// earlier call makes the registration fail, which does no harm as the earlier one serves. With
// WS_CHILD in the style, the owner argument is the parent instead.
HWND MakeWindow(const char16_t* cls, const char16_t* title, DWORD style, HWND owner = nullptr, DWORD exStyle = 0) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = WindowProc;
    wc.lpszClassName = cls;
    RegisterClassExW(&wc);
    HWND window = CreateWindowExW(exStyle, cls, title, style, 10, 10, 320, 200, owner, nullptr, nullptr, nullptr);
    ShowWindow(window, SW_SHOWNORMAL);
    return window;
}

// Uses the real sources on two windows: one of this thread that answers, and one whose thread is
// blocked.
TEST(RegionalCaptureIconProvider, WindowIconsAreAskedWithATimeLimit) {
    TestApp();
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = WindowProc;
    wc.lpszClassName = u"RegionIconWindow";
    RegisterClassExW(&wc);
    const RegionIconSources sources = DefaultRegionIconSources();

    HWND own = CreateWindowExW(0, u"RegionIconWindow", u"Own", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr,
                               nullptr, nullptr);
    // A shared system icon, so the test must not destroy it.
    HICON icon = LoadIconW(nullptr, IDI_APPLICATION);
    SendMessageW(own, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
    EXPECT_EQ(sources.windowIcon(own, ICON_BIG), icon);
    // Just the big icon was set, yet the query for the small one gives it as well.
    EXPECT_EQ(sources.windowIcon(own, ICON_SMALL2), icon);
    DestroyWindow(own);

    // A window whose thread takes no messages gives no icon, and the
    // request returns instead of waiting for it.
    HANDLE created = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HWND busy = nullptr;
    std::thread owner([&] {
        // Created on this thread because a window's messages are handled by the thread that made
        // it.
        busy = CreateWindowExW(0, u"RegionIconWindow", u"Busy", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr,
                               nullptr, nullptr);
        SetEvent(created);
        // Waits without handling messages, so a plain SendMessage from the test thread would hang.
        // The ten seconds keep a failed test from blocking for good.
        WaitForSingleObject(release, 10000);
        // A window can be destroyed only by the thread that created it.
        DestroyWindow(busy);
    });
    ASSERT_EQ(WaitForSingleObject(created, 5000), WAIT_OBJECT_0);
    // The thread is still blocked here, so an answer can come only from the time limit running
    // out.
    EXPECT_EQ(sources.windowIcon(busy, ICON_BIG), nullptr);
    // Must come before the join, which would otherwise wait out the thread's ten seconds.
    SetEvent(release);
    owner.join();
    CloseHandle(created);
    CloseHandle(release);
}

// An icon file of one 2 x 2 image of opaque 32-bit pixels (top row first).
std::string IconFile(const uint32_t (&pixels)[4]) {
    std::string b;
    // Appends the lowest bytes of a number, low byte first, as the icon format stores them:
    // put(40, 4) writes 28 00 00 00.
    auto put = [&b](uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) b.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    // The 6-byte file header: reserved, type icon, one image.
    put(0, 2), put(1, 2), put(1, 2);
    // The 16-byte directory entry. The image takes 40 + 16 + 8 = 64 bytes (header, four pixels,
    // mask) and starts at byte 22, right after the 6 + 16 bytes before it.
    put(2, 1), put(2, 1), put(0, 2), put(1, 2), put(32, 2), put(40 + 16 + 8, 4), put(22, 4);
    // The height is given as 4 for a 2-pixel image because the format counts the colour rows and
    // the mask rows together. These fields fill 16 of the header's 40 bytes, and the zeros below
    // the other 24.
    put(40, 4), put(2, 4), put(4, 4), put(1, 2), put(32, 2);
    b.append(24, '\0');
    for (int i : {2, 3, 0, 1}) put(pixels[i], 4); // bottom row first
    // The mask has one bit a pixel, but each of its two rows is padded to 4 bytes, hence 8.
    b.append(8, '\0'); // nothing masked
    return b;
}

// Creates the folders, replaces the file and gives its path in the form the Windows calls take.
// Each byte of the path is widened to one character, so the path must be ASCII.
std::u16string WriteFile(const std::filesystem::path& path, const std::string& bytes) {
    std::filesystem::create_directories(path.parent_path());
    // The stream is a temporary and closes at the end of this statement, so the bytes are written
    // before the caller opens the file.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    const std::string s = path.string();
    return std::u16string(s.begin(), s.end());
}

// Lists the pixels row by row from the top, the order in which IconFile takes them, so the result
// compares directly with the array the icon was made from.
std::vector<QRgb> Pixels(const QPixmap& pixmap) {
    const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    std::vector<QRgb> out;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) out.push_back(image.pixel(x, y));
    return out;
}

// Four different colours, so a flipped or mirrored image shows. All are opaque, so the alpha
// correction leaves them alone.
constexpr uint32_t kGameIcon[4] = {0xFF102030u, 0xFF405060u, 0xFF708090u, 0xFFA0B0C0u};
// Posted by the test to the window in the other process to end it.
constexpr UINT kQuitOwner = WM_APP + 7;

// PostQuitMessage acts on the calling thread, so the request has to arrive as a message to the
// window and be handled here. The owner's message loop then ends.
LRESULT CALLBACK IconOwnerProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == kQuitOwner) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(h, m, w, l);
}

// Another program's game window with an icon of its own.
int RunIconGame(valtor::test::ForkedChild& self) {
    const std::u16string file =
        WriteFile(std::filesystem::path(std::getenv("VALTOR_ROOT")) / "game-icons" / "game.ico", IconFile(kGameIcon));
    // With both sizes 0 and no default-size flag the icon keeps its own 2 x 2, so its pixels are
    // not scaled.
    HICON icon = static_cast<HICON>(LoadImageW(nullptr, file.c_str(), IMAGE_ICON, 0, 0, LR_LOADFROMFILE));
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = IconOwnerProc;
    wc.lpszClassName = u"IconGameWindow";
    RegisterClassExW(&wc);
    HWND window = CreateWindowExW(0, u"IconGameWindow", u"Icon Game", WS_OVERLAPPEDWINDOW, 10, 10, 320, 200, nullptr,
                                  nullptr, nullptr, nullptr);
    // A different exit code from the normal 0, so the test can tell a failed setup from a clean
    // end.
    if (!icon || !window) return 2;
    ShowWindow(window, SW_SHOWNORMAL);
    // Set before the handle is sent, so the test can't ask for the icon too early.
    SendMessageW(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
    // Handles are valid across processes, so the number is all the test needs to reach this
    // window.
    self.Send(reinterpret_cast<uintptr_t>(window));
    MSG m;
    while (GetMessageW(&m, nullptr, 0, 0) > 0) DispatchMessageW(&m);
    return 0;
}

// Runs the real path from end to end: a window of another process is listed, its row gives the
// icon id, and the provider draws first the window's icon and then, once the window is gone, the
// program's image.
TEST(RegionalCaptureIconProvider, ListShowsAnotherProgramsWindowIconAndProgramImage) {
    // Forked before the application starts threads.
    valtor::test::ForkedChild game([](valtor::test::ForkedChild& self) { return RunIconGame(self); });
    HWND window = reinterpret_cast<HWND>(static_cast<uintptr_t>(game.Receive()));
    ASSERT_NE(window, nullptr);
    TestApp();
    RegionWindowList list;
    DvrRegionCaptureModel model(nullptr, &list);
    model.populateRegionCapture();
    DvrRegionModel* row = nullptr;
    // Searched by title, because other windows on the display may be listed too.
    for (QObject* o : model.captureRegions()) {
        auto* r = qobject_cast<DvrRegionModel*>(o);
        if (r->buttonText() == QLatin1String("Icon Game")) row = r;
    }
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->hWnd(), static_cast<int>(reinterpret_cast<uintptr_t>(window)));

    // Without replaced sources the provider asks the real windows and the shell.
    RegionalCaptureIconProvider provider;
    QSize size;
    // The same form that the id parser splits: the window number, then the file address.
    const QString id = QString::number(row->hWnd()) + QStringLiteral("file:///") + row->exeFullPath();
    const QPixmap pixmap = provider.requestPixmap(id, &size, QSize(32, 32));
    // The window's icon comes in its own size, 2 x 2, although 32 x 32 was requested.
    EXPECT_EQ(size, QSize(2, 2));
    EXPECT_EQ(Pixels(pixmap), (std::vector<QRgb>(std::begin(kGameIcon), std::end(kGameIcon))));
    PostMessageW(window, kQuitOwner, 0, 0);
    // Waits for the process to end, so the window is certainly gone before the next requests.
    EXPECT_EQ(game.Wait(), 0);

    // With the window gone: the image the shell gives of its program.
    const std::filesystem::path program = std::filesystem::path(std::getenv("VALTOR_ROOT")) / "Games" / "game.exe";
    // The content need not be a real program; the file just has to exist, with its icon in the
    // .rsrc folder beside it.
    WriteFile(program, "program");
    const uint32_t programIcon[4] = {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u, 0xFFFFFFFFu};
    WriteFile(program.string() + ".rsrc/icon-1.ico", IconFile(programIcon));
    // Keeps the old window number, which no longer answers, so the provider must fall back to the
    // file. Slashes are left out of the encoding so that the path keeps its parts.
    const QString programId = QString::number(row->hWnd()) + QStringLiteral("file:///") +
                              QString::fromStdString(program.string()).toUtf8().toPercentEncoding("/");
    EXPECT_EQ(Pixels(provider.requestPixmap(programId, &size, QSize(32, 32))),
              (std::vector<QRgb>(std::begin(programIcon), std::end(programIcon))));
    // Neither the window nor the file exists, so nothing is left to draw and the pixmap is null.
    EXPECT_TRUE(provider.requestPixmap(programId + QStringLiteral(".gone"), &size, QSize()).isNull());
}

class DvrRegionCaptureModelTest : public ::testing::Test {
protected:
    void SetUp() override { TestApp(); }
    void TearDown() override {
        // Windows left behind would appear in the next test's list, and the tests count the rows
        // exactly.
        for (HWND w : windows_) DestroyWindow(w);
    }
    // Titles come in row order, so an index into them is also an index into the model's rows.
    QStringList Titles() const {
        QStringList titles;
        for (QObject* o : model_.captureRegions()) titles << qobject_cast<DvrRegionModel*>(o)->buttonText();
        return titles;
    }
    // Declared before the model, which holds its address: it is built first and destroyed last.
    RegionWindowList list_;
    DvrRegionCaptureModel model_{nullptr, &list_};
    std::vector<HWND> windows_;
};

TEST_F(DvrRegionCaptureModelTest, ListsTheApplicationWindowsAndRebuildsOnRequest) {
    QSignalSpy rebuilt(&model_, &DvrRegionCaptureModel::captureRegionsChanged);
    model_.populateRegionCapture();
    // No windows exist yet, but the rebuild is still signalled, as the count below shows.
    EXPECT_TRUE(model_.captureRegions().isEmpty());
    EXPECT_EQ(rebuilt.count(), 1);

    HWND game = MakeWindow(u"RegionGame", u"Game One", WS_OVERLAPPEDWINDOW);
    // Of these seven just "Game One" and "Full dialog" may be listed. The others each fail one
    // rule: overlay class, tool window, no title, owned without being a pop-up, and a frame
    // without its maximise box.
    windows_ = {game,
                MakeWindow(u"QVXDVROVERLAYWINDOWCLASS", u"Overlay", WS_OVERLAPPEDWINDOW),
                MakeWindow(u"RegionTool", u"Palette", WS_OVERLAPPEDWINDOW, nullptr, WS_EX_TOOLWINDOW),
                MakeWindow(u"RegionGame", u"", WS_OVERLAPPEDWINDOW),
                MakeWindow(u"RegionDialog", u"Owned frame", WS_OVERLAPPEDWINDOW, game),
                MakeWindow(u"RegionDialog", u"Full dialog", WS_POPUP | WS_OVERLAPPEDWINDOW, game),
                MakeWindow(u"RegionDialog", u"Small dialog", (WS_POPUP | WS_OVERLAPPEDWINDOW) & ~WS_MAXIMIZEBOX, game)};
    // A store frame without a window of another process hosts nothing.
    HWND frame = MakeWindow(u"ApplicationFrameWindow", u"Store frame", WS_OVERLAPPEDWINDOW);
    // Stored ahead of its parent, since TearDown destroys in this order and destroying the frame
    // takes the child with it.
    windows_.push_back(MakeWindow(u"RegionInner", u"Inner", WS_CHILD | WS_VISIBLE, frame));
    windows_.push_back(frame);
    model_.populateRegionCapture();
    EXPECT_EQ(rebuilt.count(), 2);
    const QStringList titles = Titles();
    EXPECT_EQ(titles.size(), 2) << titles.join(u',').toStdString();
    EXPECT_TRUE(titles.contains(QStringLiteral("Game One")));
    EXPECT_TRUE(titles.contains(QStringLiteral("Full dialog")));

    auto* row = qobject_cast<DvrRegionModel*>(model_.captureRegions().at(titles.indexOf(QStringLiteral("Game One"))));
    EXPECT_EQ(row->hWnd(), static_cast<int>(reinterpret_cast<uintptr_t>(game)));
    EXPECT_EQ(row->parent(), &model_);
    EXPECT_EQ(row->exeFullPath(), RegionWindowExecutablePath(game));
    EXPECT_FALSE(row->exeFullPath().isEmpty());

    // The old rows stay until the event loop runs, for QML still holding them.
    QPointer<QObject> old = row;
    model_.populateRegionCapture();
    EXPECT_FALSE(old.isNull());
    // Runs the deferred deletions now, as the event loop would. Before this call the old row must
    // still exist, after it no more.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(old.isNull());
    EXPECT_EQ(model_.captureRegions().size(), 2);
}

// Setting a value that is already there must send nothing, or bindings would be evaluated again
// for no reason.
TEST_F(DvrRegionCaptureModelTest, PropertiesSignalOnlyRealChanges) {
    DvrRegionModel region(nullptr, {});
    QSignalSpy meta(&region, &DvrRegionModel::metaChanged);
    region.setHWnd(5);
    region.setHWnd(5);
    region.setButtonText(QStringLiteral("a"));
    region.setButtonText(QStringLiteral("a"));
    region.setExeFullPath(QStringLiteral("C:\\a.exe"));
    region.setExeFullPath(QStringLiteral("C:\\a.exe"));
    // Six calls on three properties, each set twice to the same value, give three signals.
    EXPECT_EQ(meta.count(), 3);

    QSignalSpy lists(&model_, &DvrRegionCaptureModel::captureRegionsChanged);
    QList<QObject*> rows{&region};
    model_.setCaptureRegions(rows);
    model_.setCaptureRegions(rows);
    EXPECT_EQ(lists.count(), 1);
    // The row is a local object and the fixture's model lives longer, so it is taken out of the
    // list before it goes.
    model_.setCaptureRegions({});
}

// Uses the model's default way of storing: the chosen row writes its window handle to the
// registry, and the region command is then allowed.
TEST_F(DvrRegionCaptureModelTest, ChosenWindowIsStoredForTheHost) {
    constexpr const char16_t* kDvrKey = u"SOFTWARE\\Qvx\\DVR";
    windows_ = {MakeWindow(u"RegionGame", u"Game Two", WS_OVERLAPPEDWINDOW)};
    model_.populateRegionCapture();
    ASSERT_EQ(model_.captureRegions().size(), 1);
    auto* row = qobject_cast<DvrRegionModel*>(model_.captureRegions().first());
    EXPECT_TRUE(row->setRegKey());
    DWORD stored = 0;
    ASSERT_TRUE(Utilities::ReadRegistryDword(kDvrKey, u"RegionCaptureHandle", &stored, false));
    // Compared as DWORD because the row keeps the handle as an int, which may be negative for the
    // same 32 bits.
    EXPECT_EQ(stored, static_cast<DWORD>(row->hWnd()));
    EXPECT_TRUE(model_.AllowsCommand(QStringLiteral("region_capture_to_file")));
}

TEST_F(DvrRegionCaptureModelTest, UnstoredChoiceBlocksRegionCommandsUntilAStoreWorks) {
    bool works = false;
    // The third argument replaces the storing step. It gets the handle and tells whether it was
    // stored; reading the flag by reference lets the test switch from failing to working.
    DvrRegionCaptureModel model(nullptr, &list_, [&works](int) { return works; });
    windows_ = {MakeWindow(u"RegionGame", u"Game Three", WS_OVERLAPPEDWINDOW)};
    model.populateRegionCapture();
    ASSERT_EQ(model.captureRegions().size(), 1);
    auto* row = qobject_cast<DvrRegionModel*>(model.captureRegions().first());
    QSignalSpy failed(&model, &DvrRegionCaptureModel::regionHandleFailed);

    EXPECT_FALSE(row->setRegKey());
    ASSERT_EQ(failed.count(), 1);
    // The signal carries the handle that could not be stored, so the receiver knows which window
    // it was.
    EXPECT_EQ(failed.first().first().toInt(), row->hWnd());
    // Both region commands depend on the stored handle and are held back, because the host would
    // otherwise act on an earlier choice or none.
    for (const char* word : {"region_capture_to_file", "region_capture_streaming"})
        EXPECT_FALSE(model.AllowsCommand(QString::fromLatin1(word))) << word;
    // Whole-screen capture does not use the handle, so it stays allowed.
    EXPECT_TRUE(model.AllowsCommand(QStringLiteral("capture_to_file_start")));

    works = true;
    // A store that works lifts the block at once, and no further failure is signalled.
    EXPECT_TRUE(row->setRegKey());
    EXPECT_TRUE(model.AllowsCommand(QStringLiteral("region_capture_to_file")));
    EXPECT_EQ(failed.count(), 1);
}

} // namespace
