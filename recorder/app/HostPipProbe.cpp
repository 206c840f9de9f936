#include "HostPipProbe.h"

#include "devices/DeviceDX11Ext.h"

namespace Core {

PipProbe HostPipProbe() {
    PipProbe probe;
    probe.querySupport = [](const std::u16string& name) { return DeviceDX11Ext().QueryPipSupport(name); };
    probe.checkForDisplay = [](const std::u16string& name) { return DeviceDX11Ext().CheckPipForDisplay(name); };
    return probe;
}

} // namespace Core
