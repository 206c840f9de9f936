/*
 * Builds a library object for a chip: checks the caller's records, picks a back end by chip class
 * and family, configures it, attaches an element library and only then publishes it in the output.
 * The back end's flags, family, revision and pitch alignment are stored before InitFromConfig
 * runs. Once the output has been cleared, a failure leaves its library pointer null, and a back
 * end that was already made is deleted.
 */
#include "ElementLib.h"
#include "Library.h"
#include "Object.h"
#include "TiledLibA.h"
#include "TiledLibB.h"

namespace SurfaceAddr {
inline namespace Lib {
namespace {

uint32_t ConfigFromCreationFlags(uint32_t flags) {
    constexpr uint32_t kMap[][2] = {
        {1u << 0, ConfigBit::RoundCubePow2},    {1u << 1, ConfigBit::CheckRecordSizes},
        {1u << 2, ConfigBit::UseTileIndex},     {1u << 3, ConfigBit::OlderBackEnd},
        {1u << 4, ConfigBit::OlderSurfaceInfo}, {1u << 5, ConfigBit::PadMetaSlices},
        {1u << 6, ConfigBit::KeepThick},
    };
    // Creation flags outside the map are ignored, and bits in Cleared are dropped even when
    // requested.
    uint32_t config = 0;
    for (const auto& [creation, bit] : kMap) {
        if ((flags & creation) != 0) {
            config |= bit;
        }
    }
    return config & ~ConfigBit::Cleared;
}

Object* MakeBackEnd(const CreateInput& input, const ClientFields& fields) {
    if (input.chipClass == ChipClassNewest && (input.family == 141 || input.family == 142)) {
        return ClientObject::Make<Library>(fields);
    }
    if (input.chipClass == ChipClassOlder) {
        if (input.family == 110) {
            return ClientObject::Make<TiledLibA>(fields);
        }
        if (input.family == 120 || input.family == 125 || input.family == 130 || input.family == 135) {
            return ClientObject::Make<TiledLibB>(fields);
        }
    }
    // Reached for an unsupported pair of class and family. CreateLibrary sees the same null when
    // the allocation fails and reports Failed for both.
    return nullptr;
}

} // namespace

Result CreateLibrary(const CreateInput* input, CreateOutput* output) {
    if (input == nullptr || output == nullptr) {
        return Result::InvalidInput;
    }
    // Only creation flag bit 1 turns the size check on. On a mismatch, library is the one output
    // field written.
    if ((input->flags & (1u << 1)) != 0 && (input->size != CreateInputSize || output->size != CreateOutputSize)) {
        output->library = nullptr;
        return Result::RecordSizeMismatch;
    }
    output->library = nullptr;
    output->equationCount = 0;
    output->equations = nullptr;
    if (input->alloc == nullptr || input->free == nullptr) {
        return Result::Failed;
    }
    const ClientFields fields{input->client, input->alloc, input->free, input->unusedCallback};
    Object* library = MakeBackEnd(*input, fields);
    if (library == nullptr) {
        return Result::Failed;
    }
    library->configFlags_ = ConfigFromCreationFlags(input->flags);
    library->internalFamily_ = library->ChipFamilyToInternal(input->family, input->revision);
    library->revision_ = input->revision;
    library->minPitchAlign_ = input->minPitchAlign == 0 ? 1 : input->minPitchAlign;

    Result result = Result::Ok;
    if (!library->InitFromConfig(*input)) {
        result = Result::BadConfiguration;
    } else {
        library->elementLib_ = ClientObject::Make<ElementLib>(fields, library);
        if (library->elementLib_ == nullptr) {
            result = Result::Failed;
        }
    }
    if (result != Result::Ok) {
        // Creating the element library is the last step that can fail, so neither failure path has
        // one to release here.
        delete library;
        return result;
    }
    output->library = library;
    output->equationCount = library->GetEquationTable(&output->equations);
    library->maxBaseAlign_ = library->MaxBaseAlignment();
    library->maxMetaBaseAlign_ = library->MaxMetaBaseAlignment();
    return Result::Ok;
}

} // namespace Lib
} // namespace SurfaceAddr
