#pragma once
// Event and command ids of the recording host: window-message numbers
// delivered through the event manager's window.
#include <cstddef>
#include <cstdint>

namespace Core {

constexpr uint32_t WMDVR_RESERVED = 0x8064;

constexpr uint32_t DVR_EVENT_GD_HOTPLUG = 0x806A;
constexpr uint32_t DVR_EVENT_GD_APPSTOP = 0x8070;
constexpr uint32_t DVR_EVENT_GD_APPSTART = 0x8071;
constexpr uint32_t DVR_EVENT_REGISTRATION_CHANGED = 0x8073;
constexpr uint32_t DVR_EVENT_GPUS_DIRTY = 0x8074;
constexpr uint32_t DVR_NOTIFICATION_CLEANUP = 0x8076;
constexpr uint32_t WM_DISPLAYCHANGE_GROUPED = 0x8081;
constexpr uint32_t DVR_CONFIGCHANGED = 0x8082;
constexpr uint32_t DVR_EVENT_GD_CURSOR_CHANGED = 0x8083;
constexpr uint32_t DVR_EVENT_RAW_KEYBOARD = 0x8084;
constexpr uint32_t DVR_EVENT_RAW_MOUSE = 0x8085;
constexpr uint32_t DVR_EVENT_EXCLUSIVE_FULLSCREEN = 0x8086;
constexpr uint32_t DVR_EVENT_WTVM_UNAVAILABLE = 0x8087;
constexpr uint32_t DVR_EVENT_HEARTBEAT = 0x8088;

constexpr uint32_t DVR_CMD_TOGGLE_IR = 0x80C8;
constexpr uint32_t DVR_CMD_SAVE_IR = 0x80C9;
constexpr uint32_t DVR_CMD_TOGGLE_REC = 0x80CA;
constexpr uint32_t DVR_CMD_TOGGLE_STREAM = 0x80CB;
constexpr uint32_t DVR_CMD_TOGGLE_MIC = 0x80CC;
constexpr uint32_t DVR_CMD_TOGGLE_CAMERA = 0x80CE;
constexpr uint32_t DVR_CMD_STILL_CAP = 0x80CF;
constexpr uint32_t DVR_CMD_TOGGLE_TOOLBAR = 0x80D0;
constexpr uint32_t DVR_CMD_REC_START = 0x80D1;
constexpr uint32_t DVR_CMD_REC_STOP = 0x80D2;
constexpr uint32_t DVR_CMD_EXIT = 0x80D3;
constexpr uint32_t DVR_CMD_SHOW_TOOLBAR = 0x80D4;
constexpr uint32_t DVR_CMD_HIDE_TOOLBAR = 0x80D5;
constexpr uint32_t DVR_CMD_STOP_STREAMING = 0x80D6;
constexpr uint32_t DVR_CMD_STREAM_START = 0x80D7;
constexpr uint32_t DVR_CMD_TOGGLE_VY_UI = 0x80D9;
constexpr uint32_t DVR_CMD_TOGGLE_VY_PERF_UI = 0x80DA;
constexpr uint32_t DVR_CMD_TOGGLE_VY_PERF_RECORDING = 0x80DB;
constexpr uint32_t DVR_EVENT_TOOLBAR_IMAGE_CHANGED = 0x80DC;
constexpr uint32_t DVR_EVENT_TOOLBAR_BUTTON_PRESSED = 0x80DD;
constexpr uint32_t DVR_EVENT_CAMERA_IMAGE_CHANGED = 0x80DE;
constexpr uint32_t DVR_EVENT_TOAST_IMAGE_CHANGED = 0x80DF;
constexpr uint32_t DVR_EVENT_DESKTOP_PIPELINE_STARTED = 0x80DF;
constexpr uint32_t DVR_EVENT_DESKTOP_PIPELINE_STOPPED = 0x80E0;
constexpr uint32_t DVR_EVENT_DESKTOP_PIPELINE_SCREENSHOT_DONE = 0x80E2;
constexpr uint32_t DVR_EVENT_CAPTURE_PIPELINE_FILE_SAVED = 0x80E3;
constexpr uint32_t DVR_EVENT_CAPTURE_PIPELINE_STREAM_ENDED = 0x80E4;
constexpr uint32_t DVR_EVENT_CAPTURE_PIPELINE_OUTPUT_ERROR = 0x80E5;
constexpr uint32_t DVR_EVENT_DESKTOP_PIPELINE_ERROR = 0x80E6;
constexpr uint32_t DVR_EVENT_CAMERA_DEVICE_ERROR = 0x80FA;
constexpr uint32_t DVR_EVENT_AUDIO_DEVICE_CHANGE = 0x80E8;
constexpr uint32_t DVR_EVENT_AUDIO_DEVICE_CHANGE_GROUPED = 0x80E9;
constexpr uint32_t DVR_EVENT_RECORD_TIMER_UPDATE = 0x80EA;
constexpr uint32_t DVR_EVENT_TOGGLE_PUSHTOTALK = 0x80EB;
constexpr uint32_t DVR_EVENT_PUSHTOTALK_MUTE = 0x80EC;
constexpr uint32_t DVR_EVENT_PUSHTOTALK_UNMUTE = 0x80ED;
constexpr uint32_t DVR_CMD_REGION_CAPTURE_TO_FILE_START = 0x80EF;
constexpr uint32_t DVR_CMD_REGION_CAPTURE_TO_FILE_STOP = 0x80F0;
constexpr uint32_t DVR_CMD_REGION_CAPTURE_STREAMING_START = 0x80F1;
constexpr uint32_t DVR_CMD_REGION_CAPTURE_STREAMING_STOP = 0x80F2;
constexpr uint32_t DVR_REGION_CAPTURE_TO_FILE = 0x80F3;
constexpr uint32_t DVR_REGION_CAPTURE_STREAMING = 0x80F4;
constexpr uint32_t DVR_CMD_TOGGLE_REGION_CAPTURE_RECORDING = 0x80F5;
constexpr uint32_t DVR_CMD_TOGGLE_REGION_CAPTURE_STREAMING = 0x80F6;
constexpr uint32_t DVR_EVENT_VY_UI_SIZE_POSITION_CHANGE = 0x80F7;
constexpr uint32_t DVR_EVENT_VY_UI_CHANGED = 0x8122;
constexpr uint32_t DVR_EVENT_VY_PERF_UI_CHANGED = 0x8123;
constexpr uint32_t DVR_CMD_RELAUNCH_VY_PERF_UI = 0x8124;
constexpr uint32_t DVR_EVENT_TIMER_BASE = 0x812C;
constexpr uint32_t DVR_EVENT_REG_BASE = 0x8190;
constexpr uint32_t QK_EVENT_OWB_PAUSE = 0x8484;
constexpr uint32_t QK_EVENT_OWB_RESUME = 0x8485;
constexpr uint32_t QK_EVENT_OWB_EVENTID = 0x8486;
// A streaming service's helper program has fetched the stream key.
constexpr uint32_t DVR_EVENT_STREAM_CONNECTION = 0x8488;

// Frame notices of the settings application and the state-header notice.
constexpr uint32_t QK_MSG_VY_UI_FRAME = 0x800E;
constexpr uint32_t QK_MSG_VY_PERF_UI_FRAME = 0x800F;
constexpr uint32_t DVR_MSG_STATE_CHANGED = 0x8011;
// A recording, clip, stream archive or screenshot was saved.
constexpr uint32_t WMQK_DVR_GALLERY_SCAN = 0x8012;
// Show and hide requests of the settings application's interfaces; wParam
// names the interface.
constexpr uint32_t WMQK_SHOW = 0x8001;
constexpr uint32_t WMQK_HIDE = 0x8002;
// Performance logging of the game on a desktop: (0, desktop id << 16 | GPU)
// toggles it, (1, -1) stops whatever runs.
constexpr uint32_t WMQK_TOGGLE_PERF_RECORDING = 0x800E;
// wParam: the usage kind; lParam: seconds or 0.
constexpr uint32_t WMQK_DVR_USAGE_EVENT = 0x8013;

constexpr uint32_t kEventIdPoolSize = 100;

// Kind of the WM_COPYDATA record a chat client sends (dispatched under it).
constexpr uint32_t DVR_COPYDATA_CHAT = 0x8490;

// Where the lParam of an event may be trusted as a pointer to a record. Other
// processes post any number they like, so a record is read only on the path
// that made it in this process.
enum class RecordPath {
    None, // lParam is a plain number
    CopyData, // only as the kind of a WM_COPYDATA, whose record the dispatcher copied
    Sent, // only as a sent message, whose record the system copies into this process
    Internal, // only from the event manager itself (raw input it read)
};
RecordPath RecordPathOf(uint32_t eventId, uint64_t wParam);

// Name table entries in their fixed order (a later entry for the same id
// replaces the earlier name).
struct EventName {
    uint32_t id;
    const char* name;
};
extern const EventName kEventNames[];
extern const size_t kEventNameCount;

} // namespace Core
