#include "SCInstImage.h"

#include "SCInstCreate.h"

#include <cstring>

namespace sc {

SC_INST_CREATE(SCInstImageSample)
SC_INST_CREATE(SCInstImageGather4)
SC_INST_CREATE(SCInstImageGather8)
SC_INST_CREATE(SCInstImageLoad)
SC_INST_CREATE(SCInstImageStore)
SC_INST_CREATE(SCInstImageAtomic)
SC_INST_CREATE(SCInstImageMisc)

SC_INST_ACCEPT(SCInstImageSample, VisitImageSample)
SC_INST_ACCEPT(SCInstImageGather4, VisitImageGather4)
SC_INST_ACCEPT(SCInstImageGather8, VisitImageGather8)
SC_INST_ACCEPT(SCInstImageLoad, VisitImageLoad)
SC_INST_ACCEPT(SCInstImageStore, VisitImageStore)
SC_INST_ACCEPT(SCInstImageAtomic, VisitImageAtomic)
SC_INST_ACCEPT(SCInstImageMisc, VisitImageMisc)

void SCInstImage::CopyFieldsTo(SCInst* clone) const {
    auto* c = static_cast<SCInstImage*>(clone);
    std::memcpy(c->channelEnable, channelEnable, sizeof channelEnable);
    c->samplerOffset = samplerOffset;
    c->resourceOffset = resourceOffset;
    c->dimension = dimension;
    c->imageArgB = imageArgB;
    c->atomicOp = atomicOp;
    c->imageControl = imageControl;
    c->unorm = unorm;
    c->imageFlagB = imageFlagB;
    c->imageFlagC = imageFlagC;
    c->clampLodForm = clampLodForm;
    c->biasForm = biasForm;
    c->offsetForm = offsetForm;
    c->compareForm = compareForm;
    c->imageFlagD = imageFlagD;
    c->variantE = variantE;
    c->imageFlagE = imageFlagE;
    c->firstLaneOnly = firstLaneOnly;
}

} // namespace sc
