/*
 * Plain value blocks for settings, gathered in one structure that CopyDebugSettings fills in a
 * single call. Text is held in fixed arrays, not pointers, so the blocks stay readable without the
 * settings they came from.
 */
#pragma once
#include <cstdint>

namespace Platform {

// A forward declaration is enough here, since the settings are passed by reference.
struct CoreSettings;

// Copies of platform settings that clients read through the device, filled
// when the device commits its settings.
struct DebugSettings0 {
    uint32_t value117;
};

struct DebugSettings1 {
    bool flag66;
    bool flag67;
    uint32_t value68;
    uint32_t value69;
    uint32_t value70;
    uint32_t value71;
    uint32_t value72;
    bool flag73;
    char logDirectory[512];
    char usageLogFileName[512];
    bool flag76;
    char logDirectory2[512];
    uint32_t value78;
    bool flag79;
    bool flag80;
    bool flag81;
    bool flag82;
    // Room for 60 characters and the terminator.
    char text83[61];
    char text84[61];
    bool flag85;
};

struct DebugSettings2 {
    char gpuProfilerDirectory[512];
    uint32_t value89;
    uint32_t value90;
    bool flag91;
    char text92[256];
    bool flag93;
    bool flag94;
    bool flag95;
    uint32_t value96;
    uint32_t value97;
    uint64_t value98;
    // Six pairs of 64-bit values, 96 bytes, filled as one block of memory.
    uint64_t pairs[6][2];
    uint32_t value111;
    uint64_t value112;
    uint32_t gpuProfilerFlags;
    char text115[256];
    uint32_t value114;
    uint64_t value113;
};

struct DebugSettings3 {
    char logDirectory3[512];
    bool flag120;
    uint32_t value121;
    uint32_t lastValue;
};

struct DebugSettingsBlocks {
    DebugSettings0 block0;
    DebugSettings1 block1;
    DebugSettings2 block2;
    DebugSettings3 block3;
};

void CopyDebugSettings(const CoreSettings& settings, DebugSettingsBlocks* blocks);

} // namespace Platform
