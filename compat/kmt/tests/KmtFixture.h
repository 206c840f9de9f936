#pragma once
// Writes a machine.json catalogue and reloads the simulated driver from it.
#include "d3dkmthk.h"
#include "kmt/KmtControl.h"
#include "machine/MachineRoot.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>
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

// Sends a packet with its envelope; the header's status comes back and the
// reply is in the packet.
inline uint32_t SendEscape(D3DKMT_HANDLE adapter, D3DKMT_HANDLE device, std::vector<uint8_t>* packet) {
    std::vector<uint8_t> buf(76 + packet->size(), 0);
    const uint32_t env[] = {2, 0x10002};
    std::memcpy(buf.data(), env, 8);
    const uint32_t size = static_cast<uint32_t>(packet->size());
    std::memcpy(buf.data() + 72, &size, 4);
    std::memcpy(buf.data() + 76, packet->data(), packet->size());
    D3DKMT_ESCAPE e{adapter, device, 0, 0, buf.data(), static_cast<UINT>(buf.size()), 0};
    EXPECT_EQ(D3DKMTEscape(&e), KMT_STATUS_SUCCESS);
    std::memcpy(packet->data(), buf.data() + 76, packet->size());
    uint32_t status = 0;
    std::memcpy(&status, packet->data() + 72, 4);
    return status;
}

} // namespace kmttest
