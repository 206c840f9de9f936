#pragma once
// Writes a machine.json catalogue and reloads the simulated driver from it.
#include "d3dkmthk.h"
#include "kmt/KmtControl.h"
#include "machine/MachineRoot.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace kmttest {

inline void UseCatalogue(const std::string& kmtSection) {
    valtor::machine::WriteFileAtomically(valtor::machine::MachineJsonPath(),
                                         "{\"version\": 1, \"kmt\": " + kmtSection + "}");
    KmtReset();
}

inline std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

inline std::string EscapeJson(const std::string& s) {
    std::string out;
    for (char c : s) {
        out += c == '\\' ? std::string("\\\\") : std::string(1, c);
    }
    return out;
}

struct Opened {
    D3DKMT_HANDLE adapter = 0;
    D3DKMT_HANDLE device = 0;
};

inline Opened OpenDevice(const char* path) {
    Opened o;
    const std::u16string name = Wide(path);
    D3DKMT_OPENADAPTERFROMDEVICENAME open{name.c_str(), 0, {}};
    EXPECT_EQ(D3DKMTOpenAdapterFromDeviceName(&open), 0);
    D3DKMT_CREATEDEVICE cd{open.hAdapter, 0, 0};
    EXPECT_EQ(D3DKMTCreateDevice(&cd), 0);
    o.adapter = open.hAdapter;
    o.device = cd.hDevice;
    return o;
}

// An allocation of size bytes (the kernel rounds it up to pages).
inline D3DKMT_HANDLE AllocateBytes(D3DKMT_HANDLE device, uint32_t size, uint64_t gpuVa = 0) {
    uint8_t priv[276 + 196] = {};
    std::memcpy(priv + 20, &size, 4);
    D3DKMT_ALLOCATIONINFO info{0, nullptr, priv, sizeof priv, 0, 0, gpuVa};
    D3DKMT_CREATEALLOCATION ca{device, 0, 0, nullptr, 0, 1, &info, 0};
    EXPECT_EQ(D3DKMTCreateAllocation(&ca), 0);
    return info.hAllocation;
}

} // namespace kmttest
