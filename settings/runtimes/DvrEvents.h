#pragma once
// Event ids of the recording feature in the application's event space, and
// the messages the recording host posts to the event window.
#include <cstdint>

namespace Runtime {

constexpr uint32_t QK_EVENT_DVR_SETTINGS_CHANGED = 0x8089;
// lParam: the installer's result.
constexpr uint32_t QK_EVENT_DVR_INSTALLED = 0x808A;
constexpr uint32_t QK_EVENT_DVR_TWITCH_INGEST_READY = 0x808B;
constexpr uint32_t QK_EVENT_DVR_MIXER_INGEST_READY = 0x8091;
constexpr uint32_t QK_EVENT_DVR_ENABLED_CHANGED = 0x809E;

// From the recording host: wParam the statistic kind, lParam its value.
constexpr uint32_t GameInfoForSettings = 0x8013;
constexpr uint32_t RecorderStateChanged = 0x8011;

} // namespace Runtime
