// Activation factories of the toast classes, the notifier that records what
// it shows, and the thread that runs a toast's handlers when a test acts on
// it.
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "core/Wide.h"
#include "machine/MachineRoot.h"
#include "shell/ShellFiles.h"
#include "toast/ToastObjects.h"
#include "win32/errors.h"
#include "win32/kernel.h"

using namespace win32::toast;

extern "C" {
// The layer's own ids of the interfaces it defines.
const IID IID_IXmlNode = {0x56a1b2c0, 0x7d01, 0x4e5a, {0x9b, 0x10, 0x5a, 0x4c, 0x70, 0x61, 0x00, 0x01}};
const IID IID_IXmlText = {0x56a1b2c0, 0x7d01, 0x4e5a, {0x9b, 0x10, 0x5a, 0x4c, 0x70, 0x61, 0x00, 0x02}};
const IID IID_IXmlNodeList = {0x56a1b2c0, 0x7d01, 0x4e5a, {0x9b, 0x10, 0x5a, 0x4c, 0x70, 0x61, 0x00, 0x03}};
const IID IID_IXmlDocument = {0x56a1b2c0, 0x7d01, 0x4e5a, {0x9b, 0x10, 0x5a, 0x4c, 0x70, 0x61, 0x00, 0x04}};
const IID IID_IToastNotification = {0x56a1b2c0, 0x7d01, 0x4e5a, {0x9b, 0x10, 0x5a, 0x4c, 0x70, 0x61, 0x00, 0x05}};
const IID IID_IToastNotificationFactory = {
    0x56a1b2c0, 0x7d01, 0x4e5a, {0x9b, 0x10, 0x5a, 0x4c, 0x70, 0x61, 0x00, 0x06}};
const IID IID_IToastNotifier = {0x56a1b2c0, 0x7d01, 0x4e5a, {0x9b, 0x10, 0x5a, 0x4c, 0x70, 0x61, 0x00, 0x07}};
const IID IID_IToastNotificationManagerStatics = {
    0x56a1b2c0, 0x7d01, 0x4e5a, {0x9b, 0x10, 0x5a, 0x4c, 0x70, 0x61, 0x00, 0x08}};
const IID IID_IToastDismissedEventArgs = {0x56a1b2c0, 0x7d01, 0x4e5a, {0x9b, 0x10, 0x5a, 0x4c, 0x70, 0x61, 0x00, 0x09}};
const IID IID_IToastFailedEventArgs = {0x56a1b2c0, 0x7d01, 0x4e5a, {0x9b, 0x10, 0x5a, 0x4c, 0x70, 0x61, 0x00, 0x0a}};
const IID IID_IToastActivatedHandler = {0xab54de2d, 0x97d9, 0x5528, {0xb6, 0xad, 0x10, 0x5a, 0xfe, 0x15, 0x65, 0x30}};
const IID IID_IToastDismissedHandler = {0x61c2402f, 0x0ed0, 0x5a18, {0xab, 0x69, 0x59, 0xf4, 0xaa, 0x99, 0xa3, 0x68}};
const IID IID_IToastFailedHandler = {0x95e3e803, 0xc969, 0x5e3a, {0x97, 0x53, 0xea, 0x2a, 0xd2, 0x2a, 0x9a, 0x33}};
}

namespace {

thread_local int t_roInit = 0;

std::u16string EventName(DWORD pid) { return u"ValtorToastActions-" + win32::Widen(std::to_string(pid)); }

std::filesystem::path ActionFile(DWORD pid) { return win32::shell::Folder("toast-actions") / std::to_string(pid); }

// The toasts this process shows, kept until a test acts on them, and the
// thread that waits for those actions.
class ToastService {
public:
    static ToastService& Get() {
        static ToastService* service = new ToastService; // its thread runs until the process ends
        return *service;
    }

    // A new sequence number for the toast, or 0 when actions cannot reach
    // this process.
    UINT Add(ToastNotification* toast) {
        std::lock_guard<std::mutex> g(lock_);
        if (!StartLocked()) return 0;
        toast->AddRef();
        const UINT seq = next_++;
        shown_[seq] = toast;
        return seq;
    }

    bool Remove(ToastNotification* toast) {
        std::lock_guard<std::mutex> g(lock_);
        for (auto it = shown_.begin(); it != shown_.end(); ++it)
            if (it->second == toast) {
                toast->Release();
                shown_.erase(it);
                return true;
            }
        return false;
    }

private:
    bool StartLocked() {
        if (event_) return true;
        const DWORD pid = GetCurrentProcessId();
        std::error_code ec;
        std::filesystem::remove(ActionFile(pid), ec); // left by an earlier process of this id
        event_ = CreateEventW(nullptr, FALSE, FALSE, EventName(pid).c_str());
        if (!event_) return false;
        std::thread([this] { Run(); }).detach();
        return true;
    }

    void Run() {
        for (;;) {
            if (WaitForSingleObject(event_, INFINITE) != WAIT_OBJECT_0) return;
            for (const auto& [seq, action] : TakeActions()) {
                ToastNotification* toast = nullptr;
                {
                    std::lock_guard<std::mutex> g(lock_);
                    auto it = shown_.find(seq);
                    if (it == shown_.end()) continue;
                    toast = it->second;
                    shown_.erase(it); // a toast ends with what the user did to it
                }
                toast->Raise(action);
                toast->Release();
            }
        }
    }

    static std::vector<std::pair<UINT, UINT>> TakeActions() {
        const std::filesystem::path file = ActionFile(GetCurrentProcessId());
        win32::shell::FolderLock lock(file.parent_path());
        std::vector<std::pair<UINT, UINT>> out;
        std::ifstream in(file);
        UINT seq = 0, action = 0;
        while (in >> seq >> action) out.emplace_back(seq, action);
        std::error_code ec;
        std::filesystem::remove(file, ec);
        return out;
    }

    std::mutex lock_;
    HANDLE event_ = nullptr;
    UINT next_ = 1;
    std::map<UINT, ToastNotification*> shown_;
};

class Notifier final : public RefCounted<IToastNotifier> {
public:
    explicit Notifier(std::u16string aumid) : aumid_(std::move(aumid)) {}
    HRESULT WINAPI QueryInterface(REFIID iid, void** out) override { return Answer(iid, out, {&IID_IToastNotifier}); }
    HRESULT WINAPI Show(IToastNotification* toast) override {
        auto* t = dynamic_cast<ToastNotification*>(toast);
        if (!t) return E_INVALIDARG;
        const UINT seq = ToastService::Get().Add(t);
        if (!seq) return E_FAIL;
        nlohmann::json texts = nlohmann::json::array();
        for (const std::u16string& text : t->Content()->Texts()) texts.push_back(win32::Narrow(text));
        win32::shell::AppendJsonLine(win32::shell::Folder() / "toasts", {{"pid", GetCurrentProcessId()},
                                                                         {"sequence", seq},
                                                                         {"aumid", win32::Narrow(aumid_)},
                                                                         {"template", t->Content()->TemplateName()},
                                                                         {"texts", texts}});
        return S_OK;
    }
    HRESULT WINAPI Hide(IToastNotification* toast) override {
        auto* t = dynamic_cast<ToastNotification*>(toast);
        return t && ToastService::Get().Remove(t) ? S_OK : E_INVALIDARG;
    }

private:
    std::u16string aumid_;
};

class ManagerStatics final : public RefCounted<IToastNotificationManagerStatics> {
public:
    HRESULT WINAPI QueryInterface(REFIID iid, void** out) override {
        return Answer(iid, out, {&IID_IToastNotificationManagerStatics});
    }
    // A desktop program has no package identity to name it.
    HRESULT WINAPI CreateToastNotifier(IToastNotifier** notifier) override {
        if (notifier) *notifier = nullptr;
        return E_NOTIMPL;
    }
    HRESULT WINAPI CreateToastNotifierWithId(LPCWSTR id, IToastNotifier** notifier) override {
        if (!notifier) return E_POINTER;
        *notifier = nullptr;
        if (!id || !*id) return E_INVALIDARG;
        *notifier = new Notifier(std::u16string(win32::WView(id)));
        return S_OK;
    }
    HRESULT WINAPI GetTemplateContent(ToastTemplateType type, IXmlDocument** content) override {
        if (!content) return E_POINTER;
        *content = nullptr;
        static const struct {
            const char* name;
            int texts;
        } kTemplates[] = {{"ToastImageAndText01", 1}, {"ToastImageAndText02", 2}, {"ToastImageAndText03", 2},
                          {"ToastImageAndText04", 3}, {"ToastText01", 1},         {"ToastText02", 2},
                          {"ToastText03", 2},         {"ToastText04", 3}};
        if (type < 0 || type >= static_cast<int>(std::size(kTemplates))) return E_INVALIDARG;
        *content = new XmlDocument(kTemplates[type].name, kTemplates[type].texts);
        return S_OK;
    }
};

class NotificationFactory final : public RefCounted<IToastNotificationFactory> {
public:
    HRESULT WINAPI QueryInterface(REFIID iid, void** out) override {
        return Answer(iid, out, {&IID_IToastNotificationFactory});
    }
    HRESULT WINAPI CreateToastNotification(IXmlDocument* content, IToastNotification** toast) override {
        if (!toast) return E_POINTER;
        *toast = nullptr;
        auto* doc = dynamic_cast<XmlDocument*>(content);
        if (!doc) return E_INVALIDARG;
        *toast = new ToastNotification(doc);
        return S_OK;
    }
};

} // namespace

extern "C" HRESULT WINAPI RoInitialize(UINT initType) {
    if (initType > RO_INIT_MULTITHREADED) return E_INVALIDARG;
    return t_roInit++ == 0 ? S_OK : S_FALSE;
}

extern "C" void WINAPI RoUninitialize(void) {
    if (t_roInit > 0) --t_roInit;
}

extern "C" HRESULT WINAPI RoGetActivationFactory(LPCWSTR classId, REFIID iid, void** factory) {
    if (!factory) return E_POINTER;
    *factory = nullptr;
    if (t_roInit == 0) return CO_E_NOTINITIALIZED;
    if (!classId) return E_INVALIDARG;
    const std::u16string_view name = win32::WView(classId);
    IUnknown* object = nullptr;
    if (name == RuntimeClass_Windows_UI_Notifications_ToastNotificationManager)
        object = new ManagerStatics;
    else if (name == RuntimeClass_Windows_UI_Notifications_ToastNotification)
        object = new NotificationFactory;
    else
        return REGDB_E_CLASSNOTREG;
    const HRESULT hr = object->QueryInterface(iid, factory);
    object->Release();
    return hr;
}

extern "C" BOOL WINAPI ValtorInjectToastAction(DWORD pid, UINT sequence, UINT action) {
    if (action < VALTOR_TOAST_ACTIVATE || action > VALTOR_TOAST_FAIL) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    HANDLE event = OpenEventW(EVENT_MODIFY_STATE, FALSE, EventName(pid).c_str());
    if (!event) return FALSE;
    {
        const std::filesystem::path file = ActionFile(pid);
        win32::shell::FolderLock lock(file.parent_path());
        std::ofstream(file, std::ios::app) << sequence << ' ' << action << '\n';
    }
    const BOOL set = SetEvent(event);
    CloseHandle(event);
    return set;
}
