#include "RegisterSections.h"

#include "session/ChipFamily.h"

#include <algorithm>

namespace sc {

namespace {

const char* const kUsageNames[] = {"position",
                                   "pointsize",
                                   "color",
                                   "backcolor",
                                   "fog",
                                   "primcoord",
                                   "generic",
                                   "clipdistance",
                                   "culldistance",
                                   "primitiveid",
                                   "vertexid",
                                   "instanceid",
                                   "isfrontface",
                                   "lod",
                                   "coloring",
                                   "node_coloring",
                                   "normal",
                                   "rendertarget_array_index",
                                   "viewport_array_index",
                                   "!UNDEFINED!",
                                   "sample_index",
                                   "edge tessfactor",
                                   "inside tessfactor",
                                   "detail tessfactor",
                                   "density tessfactor",
                                   "streamid",
                                   "objectid"};
constexpr uint32_t kUsageNameCount = sizeof kUsageNames / sizeof kUsageNames[0];

// A usage type past the named ones is printed as the table's own
// placeholder for a usage it does not define.
const char* UsageName(uint32_t type) { return type < kUsageNameCount ? kUsageNames[type] : "!UNDEFINED!"; }

const char* const kZFormatNames[10] = {
    "; SPI_SHADER_ZERO",        "; SPI_SHADER_32_R",         "; SPI_SHADER_32_GR",        "; SPI_SHADER_32_AR",
    "; SPI_SHADER_FP16_ABGR",   "; SPI_SHADER_UNORM16_ABGR", "; SPI_SHADER_SNORM16_ABGR", "; SPI_SHADER_UINT16_ABGR",
    "; SPI_SHADER_SINT16_ABGR", "; SPI_SHADER_32_ABGR"};

const char* const kPsInputAddrLines[16] = {
    "SPIA:PERSP_SAMPLE_ENA       = %u\n", "SPIA:PERSP_CENTER_ENA       = %u\n", "SPIA:PERSP_CENTROID_ENA     = %u\n",
    "SPIA:PERSP_PULL_MODEL_ENA   = %u\n", "SPIA:LINEAR_SAMPLE_ENA      = %u\n", "SPIA:LINEAR_CENTER_ENA      = %u\n",
    "SPIA:LINEAR_CENTROID_ENA    = %u\n", "SPIA:LINE_STIPPLE_TEX_ENA   = %u\n", "SPIA:POS_X_FLOAT_ENA        = %u\n",
    "SPIA:POS_Y_FLOAT_ENA        = %u\n", "SPIA:POS_Z_FLOAT_ENA        = %u\n", "SPIA:POS_W_FLOAT_ENA        = %u\n",
    "SPIA:FRONT_FACE_ENA         = %u\n", "SPIA:ANCILLARY_ENA          = %u\n", "SPIA:SAMPLE_COVERAGE_ENA    = %u\n",
    "SPIA:POS_FIXED_PT_ENA       = %u\n"};

const char* const kDefaultValues[4] = {"{0,0,0,0}", "{0,0,0,1}", "{1,1,1,0}", "{1,1,1,1}"};

class SectionPrinter {
public:
    SectionPrinter(void* handle, PrintCallbackFn* callback, const RegisterDumpFields& out)
        : h_(handle), cb_(callback), out_(out) {}

    template <typename... Args> void Line(const char* format, Args... args) const {
        InvokePrintCallback(h_, cb_, "", format, args...);
    }
    void IfSet(const char* format, uint32_t value) const { PrintRegField(h_, cb_, format, value); }

    void VertexInputMappings() const {
        Line("; Input Semantic Mappings\n");
        if (out_.inputMappings.empty()) {
            Line(";    No input mappings\n");
            return;
        }
        for (size_t i = 0; i < out_.inputMappings.size(); ++i) {
            const uint32_t w = out_.inputMappings[i][0];
            Line(";   [%u] %s, usageIdx %2u, channelMask %2u", static_cast<unsigned>(i), UsageName(RegField(w, 0, 7)),
                 RegField(w, 8, 15), RegField(w, 16, 19));
            const uint32_t first = RegField(w, 20, 27), extra = RegField(w, 28, 29);
            if (extra != 0)
                Line(", v[%u:%u]", first, first + extra);
            else
                Line(", v%u", first);
            Line("\n");
        }
    }

    void OutputMappings() const {
        Line("; Output Semantic Mappings\n");
        const size_t count = std::min<size_t>(out_.outputMappings.size(), out_.paramExportCount);
        if (out_.outputMappings.empty()) {
            Line(";    No output mappings\n");
            return;
        }
        for (size_t i = 0; i < count; ++i) {
            const std::array<uint8_t, 8>& e = out_.outputMappings[i];
            const bool d16 = e[3] & 1, pair = e[3] & 2;
            if (pair)
                Line(";   [%u] %s, d16pair, usageIdx_lo_hi(%u, %u) paramIdx %u, paramSlot %u\n",
                     static_cast<unsigned>(i), UsageName(e[0]), unsigned{e[1]}, unsigned{e[4]}, unsigned{e[2]},
                     unsigned{e[5]});
            else
                Line(";   [%u] %s, %s usageIdx %u, paramIdx %u, paramSlot %u\n", static_cast<unsigned>(i),
                     UsageName(e[0]), d16 ? " d16," : "", unsigned{e[1]}, unsigned{e[2]}, unsigned{e[5]});
        }
    }

    void UsageList(const char* heading, const char* none, const InputUsageList& list) const {
        Line("%s", heading);
        if (list.unknown) {
            Line(";   Unknown usage\n");
        } else if (list.words.empty()) {
            Line("%s", none);
        } else {
            for (size_t i = 0; i < list.words.size(); ++i) {
                const uint32_t w = list.words[i];
                Line(";   [%u] vertexIdx %2u, elementIdx %2u, channelMask %2u\n", static_cast<unsigned>(i),
                     RegField(w, 0, 7), RegField(w, 8, 15), RegField(w, 16, 19));
            }
        }
    }
    void InputUsage() const { UsageList("; Input Usage\n", ";   No used inputs\n", out_.inputUsage); }
    void ControlPointUsage() const {
        UsageList("; Input Control Point Usage\n", ";   No used input control point\n", out_.inputControlPointUsage);
    }

    void DomainPart() const {
        Line("; ----------------- DS Data ------------------------\n");
        Line("; Input Patch Constant Usage\n");
        const InputUsageList& list = out_.inputPatchConstantUsage;
        if (list.unknown) {
            Line(";   Unknown usage\n");
        } else if (list.words.empty()) {
            Line(";   No used input patch constants\n");
        } else {
            for (size_t i = 0; i < list.words.size(); ++i)
                Line(";   [%u] numberIdx %2u, channelMask %2u\n", static_cast<unsigned>(i),
                     RegField(list.words[i], 0, 7), RegField(list.words[i], 8, 11));
        }
        ControlPointUsage();
    }

    void ProgramInfo() const {
        DumpProgramInfo(h_, cb_, out_.programInfo);
        Line("\n");
    }

    void ExportBlock() const {
        const uint32_t pos = out_.SPI_SHADER_POS_FORMAT;
        Line("; SPI_SHADER_POS_FORMAT     = 0x%08X\n", pos);
        Line("SSPF:POS0_EXPORT_FORMAT     = %u\n", RegField(pos, 0, 3));
        Line("SSPF:POS1_EXPORT_FORMAT     = %u\n", RegField(pos, 4, 7));
        Line("SSPF:POS2_EXPORT_FORMAT     = %u\n", RegField(pos, 8, 11));
        Line("SSPF:POS3_EXPORT_FORMAT     = %u\n", RegField(pos, 12, 15));
        const uint32_t so = out_.VGT_STRMOUT_CONFIG;
        Line("VGT_STRMOUT_CONFIG = 0x%x\n", so);
        if (RegField(so, 31, 31))
            Line("VGT_STRMOUT_CONFIG:RAST_STREAM_MASK = %u\n", RegField(so, 8, 11));
        else
            Line("VGT_STRMOUT_CONFIG:RAST_STREAM = %u\n", RegField(so, 4, 6));
        Line("VGT_STRMOUT_CONFIG:STREAMOUT_0_EN = %u\n", RegField(so, 0, 0));
        Line("VGT_STRMOUT_CONFIG:STREAMOUT_1_EN = %u\n", RegField(so, 1, 1));
        Line("VGT_STRMOUT_CONFIG:STREAMOUT_2_EN = %u\n", RegField(so, 2, 2));
        Line("VGT_STRMOUT_CONFIG:STREAMOUT_3_EN = %u\n", RegField(so, 3, 3));
    }

    void GeometryBlock() const {
        const uint32_t prim = out_.VGT_GS_OUT_PRIM_TYPE;
        Line("; VGT_GS_OUT_PRIM_TYPE    = 0x%08X\n", prim);
        Line("VGOPT:OUTPRIM_TYPE        = %u\n", RegField(prim, 0, 5));
        Line("VGOPT:OUTPRIM_TYPE_1      = %u\n", RegField(prim, 8, 13));
        Line("VGOPT:OUTPRIM_TYPE_2      = %u\n", RegField(prim, 16, 21));
        Line("VGOPT:OUTPRIM_TYPE_3      = %u\n", RegField(prim, 22, 27));
        Line("VGOPT:UNIQUE_TYPE_PER_STREAM = %u\n", RegField(prim, 31, 31));
        const uint32_t inst = out_.VGT_GS_INSTANCE_CNT;
        Line("; VGT_GS_INSTANCE_CNT     = 0x%08X\n", inst);
        IfSet("VGIC:ENABLE               = %u\n", RegField(inst, 0, 0));
        IfSet("VGIC:CNT                  = %u\n", RegField(inst, 2, 8));
        if (out_.gsUseInstanceID) Line("; gsUseInstanceID         = TRUE\n");
        Line("; maxOutputVertexCount     = %u\n", out_.maxOutputVertexCount);
        for (unsigned s = 0; s < 4; ++s)
            if (out_.streamVertexSize[s]) Line("; streamVertexSize[%u]      = %u\n", s, out_.streamVertexSize[s]);
        IfSet("; gsVsRingItemSize         = %u\n", out_.gsVsRingItemSize);
    }

    void HullBlock() const {
        IfSet("; numInputCP                = %u\n", out_.numInputCP);
        IfSet("; numOutputCP               = %u\n", out_.numOutputCP);
        IfSet("; numPatchConst             = %u\n", out_.numPatchConst);
        IfSet("; cpStride                  = %u\n", out_.cpStride);
        IfSet("; numThreadsPerPatch        = %u\n", out_.numThreadsPerPatch);
        IfSet("; tessFactorStride          = %u\n", out_.tessFactorStride);
    }

    void ModifierWords(const char* heading, const uint32_t* sgpr, const char* vgprHeading, const uint32_t* vgpr) const {
        Line("%s", heading);
        for (int i = 0; i < 4; ++i) Line(i ? ", 0x%08X" : " 0x%08X", sgpr[i]);
        Line("\n");
        Line("%s", vgprHeading);
        for (int i = 0; i < 8; ++i) Line(i ? ", 0x%08X" : " 0x%08X", vgpr[i]);
        Line("\n");
    }
    void RegisterModifiers() const { ModifierWords("; sgpr_mod =", out_.sgprMod, "; vgpr_mod =", out_.vgprMod); }

    void TransformShader() const {
        const TransformShaderFields& t = out_.transformShader;
        Line("\n");
        Line("TRANSFORM_SHADER_DESC\n");
        Line("; returnAddrRegister s[%u:%u]\n", t.returnAddrReg, t.returnAddrReg + 1);
        Line("; scratchOffset      s%u\n", t.scratchOffsetReg);
        if (t.dataInCount != 0)
            Line("; dataIn             v[%u:%u]\n", t.dataInStart, t.dataInStart + t.dataInCount - 1);
        Line("; dataOut            v[%u:%u]\n", t.dataOutStart, t.dataOutStart + t.dataOutCount - 1);
        ModifierWords("; sgpr_mod           =", t.sgprMod, "; vgpr_mod           =", t.vgprMod);
    }

    void KeepReuse() const { Line("; keepReuseWithVPAI      = %d\n", out_.keepReuseWithVPAI == 1 ? 1 : 0); }

private:
    void* h_;
    PrintCallbackFn* cb_;
    const RegisterDumpFields& out_;
};

} // namespace

int DumpVsSection(void* h, PrintCallbackFn* cb, const RegisterDumpFields& out, const HwRegDump& regs, bool domain) {
    const SectionPrinter p(h, cb, out);
    p.Line("; ----------------- VS Data ------------------------\n");
    p.VertexInputMappings();
    p.OutputMappings();
    if (out.codeLenInByte == 0) return 0;
    if (out.transformShader.returnAddrReg != 0) p.TransformShader();
    if (domain) p.DomainPart();
    p.ProgramInfo();
    regs.DumpPgmRsrc2Vs(h, cb, out.SPI_SHADER_PGM_RSRC2_VS);
    regs.DumpVsOutCntl(h, cb, out.PA_CL_VS_OUT_CNTL);
    regs.DumpVsOutConfig(h, cb, out.SPI_VS_OUT_CONFIG);
    p.ExportBlock();
    p.IfSet("; vgprCompCnt               = %u\n", out.vgprCompCnt);
    p.IfSet("; exportVertexSize          = %u\n", out.exportVertexSize);
    p.IfSet("; lsStride                  = %u\n", out.lsStride);
    p.IfSet("; esGsRingItemSize          = %u\n", out.esGsRingItemSize);
    p.KeepReuse();
    p.RegisterModifiers();
    return 0;
}

int DumpHsSection(void* h, PrintCallbackFn* cb, const RegisterDumpFields& out, const HwRegDump& regs) {
    const SectionPrinter p(h, cb, out);
    p.Line("; ----------------- HS Data ------------------------\n");
    p.InputUsage();
    p.ControlPointUsage();
    p.ProgramInfo();
    regs.DumpPgmRsrc2Hs(h, cb, out.SPI_SHADER_PGM_RSRC2_HS);
    p.HullBlock();
    return 0;
}

int DumpGsSection(void* h, PrintCallbackFn* cb, const RegisterDumpFields& out, const HwRegDump& regs) {
    const SectionPrinter p(h, cb, out);
    p.Line("; ----------------- GS Data ------------------------\n");
    p.InputUsage();
    p.ProgramInfo();
    regs.DumpPgmRsrc2Gs(h, cb, out.SPI_SHADER_PGM_RSRC2_GS);
    p.GeometryBlock();
    p.IfSet("; vgprCompCnt               = %u\n", out.vgprCompCnt);
    p.KeepReuse();
    p.Line("\n");
    return 0;
}

int DumpPsSection(void* h, PrintCallbackFn* cb, const RegisterDumpFields& out, const HwRegDump& regs) {
    const SectionPrinter p(h, cb, out);
    p.Line("; ----------------- PS Data ------------------------\n");
    p.Line("; Input Semantic Mappings\n");
    if (out.inputMappings.empty()) p.Line(";    No input mappings\n");
    for (size_t i = 0; i < out.inputMappings.size(); ++i) {
        const uint32_t a = out.inputMappings[i][0], b = out.inputMappings[i][1];
        const unsigned index = static_cast<unsigned>(i);
        if (RegField(b, 2, 2))
            p.Line(";   [%u] %s, d16pair, usageIdx_lo_hi(%u, %u), channelMask %2u, param%u, paramSlot%u", index,
                   UsageName(RegField(a, 0, 7)), RegField(a, 8, 15), RegField(b, 3, 10), RegField(a, 16, 19),
                   RegField(a, 20, 27), RegField(b, 11, 18));
        else
            p.Line(";   [%u] %s, %s usageIdx %u, channelMask %2u, param%u, paramSlot%u", index,
                   UsageName(RegField(a, 0, 7)), RegField(b, 1, 1) ? " d16," : "", RegField(a, 8, 15),
                   RegField(a, 16, 19), RegField(a, 20, 27), RegField(b, 11, 18));
        p.Line(", DefaultVal=%s", kDefaultValues[RegField(a, 28, 29)]);
        if (RegField(a, 30, 30)) p.Line(" FlatShade");
        if (RegField(b, 0, 0)) p.Line(" Custom");
        p.Line("\n");
    }
    p.ProgramInfo();
    regs.DumpPgmRsrc2Ps(h, cb, out.SPI_SHADER_PGM_RSRC2_PS);
    const uint32_t z = out.SPI_SHADER_Z_FORMAT;
    p.Line("; SPI_SHADER_Z_FORMAT     = 0x%08X\n", z);
    const uint32_t zFormat = RegField(z, 0, 3);
    p.Line("SPZF:Z_EXPORT_FORMAT        = %u%s\n", zFormat, zFormat < 10 ? kZFormatNames[zFormat] : "");
    regs.DumpPsInControl(h, cb, out.SPI_PS_IN_CONTROL);
    p.Line("; SPI_PS_INPUT_ADDR       = 0x%08X\n", out.SPI_PS_INPUT_ADDR);
    for (int bit = 0; bit < 16; ++bit) p.IfSet(kPsInputAddrLines[bit], RegField(out.SPI_PS_INPUT_ADDR, bit, bit));
    regs.DumpShaderControl(h, cb, out.DB_SHADER_CONTROL);
    p.Line("; CB_SHADER_MASK          = 0x%08X\n", out.CB_SHADER_MASK);
    static const char* const kOutputs[8] = {"CB:OUTPUT0_ENABLE           = %u\n", "CB:OUTPUT1_ENABLE           = %u\n",
                                            "CB:OUTPUT2_ENABLE           = %u\n", "CB:OUTPUT3_ENABLE           = %u\n",
                                            "CB:OUTPUT4_ENABLE           = %u\n", "CB:OUTPUT5_ENABLE           = %u\n",
                                            "CB:OUTPUT6_ENABLE           = %u\n", "CB:OUTPUT7_ENABLE           = %u\n"};
    for (int n = 0; n < 8; ++n) p.IfSet(kOutputs[n], RegField(out.CB_SHADER_MASK, 4 * n, 4 * n + 3));
    if (out.posFloatLocation) {
        p.Line("\n");
        p.Line("posFloatLocation            = %u\n", out.posFloatLocation);
    }
    if (out.runAtSampleRate) {
        p.Line("\n");
        p.Line("runAtSampleRate = 1\n");
    }
    if (out.dx9TexCubeMask) {
        p.Line("\n");
        p.Line("dx9TexCubeMask           = 0x%08X\n", out.dx9TexCubeMask);
    }
    return 0;
}

int DumpCsSection(void* h, PrintCallbackFn* cb, const RegisterDumpFields& out) {
    const SectionPrinter p(h, cb, out);
    p.Line("; ----------------- CS Data ------------------------\n");
    p.ProgramInfo();
    const uint32_t v = out.COMPUTE_PGM_RSRC2;
    p.Line(";COMPUTE_PGM_RSRC2       = 0x%08X\n", v);
    p.IfSet("COMPUTE_PGM_RSRC2:SCRATCH_EN     = %u\n", RegField(v, 0, 0));
    p.Line("COMPUTE_PGM_RSRC2:USER_SGPR      = %u\n", RegField(v, 1, 5));
    p.IfSet("COMPUTE_PGM_RSRC2:TRAP_PRESENT   = %u\n", RegField(v, 6, 6));
    p.IfSet("COMPUTE_PGM_RSRC2:TGID_X_EN      = %u\n", RegField(v, 7, 7));
    p.IfSet("COMPUTE_PGM_RSRC2:TGID_Y_EN      = %u\n", RegField(v, 8, 8));
    p.IfSet("COMPUTE_PGM_RSRC2:TGID_Z_EN      = %u\n", RegField(v, 9, 9));
    p.IfSet("COMPUTE_PGM_RSRC2:TG_SIZE_EN     = %u\n", RegField(v, 10, 10));
    p.IfSet("COMPUTE_PGM_RSRC2:TIDIG_COMP_CNT = %u\n", RegField(v, 11, 12));
    p.IfSet("COMPUTE_PGM_RSRC2:EXCP_EN_MSB__YC__YD = %u\n", RegField(v, 13, 14));
    p.IfSet("COMPUTE_PGM_RSRC2:LDS_SIZE       = %u\n", RegField(v, 15, 23));
    p.IfSet("COMPUTE_PGM_RSRC2:EXCP_EN        = %u\n", RegField(v, 24, 30));
    p.IfSet("NumGDSBytes                      = %u\n", out.NumGDSBytes);
    p.IfSet("NumThreadX                       = %u\n", out.NumThreadX);
    p.IfSet("NumThreadY                       = %u\n", out.NumThreadY);
    p.IfSet("NumThreadZ                       = %u\n", out.NumThreadZ);
    p.Line("bOrderedAppendEnable             = %s\n", out.orderedAppendEnable ? "TRUE" : "FALSE");
    return 0;
}

int DumpSsSection(void* h, PrintCallbackFn* cb, const RegisterDumpFields& out, const HwRegDump& regs) {
    const SectionPrinter p(h, cb, out);
    p.Line("; ----------------- SS Data ------------------------\n");
    p.VertexInputMappings();
    p.ProgramInfo();
    regs.DumpPgmRsrc2Hs(h, cb, out.SPI_SHADER_PGM_RSRC2_HS);
    p.IfSet("; vgprCompCnt               = %u\n", out.vgprCompCnt);
    p.IfSet("; exportVertexSize          = %u\n", out.exportVertexSize);
    p.IfSet("; lsStride                  = %u\n", out.lsStride);
    p.InputUsage();
    p.ControlPointUsage();
    p.HullBlock();
    return 0;
}

int DumpPrsSection(void* h, PrintCallbackFn* cb, const RegisterDumpFields& out, const HwRegDump& regs, bool domain) {
    const SectionPrinter p(h, cb, out);
    p.Line("; ----------------- PRS Data ------------------------\n");
    p.VertexInputMappings();
    p.OutputMappings();
    if (domain) p.DomainPart();
    p.ProgramInfo();
    regs.DumpPgmRsrc2Gs(h, cb, out.SPI_SHADER_PGM_RSRC2_GS);
    regs.DumpVsOutCntl(h, cb, out.PA_CL_VS_OUT_CNTL);
    regs.DumpVsOutConfig(h, cb, out.SPI_VS_OUT_CONFIG);
    p.ExportBlock();
    p.IfSet("; exportVertexSize          = %u\n", out.exportVertexSize);
    p.IfSet("; esGsRingItemSize          = %u\n", out.esGsRingItemSize);
    p.KeepReuse();
    p.InputUsage();
    p.GeometryBlock();
    p.IfSet("; gsVgprCompCnt               = %u\n", out.vgprCompCnt);
    p.RegisterModifiers();
    return 0;
}

namespace {

void DumpCopyShader(void* h, PrintCallbackFn* cb, const RegisterDumpFields& out, const HwRegDump& regs) {
    if (out.copyShader != nullptr) DumpVsSection(h, cb, *out.copyShader, regs, false);
}

void DumpStage(void* h, PrintCallbackFn* cb, const RegisterDumpFields& out, const HwRegDump& regs) {
    switch (out.shaderType) {
    case 0: DumpVsSection(h, cb, out, regs, false); break;
    case 5: DumpVsSection(h, cb, out, regs, true); break;
    case 1: DumpPsSection(h, cb, out, regs); break;
    case 3: DumpCsSection(h, cb, out); break;
    case 4: DumpHsSection(h, cb, out, regs); break;
    default:
        DumpGsSection(h, cb, out, regs);
        DumpCopyShader(h, cb, out, regs);
        break;
    }
}

void DumpMergedStage(void* h, PrintCallbackFn* cb, const RegisterDumpFields& out, const HwRegDump& regs) {
    if (out.hwStage == 1) {
        DumpSsSection(h, cb, out, regs);
    } else if (out.hwStage == 2 || out.hwStage == 3 || out.hwStage == 7) {
        DumpPrsSection(h, cb, out, regs, out.shaderType == 5);
        DumpCopyShader(h, cb, out, regs);
    }
}

} // namespace

void DumpHwRegisters(void* h, const RegisterDumpFields* out, PrintCallbackFn* cb) {
    if (out == nullptr || cb == nullptr || *cb == nullptr) return;
    const uint32_t family = MapChipFamily(out->chipEnum);
    if (family == 7) {
        DumpStage(h, cb, *out, HwRegDumpArdo4());
    } else if ((family >= 4 && family <= 6) || family == 10 || family == 11) {
        DumpStage(h, cb, *out, HwRegDumpArdo30());
    } else {
        DumpStage(h, cb, *out, HwRegDump());
    }
}

void DumpMergedHwRegisters(void* h, const RegisterDumpFields* out, PrintCallbackFn* cb) {
    if (out == nullptr || cb == nullptr || *cb == nullptr) return;
    const uint32_t family = MapChipFamily(out->chipEnum);
    if (family == 7)
        DumpMergedStage(h, cb, *out, HwRegDumpArdo4());
    else if (family == 10 || family == 11)
        DumpMergedStage(h, cb, *out, HwRegDump());
}

} // namespace sc
