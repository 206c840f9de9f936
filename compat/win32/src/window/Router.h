#pragma once
// Delivery of window messages: to a queue of this process directly, to
// another process through its message endpoint. Failures set the last error.
#include <cstdint>
#include <memory>

#include "win32/window.h"
#include "window/Frame.h"

namespace win32::window {

class ThreadQueue;
struct LocalWindow;
struct SentMessage;

class Router {
public:
    static bool Post(uint32_t hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    static bool PostThread(uint32_t tid, UINT msg, WPARAM wParam, LPARAM lParam);
    // timeoutMs INFINITE: no limit (the send still fails when the receiver's
    // process or thread ends).
    static bool Send(uint32_t hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT flags, DWORD timeoutMs,
                     LRESULT* result);
    static bool Notify(uint32_t hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

    // Runs the calling thread's incoming sent messages. Returns whether any ran.
    static bool ProcessSent(ThreadQueue& q);
    static LRESULT CallLocal(const LocalWindow& w, UINT msg, WPARAM wParam, LPARAM lParam);
    static void Reply(SentMessage& s, LRESULT result);
    static void Fail(SentMessage& s, uint32_t error);

    // From the endpoint's service thread.
    static void OnFrame(const FrameHeader& h, const uint8_t* payload);
    static void OnPeerGone(uint32_t pid, uint64_t start);

private:
    static bool WaitReply(ThreadQueue& me, const std::shared_ptr<SentMessage>& s, UINT flags, DWORD timeoutMs);
    static bool RemoteSend(uint32_t hwnd, uint32_t pid, uint64_t start, uint32_t slot, UINT msg, WPARAM wParam,
                           LPARAM lParam, UINT flags, DWORD timeoutMs, bool notify, LRESULT* result);
};

} // namespace win32::window
