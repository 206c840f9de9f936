#include "IRTranslatorArdo4.h"

#include "ir/MachineSession.h"
#include "ir/SCCFG.h"
#include "ir/SCInterfaceTable.h"

namespace sc {

void IRTranslatorArdo4::BeginTranslation() {
    IRTranslator::BeginTranslation();
    for (SCInst*& load : tableLoads_) load = nullptr;
    for (void*& value : stageValues_) value = nullptr;
}

void IRTranslatorArdo4::EmitTableLoad(int slot, uint32_t dwordOffset) {
    SCInterfaceTable* table = Machine()->InterfaceTable();
    if (table == nullptr || CurrentBlock() == nullptr) Unsupported(-1);
    // A fresh 16-byte load each time: an earlier identical one may not
    // dominate this block.
    SCInst* load = table->EmitTableLoad(dwordOffset, CurrentBlock(), false);
    tableLoads_[slot] = load;
    Machine()->MachineCFG()->FindOrAddInstById(load);
}

} // namespace sc
