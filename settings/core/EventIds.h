#pragma once
// The application's event ids: window-message numbers delivered through the
// event window. Commands (WMQK_) come from other processes and the
// application itself; QK_EVENT_ ids are feature events.
#include <cstdint>

namespace Core {

constexpr uint32_t WMQK_SHOW = 0x8001;
constexpr uint32_t WMQK_HIDE = 0x8002;
constexpr uint32_t WMQK_HIDEALL = 0x8003;
constexpr uint32_t WMQK_EXIT = 0x8004;
constexpr uint32_t WMQK_PAUSE = 0x8005;
constexpr uint32_t WMQK_RESUME = 0x8006;
constexpr uint32_t WMQK_LOG_ENABLE = 0x8007;
constexpr uint32_t WMQK_LOG_DISABLE = 0x8008;
constexpr uint32_t QK_EVENT_GD_GAMMARAMP = 0x8065;
constexpr uint32_t QK_EVENT_GD_THERMOLYN = 0x8066;
constexpr uint32_t QK_EVENT_GD_CLOCKVANE = 0x8067;
constexpr uint32_t QK_EVENT_GD_OTM = 0x8068;
constexpr uint32_t QK_EVENT_GD_VIDEOMODE = 0x8069;
constexpr uint32_t QK_EVENT_GD_HOTPLUG = 0x806A;
constexpr uint32_t QK_EVENT_GD_MVPU = 0x806B;
constexpr uint32_t QK_EVENT_GD_QUERYVIDEOCAPS = 0x806C;
constexpr uint32_t QK_EVENT_GD_GLSYNC = 0x806D;
constexpr uint32_t QK_EVENT_GD_QUERYVIDEOVALUES = 0x806F;
constexpr uint32_t QK_EVENT_GD_ZVVSTOP = 0x8070;
constexpr uint32_t QK_EVENT_GD_ZVVSTART = 0x8071;
constexpr uint32_t QK_EVENT_UI_NOTIFY_SHOWN = 0x8072;
constexpr uint32_t QK_EVENT_TIMER_BASE = 0x812C;
constexpr uint32_t QK_EVENT_REG_BASE = 0x8190;
constexpr uint32_t QK_EVENT_OWB_PAUSE = 0x8484;
constexpr uint32_t QK_EVENT_OWB_RESUME = 0x8485;
constexpr uint32_t QK_EVENT_REGISTRATION_CHANGED = 0x8073;
constexpr uint32_t QK_EVENT_GPUS_DIRTY = 0x8074;
constexpr uint32_t QK_EVENT_DISPLAYS_DIRTY = 0x8075;
constexpr uint32_t QK_NOTIFICATION_CLEANUP = 0x8076;
constexpr uint32_t QK_POPUP_NOTIFICATION_UPDATE = 0x8077;
constexpr uint32_t QK_EVENT_VIDEO_PLAYING_ON_BATTERY = 0x8078;
// lParam: the tray icon setting now in force (1 shown, 0 hidden).
constexpr uint32_t QK_EVENT_SYSTEM_TRAY_CHANGED = 0x8079;
constexpr uint32_t QK_EVENT_VIDEO_VALUES = 0x807A;
constexpr uint32_t QK_EVENT_VIDEO_RUNTIME_VALUES_UPDATE = 0x807B;
constexpr uint32_t QK_EVENT_GAME_MANAGER_PROFILE_CHANGED = 0x807C;
constexpr uint32_t QK_EVENT_OWB_EVENTID = 0x8486;
constexpr uint32_t QK_EVENT_OWB_DVR_EVENTID = 0x8487;
constexpr uint32_t QK_EVENT_NOTIFICATION_RUNTIME_VALUE_CHANGED = 0x8080;
constexpr uint32_t WM_DISPLAYCHANGE_GROUPED = 0x8081;
constexpr uint32_t WM_SYSTEM_TRAY_MSG = 0x4C8;
constexpr uint32_t QK_EVENT_DRIVER_RESPONSE = 0x807D;
constexpr uint32_t QK_EVENT_CHECK_DRIVER_UPDATE = 0x807E;
constexpr uint32_t QK_EVENT_UPDATE_DRIVER = 0x8127;
constexpr uint32_t WMQK_TJ_RESTART_UI = 0x800A;
constexpr uint32_t QK_EVENT_GAME_MANAGER_GAME_STARTED = 0x8084;
constexpr uint32_t QK_EVENT_CVN_TEMPERATURE_LIMITS_EXCEEDED = 0x8085;
constexpr uint32_t QK_EVENT_CVN_TEST_RESULTS = 0x8086;
constexpr uint32_t QK_EVENT_GAME_MANAGER_GAME_STOPPED = 0x8087;
constexpr uint32_t QK_EVENT_CVN_CRASH_RECOVERED = 0x8088;
constexpr uint32_t QK_EVENT_STREAM_EVENTID = 0x8488;
constexpr uint32_t QK_EVENT_BOOTUP_NOTIFICATION_EVENTID = 0x8491;
constexpr uint32_t WMQK_MGPUYKD_RESTART_UI = 0x800B;
constexpr uint32_t QK_EVENT_SG_RUNNINGAPPS_CHANGE = 0x808C;
constexpr uint32_t QK_EVENT_SG_RECENTAPPS_CHANGE = 0x808D;
constexpr uint32_t QK_EVENT_JUXTRAL_REFRESH = 0x808F;
constexpr uint32_t WMQK_VM_RESTART_UI = 0x800C;
constexpr uint32_t WMQK_LARGEPAGE_RESTART_UI = 0x800D;
constexpr uint32_t QK_EVENT_GALLERY_ITEM_UPDATED = 0x8093;
constexpr uint32_t QK_EVENT_UPLOAD_ITEM_UPDATED = 0x8090;
constexpr uint32_t QK_EVENT_GALLERY_TRIMVIDEO_DONE = 0x8092;
constexpr uint32_t QK_EVENT_PELLIX_INSTALL = 0x80BA;
constexpr uint32_t QK_EVENT_RESTORE_TO_FACTORY = 0x8009;
constexpr uint32_t WMQK_TOGGLE_PERF_RECORDING = 0x800E;
constexpr uint32_t QK_EVENT_INGAME_WINDOW_NOTICE = 0x800F;
constexpr uint32_t QK_EVENT_GALLERY_ITEM_UPDATED_GROUPED = 0x8094;
constexpr uint32_t QK_EVENT_MOBILE_CONNECTION = 0x8096;
constexpr uint32_t QK_EVENT_MOBILE_CLIENT_CONNECTED = 0x8097;
// A restart of the computer is needed; wParam: the preferences page to open.
constexpr uint32_t QK_EVENT_REBOOT_NEEDED = 0x8082;
constexpr uint32_t QK_EVENT_ASYNC_RESTORE_DONE = 0x809F;
constexpr uint32_t QK_EVENT_GD_EXTERNALGPU_UNPLUG_START = 0x80A2;
constexpr uint32_t QK_EVENT_GD_EXTERNALGPU_UNPLUG_DONE = 0x80A3;
constexpr uint32_t QK_EVENT_TIMER_COUNT = 100;
constexpr uint32_t QK_EVENT_REG_COUNT = 100;

// Kinds of WM_COPYDATA records (the kind travels in the message's wParam and
// the record is dispatched under it).
constexpr uint32_t QK_COPYDATA_OLM_MESSAGE = 0x404;
constexpr uint32_t QK_COPYDATA_DVR_MESSAGE = 0x405;
constexpr uint32_t QK_COPYDATA_GAME_INFO = 0x406;
constexpr uint32_t QK_COPYDATA_FORWARDED_KEY = 0x407;
constexpr uint32_t QK_COPYDATA_SCREENSHOT_PATH = 0x408;
constexpr uint32_t QK_COPYDATA_CHAT = 0x8490;

// Where the lParam of an event may be trusted as a pointer to a record. Other
// processes post any number they like, so a record is read only on the path
// that made it in this process.
enum class RecordPath {
    None, // lParam is a plain number
    CopyData, // only as the kind of a WM_COPYDATA, whose record the dispatcher copied
    Sent, // only as a sent message, whose record the system copies into this process
};
RecordPath RecordPathOf(uint32_t eventId, uint64_t wParam);

// One entry of the fixed name table that the dispatch log uses.
struct EventName {
    uint32_t id;
    const char16_t* name;
};
constexpr int kEventNameCount = 63;
extern const EventName kEventNames[kEventNameCount];

} // namespace Core
