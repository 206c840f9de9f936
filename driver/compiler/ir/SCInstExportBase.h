#pragma once
#include "SCInst.h"

namespace sc {

// Exports of the hardware and the internal exports that later stages lower.
class SCInstExportBase : public SCInst {
public:
    SCInstExportBase(uint32_t opcode, int32_t id);
    bool IsVectorInst() const override { return true; }

    uint8_t channelEnable[4] = {};
    uint32_t channelType[4];

protected:
    void CopyFieldsTo(SCInst* clone) const override;
};

class SCInstExport : public SCInstExportBase {
public:
    using SCInstExportBase::SCInstExportBase;
    static SCInst* Create(Arena& arena, MachineSession& compiler, uint32_t opcode, int32_t id);
    void Accept(SCInstVisitor& v) override;
    int GetNumSrcs() const override { return 4; }
    bool IsExport() const override { return true; }

    // The sources are 16-bit values: the export formats convert from halves.
    uint8_t halfSources = 0;
    // What the components hold: 0 floats, 1 unsigned, 2 signed integers.
    uint8_t componentType = 0;
    uint8_t exportFlagB = 0;
    uint32_t exportWord = 0;
    uint32_t exportFormat = 10;

protected:
    void CopyFieldsTo(SCInst* clone) const override;
};

class SCInstInternalExport : public SCInstExportBase {
public:
    using SCInstExportBase::SCInstExportBase;
    static SCInst* Create(Arena& arena, MachineSession& compiler, uint32_t opcode, int32_t id);
    void Accept(SCInstVisitor& v) override;
    int GetNumSrcs() const override { return 9; }
    virtual void SetExportSlot(uint32_t slot) { exportSlot = slot; }
    virtual uint32_t GetExportSlot() const { return exportSlot; }
    virtual void SetExportCount(uint32_t count) { exportCount = count; }
    virtual uint32_t GetExportCount() const { return exportCount; }

    uint32_t exportSlot = 0;
    uint32_t exportCount = 0;

protected:
    void CopyFieldsTo(SCInst* clone) const override;
};

} // namespace sc
