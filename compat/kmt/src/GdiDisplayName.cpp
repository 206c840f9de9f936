// Opening an adapter by the GDI name of a desktop it drives: the desktop is
// looked up in the machine's display topology, and its GPU's adapter of the
// catalogue is opened as by device name.
#include <algorithm>

#include "Catalogue.h"
#include "Kernel.h"
#include "d3dkmthk.h"
#include "machine/DisplayTopology.h"

namespace {

std::string Narrow(const WCHAR* text, size_t max) {
    std::string out;
    for (size_t i = 0; i < max && text[i]; ++i) {
        out.push_back(text[i] < 0x80 ? static_cast<char>(text[i]) : '?');
    }
    return out;
}

} // namespace

extern "C" NTSTATUS APIENTRY D3DKMTOpenAdapterFromGdiDisplayName(D3DKMT_OPENADAPTERFROMGDIDISPLAYNAME* a) {
    if (a == nullptr) {
        return KMT_STATUS_INVALID_PARAMETER;
    }
    valtor::machine::Topology topology;
    valtor::machine::ReadTopology(&topology);
    const int desktop = topology.DesktopByName(Narrow(a->DeviceName, 32));
    if (desktop < 0) {
        return KMT_STATUS_OBJECT_NAME_NOT_FOUND;
    }
    const int gpu = topology.desktops[static_cast<size_t>(desktop)].gpu;
    const kmt::Catalogue catalogue = kmt::LoadCatalogue();
    if (gpu < 0 || static_cast<size_t>(gpu) >= catalogue.adapters.size()) {
        return KMT_STATUS_OBJECT_NAME_NOT_FOUND;
    }
    D3DKMT_OPENADAPTERFROMDEVICENAME open{catalogue.adapters[static_cast<size_t>(gpu)].path.c_str(), 0, {}};
    const NTSTATUS status = kmt::Kernel::Instance().OpenAdapter(&open);
    if (status != KMT_STATUS_SUCCESS) {
        return status;
    }
    a->hAdapter = open.hAdapter;
    a->AdapterLuid = open.AdapterLuid;
    a->VidPnSourceId =
        static_cast<UINT>(std::count_if(topology.desktops.begin(), topology.desktops.begin() + desktop,
                                        [gpu](const valtor::machine::TopologyDesktop& d) { return d.gpu == gpu; }));
    return KMT_STATUS_SUCCESS;
}
