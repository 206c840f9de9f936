#pragma once
// A component of the media framework runtime (converter, encoder, muxer,
// ring buffer) as the pipeline elements call it.
#include "pipelines/base/NQSData.h"
