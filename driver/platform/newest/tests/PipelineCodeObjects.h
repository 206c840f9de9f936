#pragma once
// The pipelines of this generation's tests: the shared code objects and the
// compute pipelines' chip setup.
#include "CodeObjectWriter.h"
#include "NewestCodeObjects.h"

#include "gfxip/RingSizeRecord.h"
#include "newest/ComputePipeline.h"

#include <cstdint>

namespace NewestTest {

// A level-5 chip of 16 compute units per shader array and two arrays per
// engine, whose pipelines offer their ring sizes to the record.
inline Ardo4::ComputePipelineSetup ComputeSetup(GfxIp::RingSizeRecord* rings) {
    Ardo4::ComputePipelineSetup s = {};
    s.hwLevel = 5;
    s.cuPerShaderArray = 16;
    s.shaderArraysPerEngine = 2;
    s.ringSizes = rings;
    return s;
}

using PlatformTest::AddGsStage;
using PlatformTest::ComputeShader;
using PlatformTest::VertexAndPixel;

} // namespace NewestTest
