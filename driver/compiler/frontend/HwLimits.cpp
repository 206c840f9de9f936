#include "HwLimits.h"

#include "core/Compiler.h"

namespace {

constexpr int16_t kNone = -1;

// Register class of each IL register type, per stage map. The four maps
// differ only where a register exists in some stages alone.
struct StageMaps {
    int16_t maps[4][HwLimits::kILRegisterTypeCount];

    StageMaps()
    {
        for (auto& map : maps)
            for (auto& entry : map)
                entry = kNone;
        auto all = [this](int type, int16_t cls) {
            for (auto& map : maps)
                map[type] = cls;
        };
        auto each = [this](int type, int16_t vs, int16_t ps, int16_t gs, int16_t hs) {
            maps[HwLimits::kVertexMap][type] = vs;
            maps[HwLimits::kPixelMap][type] = ps;
            maps[HwLimits::kGeometryMap][type] = gs;
            maps[HwLimits::kHullMap][type] = hs;
        };
        all(0, 3);
        all(1, 2);
        all(2, 4);
        all(3, 42);
        all(4, 0);
        all(5, 29);
        each(7, 21, 20, 21, 21);
        all(8, 16);
        all(9, 17);
        all(10, 18);
        all(11, 41);
        all(12, 41);
        all(13, 7);
        all(14, 6);
        all(15, 23);
        all(16, 27);
        all(17, 24);
        all(18, 25);
        all(19, 26);
        all(20, 31);
        all(21, 30);
        all(22, 38);
        each(23, kNone, 39, kNone, kNone);
        each(24, kNone, 40, kNone, kNone);
        all(25, 10);
        all(26, 8);
        all(27, 9);
        all(30, 61);
        all(31, 63);
        all(32, 13);
        each(33, 29, 41, 29, 29);
        each(34, 41, 10, 69, 126);
        all(35, 70);
        all(36, 76);
        all(38, 77);
        all(39, 122);
        for (int i = 0; i < 6; ++i)
            all(41 + i, static_cast<int16_t>(78 + i));
        all(50, 100);
        all(52, 101);
        each(53, 102, kNone, 103, 102);
        all(54, 104);
        all(55, 105);
        each(56, kNone, 106, kNone, kNone);
        each(57, kNone, 107, kNone, kNone);
        each(58, kNone, 108, kNone, kNone);
        all(59, 112);
        each(60, kNone, 113, kNone, kNone);
        for (int i = 0; i < 5; ++i)
            all(63 + i, static_cast<int16_t>(117 + i));
        all(68, 125);
    }
};

const StageMaps& Maps()
{
    static const StageMaps maps;
    return maps;
}

} // namespace

HwLimits::HwLimits(Compiler* compiler) : compiler_(compiler)
{
    stageMap_ = Maps().maps[kVertexMap];
    compiler->SetHardwareObject(this);
}

int32_t HwLimits::RegisterClass(uint32_t ilType) const
{
    if (ilType >= kILRegisterTypeCount)
        return -1;
    return stageMap_[ilType];
}

void HwLimits::SelectStageMap(StageMap map)
{
    stageMap_ = Maps().maps[map];
}

bool HwLimits::InRange(int32_t value) const
{
    return value >= limitWords_[10] && value <= limitWords_[11];
}
