#pragma once
#include <cstdint>

namespace Gr {

// Where the API's user data lands among a pipeline's user-data entries, the
// same on every GPU and for both bind points: the dynamic memory view's
// buffer descriptor first, then the GPU address of each descriptor set,
// then what grCmdBindUserData writes. Pipelines map their inputs to these
// entries, so the places never change under a compiled pipeline.
struct UserDataLayout {
    static constexpr uint32_t DynamicViewFirst = 0;
    static constexpr uint32_t DynamicViewCount = 4;
    static constexpr uint32_t DescriptorSetCount = 2;
    static constexpr uint32_t DescriptorSetFirst = DynamicViewFirst + DynamicViewCount;
    static constexpr uint32_t FirstApplicationEntry = DescriptorSetFirst + 2 * DescriptorSetCount;
    // Entries a pipeline can take in all; the last ones spill to memory.
    static constexpr uint32_t EntryCount = 64;
    // Bytes grCmdBindUserData may write, per platform bind point (0
    // compute, 1 graphics).
    static constexpr uint32_t ApplicationLimitBytes[2] = {(EntryCount - FirstApplicationEntry) * 4,
                                                          (EntryCount - FirstApplicationEntry) * 4};

    static constexpr uint32_t DescriptorSetEntry(uint32_t setIndex) { return DescriptorSetFirst + 2 * setIndex; }
};

} // namespace Gr
