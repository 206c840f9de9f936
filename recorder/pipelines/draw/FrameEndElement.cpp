#include "draw/FrameEndElement.h"

#include <utility>

#include "capture/KZRDSurface.h"
#include "control/base/PipelineStatistics.h"
#include "core/ServiceLocator.h"
#include "core/base/PreciseTime.h"
#include "devices/DeviceOpenCL.h"

namespace Pipelines {

MediaResultCode FrameEndElement::SubmitInput(const nqs::NQSDataPtr& item) {
    auto* surface = dynamic_cast<KZRDSurface*>(item.Get());
    const int32_t mode = surface ? surface->GetRenderMode() : -1;
    const bool ended = mode >= 0 && mode < 32 && (overlayModes_ >> mode & 1u);
    if (surface && openCL_ && !ended) {
        if (surface->GetFlags().kzrdRenderingOff) {
            openCL_->SignalFrameConsumed();
        } else {
            if (cl_command_queue queue = openCL_->GetQueue2()) clFlush(queue);
            Core::ServiceLocator::GetPipelineStatistics()->AddSample(
                PipelineStatistics::kOverlayTime, Core::GetPreciseTime100ns(false) - surface->GetPts());
        }
    }
    frame_ = item;
    return MediaResult::Ok;
}

MediaResultCode FrameEndElement::QueryOutput(nqs::NQSDataPtr* item) {
    *item = std::exchange(frame_, nqs::NQSDataPtr());
    return stopped_ && !item->Get() ? MediaResult::EndOfStream : MediaResult::Ok;
}

MediaResultCode FrameEndElement::StopInput(int32_t) {
    frame_ = nqs::NQSDataPtr();
    stopped_ = true;
    return MediaResult::Ok;
}

} // namespace Pipelines
