#pragma once
// Frames of the per-process message endpoint: a fixed header, then
// payloadSize bytes (WM_COPYDATA: 8 bytes of dwData, then the data; WM_SETTEXT:
// the UTF-16 text; power-setting and device notices: their record). Fixed
// layout: 32-bit and 64-bit peers exchange them.
#include <cstdint>

namespace win32::window {

enum FrameKind : uint32_t {
    kFramePost = 1, // target: window
    kFramePostThread = 2, // target: thread id
    kFrameSend = 3, // target: window; a reply follows
    kFrameNotify = 4, // target: window; no reply
    kFrameReply = 5, // seq: the send answered; error != 0: failed
};

enum FrameFlags : uint32_t {
    kFrameAbortIfHung = 1,
    kFrameCopyData = 2,
    kFrameText = 4,
    kFrameRecord = 8, // payload: the system record lParam points to
};

struct FrameHeader {
    uint32_t magic;
    uint32_t kind;
    uint32_t payloadSize;
    uint32_t senderPid;
    uint32_t senderTid;
    uint32_t target;
    uint32_t message;
    uint32_t flags;
    uint64_t wParam;
    uint64_t lParam;
    uint64_t seq;
    int64_t result;
    uint64_t senderStart;
    uint32_t error;
    uint32_t reserved;
};
static_assert(sizeof(FrameHeader) == 80, "shared layout");

constexpr uint32_t kFrameMagic = 0x4D534731; // "MSG1"
// Larger payloads are refused: no single message needs more.
constexpr uint32_t kMaxPayload = 64u << 20;

} // namespace win32::window
