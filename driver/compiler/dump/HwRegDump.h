// Printers of the stage registers whose bit layout differs by generation:
// each prints the register's header line and then its named fields.
#pragma once

#include <cstdint>

#include "PrintCallback.h"

namespace sc {

// The layout of the three oldest generations; the newer layouts override
// the registers that changed. The dump entries make one on their stack per
// dump; the objects hold no state.
class HwRegDump {
public:
    virtual ~HwRegDump() = default;

    virtual void DumpPgmRsrc2Gs(void* handle, PrintCallbackFn* callback, uint32_t value) const;
    virtual void DumpPgmRsrc2Hs(void* handle, PrintCallbackFn* callback, uint32_t value) const;
    virtual void DumpPgmRsrc2Ps(void* handle, PrintCallbackFn* callback, uint32_t value) const;
    virtual void DumpPgmRsrc2Vs(void* handle, PrintCallbackFn* callback, uint32_t value) const;
    virtual void DumpPsInControl(void* handle, PrintCallbackFn* callback, uint32_t value) const;
    virtual void DumpVsOutCntl(void* handle, PrintCallbackFn* callback, uint32_t value) const;
    virtual void DumpShaderControl(void* handle, PrintCallbackFn* callback, uint32_t value) const;
    virtual void DumpVsOutConfig(void* handle, PrintCallbackFn* callback, uint32_t value) const;

protected:
    // The vertex output control's fields up to and including `lastBit`.
    static void DumpVsOutCntlBits(void* handle, PrintCallbackFn* callback, uint32_t value, int lastBit);
    // The pixel and vertex resources' fields with the layout's user-register
    // count; the newest layout adds the wave fields and the base enable.
    static void DumpPgmRsrc2PsFields(void* handle, PrintCallbackFn* callback, uint32_t value, uint32_t userSgprs,
                                     bool waveFields);
    static void DumpPgmRsrc2VsFields(void* handle, PrintCallbackFn* callback, uint32_t value, uint32_t userSgprs,
                                     bool pcBase);
    // The shader control's fields; the newest layout adds one.
    static void DumpShaderControlFields(void* handle, PrintCallbackFn* callback, uint32_t value, bool orderedPixels);
};

// Families 4-6, and the two merged-stage families on the single-stage dump.
class HwRegDumpArdo30 : public HwRegDump {
public:
    void DumpVsOutCntl(void* handle, PrintCallbackFn* callback, uint32_t value) const override;
    void DumpVsOutConfig(void* handle, PrintCallbackFn* callback, uint32_t value) const override;
};

// Family 7: a sixth user-register bit, the data-share size in the program
// resources, and the newer pixel input control.
class HwRegDumpArdo4 : public HwRegDumpArdo30 {
public:
    void DumpPgmRsrc2Gs(void* handle, PrintCallbackFn* callback, uint32_t value) const override;
    void DumpPgmRsrc2Hs(void* handle, PrintCallbackFn* callback, uint32_t value) const override;
    void DumpPgmRsrc2Ps(void* handle, PrintCallbackFn* callback, uint32_t value) const override;
    void DumpPgmRsrc2Vs(void* handle, PrintCallbackFn* callback, uint32_t value) const override;
    void DumpPsInControl(void* handle, PrintCallbackFn* callback, uint32_t value) const override;
    void DumpVsOutCntl(void* handle, PrintCallbackFn* callback, uint32_t value) const override;
    void DumpShaderControl(void* handle, PrintCallbackFn* callback, uint32_t value) const override;
};

// The value of bits first..last of `value`.
constexpr uint32_t RegField(uint32_t value, int first, int last) {
    return (value >> first) & ((last - first >= 31) ? ~0u : ((1u << (last - first + 1)) - 1));
}

// A field line: printed when the field is not zero, or always.
void PrintRegField(void* handle, PrintCallbackFn* callback, const char* format, uint32_t field, bool always = false);

} // namespace sc
