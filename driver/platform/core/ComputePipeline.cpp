#include "core/ComputePipeline.h"

#include "core/Device.h"

namespace Platform {

Result ComputePipeline::Init(const ComputePipelineCreateInfo& createInfo) {
    Result result = StoreCodeObject(createInfo.codeObject, createInfo.codeObjectSize);
    if (result != Success) {
        return result;
    }
    CodeObjectReader reader(&GetDevice()->GetAllocCallbacks());
    result = reader.Parse(CodeObject(), CodeObjectSize());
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
