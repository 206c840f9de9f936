#pragma once
// The objects behind HINTERNET handles of WinINet and WinHTTP: a root
// (session), a connection to one server, and requests on it. Each keeps what
// it needs of its parent, so closing a parent leaves its children usable, as
// on the platform. Closing a request from another thread while its send
// blocks breaks the send off (ERROR_INTERNET_OPERATION_CANCELLED). Handles
// of the two APIs live in one table but are not interchangeable: each call
// checks the API and the kind.
//
//   HINTERNET h = InternetHandles::Add(std::make_shared<InternetRequest>(...));
//   auto request = InternetHandles::Get<InternetRequest>(h, Api::WinInet);  // null: wrong handle
//   InternetHandles::Remove(h);
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "internet/HttpExchange.h"
#include "win32/wininet.h"

namespace win32::internet {

enum class Api { WinInet, WinHttp };

struct InternetObject {
    explicit InternetObject(Api api) : api(api) {}
    virtual ~InternetObject() = default;
    // The handle was closed; what runs on the object may still finish.
    virtual void OnClose() {}
    const Api api;
};

struct InternetRoot : InternetObject {
    InternetRoot(Api api, std::string agent) : InternetObject(api), agent(std::move(agent)) {}
    const std::string agent;
};

struct InternetConnection : InternetObject {
    InternetConnection(Api api, std::string agent, std::string server, uint16_t port)
        : InternetObject(api), agent(std::move(agent)), server(std::move(server)), port(port) {}
    const std::string agent;
    const std::string server;
    const uint16_t port;
};

struct InternetRequest : InternetObject {
    InternetRequest(Api api, HttpRequest outgoing) : InternetObject(api), outgoing(std::move(outgoing)) {}
    enum class State { Opened, Sent, Received };
    // One thread at a time works a request, as on the platform; the lock
    // keeps a close or a stray second caller from tearing its state.
    std::mutex lock;
    HttpRequest outgoing;
    State state = State::Opened;
    HttpResponse response;
    // Read without the lock: the send in flight holds it.
    std::atomic<bool> closed{false};
    void OnClose() override { closed = true; }
};

class InternetHandles {
public:
    static HINTERNET Add(std::shared_ptr<InternetObject> object);
    // The object of `handle` if it is a T of `api`; otherwise null with the
    // thread's last error set (ERROR_INVALID_HANDLE for an unknown handle,
    // the API's incorrect-handle-type error for another kind).
    template <class T> static std::shared_ptr<T> Get(HINTERNET handle, Api api) {
        std::shared_ptr<InternetObject> object = Find(handle);
        if (!object) return nullptr;
        auto typed = std::dynamic_pointer_cast<T>(object);
        if (!typed || object->api != api) {
            WrongType();
            return nullptr;
        }
        return typed;
    }
    // False (ERROR_INVALID_HANDLE) for an unknown handle or one of the other API.
    static bool Remove(HINTERNET handle, Api api);

private:
    static std::shared_ptr<InternetObject> Find(HINTERNET handle);
    static void WrongType();
};

} // namespace win32::internet
