#pragma once
// A layered device with a universal queue for tests of pipelines made
// through the API: shaders and pipelines it keeps are destroyed at the end,
// pipelines before the shaders they were made of, and the stream's
// shader-register packets are named.
#include "DrawStream.h"
#include "DriverFixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace apitest {

class WithPipelineDevice : public WithUniversalQueue {
protected:
    void TearDown() override {
        for (GR_OBJECT object : objects) {
            EXPECT_EQ(Core(object, 19), GR_RESULT_SUCCESS);
        }
        WithDevice::TearDown();
    }
    // grCreateShader of the tokens; a shader made is kept.
    GR_RESULT CreateShader(const std::vector<uint32_t>& code, GR_FLAGS flags, GR_SHADER* shader) {
        const GR_SHADER_CREATE_INFO info{code.size() * 4, code.data(), flags};
        const GR_RESULT result = Core(device, 40, &info, shader);
        if (result == GR_RESULT_SUCCESS) {
            objects.push_back(*shader);
        }
        return result;
    }
    // A pipeline made through `slot` is kept and goes first.
    template <typename Info> GR_RESULT CreatePipelineAt(uint32_t slot, const Info& info, GR_PIPELINE* pipeline) {
        const GR_RESULT result = Core(device, slot, &info, pipeline);
        if (result == GR_RESULT_SUCCESS) {
            objects.insert(objects.begin(), *pipeline);
        }
        return result;
    }
    // A universal command buffer, begun and kept.
    GR_CMD_BUFFER BegunCmdBuffer() {
        GR_CMD_BUFFER cb = nullptr;
        const GR_CMD_BUFFER_CREATE_INFO info{GR_QUEUE_UNIVERSAL, 0};
        EXPECT_EQ(Core(device, 59, &info, &cb), GR_RESULT_SUCCESS);
        if (cb != nullptr) {
            objects.push_back(cb);
            EXPECT_EQ(Core(cb, 60, GR_FLAGS{0}), GR_RESULT_SUCCESS);
        }
        return cb;
    }

    std::vector<GR_OBJECT> objects;
};

} // namespace apitest
