#include "IRTranslator.h"

#include "frontend/CFG.h"
#include "frontend/FrontEndSession.h"
#include "frontend/HwLimits.h"
#include "frontend/IRInst.h"
#include "frontend/VRegInfo.h"
#include "ilexpand/DomainLocation.h"
#include "ir/MachineSession.h"
#include "ir/SCCFG.h"

namespace sc {

namespace {

// The register type of a domain stage's location in its patch.
constexpr int32_t kTypeDomain = 100;

} // namespace

// A graph whose values are not linked reads the domain location as its
// register, which nothing in the program writes: the translation makes it
// at the start of the program at its first read, as the direct path does,
// and every read reads that one value. A linked graph defines it in its
// entry block from the physical register below.
VRegInfo* IRTranslator::DomainLocationOf(IRInst* inst, int32_t i) {
    VRegInfo* reg = inst->GetOperand(i)->vreg;
    if (Machine()->CurrentStage() != kStageDomain || !reg || reg->RegType() != kTypeDomain || !inputDefinitions_)
        return nullptr;
    if (!domainLocation_) {
        domainLocation_ = NewMachineTemp();
        const InputDefinitionPlace place{Machine(), Machine()->MachineCFG()->FirstBlock(), inputDefinitions_,
                                         &primitiveMask_};
        WriteDomainLocation(place, domainLocation_);
    }
    return domainLocation_;
}

// The physical register the front end's domain location reads: the wave's
// u and v where the hardware's swizzle finds them (x and y, or y and z in
// a domain stage run as the export stage).
void IRTranslator::EmitDomainCoordinates(IRInst* inst) {
    if (Machine()->CurrentStage() != kStageDomain || !inputDefinitions_) Machine()->Refuse("a domain location");
    uint32_t swizzle = 0;
    Compiler()->HardwareObject()->DomainLocationSwizzle(&swizzle);
    const InputDefinitionPlace place{Machine(), Machine()->MachineCFG()->FirstBlock(), inputDefinitions_,
                                     &primitiveMask_};
    VRegInfo* value = NewMachineTemp();
    WriteDomainCoordinates(place, value, (swizzle & 0xFFu) < 3 ? swizzle & 0xFFu : 0);
    RecordValue(inst, value);
    MarkHandled();
}

} // namespace sc
