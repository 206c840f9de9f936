#pragma once

#include "IRTranslator.h"

namespace sc {

class SCInst;

// The newest generation's translator: its interface table is read through
// three scalar loads of the table at dword offsets 52, 56 and 60, each made
// at the current machine block when first asked for.
class IRTranslatorArdo4 : public IRTranslator {
public:
    static constexpr uint32_t kFirstTableOffset = 52;
    static constexpr uint32_t kSecondTableOffset = 56;
    static constexpr uint32_t kThirdTableOffset = 60;

    using IRTranslator::IRTranslator;

    void BeginTranslation() override;
    void EmitFirstTableLoad() override { EmitTableLoad(0, kFirstTableOffset); }
    void EmitSecondTableLoad() override { EmitTableLoad(1, kSecondTableOffset); }
    void EmitThirdTableLoad() override { EmitTableLoad(2, kThirdTableOffset); }
    SCInst* TableLoad(int i) const { return tableLoads_[i]; }

private:
    void EmitTableLoad(int slot, uint32_t dwordOffset);

    // The newest generation's own translation state, cleared when a
    // translation begins: the three table loads, then four more values of
    // the stage.
    SCInst* tableLoads_[3] = {};
    void* stageValues_[4] = {};
};

} // namespace sc
