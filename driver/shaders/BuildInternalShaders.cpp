// internal_shaders: compiles the driver's internal shaders into the code
// objects the platform library embeds.
//
//   internal_shaders <il-folder> <output-folder>
//
// For each chip group the compile bridge builds pipelines for, every slot
// the group's chips have becomes <output-folder>/<group>/<slot>.elf, made
// the way an application's pipeline is made (the IL text assembled, a shader
// object of its tokens, the bridge's pipeline compile); a slot whose shader
// the compiler refuses gets <slot>.refused instead, one line with the
// bridge's result and what the program needs. The groups of older chips get
// all.refused. Exits non-zero only when the IL cannot be read or a file
// cannot be written: a refused shader is a finding, not a broken build.
#include "api/bridge/CompileContext.h"
#include "api/bridge/CompileInputs.h"
#include "api/bridge/IlShader.h"
#include "core/DeviceTypes.h"
#include "gfxip/InternalPipelineSlots.h"
#include "gfxip/InternalPipelines.h"
#include "shaders/InternalShaderList.h"
#include "tools/ILAssembler.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kNewestLevel = 5;
// The IL opcode of a typed view's declaration; its first format field
// (bits 24-29) is the view's dimension.
constexpr uint32_t kTypedViewDeclaration = 221;

// A chip group the bridge compiles for, by the chip-revision value its
// code objects are compiled for (a group of two revisions takes the first).
struct Group {
    const char* name;
    uint32_t revision;
};
constexpr Group kNewestGraphics[] = {{"G6", 24}, {"G7", 25}, {"G8", 28}};
constexpr Group kNewestCompute[] = {{"C7", 24}, {"C8", 25}, {"C9", 28}};
constexpr const char* kOlderGroups[] = {"G1", "G2", "G3", "G4", "G5", "C1", "C2", "C3", "C4", "C5", "C6"};
constexpr const char* kOlderRefusal = "the compile bridge builds pipelines for the newest generation only\n";

bool ReadText(const fs::path& path, std::string* text) {
    std::ifstream in(path);
    if (!in) {
        return false;
    }
    std::stringstream all;
    all << in.rdbuf();
    *text = all.str();
    return true;
}

void Replace(std::string* text, const std::string& from, const std::string& to) {
    for (size_t at = text->find(from); at != std::string::npos; at = text->find(from, at + to.size())) {
        text->replace(at, from.size(), to);
    }
}

// Written beside and renamed over, so a reader never sees half a file.
bool WriteFile(const fs::path& path, const void* data, size_t size) {
    const fs::path temporary = path.string() + ".part";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
        if (!out) {
            return false;
        }
    }
    std::error_code error;
    fs::rename(temporary, path, error);
    return !error;
}

// One slot's outcome: its code object, or why there is none; the other
// file of a previous run goes.
bool WriteOutcome(const fs::path& folder, uint32_t slot, const void* code, size_t size, const std::string& refusal) {
    const fs::path elf = folder / (std::to_string(slot) + ".elf");
    const fs::path refused = folder / (std::to_string(slot) + ".refused");
    std::error_code error;
    if (code != nullptr) {
        fs::remove(refused, error);
        return WriteFile(elf, code, size);
    }
    fs::remove(elf, error);
    const std::string line = refusal + "\n";
    return WriteFile(refused, line.data(), line.size());
}

class Builder {
public:
    explicit Builder(fs::path ilFolder) : ilFolder_(std::move(ilFolder)) {}

    // The tokens of an IL file with its substitutions made; false when the
    // file cannot be read or assembled (a fault of this tree, not a refusal).
    bool Assemble(const char* stage, const char* file, const char* type, uint32_t target, Shaders::ViewDimension views,
                  std::vector<uint32_t>* tokens) {
        const fs::path path = ilFolder_ / stage / file;
        std::string text;
        if (!ReadText(path, &text)) {
            std::fprintf(stderr, "internal_shaders: cannot read %s\n", path.c_str());
            return false;
        }
        if (type != nullptr) {
            Replace(&text, "$TYPE", type);
        }
        Replace(&text, "$T", std::to_string(target));
        std::string error;
        sc::ILAssembler assembler;
        if (!assembler.Assemble(text, *tokens, error)) {
            std::fprintf(stderr, "internal_shaders: %s: %s\n", path.c_str(), error.c_str());
            return false;
        }
        if (views != Shaders::ViewUntyped) {
            for (uint32_t& token : *tokens) {
                if ((token & 0xFFFFu) == kTypedViewDeclaration) {
                    token = (token & ~(0x3Fu << 24)) | (uint32_t(views) << 24);
                }
            }
        }
        return true;
    }

    bool BuildGroup(const Group& group, bool compute, const fs::path& folder) {
        Platform::DeviceProperties properties{};
        properties.gfxIpLevel = kNewestLevel;
        properties.revisionId = group.revision;
        const uint32_t settings = 0;
        std::unique_ptr<uint8_t[]> memory(new uint8_t[sizeof(Gr::CompileContext)]);
        Gr::CompileContext* context = nullptr;
        const Gr::CompileContextCreateInfo info{nullptr, &properties, &settings};
        if (Gr::CompileContext::Create(info, memory.get(), &context) != Platform::Success) {
            std::fprintf(stderr, "internal_shaders: no compile context for %s\n", group.name);
            return false;
        }
        context_ = context;
        bool ok = true;
        const uint32_t count = compute ? GfxIp::ComputePipelineCount : GfxIp::GraphicsPipelineCount;
        for (uint32_t slot = 0; slot < count && ok; ++slot) {
            const bool has = compute ? GfxIp::ChipHasComputePipeline(kNewestLevel, slot)
                                     : GfxIp::ChipHasGraphicsPipeline(kNewestLevel, slot);
            if (has) {
                ok = compute ? BuildCompute(slot, folder) : BuildGraphics(slot, folder);
            }
        }
        context->Destroy();
        context_ = nullptr;
        return ok;
    }

private:
    // A shader object over tokens kept by the caller, destroyed with it.
    struct Shader {
        std::vector<uint8_t> memory;
        Gr::IlShader* object = nullptr;
        ~Shader() {
            if (object != nullptr) {
                object->Destroy();
            }
        }
    };

    Platform::Result MakeShader(const std::vector<uint32_t>& tokens, Shader* shader) {
        Gr::IlShaderCreateInfo info{};
        info.code = tokens.data();
        info.codeSize = tokens.size() * sizeof(uint32_t);
        // No register limits, and the compiler's default wave strategy.
        info.hints[2] = info.hints[3] = 0xFFFFFFFFu;
        info.values[1] = 8;
        Platform::Result sized = Platform::Success;
        shader->memory.resize(context_->GetShaderObjectSize(info, &sized));
        if (sized != Platform::Success) {
            return sized;
        }
        return context_->CreateShaderObject(info, shader->memory.data(), &shader->object);
    }

    static std::string Refusal(Platform::Result result, const char* what, const char* needs) {
        return "the " + std::string(what) + " compile ended with " + std::to_string(result) +
               (needs != nullptr ? std::string(" (the program needs ") + needs + ")" : std::string());
    }

    bool BuildCompute(uint32_t slot, const fs::path& folder) {
        const Shaders::ComputeShader& s = Shaders::ComputeShaderOf(slot);
        std::vector<uint32_t> tokens;
        if (!Assemble("compute", s.file, s.resourceType, 0, s.views, &tokens)) {
            return false;
        }
        Shader shader;
        Platform::Result result = MakeShader(tokens, &shader);
        void* code = nullptr;
        size_t size = 0;
        if (result == Platform::Success) {
            Gr::ComputeCompileInput input{};
            input.name = s.name;
            input.cs.shader = shader.object;
            result = context_->CompileComputePipeline(input, &code, &size);
        }
        const bool written = WriteOutcome(folder, slot, result == Platform::Success ? code : nullptr, size,
                                          Refusal(result, "compute pipeline", s.needs));
        context_->FreeMemory(code);
        return written;
    }

    bool BuildGraphics(uint32_t slot, const fs::path& folder) {
        const Shaders::GraphicsShader& s = Shaders::GraphicsShaderOf(slot);
        std::vector<uint32_t> vsTokens;
        std::vector<uint32_t> psTokens;
        if (!Assemble("graphics", Shaders::kRectVertexShader, nullptr, 0, Shaders::ViewUntyped, &vsTokens) ||
            (s.pixelFile != nullptr &&
             !Assemble("graphics", s.pixelFile, nullptr, s.target, Shaders::ViewUntyped, &psTokens))) {
            return false;
        }
        Shader vs;
        Shader ps;
        Platform::Result result = MakeShader(vsTokens, &vs);
        if (result == Platform::Success && s.pixelFile != nullptr) {
            result = MakeShader(psTokens, &ps);
        }
        void* code = nullptr;
        size_t size = 0;
        if (result == Platform::Success) {
            ::Platform::GraphicsPipelineCreateInfo made{};
            GfxIp::GraphicsInternalCreateInfo internal{};
            GfxIp::DescribeInternalGraphicsPipeline(slot, &made, &internal);
            Gr::GraphicsCompileInput input{};
            input.name = s.name;
            input.vs.shader = vs.object;
            input.ps.shader = ps.object; // null: the built-in pixel shader
            input.primitiveType = 2;
            for (uint32_t t = 0; t < 8; ++t) {
                input.targets[t].format = made.targets[t].format;
                input.targets[t].writeMask = made.targets[t].writeMask;
            }
            result = context_->CompileGraphicsPipeline(input, &code, &size);
        }
        const bool written = WriteOutcome(folder, slot, result == Platform::Success ? code : nullptr, size,
                                          Refusal(result, "graphics pipeline", nullptr));
        context_->FreeMemory(code);
        return written;
    }

    fs::path ilFolder_;
    Gr::CompileContext* context_ = nullptr;
};

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: internal_shaders <il-folder> <output-folder>\n");
        return 64;
    }
    const fs::path out = argv[2];
    Builder builder{fs::path(argv[1])};
    std::error_code error;
    for (const char* group : kOlderGroups) {
        fs::create_directories(out / group, error);
        if (!WriteFile(out / group / "all.refused", kOlderRefusal, std::char_traits<char>::length(kOlderRefusal))) {
            std::fprintf(stderr, "internal_shaders: cannot write %s\n", (out / group).c_str());
            return 1;
        }
    }
    for (bool compute : {false, true}) {
        for (const Group& group : compute ? kNewestCompute : kNewestGraphics) {
            fs::create_directories(out / group.name, error);
            if (!builder.BuildGroup(group, compute, out / group.name)) {
                return 1;
            }
        }
    }
    return 0;
}
