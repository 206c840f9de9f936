/*
 * Builds the hardware and internal export instructions, and carries their own fields over when
 * SCInst::Clone copies one; each override runs the base copy first, then adds its class's fields.
 */
#include "SCInstExportBase.h"

#include "SCInstCreate.h"

#include <cstring>

namespace sc {

SC_INST_CREATE(SCInstExport)
SC_INST_CREATE(SCInstInternalExport)
SC_INST_ACCEPT(SCInstExport, VisitExport)
SC_INST_ACCEPT(SCInstInternalExport, VisitInternalExport)

SCInstExportBase::SCInstExportBase(uint32_t op, int32_t instId) : SCInst(op, instId) {
    // The header gives this array no initializer, so without the loop the four entries would be
    // indeterminate.
    for (uint32_t& type : channelType) type = 31;
}

void SCInstExportBase::CopyFieldsTo(SCInst* clone) const {
    // The cast is unchecked: Clone makes its target from the same opcode, hence the same class.
    auto* c = static_cast<SCInstExportBase*>(clone);
    std::memcpy(c->channelEnable, channelEnable, sizeof channelEnable);
    std::memcpy(c->channelType, channelType, sizeof channelType);
}

void SCInstExport::CopyFieldsTo(SCInst* clone) const {
    SCInstExportBase::CopyFieldsTo(clone);
    auto* c = static_cast<SCInstExport*>(clone);
    c->halfSources = halfSources;
    c->componentType = componentType;
    c->exportFlagB = exportFlagB;
    c->exportFormat = exportFormat;
}

void SCInstInternalExport::CopyFieldsTo(SCInst* clone) const {
    SCInstExportBase::CopyFieldsTo(clone);
    auto* c = static_cast<SCInstInternalExport*>(clone);
    c->exportSlot = exportSlot;
    c->exportCount = exportCount;
}

} // namespace sc
