#include "SCShaderInfo.h"

#include "IRContext.h"

#include <mutex>

SCShaderInfo::SCShaderInfo(Compiler& compiler, uint32_t stage, uint32_t hwStageWord)
    : owner(&compiler), userElements(&ir::InstArena(compiler)), stage_(stage), hwStageWord_(hwStageWord)
{
    floatModeWord = 0x100;
    if (ir::TestOption(compiler, 103))
        floatModeWord |= 0x30;
    if (ir::TestOption(compiler, 102))
        floatModeWord |= 0xc0;
    if (ir::TestOption(compiler, 107))
        flagsWord |= 1u << 13;
}

void SCShaderInfo::RecordShaderIo(uint32_t slot, uint32_t usage, uint32_t usageIndex, bool flat, bool custom,
                                  uint32_t channelFlags, uint32_t defaultValue, bool half16, bool halfPair,
                                  uint32_t paramSlot)
{
    uint32_t channels = 0;
    for (uint32_t bit = 0; bit < 4; ++bit)
        channels += (channelFlags >> bit) & 1u;
    const bool vertexPipeline = stage_ == 0 || stage_ == 2 || stage_ == 4 || stage_ == 5;
    if (vertexPipeline && outputCount < kMaxOutputs) {
        SCShaderIoRecord& r = outputs[outputCount++];
        r = SCShaderIoRecord{};
        r.usage = usage;
        r.usageIndex = usageIndex;
        r.exportSlot = slot;
        r.channelFlags = channelFlags;
        r.componentCount = channels - 1;
        r.valid = 1;
        r.half16 = half16;
        r.halfPair = halfPair;
        r.paramSlot = paramSlot;
        if (static_cast<int32_t>(slot) > maxOutputSlot)
            maxOutputSlot = static_cast<int32_t>(slot);
    } else if (stage_ == 1 && inputCount < kMaxInputs) {
        SCShaderIoRecord& r = inputs[inputCount++];
        r = SCShaderIoRecord{};
        r.usage = usage;
        r.usageIndex = usageIndex;
        r.inputSlot = slot;
        r.channelFlags = channelFlags;
        r.componentCount = channels - 1;
        r.flat = flat;
        r.custom = custom;
        r.defaultValue = defaultValue;
        r.valid = 1;
        r.half16 = half16;
        r.halfPair = halfPair;
        r.paramSlot = paramSlot;
    }
}

bool SCShaderInfo::VertexInputNeedsOption60() const
{
    return ir::TestOption(*owner, 60) && stage_ == 0 && hwStageWord_ != 0 && hwStageWord_ != 2 && hwStageWord_ != 7;
}

int SCShaderInfo::HardwareStageRecord(bool mergedStages) const
{
    const bool es = (stage_ == 0 || stage_ == 5) && (hwStageWord_ == 2 || hwStageWord_ == 7);
    const bool ls = stage_ == 0 && hwStageWord_ == 0;
    if (mergedStages) {
        if (es || stage_ == 2)
            return 14;
        if (ls || stage_ == 4)
            return 13;
        return stage_ == 1 ? 6 : 7;
    }
    if (es)
        return 12;
    if (ls)
        return 11;
    switch (stage_) {
    case 0: case 5: return 7;
    case 1: return 6;
    case 2: return 8;
    case 3: return 9;
    case 4: return 10;
    default: return -1;
    }
}

void SCShaderInfo::SortUserElements()
{
    const uint32_t n = userElements.Size();
    for (uint32_t i = 0; i + 1 < n; ++i) {
        for (uint32_t j = 0; j + 1 < n - i; ++j) {
            SCUserElementRecord*& a = userElements.At(j);
            SCUserElementRecord*& b = userElements.At(j + 1);
            const bool later = a->start > b->start ||
                               (a->start == b->start && (a->countAndTable & 0xffffff) > (b->countAndTable & 0xffffff));
            if (later) {
                SCUserElementRecord* t = a;
                a = b;
                b = t;
            }
        }
    }
}

namespace {

uint32_t Count(const SCUserElementRecord& e)
{
    return e.countAndTable & 0xffffff;
}

void SetCount(SCUserElementRecord& e, uint32_t count)
{
    e.countAndTable = (e.countAndTable & 0xff000000u) | (count & 0xffffff);
}

uint32_t Table(const SCUserElementRecord& e)
{
    return e.countAndTable >> 24;
}

} // namespace

uint32_t MergeUserElementLists(SCUserElementRecord* a, uint32_t countA, const SCUserElementRecord* b,
                               uint32_t countB)
{
    constexpr uint32_t kGeneric = SCShaderInfo::kDriverKindGenericUserData;
    for (uint32_t i = 0; i < countA; ++i) {
        SCUserElementRecord& x = a[i];
        if (x.kind == kGeneric)
            continue;
        for (uint32_t j = 0; j < countB; ++j) {
            const SCUserElementRecord& y = b[j];
            if (y.kind != x.kind || Table(y) != Table(x))
                continue;
            const int64_t xEnd = static_cast<int64_t>(x.start) + Count(x) - 1;
            const int64_t yEnd = static_cast<int64_t>(y.start) + Count(y) - 1;
            const int64_t lo = x.start < y.start ? x.start : y.start;
            const int64_t hi = x.start > y.start ? x.start : y.start;
            const int64_t endLo = xEnd < yEnd ? xEnd : yEnd;
            const int64_t endHi = xEnd > yEnd ? xEnd : yEnd;
            if (endLo - hi < 0)
                continue;
            x.start = static_cast<uint32_t>(lo);
            SetCount(x, static_cast<uint32_t>(endHi - lo + 1));
        }
    }
    for (uint32_t i = 0; i < countA; ++i) {
        SCUserElementRecord& g = a[i];
        if (g.kind != kGeneric)
            continue;
        for (uint32_t j = 0; j < countA; ++j) {
            const SCUserElementRecord& c = a[j];
            if (j == i || c.kind == kGeneric || Table(c) != Table(g) || Count(g) == 0)
                continue;
            const int64_t gEnd = static_cast<int64_t>(g.start) + Count(g);
            const int64_t cEnd = static_cast<int64_t>(c.start) + Count(c);
            const int64_t lo = g.start > c.start ? g.start : c.start;
            const int64_t hi = gEnd < cEnd ? gEnd : cEnd;
            if (hi <= lo)
                continue;
            // The generic range keeps only what the other element does not cover.
            const int64_t left = c.start > g.start ? c.start - g.start : 0;
            const int64_t right = gEnd > cEnd ? gEnd - cEnd : 0;
            if (right > left) {
                g.start = static_cast<uint32_t>(cEnd);
                SetCount(g, static_cast<uint32_t>(right));
            } else {
                SetCount(g, static_cast<uint32_t>(left));
            }
        }
    }
    uint32_t kept = 0;
    for (uint32_t i = 0; i < countA; ++i)
        if (!(a[i].kind == kGeneric && Count(a[i]) == 0))
            a[kept++] = a[i];
    return kept;
}

namespace {

const uint64_t* Crc64Table()
{
    static uint64_t table[256];
    static std::once_flag once;
    std::call_once(once, [] {
        constexpr uint64_t kReflectedPoly = 0xC96C5795D7870F42ull;
        for (uint32_t i = 0; i < 256; ++i) {
            uint64_t crc = i;
            for (int bit = 0; bit < 8; ++bit)
                crc = (crc & 1) ? (crc >> 1) ^ kReflectedPoly : crc >> 1;
            table[i] = crc;
        }
    });
    return table;
}

} // namespace

uint64_t ComputeCrc64(const void* bytes, uint64_t length)
{
    const uint64_t* table = Crc64Table();
    const auto* p = static_cast<const uint8_t*>(bytes);
    uint64_t crc = ~0ull;
    for (uint64_t i = 0; i < length; ++i)
        crc = table[(crc ^ p[i]) & 0xff] ^ (crc >> 8);
    return ~crc;
}

uint32_t ComputeCodeHash(const uint32_t* code, uint32_t codeBytes, uint32_t endProgramWord, uint64_t& crc)
{
    const uint32_t words = (codeBytes < 16384 ? codeBytes : 16384) / 4;
    uint32_t length = words * 4;
    for (uint32_t i = 0; i < words; ++i) {
        if (code[i] == endProgramWord) {
            length = (i + 1) * 4;
            break;
        }
    }
    crc = ComputeCrc64(code, length);
    return length;
}
