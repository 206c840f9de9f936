#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace PlatformTest {

// Builds a stored-pipeline ELF32 image: header, section data, the name
// table, then the section table at the end (so any cut of the image cuts the
// table). Fields can be overwritten afterwards through Put.
struct PipelineElfImage {
    struct Section {
        std::string name;
        std::vector<uint8_t> data;
        uint32_t type = 1;
    };
    std::vector<Section> sections;
    uint16_t machine = 1021;

    std::vector<uint8_t> Build(uint32_t* tableOffset = nullptr) const {
        std::vector<uint8_t> out(52, 0);
        const uint8_t ident[] = {0x7F, 'E', 'L', 'F', 1, 1, 1};
        std::memcpy(out.data(), ident, sizeof(ident));
        std::vector<uint32_t> offsets;
        for (const Section& s : sections) {
            offsets.push_back(static_cast<uint32_t>(out.size()));
            out.insert(out.end(), s.data.begin(), s.data.end());
        }
        // The name table is a section of its own, last.
        std::string names(1, '\0');
        std::vector<uint32_t> nameOffsets;
        for (const Section& s : sections) {
            nameOffsets.push_back(static_cast<uint32_t>(names.size()));
            names += s.name;
            names += '\0';
        }
        const auto tableNameOffset = static_cast<uint32_t>(names.size());
        names += ".shstrtab";
        names += '\0';
        const auto namesOffset = static_cast<uint32_t>(out.size());
        out.insert(out.end(), names.begin(), names.end());
        const auto shoff = static_cast<uint32_t>(out.size());
        for (size_t i = 0; i <= sections.size(); ++i) {
            uint32_t sh[10] = {};
            if (i < sections.size()) {
                sh[0] = nameOffsets[i];
                sh[1] = sections[i].type;
                sh[4] = offsets[i];
                sh[5] = static_cast<uint32_t>(sections[i].data.size());
            } else {
                sh[0] = tableNameOffset;
                sh[1] = 3;
                sh[4] = namesOffset;
                sh[5] = static_cast<uint32_t>(names.size());
            }
            const auto* b = reinterpret_cast<const uint8_t*>(sh);
            out.insert(out.end(), b, b + 40);
        }
        Put16(&out, 16, 1);
        Put16(&out, 18, machine);
        Put32(&out, 20, 1);
        Put32(&out, 32, shoff);
        Put16(&out, 40, 52);
        Put16(&out, 46, 40);
        Put16(&out, 48, static_cast<uint16_t>(sections.size() + 1));
        Put16(&out, 50, static_cast<uint16_t>(sections.size()));
        if (tableOffset != nullptr) {
            *tableOffset = shoff;
        }
        return out;
    }

    static void Put16(std::vector<uint8_t>* image, size_t at, uint16_t v) { std::memcpy(image->data() + at, &v, 2); }
    static void Put32(std::vector<uint8_t>* image, size_t at, uint32_t v) { std::memcpy(image->data() + at, &v, 4); }
};

inline PipelineElfImage SamplePipelineImage() {
    PipelineElfImage image;
    image.sections.push_back({".brvHeader", std::vector<uint8_t>(24, 0x11)});
    image.sections.push_back({".pipeline_type", {2, 0, 0, 0}});
    image.sections.push_back({".ombrix", std::vector<uint8_t>(100, 0x22)});
    image.sections.push_back({".scpc", {}});
    image.sections.push_back({".prim_topology", {4, 0, 0, 0}});
    return image;
}

} // namespace PlatformTest
