#include "IRTranslator.h"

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
// entry block from a physical register (WaveRegisterTranslation.cpp).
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

} // namespace sc
