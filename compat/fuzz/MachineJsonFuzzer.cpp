// Bytes as machine.json, read back by every layer that reads it: the display
// topology and the adapter interfaces (compat/machine), the facts the
// system services report (operating system, GPUs, serial ports, monitors),
// the user account, the setup devices, the simulated kernel driver's
// adapters and the display library's model with the package version it
// reports. A file of any shape gives the documented fallbacks, never a
// crash: the file is outside input, edited by hand.
#include <cstdint>
#include <fstream>

#include "Catalogue.h"
#include "MachineModel.h"
#include "machine/AdapterInterfaces.h"
#include "machine/DisplayTopology.h"
#include "machine/MachineRoot.h"
#include "system/DisplayAdapterDevices.h"
#include "system/MachineFacts.h"
#include "system/PortDevices.h"
#include "token/AccountFacts.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    {
        // A plain write: the file is this process's alone, and a flush to disk
        // per input would cost most of the run.
        std::ofstream out(valtor::machine::MachineJsonPath(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        if (!out) return 0;
    }

    valtor::machine::Topology topology;
    valtor::machine::ReadTopology(&topology);
    for (const auto& adapter : topology.adapters) topology.DesktopByName(adapter.gdiName);
    valtor::machine::ReadAdapterInterfacePaths();

    win32::system::ReadOsFacts();
    win32::system::ReadGpuFacts();
    win32::system::ReadPortFacts();
    win32::system::ReadMonitorFacts();
    win32::system::PortDevices();
    win32::system::DisplayAdapterDevices();
    win32::token::ReadAccountFacts();

    kmt::LoadCatalogue();

    // An unusable file gives the default machine, which is parsed the same way.
    oxl::MachineModel model = oxl::LoadMachineModel();
    int year = 0, minor = 0, build = 0;
    oxl::ParsePackageVersion(model.driverVersion, &year, &minor, &build);
    for (size_t i = 0; i < model.topology.adapters.size(); ++i) model.GpuOfAdapter(static_cast<int>(i));
    return 0;
}
