// The news banner in the running application: with the country's document on
// a local advertising server, the resident instance downloads it and the
// images of its entries, and the launcher's banner shows the first entry; a
// second start with the document unchanged downloads nothing.
#include <gtest/gtest.h>
#include <windows.h>

#include <QBuffer>
#include <QColor>
#include <QImage>

#include <filesystem>
#include <string>

#include "AppLogs.h"
#include "RunningWindow.h"
#include "WindowPictures.h"
#include "machine/MachineRoot.h"
#include "testsupport/ChildProgram.h"
#include "testsupport/HttpTestServer.h"
#include "testsupport/TestSupport.h"
#include "testsupport/WaitFor.h"

namespace fs = std::filesystem;
using valtor::test::ChildProgram;
using valtor::test::HttpTestServer;
using valtor::test::WaitFor;

namespace {

// A text image (the test server serves text bodies).
std::string Xpm(int width, int height, QColor color) {
    // XPM is a text format, so the encoded picture survives as a string body. It is written to
    // memory through a buffer that has to be open before the save.
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "XPM");
    return bytes.toStdString();
}

// Counts the GET requests logged from index `from` on. A HEAD request does not count, so a start
// that only asks whether the document changed yields 0, as does a `from` at the end of the log.
size_t Gets(const HttpTestServer& server, size_t from) {
    size_t n = 0;
    const auto requests = server.Requests();
    for (size_t i = from; i < requests.size(); ++i) n += requests[i].method == "GET";
    return n;
}

} // namespace

TEST(NewsBanner, TheBannerShowsTheServedNewsAndAnUnchangedDocumentIsNotFetchedAgain) {
    HttpTestServer server;
    ASSERT_TRUE(server.Started());
    const std::string base = server.Url("");
    // The document's path carries the user's nation id, so it is read from the system here instead
    // of being fixed to one country.
    const std::string geo = std::to_string(GetUserGeoID(GEOCLASS_NATION));
    server.Serve(
        "/zvvads/zvvad-" + geo + ".json",
        {200,
         {{"Last-Modified", "Tue, 15 Dec 2026 10:00:00 GMT"}},
         R"([{"id":"41","title":"Season update","txt":"New features for your games","lnk":"https://www.qvx.com/s",
                       "tag":"valtor","expires":"1/5/2099 10:00","logo_img":")" +
             base + R"(/logo41.xpm","background_img":")" + base + R"(/background41.xpm"}])"});
    server.Serve("/logo41.xpm", {200, {}, Xpm(120, 60, QColor(200, 30, 40))});
    server.Serve("/background41.xpm", {200, {}, Xpm(1000, 320, QColor(20, 90, 160))});
    // Host and port without a scheme. The registry size is in bytes and includes the terminator: a
    // 15-character host gives (15 + 1) * 2 = 32.
    const std::u16string host = u"127.0.0.1:" + QString::number(server.Port()).toStdU16String();
    ASSERT_EQ(RegSetKeyValueW(HKEY_LOCAL_MACHINE, apptest::kAppKey, u"AdsServer", REG_SZ, host.c_str(),
                              static_cast<DWORD>((host.size() + 1) * sizeof(char16_t))),
              ERROR_SUCCESS);
    ASSERT_TRUE(apptest::WriteWindowTestValues());

    const fs::path artefacts = fs::path(VALTOR_UI_ARTEFACT_DIR) / "news-banner";
    fs::create_directories(artefacts);
    const fs::path picture = artefacts / "window-12.png";
    // Both starts use the same server and stored state; the second relies on what the first one
    // downloaded.
    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE(start == 0 ? "first start" : "second start");
        // Taken before the child starts, so each request of this start lies at this index or
        // later.
        const size_t before = server.Requests().size();
        // Without this the second start would find the first one's picture and take it for its own
        // frame.
        fs::remove(picture);
        ChildProgram app("ValtorSettings", {"atlogon"}, apptest::OffscreenWithPictures(artefacts));
        ASSERT_TRUE(app.Started());
        HWND events = nullptr;
        ASSERT_TRUE(WaitFor(30000, [&] { return (events = FindWindowW(u"QkEventWindowClass", nullptr)) != nullptr; }));
        // The document and both images, or only the HEAD request the second time.
        ASSERT_TRUE(WaitFor(15000, [&] { return server.Requests().size() >= before + (start == 0 ? 3 : 1); }))
            << "log: " << settingstest::ReadFile(settingstest::NewestLog());
        // The show message is posted again on each poll until a picture exists.
        ASSERT_TRUE(WaitFor(
            60000, [&] { return PostMessageW(events, apptest::kShow, apptest::kLauncher, 0) && fs::exists(picture); }));
        ASSERT_TRUE(WaitFor(5000, [&] { return fs::file_size(picture) > 0; }));
        // The banner shows the background image: a picture of the served blue.
        bool shown = false;
        // The wait's own result is dropped: `shown` carries it past the copy below, so the picture
        // is kept on failure too. An unreadable picture is simply tried again.
        WaitFor(10000, [&] {
            const QImage image(QString::fromStdString(picture.string()));
            if (image.isNull()) return false;
            int blue = 0;
            // Samples every tenth pixel: 28 rows of 100 columns in a 1000-pixel-wide window, 2,800
            // points, of which more than 200 must be within 23 of the served colour in each
            // channel.
            for (int y = 100; y < 380; y += 10)
                for (int x = 0; x < image.width(); x += 10) {
                    const QColor c = image.pixelColor(x, y);
                    blue +=
                        std::abs(c.red() - 20) < 24 && std::abs(c.green() - 90) < 24 && std::abs(c.blue() - 160) < 24;
                }
            return shown = blue > 200;
        });
        fs::copy_file(picture, artefacts / ("Banner" + std::to_string(start) + ".png"),
                      fs::copy_options::overwrite_existing);
        EXPECT_TRUE(shown) << "the banner does not show the served news, see "
                           << (artefacts / ("Banner" + std::to_string(start) + ".png"))
                           << "\nlog: " << settingstest::NewestLogTail();
        // Checked only after the banner wait, so fetches made while the window was being drawn
        // count too.
        if (start == 1) {
            EXPECT_EQ(Gets(server, before), 0u) << "an unchanged document was fetched again";
        }
        // The instance has to be gone before the next start, or the window search there could find
        // the old event window.
        ASSERT_TRUE(PostMessageW(events, apptest::kExit, 0, 0));
        EXPECT_EQ(app.WaitExit(20000), 0);
    }
}
