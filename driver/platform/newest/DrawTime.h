#pragma once
// What a draw needs of the universal command buffer at the moment it is
// recorded: the draw's own arguments, the shadows of the registers that
// depend on them, and the bodies the command buffer installs for its draws
// and dispatches.
#include <cstdint>

namespace Platform {
class CmdBuffer;
class GpuMemory;
} // namespace Platform

namespace Ardo4 {

class UniversalCmdBuffer;

// The five arguments a direct draw passes to validation; indirect draws
// pass zeros (the command processor reads the real ones from memory).
struct DrawInfo {
    uint32_t count;
    uint32_t instanceCount;
    uint32_t vertexOffset;
    uint32_t firstInstance;
    uint32_t firstIndex;
};

// Draw kinds, numbered as the developer callback reports them.
enum DrawKind : uint32_t {
    DrawKindDirect = 0,
    DrawKindIndexed = 1,
    DrawKindIndirect = 2,
    DrawKindIndexedIndirect = 3,
};

// What the developer callback (event type 7) receives before a draw or
// dispatch is written. Draws: the user-data entries of the vertex offset,
// the instance offset and the draw index (0xFFFFFFFF for none); dispatches:
// the first group and the group counts.
struct DrawDispatchReport {
    void* cmdBuffer;
    uint32_t kind;
    uint32_t args[6];
};
inline constexpr uint32_t DeveloperCallbackDrawDispatch = 7;

// Last values of the registers a draw writes; the command buffer's valid
// bits say which of them can be trusted.
struct DrawRegisterShadows {
    uint32_t firstInstance;
    uint32_t vertexOffset;
    uint32_t firstIndex;
    uint32_t log2IndexSize;
    uint32_t instanceCount;
    uint32_t regA293;
    uint32_t regA001;
    uint32_t regC24B;
    uint64_t indexAddress;
    uint32_t lastSampleField;
    uint32_t iaConstants[3];
};

// Valid bits of the shadows beyond those the binds clear.
inline constexpr uint32_t DrawShadowInstanceCount = 0x20;
inline constexpr uint32_t DrawShadowA293 = 0x40;
inline constexpr uint32_t DrawShadowA001 = 0x80;
inline constexpr uint32_t DrawShadowC24B = 0x100;
// What a nested command buffer assumes 0xA001 holds when it starts.
inline constexpr uint32_t NestedA001 = 0x11000100;

// The draw-time code; a friend of the command buffer, so that the bodies
// reach its state without a call per field.
struct DrawTime {
    // Brings the bound state's registers up to date before a draw of the
    // kind and writes the registers the draw's arguments change. w is in
    // the draw-engine reservation; answers the advanced pointer.
    static uint32_t* ValidateDraw(UniversalCmdBuffer& cb, uint32_t kind, const DrawInfo& info, uint32_t* w);
    static uint32_t* WriteDrawRegisters(UniversalCmdBuffer& cb, uint32_t kind, bool filter, bool indexUserData,
                                        uint32_t a293, uint32_t a001, uint32_t c24b, const DrawInfo& info, uint32_t* w);
    static uint32_t* WriteIndexUserData(UniversalCmdBuffer& cb, uint32_t kind, bool filter, const DrawInfo& info,
                                        uint32_t* w);
    // Whether the draw bins, and the bin-size register when binning is on
    // or has just gone off; keep is the depth-sample check's flag.
    static uint32_t* ValidateBinning(UniversalCmdBuffer& cb, bool pipelineDirty, uint32_t dirty, bool keep, bool filter,
                                     uint32_t* w);
    // Which of the pipeline's two 0xC258 values the draw uses.
    static uint32_t SelectPrimGroupValue(const UniversalCmdBuffer& cb, const DrawInfo& info);
    // The dispatch prologue: compute user data, then the engines'
    // handshake when the constant engine dumped a table.
    static uint32_t* ValidateDispatch(UniversalCmdBuffer& cb, uint32_t* w);
    static uint32_t* WriteViewIndexRegisters(UniversalCmdBuffer& cb, uint32_t value, uint32_t* w);
    static void ReportDraw(UniversalCmdBuffer& cb, uint32_t kind);
    // Installs the bodies for the bound graphics pipeline (and the
    // dispatch bodies, which depend on nothing bound).
    static void SelectDrawFunctions(UniversalCmdBuffer& cb);
    static void ResetShadows(UniversalCmdBuffer& cb);

private:
    // The bodies themselves, one per combination of the facts fixed between
    // pipeline binds (DrawBodies.cpp).
    struct Bodies;
};

} // namespace Ardo4
