// Toasts: the template's text elements, the notifier by application id, the
// shown toast recorded, and a test's action running the toast's handlers on
// another thread.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>
#include <vector>

#include <windows.h>

#include "machine/MachineRoot.h"

namespace {

using namespace ABI::Windows::UI::Notifications;

// Each line of the file is one JSON object, and a new toast's record goes to the end, which the
// tests rely on when they index from an earlier size or take back(). A file that does not exist
// yet gives an empty vector, since getline fails at once. A line that is not JSON throws out of
// parse.
std::vector<nlohmann::json> Toasts() {
    std::vector<nlohmann::json> out;
    std::ifstream in(valtor::machine::Root() / "shell" / "toasts");
    for (std::string line; std::getline(in, line);) out.push_back(nlohmann::json::parse(line));
    return out;
}

// Counts each event and remembers the thread it ran on.
class Handlers final : public IToastActivatedHandler, public IToastDismissedHandler, public IToastFailedHandler {
public:
    // Offers no other interface and leaves the out pointer unwritten, so the layer has to work
    // with the pointer given to add_Activated and its siblings.
    HRESULT WINAPI QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG WINAPI AddRef() override { return ++refs; }
    // Reaching 0 deletes nothing: the object lives on the test's stack and the count is there only
    // to be measured.
    ULONG WINAPI Release() override { return --refs; }
    HRESULT WINAPI Invoke(IToastNotification*, IUnknown*) override { return Note(activated); }
    HRESULT WINAPI Invoke(IToastNotification*, IToastDismissedEventArgs* args) override {
        ToastDismissalReason reason;
        // The reason is stored before Note takes the lock, so a test that sees the new count
        // through WaitFor also sees the reason that belongs to it.
        if (args && SUCCEEDED(args->get_Reason(&reason))) dismissReason = reason;
        return Note(dismissed);
    }
    HRESULT WINAPI Invoke(IToastNotification*, IToastFailedEventArgs*) override { return Note(failed); }

    // Returns at once when the event came before the call, because the predicate is checked first.
    // After 10 seconds without the count reaching value it returns false instead of hanging the
    // test.
    bool WaitFor(const std::atomic<int>& count, int value) {
        std::unique_lock<std::mutex> l(lock);
        return cv.wait_for(l, std::chrono::seconds(10), [&] { return count.load() >= value; });
    }

    // Starts at 1 for the test's own hold, so 1 again means that the layer has returned all it
    // took.
    std::atomic<ULONG> refs{1};
    std::atomic<int> activated{0}, dismissed{0}, failed{0};
    // UserCanceled is 0 in the platform's enumeration, so -1 keeps "no reason read" apart from a
    // real reason.
    int dismissReason = -1;
    // Holds the thread of the latest event of whichever kind; it is written under the lock, so
    // read it after WaitFor has returned.
    std::thread::id thread;

private:
    HRESULT Note(std::atomic<int>& count) {
        // Changing the count under the lock keeps a waiter from missing the wake between testing
        // its predicate and going to sleep.
        std::lock_guard<std::mutex> g(lock);
        thread = std::this_thread::get_id();
        ++count;
        cv.notify_all();
        return S_OK;
    }
    std::mutex lock;
    std::condition_variable cv;
};

// Keeps a test's handlers alive until the layer has given back every
// reference it took: the service's thread releases its references after a
// handler returns (and the toast's last release, which can come from that
// thread too, releases its registrations), so leaving the test when the
// handler has been called is not enough. Declared after the handlers and
// before the toasts, it waits (boundedly) once the toasts are gone.
struct HandlersReleased {
    Handlers& handlers;
    ~HandlersReleased() {
        // 1000 rounds of 10 ms bound the wait to about 10 seconds.
        for (int i = 0; i < 1000 && handlers.refs.load() != 1; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // The test's own reference is taken off the report: a count of 3 is reported as 2 kept.
        if (handlers.refs.load() != 1) ADD_FAILURE() << "the layer kept " << handlers.refs.load() - 1 << " references";
    }
};

// Holds one reference to each interface and gives them back at the end of the scope. A member
// stays null when MakeToast stopped before filling it, and is then skipped.
struct Toast {
    IToastNotifier* notifier = nullptr;
    IToastNotification* toast = nullptr;
    ~Toast() {
        if (toast) toast->Release();
        if (notifier) notifier->Release();
    }
};

// The steps a program takes to show a ToastText02 toast.
void MakeToast(const char16_t* title, const char16_t* text, Toast* out) {
    // A failed ASSERT returns from this helper alone and the calling test goes on, which is why
    // that test can look at out->toast afterwards.
    IToastNotificationManagerStatics* manager = nullptr;
    ASSERT_EQ(RoGetActivationFactory(RuntimeClass_Windows_UI_Notifications_ToastNotificationManager,
                                     IID_IToastNotificationManagerStatics, reinterpret_cast<void**>(&manager)),
              S_OK);
    IXmlDocument* doc = nullptr;
    ASSERT_EQ(manager->GetTemplateContent(ToastTemplateType_ToastText02, &doc), S_OK);
    IXmlNodeList* elements = nullptr;
    ASSERT_EQ(doc->GetElementsByTagName(u"text", &elements), S_OK);
    UINT32 length = 0;
    ASSERT_EQ(elements->get_Length(&length), S_OK);
    // The loop below fills exactly two elements, the title into element 0 and the text into
    // element 1.
    ASSERT_EQ(length, 2u);
    const char16_t* texts[] = {title, text};
    for (UINT32 i = 0; i < 2; ++i) {
        IXmlNode* element = nullptr;
        IXmlText* node = nullptr;
        IXmlNode* appended = nullptr;
        ASSERT_EQ(elements->Item(i, &element), S_OK);
        ASSERT_EQ(doc->CreateTextNode(texts[i], &node), S_OK);
        ASSERT_EQ(element->AppendChild(node, &appended), S_OK);
        // AppendChild hands out a reference of its own, so it is released in addition to the one
        // from CreateTextNode.
        appended->Release();
        node->Release();
        element->Release();
    }
    // With two elements the valid indexes are 0 and 1, so 2 is the first one past the end.
    IXmlNode* beyond = nullptr;
    EXPECT_EQ(elements->Item(2, &beyond), E_INVALIDARG);
    elements->Release();
    // This id is what the record of a shown toast later carries as "aumid".
    ASSERT_EQ(manager->CreateToastNotifierWithId(u"QkEventWindowClass", &out->notifier), S_OK);
    manager->Release();
    IToastNotificationFactory* factory = nullptr;
    ASSERT_EQ(RoGetActivationFactory(RuntimeClass_Windows_UI_Notifications_ToastNotification,
                                     IID_IToastNotificationFactory, reinterpret_cast<void**>(&factory)),
              S_OK);
    // The toast is filled in last, so a toast that is not null means that the steps before it
    // succeeded.
    ASSERT_EQ(factory->CreateToastNotification(doc, &out->toast), S_OK);
    factory->Release();
    // The document is let go before Show is called, yet the record must still hold its texts, so
    // the toast has to keep what it needs.
    doc->Release();
}

TEST(Toast, FactoriesNeedTheRuntimeAndKnowTheirClasses) {
    // Starts as a pointer that is not null, so the later comparison with nullptr proves that the
    // failing call cleared it.
    void* f = reinterpret_cast<void*>(1);
    // A new thread has not called RoInitialize itself. The join ends it before f is read below.
    std::thread([&] {
        EXPECT_EQ(RoGetActivationFactory(RuntimeClass_Windows_UI_Notifications_ToastNotification,
                                         IID_IToastNotificationFactory, &f),
                  CO_E_NOTINITIALIZED);
    }).join();
    EXPECT_EQ(f, nullptr);
    ASSERT_TRUE(SUCCEEDED(RoInitialize(RO_INIT_MULTITHREADED)));
    EXPECT_EQ(RoGetActivationFactory(u"Windows.UI.Notifications.Nothing", IID_IUnknown, &f), REGDB_E_CLASSNOTREG);
    // The class is known here but its factory lacks the interface, which must give a different
    // error from the unknown class above.
    EXPECT_EQ(RoGetActivationFactory(RuntimeClass_Windows_UI_Notifications_ToastNotification, IID_IToastNotifier, &f),
              E_NOINTERFACE);
    EXPECT_EQ(f, nullptr);
    IToastNotificationManagerStatics* manager = nullptr;
    ASSERT_EQ(RoGetActivationFactory(RuntimeClass_Windows_UI_Notifications_ToastNotificationManager,
                                     IID_IToastNotificationManagerStatics, reinterpret_cast<void**>(&manager)),
              S_OK);
    IToastNotifier* notifier = reinterpret_cast<IToastNotifier*>(1);
    EXPECT_EQ(manager->CreateToastNotifierWithId(u"", &notifier), E_INVALIDARG);
    EXPECT_EQ(notifier, nullptr);
    IXmlDocument* doc = nullptr;
    // The template types run from 0 to 7, so 8 is the first value outside them.
    EXPECT_EQ(manager->GetTemplateContent(static_cast<ToastTemplateType>(8), &doc), E_INVALIDARG);
    manager->Release();
}

TEST(Toast, ShownToastIsRecordedAndActionsRunItsHandlersOnAnotherThread) {
    // SUCCEEDED also accepts S_FALSE, which is returned when an earlier test has left this thread
    // initialized.
    ASSERT_TRUE(SUCCEEDED(RoInitialize(RO_INIT_MULTITHREADED)));
    Handlers handlers;
    HandlersReleased released{handlers};
    Toast first, second;
    MakeToast(u"General", u"Low disk space detected ", &first);
    MakeToast(u"Error", u"second", &second);
    ASSERT_TRUE(first.toast && second.toast);
    EventRegistrationToken token;
    ASSERT_EQ(first.toast->add_Activated(&handlers, &token), S_OK);
    ASSERT_EQ(first.toast->add_Dismissed(&handlers, &token), S_OK);
    ASSERT_EQ(second.toast->add_Dismissed(&handlers, &token), S_OK);
    ASSERT_EQ(second.toast->add_Failed(&handlers, &token), S_OK);
    // Each add overwrote token, so it now names the last registration, the second toast's failed
    // handler.
    ASSERT_EQ(second.toast->remove_Failed(token), S_OK);
    EXPECT_FALSE(ValtorInjectToastAction(GetCurrentProcessId() + 100000, 1, VALTOR_TOAST_ACTIVATE));

    // The file may already hold records of earlier toasts. With 3 of them, the two shown here are
    // found at indexes 3 and 4.
    const size_t before = Toasts().size();
    ASSERT_EQ(first.notifier->Show(first.toast), S_OK);
    ASSERT_EQ(second.notifier->Show(second.toast), S_OK);
    const std::vector<nlohmann::json> toasts = Toasts();
    ASSERT_EQ(toasts.size(), before + 2);
    const nlohmann::json& shown = toasts[before];
    EXPECT_EQ(shown["pid"], GetCurrentProcessId());
    EXPECT_EQ(shown["aumid"], "QkEventWindowClass");
    EXPECT_EQ(shown["template"], "ToastText02");
    // The trailing space of the text must survive into the record.
    EXPECT_EQ(shown["texts"], nlohmann::json::array({"General", "Low disk space detected "}));

    // An action finds its toast by process id and by the sequence number read from the record.
    ASSERT_TRUE(ValtorInjectToastAction(GetCurrentProcessId(), shown["sequence"], VALTOR_TOAST_ACTIVATE));
    ASSERT_TRUE(handlers.WaitFor(handlers.activated, 1));
    EXPECT_NE(handlers.thread, std::this_thread::get_id());
    EXPECT_EQ(handlers.dismissed, 0);

    // The failed handler was removed; a toast that ended takes no more actions.
    const UINT secondSeq = toasts[before + 1]["sequence"];
    // The action is accepted although no failed handler is left; only the count checked at the end
    // shows that nothing ran.
    ASSERT_TRUE(ValtorInjectToastAction(GetCurrentProcessId(), secondSeq, VALTOR_TOAST_FAIL));
    ASSERT_TRUE(ValtorInjectToastAction(GetCurrentProcessId(), shown["sequence"], VALTOR_TOAST_DISMISS));
    // That a handler did not run cannot be waited for, so a third toast supplies an event that
    // does arrive. Had the first toast's dismissal run its handler as well, the count would go to
    // 2 instead of 1.
    Toast third;
    MakeToast(u"t", u"x", &third);
    ASSERT_EQ(third.toast->add_Dismissed(&handlers, &token), S_OK);
    ASSERT_EQ(third.notifier->Show(third.toast), S_OK);
    ASSERT_TRUE(ValtorInjectToastAction(GetCurrentProcessId(), Toasts().back()["sequence"], VALTOR_TOAST_DISMISS));
    ASSERT_TRUE(handlers.WaitFor(handlers.dismissed, 1));
    EXPECT_EQ(handlers.dismissed, 1);
    EXPECT_EQ(handlers.failed, 0);
    EXPECT_EQ(handlers.activated, 1);
    EXPECT_EQ(handlers.dismissReason, ToastDismissalReason_UserCanceled);
}

} // namespace
