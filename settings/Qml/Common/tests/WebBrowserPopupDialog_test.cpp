// The sign-in window over the real web engine, on a virtual X display,
// against a local HTTPS server whose certificate the engine's own trust
// store holds: a redirect to the end of the sign-in closes the window, a
// user's close reports once, the page language reaches the server, and pages
// that are not https or whose certificate cannot be verified are refused.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTest>
#include <QVariant>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "QmlCommonResources.h"
#include "TestApp.h"
#include "machine/MachineRoot.h"
#include "testsupport/HttpTestServer.h"

namespace fs = std::filesystem;
using valtor::test::HttpTestServer;

// The sign-in model's side of the window: it ends the sign-in on an address
// containing `finalPath` and records what it was asked.
class SignInModel : public QObject {
    Q_OBJECT

public:
    // Matched anywhere in the address, so "/done" also ends the sign-in at "/done?code=42".
    std::string finalPath = "/done";
    // The addresses in the order they were asked about, so back() is the last one the window
    // reached.
    std::vector<std::string> asked;
    int closedReports = 0;

    // Returning true tells the window that the sign-in has ended; the second argument has no part
    // in the answer.
    Q_INVOKABLE bool getBrowserNavigationState(const QString& url, const QString&) {
        asked.push_back(url.toStdString());
        return url.toStdString().find(finalPath) != std::string::npos;
    }
    Q_INVOKABLE void browserClosed() { ++closedReports; }
};

namespace {

// The window's warnings, as its log lines.
std::vector<std::string> g_warnings;

// While installed, this takes the place of Qt's own message output, so messages of other types are
// dropped. The kept lines gather for the life of the process.
void KeepWarnings(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtWarningMsg) g_warnings.push_back(message.toStdString());
}

int WarningsContaining(const std::string& text) {
    int count = 0;
    // Each comparison adds 0 or 1, so a line that holds the text twice still counts once.
    for (const std::string& line : g_warnings) count += line.find(text) != std::string::npos;
    return count;
}

// The engine trusts what its certificate store in $HOME holds; the test's
// home is in its machine root, holding the server's certificate if trusted.
void PrepareHome(const fs::path& certificate) {
    const fs::path home = valtor::machine::Root() / "home";
    const fs::path db = home / ".pki" / "nssdb";
    fs::create_directories(db);
    // The tests call this before App(), so that HOME already points to the test's folder when the
    // application and the web engine start.
    qputenv("HOME", QByteArray::fromStdString(home.string()));
    const std::string store = "sql:" + db.string();
    // Creates the store with an empty password, so certutil does not stop to ask for one.
    ASSERT_EQ(std::system(("certutil -d " + store + " -N --empty-password").c_str()), 0);
    if (!certificate.empty()) {
        // The flags "C,," trust the certificate as an authority for TLS servers only; the two
        // empty fields give it no trust for mail or code signing.
        const std::string add = "certutil -d " + store + " -A -n valtor-test -t C,, -i " + certificate.string();
        ASSERT_EQ(std::system(add.c_str()), 0);
    }
}

// What one test needs to drive a window. The QPointer does not own the window and turns null by
// itself if the window is deleted.
struct Dialog {
    QQmlEngine engine;
    SignInModel model;
    QPointer<QQuickWindow> window;
};

// Makes the window and sends it to its first page. It uses ASSERT, which leaves only this
// function, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop as well.
void Open(Dialog& dialog, const std::string& url, const QString& language = QStringLiteral("en_US")) {
    // Set before create(), so that the name is there for bindings that run while the window is
    // being made.
    dialog.engine.rootContext()->setContextProperty(QStringLiteral("browserModel"), &dialog.model);
    QQmlComponent component(&dialog.engine, QUrl(QStringLiteral("qrc:/Qml/Common/WebBrowserPopupDialog2.qml")));
    QObject* made = component.create();
    ASSERT_NE(made, nullptr) << component.errorString().toStdString();
    dialog.window = qobject_cast<QQuickWindow*>(made);
    ASSERT_FALSE(dialog.window.isNull());
    dialog.window->setTitle(QStringLiteral("Sign in"));
    dialog.window->setProperty("serverID", 3);
    // A QML function with untyped parameters is invoked with QVariant arguments, hence the
    // wrapping of both strings.
    ASSERT_TRUE(QMetaObject::invokeMethod(dialog.window, "showWebPage", Q_ARG(QVariant, QString::fromStdString(url)),
                                          Q_ARG(QVariant, language)));
}

class SignInWindow : public testing::Test {
protected:
    void SetUp() override {
        // Set before the application is made, as the web engine requires.
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
        qInstallMessageHandler(KeepWarnings);
    }
    // Called from the test bodies and not from SetUp(), so that each test can prepare its home
    // folder first. It also registers the QML resources that Open() loads from.
    QGuiApplication& App() {
        QGuiApplication& app = TestApp();
        UI_Common::QmlCommonResources::Init();
        return app;
    }
};

TEST_F(SignInWindow, ARedirectToTheEndClosesItAndReportsOnce) {
    HttpTestServer server(HttpTestServer::Tls::Trusted);
    ASSERT_TRUE(server.Started());
    PrepareHome(valtor::machine::Root() / "certs" / "roots.pem");
    // The window starts at /authorize and is sent on to /done?code=42, which contains the model's
    // finalPath, so the model answers true there.
    server.Serve("/authorize", {302, {{"Location", server.Url("/done?code=42")}}, ""});
    server.Serve("/done", {200, {{"Content-Type", "text/html"}}, "<title>Signed in</title>"});
    App();
    Dialog dialog;
    ASSERT_NO_FATAL_FAILURE(Open(dialog, server.Url("/authorize"), QStringLiteral("de_DE")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialog.model.closedReports > 0; }, 30000))
        << "the sign-in did not end; asked " << dialog.model.asked.size() << " times";
    EXPECT_EQ(dialog.model.closedReports, 1);
    ASSERT_FALSE(dialog.model.asked.empty());
    EXPECT_NE(dialog.model.asked.back().find("/done?code=42"), std::string::npos);
    // rfind() with position 0 looks only at the start of the text, so 0 means that the address
    // begins with https.
    for (const std::string& url : dialog.model.asked) EXPECT_EQ(url.rfind("https://", 0), 0u) << url;
    auto requests = server.Requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests[0].path, "/authorize");
    // The page language de_DE must show up in the very first request, not only after a reload.
    EXPECT_NE(requests[0].headers["accept-language"].find("de"), std::string::npos)
        << "the first request already carries the page language: " << requests[0].headers["accept-language"];
    // Leaves time for a late second report before the count is checked again.
    QTest::qWait(200);
    EXPECT_EQ(dialog.model.closedReports, 1);
}

TEST_F(SignInWindow, AUsersCloseReportsOnceAndKeepsTheModelAsItWas) {
    HttpTestServer server(HttpTestServer::Tls::Trusted);
    ASSERT_TRUE(server.Started());
    PrepareHome(valtor::machine::Root() / "certs" / "roots.pem");
    server.Serve("/authorize", {200, {{"Content-Type", "text/html"}}, "<title>Sign in</title><form></form>"});
    App();
    Dialog dialog;
    ASSERT_NO_FATAL_FAILURE(Open(dialog, server.Url("/authorize")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !server.Requests().empty(); }, 30000)) << "the page was not asked for";
    // The model is asked about this page too and answers false, as the address lacks "/done"; the
    // window therefore has to stay open.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog.model.asked.empty(); }, 10000));
    EXPECT_EQ(dialog.model.closedReports, 0);
    EXPECT_TRUE(dialog.window->isVisible());
    EXPECT_EQ(dialog.window->modality(), Qt::ApplicationModal);
    EXPECT_EQ(dialog.window->size(), QSize(800, 600));
    dialog.window->close();
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialog.model.closedReports > 0; }, 5000));
    // Closing a second time must not add a report: the count stays at 1.
    dialog.window->close();
    QTest::qWait(200);
    EXPECT_EQ(dialog.model.closedReports, 1);
}

// Pop-ups are told apart by their size of 640 by 480; the sign-in window itself is 800 by 600 and
// is not counted.
int VisiblePopups() {
    int count = 0;
    for (QWindow* window : QGuiApplication::topLevelWindows())
        count += window->isVisible() && window->size() == QSize(640, 480);
    return count;
}

TEST_F(SignInWindow, APopUpOpensOneLevelDeepAndClosesAlone) {
    HttpTestServer server(HttpTestServer::Tls::Trusted);
    ASSERT_TRUE(server.Started());
    PrepareHome(valtor::machine::Root() / "certs" / "roots.pem");
    // The first page opens a pop-up as it loads, and the pop-up tries to open another. It closes
    // itself after 1500 ms, a delay that gives the test time to see it on screen.
    server.Serve("/authorize", {200,
                                {{"Content-Type", "text/html"}},
                                "<title>Sign in</title><script>window.open('/popup', '_blank')</script>"});
    server.Serve("/popup", {200,
                            {{"Content-Type", "text/html"}},
                            "<title>Pop-up</title><script>window.open('/popup2', '_blank');"
                            "setTimeout(function() { window.close() }, 1500)</script>"});
    App();
    Dialog dialog;
    ASSERT_NO_FATAL_FAILURE(Open(dialog, server.Url("/authorize")));
    EXPECT_TRUE(QTest::qWaitFor([] { return VisiblePopups() == 1; }, 30000)) << "no pop-up window";
    EXPECT_TRUE(QTest::qWaitFor([] { return WarningsContaining("refused a pop-up of a pop-up") > 0; }, 30000));
    EXPECT_TRUE(QTest::qWaitFor([] { return VisiblePopups() == 0; }, 30000)) << "the pop-up did not close";
    EXPECT_TRUE(dialog.window->isVisible()) << "closing the pop-up closed the sign-in window";
    EXPECT_EQ(dialog.model.closedReports, 0);
    // The second pop-up has to be refused before its page is requested, not merely kept hidden.
    for (const auto& request : server.Requests()) EXPECT_NE(request.path, "/popup2");
    // Pop-up addresses are not put to the model, so they cannot end the sign-in. The text "/popup"
    // matches "/popup2" as well.
    for (const std::string& url : dialog.model.asked) EXPECT_EQ(url.find("/popup"), std::string::npos) << url;
    dialog.window->close();
}

TEST_F(SignInWindow, PagesThatAreNotHttpsAreNeverLoaded) {
    // Made without a TLS mode, this server gives the plain http address that the window has to
    // refuse.
    HttpTestServer server;
    ASSERT_TRUE(server.Started());
    PrepareHome({});
    server.Serve("/authorize", {200, {{"Content-Type", "text/html"}}, "<title>Sign in</title>"});
    const fs::path page = valtor::machine::Root() / "page.html";
    ASSERT_TRUE(valtor::machine::WriteFileAtomically(page, "<title>Local</title>"));
    App();
    Dialog dialog;
    ASSERT_NO_FATAL_FAILURE(Open(dialog, server.Url("/authorize")));
    // The same window is then given a local file, the second kind of address to be refused.
    ASSERT_TRUE(
        QMetaObject::invokeMethod(dialog.window, "showWebPage",
                                  Q_ARG(QVariant, QStringLiteral("file://") + QString::fromStdString(page.string())),
                                  Q_ARG(QVariant, QStringLiteral("en_US"))));
    // One warning is due for the http address and one for the file, so the wait ends at exactly 2.
    EXPECT_TRUE(QTest::qWaitFor([] { return WarningsContaining("refused a page that is not https") == 2; }, 10000));
    // A request that slipped through would need a moment to arrive, so the checks for none come
    // after a pause.
    QTest::qWait(1000);
    EXPECT_TRUE(server.Requests().empty()) << "an http page was asked for";
    // The message is evaluated only when the check fails, so front() is not called on an empty
    // list.
    EXPECT_TRUE(dialog.model.asked.empty()) << "the model was asked about " << dialog.model.asked.front();
    EXPECT_EQ(dialog.model.closedReports, 0);
    dialog.window->close();
}

TEST_F(SignInWindow, APageWhoseCertificateIsNotTrustedIsRefused) {
    HttpTestServer server(HttpTestServer::Tls::Untrusted);
    ASSERT_TRUE(server.Started());
    // With no path the store is created empty, so nothing vouches for the server's certificate.
    PrepareHome({});
    server.Serve("/authorize", {200, {{"Content-Type", "text/html"}}, "<title>Sign in</title>"});
    App();
    Dialog dialog;
    ASSERT_NO_FATAL_FAILURE(Open(dialog, server.Url("/authorize")));
    EXPECT_TRUE(QTest::qWaitFor(
        [] { return WarningsContaining("refused a page whose certificate is not trusted") > 0; }, 30000));
    // The refusal has to come during the TLS handshake, before any HTTP request is sent.
    EXPECT_TRUE(server.Requests().empty()) << "the page was loaded over a certificate that is not trusted";
    EXPECT_EQ(dialog.model.closedReports, 0);
    dialog.window->close();
}

} // namespace

#include "WebBrowserPopupDialog_test.moc"
