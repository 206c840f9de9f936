// Opening an adapter by the GDI name of a desktop it drives, or by a display
// context made for one: the desktop is looked up in the machine's display
// topology, and its GPU's adapter of the catalogue is opened as by device
// name.
#include "Catalogue.h"
#include "Desktops.h"
#include "Injection.h"
#include "Kernel.h"

#include <algorithm>

namespace kmt {

namespace {

std::string Narrow(const WCHAR* text, size_t max) {
    std::string out;
    for (size_t i = 0; i < max && text[i]; ++i) {
        out.push_back(text[i] < 0x80 ? static_cast<char>(text[i]) : '?');
    }
    return out;
}

} // namespace

std::vector<int> DesktopsOfGpu(const valtor::machine::Topology& topology, int gpu) {
    std::vector<int> desktops;
    for (size_t k = 0; k < topology.desktops.size(); ++k) {
        if (topology.desktops[k].gpu == gpu) {
            desktops.push_back(static_cast<int>(k));
        }
    }
    return desktops;
}

NTSTATUS OpenAdapterOfDesktop(const std::string& gdiName, D3DKMT_HANDLE* adapter, KMT_LUID* luid, UINT* source) {
    valtor::machine::Topology topology;
    valtor::machine::ReadTopology(&topology);
    const int desktop = topology.DesktopByName(gdiName);
    if (desktop < 0) {
        return KMT_STATUS_OBJECT_NAME_NOT_FOUND;
    }
    const int gpu = topology.desktops[static_cast<size_t>(desktop)].gpu;
    const Catalogue catalogue = LoadCatalogue();
    if (gpu < 0 || static_cast<size_t>(gpu) >= catalogue.adapters.size()) {
        return KMT_STATUS_OBJECT_NAME_NOT_FOUND;
    }
    D3DKMT_OPENADAPTERFROMDEVICENAME open{catalogue.adapters[static_cast<size_t>(gpu)].path.c_str(), 0, {}};
    const NTSTATUS status = Kernel::Instance().OpenAdapter(&open);
    if (status != KMT_STATUS_SUCCESS) {
        return status;
    }
    const std::vector<int> desktops = DesktopsOfGpu(topology, gpu);
    *adapter = open.hAdapter;
    *luid = open.AdapterLuid;
    *source = static_cast<UINT>(std::find(desktops.begin(), desktops.end(), desktop) - desktops.begin());
    return KMT_STATUS_SUCCESS;
}

} // namespace kmt

extern "C" NTSTATUS APIENTRY D3DKMTOpenAdapterFromGdiDisplayName(D3DKMT_OPENADAPTERFROMGDIDISPLAYNAME* a) {
    if (a == nullptr) {
        return KMT_STATUS_INVALID_PARAMETER;
    }
    return kmt::OpenAdapterOfDesktop(kmt::Narrow(a->DeviceName, 32), &a->hAdapter, &a->AdapterLuid, &a->VidPnSourceId);
}

extern "C" NTSTATUS APIENTRY D3DKMTOpenAdapterFromHdc(D3DKMT_OPENADAPTERFROMHDC* a) {
    KMT_INJECT(D3DKMTOpenAdapterFromHdc);
    char name[64] = {};
    // The Windows layer knows which desktop its display contexts show.
    if (a == nullptr || !ValtorGetDisplayDcName(a->hDc, name, sizeof name)) {
        return KMT_STATUS_INVALID_PARAMETER;
    }
    return kmt::OpenAdapterOfDesktop(name, &a->hAdapter, &a->AdapterLuid, &a->VidPnSourceId);
}
