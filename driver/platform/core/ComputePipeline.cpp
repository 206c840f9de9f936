#include "core/ComputePipeline.h"

#include "core/Device.h"

namespace Platform {

Result ComputePipeline::Init(const ComputePipelineCreateInfo& createInfo) {
    CodeObjectReader reader(&GetDevice()->GetAllocCallbacks());
    const Result result = LoadCodeObject(createInfo.codeObject, createInfo.codeObjectSize, &reader);
    if (result != Success) {
        return result;
    }
    ExtractPipelineInfo(reader, ApiStageCs, ApiStageCs);
    if (const PipelineSymbol* entry = reader.Symbol(SymbolEntryPoint(HwStageCs))) {
        csStage_.codeSize = entry->size;
    }
    if (const PipelineSymbol* listing = reader.Symbol(SymbolDisassembly(HwStageCs))) {
        csStage_.disassemblySize = listing->size;
    }
    return InitHardwareState(createInfo, &reader);
}

} // namespace Platform
