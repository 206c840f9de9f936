// Bytes as what the LED cube answers on its serial port, read by the host's
// cube link. The first byte picks the request (identity, clip list, add or
// remove a clip, or the host's whole detection); the rest is the cube's
// answer to every command. Unless the first byte's top three bits are all
// set the answer is repeated up to the length the request waits for, so
// most inputs do not wait out the port's one-second time-out; those that
// are cut short do. Any answer gives a result code, never a crash.
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>
#include <windows.h>

#include "core/Prismelo.h"
#include "machine/MachineRoot.h"

namespace {

// The longest answer a request waits for: the clip list.
constexpr size_t kListBytes = 32 * 24;

void Machine(const std::vector<uint8_t>& answer) {
    static const char kHex[] = "0123456789abcdef";
    std::string hex;
    for (uint8_t byte : answer) {
        hex += kHex[byte >> 4];
        hex += kHex[byte & 15];
    }
    std::ofstream(valtor::machine::MachineJsonPath(), std::ios::binary | std::ios::trunc)
        << R"({"ports": [{"port": "COM5", "vendorId": 5824, "productId": 1155, "device": {"kind": "ledCube", )"
        << R"("answer": "bytes", "bytes": ")" << hex << R"("}}]})";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const uint8_t choice = data[0];
    std::vector<uint8_t> answer(data + 1, data + size);
    const size_t wanted = (choice & 3) == 1 ? kListBytes : (choice & 3) == 0 ? 8 : 1;
    if ((choice & 0xE0) != 0xE0 && !answer.empty())
        for (size_t i = 0; answer.size() < wanted; ++i) answer.push_back(answer[i]);
    Machine(answer);
    int32_t hardware = 0, software = 0, serial = 0;
    std::vector<std::string> clips;
    switch (choice & 3) {
    case 0: Utilities::Prismelo::QueryIdentity(&hardware, &software, &serial); break;
    case 1: Utilities::Prismelo::ListClips(&clips); break;
    case 2: Utilities::Prismelo::AddClip("dvrRecord.avi", choice >> 3 & 1); break;
    default: Utilities::Prismelo::RemoveClip("DVRSTREAM.AVI"); break;
    }
    return 0;
}
