/*
 * Creates the scalar memory instructions, hands them to their visitor methods and copies their
 * fields to clones, with the shared fields copied in one place.
 */
#include "SCInstScalarMem.h"

#include "SCInstCreate.h"

namespace sc {

SC_INST_CREATE(SCInstScalarMemLoad)
SC_INST_CREATE(SCInstScalarMemStore)
SC_INST_CREATE(SCInstScalarMemAtomic)
SC_INST_CREATE(SCInstScalarMemOther)

SC_INST_ACCEPT(SCInstScalarMemLoad, VisitScalarMemLoad)
SC_INST_ACCEPT(SCInstScalarMemStore, VisitScalarMemStore)
SC_INST_ACCEPT(SCInstScalarMemAtomic, VisitScalarMemAtomic)
SC_INST_ACCEPT(SCInstScalarMemOther, VisitScalarMemOther)

void SCInstScalarMem::CopyFieldsTo(SCInst* clone) const {
    auto* c = static_cast<SCInstScalarMem*>(clone);
    c->atomicOp = atomicOp;
    c->smemArgA = smemArgA;
    c->smemArgB = smemArgB;
    c->glc = glc;
    c->memScope = memScope;
    c->memOrder = memOrder;
}

void SCInstScalarMemLoad::CopyFieldsTo(SCInst* clone) const {
    // This override replaces the base's copy, so the shared fields reach the clone only through
    // this call.
    SCInstScalarMem::CopyFieldsTo(clone);
    static_cast<SCInstScalarMemLoad*>(clone)->smemLoadFlag = smemLoadFlag;
}

} // namespace sc
