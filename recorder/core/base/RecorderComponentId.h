#pragma once
// Component numbering of the recording host: names the writer of each log
// line and the subscriber of each event.

namespace Core {

enum RecorderComponentId {
    kUnknownComponent = 0,
    kSystemServicesComponent = 1,
    kOxlComponent = 2,
    kEventManagerComponent = 3,
    kConfigurationsComponent = 4,
    kHotkeyManagerComponent = 5,
    kDvrManagerComponent = 6,
    kPipelineComponent = 7,
    kMousePosManagerComponent = 8,
    kFullScreenWindowComponent = 9,
    kLocalizationServicesComponent = 10,
    kRecorderComponentCount = 11
};

// The name written into log lines; "component_id_unknown" outside 0-10.
const char* RecorderComponentName(int id);

} // namespace Core
