#include "newest/PerfBlockTable.h"

#include "core/Device.h"
#include "newest/PacketBuilder.h"

#include <algorithm>

namespace Ardo4 {

namespace {

// Per block: counter slots, streaming counters, the two streaming select
// groups, events, the streaming block id (0xFFFF: none), each slot's select
// register and the second select registers of the first slots.
struct BlockData {
    uint8_t block;
    uint8_t counters;
    uint8_t streaming;
    uint8_t selects1;
    uint8_t selects2;
    uint16_t events;
    uint16_t streamingId;
    uint16_t select[16];
    uint16_t second[4];
};

// clang-format off
constexpr BlockData kBlocks[] = {
    {0, 2, 1, 2, 2, 32, 2, {0xD807, 0xD805}, {0xD806}},
    {1, 4, 1, 2, 2, 32, 6, {0xD884, 0xD885, 0xD886, 0xD887}, {0xD888}},
    {2, 4, 2, 3, 2, 148, 10, {0xD88C, 0xD88D, 0xD88E, 0xD88F}, {0xD890, 0xD891}},
    {3, 4, 2, 3, 3, 292, 2, {0xD900, 0xD902, 0xD904, 0xD905}, {0xD901, 0xD903}},
    {4, 8, 1, 2, 2, 491, 4, {0xD940, 0xD942, 0xD943, 0xD944, 0xD945, 0xD946, 0xD947, 0xD948}, {0xD941}},
    {5, 6, 4, 8, 8, 196, 8, {0xD980, 0xD981, 0xD982, 0xD983, 0xD988, 0xD989}, {0xD984, 0xD985, 0xD986, 0xD987}},
    {6, 16, 16, 16, 0, 374, 9, {0xD9C0, 0xD9C1, 0xD9C2, 0xD9C3, 0xD9C4, 0xD9C5, 0xD9C6, 0xD9C7, 0xD9C8, 0xD9C9,
                                0xD9CA, 0xD9CB, 0xD9CC, 0xD9CD, 0xD9CE, 0xD9CF}, {}},
    {7, 4, 2, 4, 4, 208, 3, {0xDA40, 0xDA41, 0xDA42, 0xDA43}, {0xDA44, 0xDA45}},
    {8, 2, 1, 2, 2, 119, 5, {0xDAC0, 0xDAC2}, {0xDAC1}},
    {9, 2, 1, 2, 2, 57, 6, {0xDB00, 0xDB02}, {0xDB01}},
    {10, 4, 2, 3, 3, 85, 7, {0xDB40, 0xDB42, 0xDB44, 0xDB45}, {0xDB41, 0xDB43}},
    {11, 4, 2, 4, 4, 256, 4, {0xDB80, 0xDB82, 0xDB84, 0xDB85}, {0xDB81, 0xDB83}},
    {12, 4, 2, 4, 4, 35, 5, {0xDB90, 0xDB92, 0xDB94, 0xDB95}, {0xDB91, 0xDB93}},
    {13, 4, 2, 3, 3, 328, 1, {0xDC40, 0xDC42, 0xDC44, 0xDC46}, {0xDC41, 0xDC43}},
    {14, 4, 1, 2, 2, 438, 0, {0xDC01, 0xDC03, 0xDC04, 0xDC05}, {0xDC02}},
    {15, 4, 1, 2, 2, 121, 3, {0xDA80, 0xDA81, 0xDA82, 0xDA83}, {0xDA84}},
    {17, 2, 0, 0, 0, 38, 0xFFFF, {0xD840, 0xD841}, {}},
    {18, 4, 0, 0, 0, 38, 0xFFFF, {0xD842, 0xD843, 0xD844, 0xD845}, {}},
    {19, 2, 0, 0, 0, 7, 0xFFFF, {0xDCC1, 0xDCC2}, {}},
    {20, 2, 0, 0, 0, 256, 0xFFFF, {0x12B7, 0x14B7}, {}},
    {22, 2, 1, 2, 2, 60, 0, {0xD802, 0xD800}, {0xD801}},
    {23, 2, 1, 2, 2, 35, 1, {0xD809, 0xD803}, {0xD804}},
    {24, 4, 0, 0, 0, 58, 0xFFFF, {0xD880, 0xD881, 0xD882, 0xD883}, {}},
    {26, 4, 0, 0, 0, 23, 0xFFFF, {0xC3E, 0xC3F, 0xC40, 0xC41}, {}},
    {27, 2, 0, 0, 0, 8, 0xFFFF, {0xDD40, 0xDD41}, {}},
    {28, 8, 0, 0, 0, 21, 0xFFFF, {0xDD4C, 0xDD4D, 0xDD4E, 0xDD4F, 0xDD50, 0xDD51, 0xDD52, 0xDD53}, {}},
    {29, 2, 0, 0, 0, 77, 0xFFFF, {0x2AF9, 0x2AFA}, {}},
    {30, 4, 0, 0, 0, 63, 0xFFFF, {0xD03, 0xD04, 0xD05, 0xD06}, {}},
    {31, 4, 1, 2, 2, 257, 11, {0xDD00, 0xDD02, 0xDD03, 0xDD05}, {0xDD01, 0, 0xDD04, 0}},
};
// clang-format on

// The counts a description names: 1, or the chip's engines (P), arrays per
// engine (Q), back ends per engine (T), compute units per array (U), L2
// channels (V), back ends per array (T / Q), half the engines (at least 1).
enum Count : uint8_t { One, P, Q, T, U, V, TPerQ, HalfP };

struct Description {
    uint8_t block;
    Count engines;
    Count arrays;
    Count instances;
    uint32_t low;
    uint32_t high;
    int32_t stride;
    uint32_t extra;
};

// clang-format off
constexpr Description kDescriptions[] = {
    {0, One, One, One, 0xD00A, 0xD00B, -2, 0}, {22, One, One, One, 0xD002, 0xD003, -2, 0},
    {23, One, One, One, 0xD006, 0xD007, -2, 0}, {14, P, Q, TPerQ, 0xD406, 0xD407, 2, 0},
    {13, P, Q, TPerQ, 0xD440, 0xD441, 2, 0}, {17, One, One, One, 0xD040, 0xD041, 3, 0},
    {18, One, One, P, 0xD045, 0xD046, 0, 0}, {19, One, One, One, 0xD480, 0xD481, 2, 0},
    {3, P, One, One, 0xD100, 0xD101, 2, 0}, {4, P, One, One, 0xD140, 0xD141, 2, 0},
    {7, P, Q, One, 0xD240, 0xD241, 2, 0}, {5, P, One, One, 0xD181, 0xD180, 2, 0},
    {8, P, Q, U, 0xD2C0, 0xD2C1, 2, 0}, {10, P, Q, U, 0xD340, 0xD341, 2, 0},
    {9, P, Q, U, 0xD300, 0xD301, 0, 0}, {15, One, One, One, 0xD280, 0xD281, 2, 0},
    {31, P, Q, One, 0xD4C0, 0xD4C1, 2, 0}, {11, One, One, V, 0xD380, 0xD381, 2, 0},
    {12, One, One, One, 0xD390, 0xD391, 2, 0}, {20, One, One, One, 0x12B8, 0x12B9, 511, 0},
    {6, P, One, One, 0xD1C0, 0xD1C1, 2, 0}, {2, P, One, One, 0xD090, 0xD091, 2, 0},
    {1, HalfP, One, One, 0xD088, 0xD089, 2, 0}, {24, One, One, One, 0xD080, 0xD081, 2, 0},
    {26, One, One, One, 0xC43, 0xC44, 0, 0xC42}, {27, One, One, One, 0xD500, 0xD501, 0, 0xDD42},
    {28, One, One, One, 0xD508, 0xD509, 0, 0xDD54}, {29, One, One, One, 0x2AF7, 0x2AF8, 0, 0x2AFB},
    {30, One, One, One, 0xD01, 0xD02, 0, 0xD07},
};
// clang-format on

// The instances of the blocks whose count is fixed: two of RMI, TCA and
// DMA, sixteen of EA, one of the others.
uint32_t FixedInstances(uint32_t block) { return block == 31 || block == 12 || block == 20 ? 2 : block == 29 ? 16 : 1; }

} // namespace

void DescribePerfCounterBlocks(const ::Platform::NewestChipProperties& chip, PerfExperimentProperties* properties) {
    const uint32_t p = std::max(chip.numShaderEngines, 1u);
    const uint32_t q = std::max(chip.numShaderArrays, 1u);
    const auto count = [&](Count c) -> uint32_t {
        switch (c) {
        case P: return p;
        case Q: return q;
        case T: return std::max(chip.numRbPerShaderEngine, 1u);
        case U: return std::max(chip.numCuPerShaderArray, 1u);
        case V: return std::max(chip.numL2Channels, 1u);
        case TPerQ: return std::max(chip.numRbPerShaderEngine / q, 1u);
        case HalfP: return p / 2 > 1 ? p / 2 : 1;
        default: return 1;
        }
    };
    for (PerfExperimentBlock& b : properties->blocks) {
        b = {};
    }
    for (const Description& d : kDescriptions) {
        const BlockData* data = nullptr;
        for (const BlockData& candidate : kBlocks) {
            data = candidate.block == d.block ? &candidate : data;
        }
        if (data == nullptr) {
            continue;
        }
        PerfExperimentBlock& b = properties->blocks[d.block];
        const uint32_t engines = count(d.engines);
        const uint32_t arrays = count(d.arrays);
        const uint32_t instances = d.instances == One ? FixedInstances(d.block) : count(d.instances);
        b.available = true;
        b.instanceCount = engines * arrays * instances;
        b.counterCount = data->counters;
        b.eventCount = data->events;
        b.streamingCounterCount = data->streaming;
        b.registers = {instances, arrays, PerfIndexRegister, data->select[0],  data->second[0],
                       d.low,     d.high, d.extra,           data->streamingId};
        for (uint32_t i = 0; i < data->counters && i < 16; ++i) {
            PerfSlotRegisters& slot = b.slots[i];
            slot.select0 = data->select[i];
            slot.select1 = i < 4 ? data->second[i] : 0;
            slot.counterLow = static_cast<uint32_t>(static_cast<int64_t>(d.low) + int64_t{d.stride} * i);
            slot.counterHigh = static_cast<uint32_t>(static_cast<int64_t>(d.high) + int64_t{d.stride} * i);
        }
    }
}

PerfExperimentProperties PerfPropertiesOf(::Platform::Device* device) {
    const ::Platform::ChipProperties& chip = device->GetChipProperties();
    PerfExperimentProperties p{};
    p.hwLevel = chip.gfxIpLevel;
    p.globalControlRegister = PerfGlobalControlRegister;
    p.indexRegister = PerfIndexRegister;
    p.rlcControlRegister = PerfRlcControlRegister;
    p.sqControlRegister = PerfSqControlRegister;
    p.spmControlRegister = PerfSpmControlRegister;
    // EA, ATC, ATCL2, MCVML2, RPB: beside each block's registers.
    const uint32_t controls[5] = {0x2AF6, 0xC3D, 0xDD43, 0xDD55, 0xD08};
    std::copy(std::begin(controls), std::end(controls), p.blockControlRegisters);
    p.dmaSelectRegisters[0] = 0x12B7;
    p.dmaSelectRegisters[1] = 0x14B7;
    p.traceMarkerRegisters[0] = 0xC33E;
    p.traceMarkerRegisters[1] = 0x2E2F;
    const ::Platform::NewestChipProperties& n = chip.newest;
    for (uint32_t se = 0; se < ::Platform::PerfExperiment::MaxThreadTraces; ++se) {
        const uint32_t cus = n.numCuPerShaderArray;
        const uint32_t active = se < 4 ? n.cuMaskA[0][se] : 0;
        p.traceLimits[se] = {n.numShaderArrays, cus, active != 0 ? active : (cus >= 32 ? ~0u : (1u << cus) - 1), 0,
                             PerfIndexRegister};
    }
    p.packets = PacketBuilder::SetupOf(device);
    DescribePerfCounterBlocks(n, &p);
    return p;
}

} // namespace Ardo4
