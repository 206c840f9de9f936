#include "ProgramInfo.h"

#include <cstring>

namespace sc {

namespace {

const char* const kIntentNames[] = {"YB_OPT_INTENT_UNSET", "YB_OPT_INTENT_BALANCED", "YB_OPT_INTENT_MAX_OCCUPANCY",
                                    "YB_OPT_INTENT_THREAD_LATENCY", "YB_OPT_INTENT_MIN_OCCUPANCY"};

const struct {
    const char* format;
    bool onlyWhenSet;
} kStats[kShaderStatCount] = {
    {"NumInst         = %u\n", false},
    {"uNumVALUInst    = %u\n", false},
    {"uNumVMemInst    = %u\n", false},
    {"uNumPosFetchBytes = %u\n", true},
    {"uNumParamFetchBytes = %u\n", true},
    {"uNumDSInst      = %u\n", false},
    {"uNumExportInst  = %u\n", false},
    {"uNumCFlowInst   = %u\n", false},
    {"uNumBranchInst   = %u\n", false},
    {"uNumSALUInst    = %u\n", false},
    {"uNumSMemInst    = %u\n", false},
    {"uNumAtomicOper    = %u\n", false},
    {"uNumLocalAtomicOper    = %u\n", false},
    {"uNumGlobalAtomicOper    = %u\n", false},
    {"uNumLocalLoads    = %u\n", false},
    {"uNumGlobalLoads    = %u\n", false},
    {"uNumLocalStores    = %u\n", false},
    {"uNumGlobalStores    = %u\n", false},
    {"uNumWait    = %u\n", false},
    {"uNumTexReads    = %u\n", false},
    {"uNumTexWrites    = %u\n", false},
    {"uNumF16Inst    = %u\n", false},
    {"uNumF32Inst    = %u\n", false},
    {"uNumFpInst    = %u\n", false},
    {"uNumInt16Inst    = %u\n", false},
    {"uNumInt32Inst    = %u\n", false},
    {"uNumIntInst    = %u\n", false},
    {"uNumCompilerSpills   = %u\n", false},
    {"uNumCompilerVectorSpills    = %u\n", false},
    {"uNumCompilerScalarSpills    = %u\n", false},
    {"uNumSMovInst    = %u\n", false},
    {"uNumVMovInst    = %u\n", false},
    {"uNumMovInst    = %u\n", false},
    {"MemSizePerThread (dwords/thread)    =%u\n", false},
};

const char* const kLaunchBits[10] = {"immediateSupport     = TRUE\n",  "srdTableSupport      = TRUE\n",
                                     "immediateSupportExt  = TRUE\n",  "srdTableSupportExt   = TRUE\n",
                                     "indirectResource     = TRUE;\n", "indirectIntResource  = TRUE;\n",
                                     "indirectUav          = TRUE;\n", "externalInterface    = TRUE;\n",
                                     "sevenDwordImageSRD   = TRUE;\n", "isAql                = TRUE;\n"};
const char* const kLaunchHighBits[3] = {"externalLogicalBinding = TRUE;\n", "hsgsDataInMemory     = TRUE;\n",
                                        "userDataDwordPtr     = TRUE;\n"};

float AsFloat(uint32_t bits) {
    float f;
    memcpy(&f, &bits, sizeof f);
    return f;
}

} // namespace

void DumpProgramInfo(void* h, PrintCallbackFn* cb, const ProgramInfoFields& p) {
    InvokePrintCallback(h, cb, "", "\n");
    InvokePrintCallback(h, cb, "", "codeLenInByte        = %u bytes;\n", p.codeLenInByte);
    if (p.objectHeaderByteSize)
        InvokePrintCallback(h, cb, "", "objectHeaderByteSize = %u bytes;\n", p.objectHeaderByteSize);
    if (p.crcCodeLength || p.crc) {
        InvokePrintCallback(h, cb, "", "pm4CrcCodeLength     = %u bytes;\n", p.crcCodeLength);
        InvokePrintCallback(h, cb, "", "pm4Crc               = %016llx\n", static_cast<unsigned long long>(p.crc));
    }
    const uint32_t flags = p.launchModeFlags;
    if (flags) {
        InvokePrintCallback(h, cb, "", "\n");
        InvokePrintCallback(h, cb, "", "; launchModeFlags    = 0x%08X\n", flags);
        for (int bit = 0; bit < 10; ++bit)
            if ((flags >> bit) & 1) InvokePrintCallback(h, cb, "", "%s", kLaunchBits[bit]);
        if (flags >= 0x2000) InvokePrintCallback(h, cb, "", "reserved             = 0x%08X;\n", flags >> 13);
        for (int bit = 10; bit < 13; ++bit)
            if ((flags >> bit) & 1) InvokePrintCallback(h, cb, "", "%s", kLaunchHighBits[bit - 10]);
    }
    const bool logicalBinding = (flags >> 10) & 1;
    InvokePrintCallback(h, cb, "", "\n");
    InvokePrintCallback(h, cb, "", "userElementCount     = %u;\n", static_cast<unsigned>(p.userElements.size()));
    for (size_t i = 0; i < p.userElements.size(); ++i)
        DumpUserElement(h, cb, p.userElements[i], static_cast<uint32_t>(i), p.firstUserReg, logicalBinding);
    InvokePrintCallback(h, cb, "", "extUserElementCount  = %u;\n", static_cast<unsigned>(p.extUserElements.size()));
    for (size_t i = 0; i < p.extUserElements.size(); ++i)
        DumpUserElement(h, cb, p.extUserElements[i], static_cast<uint32_t>(i), p.firstUserReg, logicalBinding);
    InvokePrintCallback(h, cb, "", "NumVgprs             = %u;\n", p.numVgprs);
    InvokePrintCallback(h, cb, "", "NumSgprs             = %u;\n", p.numSgprs);
    if (p.numVgprsReserved) {
        InvokePrintCallback(h, cb, "", "numVgprsReserved     = %u;\n", p.numVgprsReserved);
        InvokePrintCallback(h, cb, "", "FirstReservedVgpr    = %u;\n", p.firstReservedVgpr);
    }
    if (p.numSgprsReserved) {
        InvokePrintCallback(h, cb, "", "numSgprsReserved     = %u;\n", p.numSgprsReserved);
        InvokePrintCallback(h, cb, "", "FirstReservedSgpr    = %u;\n", p.firstReservedSgpr);
    }
    InvokePrintCallback(h, cb, "", "FloatMode            = %u;\n", p.floatMode);
    InvokePrintCallback(h, cb, "", "IeeeMode             = %u;\n", p.ieeeMode);
    InvokePrintCallback(h, cb, "", "FlatPtr32            = %u;\n", p.flatPtr32);
    InvokePrintCallback(h, cb, "", "ScratchSize          = %u dwords/thread;\n", p.scratchSize);
    InvokePrintCallback(h, cb, "", "LDSByteSize          = %u bytes/workgroup (compile time only);\n", p.ldsSize);
    InvokePrintCallback(h, cb, "", "ScratchWaveOffsetReg = s%u;\n", static_cast<unsigned>(p.scratchWaveOffsetReg));
    for (int i = 0; i < 8; ++i)
        if (p.texResourceUsage[i])
            InvokePrintCallback(h, cb, "", "; texResourceUsage[%d]     = 0x%08X\n", i, p.texResourceUsage[i]);
    for (int i = 0; i < 8; ++i)
        if (p.fetch4ResourceUsage[i])
            InvokePrintCallback(h, cb, "", "; fetch4ResourceUsage[%d]  = 0x%08X\n", i, p.fetch4ResourceUsage[i]);
    for (int i = 0; i < 32; ++i)
        if (p.uavResourceUsage[i])
            InvokePrintCallback(h, cb, "", "; uavResourceUsage[%d] = 0x%08X\n", i, p.uavResourceUsage[i]);
    for (int i = 0; i < 32; ++i)
        if (p.uavReadOnlyUsage[i])
            InvokePrintCallback(h, cb, "", "; uavReadOnlyUsage[%d] = 0x%08X\n", i, p.uavReadOnlyUsage[i]);
    if (p.texSamplerUsage) InvokePrintCallback(h, cb, "", "; texSamplerUsage      = 0x%08X\n", p.texSamplerUsage);
    for (int i = 0; i < 4; ++i)
        if (p.constBufUsage[i])
            InvokePrintCallback(h, cb, "", "; constBufUsage[%d]     = 0x%08X\n", i, p.constBufUsage[i]);
    for (int g = 0; g < 8; ++g) {
        const int lo = g * 32, hi = g * 32 + 31;
        if (p.boolConstantUsage[g])
            InvokePrintCallback(h, cb, "", ";bConstantUsage[b%d to b%d]  = 0x%08X\n", lo, hi, p.boolConstantUsage[g]);
        if (p.intConstantUsage[g])
            InvokePrintCallback(h, cb, "", ";iConstantUsage[i%d to i%d]  = 0x%08X\n", lo, hi, p.intConstantUsage[g]);
        if (p.floatConstantUsage[g])
            InvokePrintCallback(h, cb, "", ";fConstantUsage[c%d to c%d]  = 0x%08X\n", lo, hi, p.floatConstantUsage[g]);
        if (p.floatArrayConstantUsage[g])
            InvokePrintCallback(h, cb, "", ";fArrayConstantUsage[c%d to c%d]  = 0x%08X\n", lo, hi,
                                p.floatArrayConstantUsage[g]);
    }
    if (!p.floatConstants.empty()) {
        InvokePrintCallback(h, cb, "", ";Def'ed float constants:\n");
        for (const auto& c : p.floatConstants)
            InvokePrintCallback(h, cb, "", ";  c[%d] = (%g, %g, %g, %g)\n", static_cast<int>(c.index), c.value[0],
                                c.value[1], c.value[2], c.value[3]);
    }
    if (!p.intConstants.empty()) {
        InvokePrintCallback(h, cb, "", ";Def'ed int constants:\n");
        for (const auto& c : p.intConstants)
            InvokePrintCallback(h, cb, "", ";  i[%d] = (0x%08X, 0x%08X, 0x%08X)\n", static_cast<int>(c.index),
                                c.value[0], c.value[1], c.value[2]);
    }
    if (!p.boolConstants.empty()) {
        InvokePrintCallback(h, cb, "", ";Def'ed bool constants:\n");
        for (const auto& c : p.boolConstants)
            InvokePrintCallback(h, cb, "", ";  b[%d] = 0x%08X\n", static_cast<int>(c.index), c.value);
    }
    if (!p.internalFloatConstants.empty()) {
        InvokePrintCallback(h, cb, "", ";Internal float constants:\n");
        for (const auto& c : p.internalFloatConstants)
            InvokePrintCallback(h, cb, "", ";  c[%d] = comp: %d, src_type: %d, src_num: %d, src_val: %g\n",
                                static_cast<int>(c.index), static_cast<int>(c.component), static_cast<int>(c.srcType),
                                static_cast<int>(c.srcNum), static_cast<double>(AsFloat(c.srcValue)));
    }
    if (!p.internalIntConstants.empty()) {
        InvokePrintCallback(h, cb, "", ";Internal int constants:\n");
        for (const auto& c : p.internalIntConstants)
            InvokePrintCallback(h, cb, "", ";  i[%d] = comp: %d, src_type: %d, src_num: %d, src_val: %g\n",
                                static_cast<int>(c.index), static_cast<int>(c.component), static_cast<int>(c.srcType),
                                static_cast<int>(c.srcNum), static_cast<double>(static_cast<int32_t>(c.srcValue)));
    }
    if (!p.internalBoolConstants.empty()) {
        InvokePrintCallback(h, cb, "", ";Internal bool constants:\n");
        for (const auto& c : p.internalBoolConstants)
            InvokePrintCallback(h, cb, "", ";  b[%d] = comp: %d, src_type: %d, src_num: %d, src_val: %d\n",
                                static_cast<int>(c.index), static_cast<int>(c.component), static_cast<int>(c.srcType),
                                static_cast<int>(c.srcNum), static_cast<int>(c.srcValue));
    }
    InvokePrintCallback(h, cb, "", "\n");
    InvokePrintCallback(h, cb, "", "; Optimization Report\n");
    InvokePrintCallback(h, cb, "", "Intent           = %s\n",
                        p.optimizationIntent < 5 ? kIntentNames[p.optimizationIntent] : "???");
    if (p.minVgprStrategy) InvokePrintCallback(h, cb, "", "MinVGPR strategy = 0x%x\n", p.minVgprStrategy);
    InvokePrintCallback(h, cb, "", "\n");
    InvokePrintCallback(h, cb, "", "; Shader Stats\n");
    for (int i = 0; i < kShaderStatCount; ++i) {
        if (kStats[i].onlyWhenSet && p.stats[i] == 0) continue;
        InvokePrintCallback(h, cb, "", kStats[i].format, p.stats[i]);
    }
    InvokePrintCallback(h, cb, "", "; Scheduler stats\n");
    InvokePrintCallback(h, cb, "", "Highest schedule scores for top %d basic blocks: \n", 3);
    InvokePrintCallback(h, cb, "", "                = ");
    for (double score : p.scheduleScores)
        if (score != 0) InvokePrintCallback(h, cb, "", "%.2f ", score);
    InvokePrintCallback(h, cb, "", "\n");
}

} // namespace sc
