#pragma once
#include <cstdint>

namespace Platform {

// The generation-independent driver settings of one device. Field order is the
// record's layout; most keys are 32-bit hashes (see SettingsLoader.cpp).
struct CoreSettings {
    uint32_t texFilterOptLevel;
    uint32_t corvaskAi;
    bool stateObjectFeature;
    uint32_t capabilityCountLimit;
    bool submitFlagA;
    bool submitFlagB;
    int32_t forcedIndex;
    int32_t deviceMaskedValue;
    uint32_t submitEngineMask;
    uint32_t universalStateBits;
    bool h4239167273;
    uint64_t h2972919517;
    bool h2657420565;
    uint32_t imageCompressionSwitches;
    bool h2354711641;
    uint32_t perEngineUpperBound;
    uint32_t h2263765076;
    bool fixedChipParameters;
    float chipParameters[14];
    bool h1727036994;
    uint32_t h970172817;
    bool h4178383571;
    bool markAllGpuMemory;
    uint32_t h1718264096;
    bool h830933859;
    bool h1287715858;
    int32_t h3607991033;
    int32_t h1905164977;
    char cmdBufferDumpDirectory[512];
    int32_t h1639305458;
    int32_t h4221961293;
    bool h2222002517;
    uint32_t featureFlags;
    uint32_t h3309548659;
    uint64_t h1626813327;
    bool h3046934127;
    bool h3439913997;
    char pipelineDumpDirectory[512];
    bool h2652059704;
    uint32_t h3843913604;
    bool h3927521274;
    uint32_t h3661455441;
    bool cmdAllocatorShadow;
    bool cmdAllocatorFreeOnReset;
    uint32_t cmdStreamRegisterWriteOpt;
    uint32_t cmdStreamRegisterFilter;
    uint32_t cmdBufferBuildFlagOverride;
    uint32_t h3169089006;
    bool h3413911781;
    bool h3890704045;
    uint32_t queueOverrideValue;
    uint32_t imageFeatureUsageMask;
    bool h2751785051;
    uint32_t surfaceLayoutSwitches;
    uint32_t shaderPrefetchMinSize;
    uint32_t shaderPrefetchClampSize;
    uint32_t h1008439776;
    uint32_t h2116546305;
    uint32_t h1284517999;
    uint32_t deviceMaskedValueDevices;
    bool hwCompositingEnabled;
    bool peerCompatibilityEnabled;
    bool h259362511;
    bool h2607871653;
    bool windowedPresentPath;
    bool debugOverlayEnabled;
    bool h992222976;
    bool h1298708521;
    uint32_t h2819484351;
    uint32_t h1434093493;
    uint32_t h2648094951;
    uint32_t h1735393667;
    uint32_t h711146025;
    bool h4130971273;
    char logDirectory[512];
    char usageLogFileName[512];
    bool h108678897;
    char logDirectory2[512];
    uint32_t h3935065997;
    bool h994885254;
    bool h56171164;
    bool h2790249778;
    bool h1496719512;
    char h980561148[61];
    char h4023873719[61];
    bool h954971216;
    uint32_t gpuProfilerMode;
    uint32_t gpuProfilerFlags;
    char gpuProfilerDirectory[512];
    uint32_t h67505173;
    uint32_t h1057983384;
    bool h227092562;
    char h2394313408[256];
    bool h3789667260;
    bool h73055401;
    bool h1108935575;
    uint32_t h488491816;
    uint32_t h1470127834;
    uint64_t h4079831619;
    uint64_t h3452947205;
    uint64_t h3889856847;
    uint64_t h370224511;
    uint64_t h335977725;
    uint64_t h3300751059;
    uint64_t h3938888961;
    uint64_t h2802864628;
    uint64_t h2231837202;
    uint64_t h3602601607;
    uint64_t h3031574181;
    uint64_t h2859343864;
    uint64_t h2960701126;
    uint32_t h2376630876;
    uint32_t h1929772047;
    uint32_t h1397779569;
    uint32_t h3435305474;
    char h4239435699[256];
    bool h1206982834;
    uint32_t h2297477296;
    bool h2678054117;
    char logDirectory3[512];
    bool h3296449564;
    uint32_t h202615826;
    uint32_t lastValue;
};

// Value types of the setting reader.
enum SettingType : uint32_t {
    SettingBool = 0,
    SettingInt32 = 1,
    SettingUint32 = 2,
    SettingUint64 = 3,
    SettingFloat = 4,
    SettingString = 5,
};

// Where a setting lives: the "Ombrix" subkey of the client API's driver key,
// or directly under the adapter key.
enum SettingScope : uint32_t {
    SettingScopeCore = 2,
    SettingScopeAdapter = 5,
};

} // namespace Platform
