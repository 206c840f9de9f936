#pragma once
// The desktops of the machine's display topology as the kernel sees them:
// each is one VidPn source of the adapter whose GPU drives it, numbered in
// topology order among that GPU's desktops.
#include "d3dkmthk.h"
#include "machine/DisplayTopology.h"

#include <string>
#include <vector>

namespace kmt {

// The desktops GPU gpu drives; a desktop's source id is its place here.
std::vector<int> DesktopsOfGpu(const valtor::machine::Topology& topology, int gpu);

// Opens the adapter of the desktop of that GDI name (compared without case)
// and names the desktop's source on it.
NTSTATUS OpenAdapterOfDesktop(const std::string& gdiName, D3DKMT_HANDLE* adapter, KMT_LUID* luid, UINT* source);

// The current mode of a source of GPU gpu; false when it drives no such
// source.
bool CurrentDisplayMode(size_t gpu, D3DKMT_CURRENTDISPLAYMODE* mode);

// The modes a source of GPU gpu may be set to (DisplayModes.cpp); empty when
// it drives no such source.
std::vector<D3DKMT_DISPLAYMODE> ModesOfSource(size_t gpu, UINT source);

} // namespace kmt
