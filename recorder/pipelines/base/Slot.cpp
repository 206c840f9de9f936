#include "pipelines/base/Slot.h"

#include "pipelines/base/PipelineConnector.h"

bool Slot::StopRequested() {
    if (IsRunning()) return NQSThread::StopRequested();
    return connector_->stopping.load();
}
