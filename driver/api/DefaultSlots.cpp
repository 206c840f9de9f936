/*
 * Builds the functions that answer a call the object in its first argument cannot serve: they
 * report one message and do no other work. Macro lists supply the function names, and compile-time
 * rules map a slot to the object type it wanted. Templates stamp out one function per slot, since
 * a stub receives nothing that says which slot it was reached through, and tables indexed by slot
 * hold them as Entry values. The lookups near the end pick from those tables, which are filled on
 * first use and stay unchanged afterwards.
 */
#include "api/DefaultSlots.h"

#include "api/Messages.h"
#include "api/Object.h"
#include "api/TypeNames.h"

#include <array>
#include <utility>

namespace Gr {

namespace {

// The slot number is dropped here, so a name's index is its position in the list; a list entry out
// of slot order would put wrong names in the messages.
#define GR_NAME_OF(slot, name) #name,
constexpr const char* kCoreNames[GR_CORE_SLOT_COUNT] = {GR_CORE_SLOTS(GR_NAME_OF)};
constexpr const char* kExtensionNames[GR_EXTENSION_SLOT_COUNT] = {GR_EXTENSION_SLOTS(GR_NAME_OF)};
constexpr const char* kPresentNames[GR_PRESENT_SLOT_COUNT] = {GR_PRESENT_SLOTS(GR_NAME_OF)};
#undef GR_NAME_OF

// What an invalid-type stub names: the first parameter, its expected type,
// and whether the function returns a result.
struct Expected {
    const char* parameter;
    uint32_t type;
    bool hasResult;
};

constexpr Expected kDevice{"device", 0x20901, true};
constexpr Expected kQueue{"queue", 0x20902, true};
constexpr Expected kMemory{"mem", 0x20903, true};
constexpr Expected kCmdBufferResult{"cmdBuffer", 0x20912, true};
constexpr Expected kCmdBufferRecord{"cmdBuffer", 0x20912, false};
constexpr Expected kNone{nullptr, 0, false};

// The tests cover separate slots, and a slot matching none of them counts as a device function:
// slot 5 ends at kDevice, while slot 10 lies in 9 to 12 and gives kMemory. A new slot whose first
// parameter is not a device needs a case here.
constexpr Expected CoreExpected(uint32_t slot) {
    if (slot == 2 || slot == 3 || slot == 4 || slot == 26 || slot == 27) {
        return kQueue;
    }
    if (slot >= 9 && slot <= 12) {
        return kMemory;
    }
    if (slot == 23) {
        return {"fence", 0x20913, true};
    }
    if (slot >= 29 && slot <= 31) {
        return {"event", 0x20915, true};
    }
    if (slot == 33) {
        return {"queryPool", 0x20916, true};
    }
    if (slot == 36) {
        return {"image", 0x20904, true};
    }
    // Of these seven slots, 47 and 48 return a result; for 49 to 53 the comparison gives false.
    if (slot >= 47 && slot <= 53) {
        return {"descriptorSet", 0x2090C, slot <= 48};
    }
    if (slot >= 60 && slot <= 62) {
        return kCmdBufferResult;
    }
    if (slot >= 63 && slot <= 99) {
        return kCmdBufferRecord;
    }
    if (slot == 19 || slot == 20 || slot == 21 || slot == 43 || slot == 102) {
        return kNone;
    }
    return kDevice;
}

// Same scheme as CoreExpected. The display slots have gaps: 50 is a queue function between two
// display ones, and 30 and 33 fall through to the device.
constexpr Expected ExtensionExpected(uint32_t slot) {
    if (slot == 22 || slot == 37 || slot == 44 || slot == 50) {
        return kQueue;
    }
    if (slot == 2 || (slot >= 9 && slot <= 21) || (slot >= 38 && slot <= 43)) {
        return kCmdBufferRecord;
    }
    if (slot == 1) {
        return {"palette", 0x320900, true};
    }
    if (slot >= 6 && slot <= 8) {
        return {"perfExperiment", 0x420900, true};
    }
    if ((slot >= 26 && slot <= 29) || slot == 31 || slot == 32 || slot == 34 || slot == 49 || slot == 51) {
        return {"display", 0x310900, true};
    }
    return kDevice;
}

constexpr Expected PresentExpected(uint32_t slot) {
    if (slot == 1) {
        return kQueue;
    }
    if (slot >= 3 && slot <= 8) {
        return {"display", 0x210900, true};
    }
    return kDevice;
}

uint32_t TypeOf(GR_OBJECT handle) { return ObjectOf(handle)->GetType(); }

GR_RESULT ReportInvalidType(GR_OBJECT handle, const Expected& e, const char* function) {
    GR_REPORT_ERROR(handle, 11,
                    "The %s has an invalid object type in %s. The expected object type is %s, however a %s object is "
                    "used.",
                    e.parameter, function, ObjectTypeName(e.type), ObjectTypeName(TypeOf(handle)));
    return GR_RESULT_ERROR_INVALID_OBJECT_TYPE;
}

// Slot is a template argument so that the expected type and the name are bound at compile time;
// the handle is the one argument the stub takes.
template <uint32_t Slot> GR_RESULT CoreInvalid(GR_OBJECT handle) {
    return ReportInvalidType(handle, CoreExpected(Slot), kCoreNames[Slot]);
}
template <uint32_t Slot> GR_RESULT ExtensionInvalid(GR_OBJECT handle) {
    return ReportInvalidType(handle, ExtensionExpected(Slot), kExtensionNames[Slot]);
}
template <uint32_t Slot> GR_RESULT PresentInvalid(GR_OBJECT handle) {
    return ReportInvalidType(handle, PresentExpected(Slot), kPresentNames[Slot]);
}

// Returns nothing, unlike the other stubs, because recording functions give their caller no
// result; the message is the only sign of the refusal. Extension selects the name table, Dma the
// queue type in the text.
template <uint32_t Slot, bool Extension, bool Dma> void QueueTypeUnavailable(GR_OBJECT handle) {
    GR_REPORT_ERROR(handle, 195, "%s is unavailable for command buffers built for %s queue type.",
                    Extension ? kExtensionNames[Slot] : kCoreNames[Slot],
                    Dma ? "GR_EXT_QUEUE_DMA" : "GR_QUEUE_COMPUTE");
}

template <uint32_t Slot> GR_RESULT TimerUnsupported(GR_OBJECT handle) {
    GR_REPORT_ERROR(handle, 380, "The function %s is not supported by timer queues.", kCoreNames[Slot]);
    return GR_RESULT_ERROR_INVALID_QUEUE_TYPE;
}

GR_RESULT NonTimerDelay(GR_OBJECT handle) {
    GR_REPORT_ERROR(handle, 379, "The function %s is not supported by non-timer queues.", "grQueueDelay");
    return GR_RESULT_ERROR_INVALID_QUEUE_TYPE;
}

template <template <uint32_t> class Pick, size_t... I> constexpr auto TableOf(std::index_sequence<I...>) {
    return std::array<Entry, sizeof...(I)>{Pick<static_cast<uint32_t>(I)>::Get()...};
}

// The wrapper is needed because TableOf takes a class template with one uint32_t parameter, which
// a function template cannot be.
template <uint32_t S> struct PickCore {
    static Entry Get() { return AsEntry(&CoreInvalid<S>); }
};
template <uint32_t S> struct PickExtension {
    static Entry Get() { return AsEntry(&ExtensionInvalid<S>); }
};
template <uint32_t S> struct PickPresent {
    static Entry Get() { return AsEntry(&PresentInvalid<S>); }
};
template <uint32_t S> struct PickCoreCompute {
    static Entry Get() { return AsEntry(&QueueTypeUnavailable<S, false, false>); }
};
template <uint32_t S> struct PickCoreDma {
    static Entry Get() { return AsEntry(&QueueTypeUnavailable<S, false, true>); }
};
template <uint32_t S> struct PickExtensionCompute {
    static Entry Get() { return AsEntry(&QueueTypeUnavailable<S, true, false>); }
};
template <uint32_t S> struct PickExtensionDma {
    static Entry Get() { return AsEntry(&QueueTypeUnavailable<S, true, true>); }
};

// The table is a local static, one for each Pick and N. C++ makes its first initialization
// thread-safe, so callers need no lock and may keep the reference.
template <template <uint32_t> class Pick, size_t N> const std::array<Entry, N>& Stubs() {
    static const std::array<Entry, N> table = TableOf<Pick>(std::make_index_sequence<N>());
    return table;
}

// Both ends of a range count, so a lone slot is written as {64, 64}.
bool InList(uint32_t slot, std::initializer_list<std::pair<uint32_t, uint32_t>> ranges) {
    for (const auto& [first, last] : ranges) {
        if (slot >= first && slot <= last) {
            return true;
        }
    }
    return false;
}

// Slot 70 falls between 67-68 and 71-74, so compute has no stub for it, while the DMA range 63-76
// covers it. The numbers must follow the slot lists if those are ever renumbered.
bool CoreComputeUnavailable(uint32_t s) { return InList(s, {{64, 64}, {67, 68}, {71, 74}, {81, 81}, {86, 87}}); }
bool CoreDmaUnavailable(uint32_t s) { return InList(s, {{63, 76}, {81, 81}, {84, 87}, {90, 92}, {95, 97}}); }
bool ExtensionComputeUnavailable(uint32_t s) { return InList(s, {{2, 2}, {9, 12}}); }
bool ExtensionDmaUnavailable(uint32_t s) { return InList(s, {{2, 2}, {9, 12}, {17, 21}}); }

} // namespace

const char* CoreSlotName(uint32_t slot) { return slot < GR_CORE_SLOT_COUNT ? kCoreNames[slot] : "UNKNOWN"; }
const char* ExtensionSlotName(uint32_t slot) {
    return slot < GR_EXTENSION_SLOT_COUNT ? kExtensionNames[slot] : "UNKNOWN";
}
const char* PresentSlotName(uint32_t slot) { return slot < GR_PRESENT_SLOT_COUNT ? kPresentNames[slot] : "UNKNOWN"; }

// Unlike the name lookups, these three index without a range check, so the slot must be below the
// table's count.
Entry CoreInvalidTypeStub(uint32_t slot) { return Stubs<PickCore, GR_CORE_SLOT_COUNT>()[slot]; }
Entry ExtensionInvalidTypeStub(uint32_t slot) { return Stubs<PickExtension, GR_EXTENSION_SLOT_COUNT>()[slot]; }
Entry PresentInvalidTypeStub(uint32_t slot) { return Stubs<PickPresent, GR_PRESENT_SLOT_COUNT>()[slot]; }

// The list is tested before the table is indexed; slot 77, for example, is in neither list and
// gives null for both queue types.
Entry CoreQueueTypeUnavailableStub(uint32_t slot, bool dma) {
    if (dma) {
        return CoreDmaUnavailable(slot) ? Stubs<PickCoreDma, GR_CORE_SLOT_COUNT>()[slot] : nullptr;
    }
    return CoreComputeUnavailable(slot) ? Stubs<PickCoreCompute, GR_CORE_SLOT_COUNT>()[slot] : nullptr;
}

Entry ExtensionQueueTypeUnavailableStub(uint32_t slot, bool dma) {
    if (dma) {
        return ExtensionDmaUnavailable(slot) ? Stubs<PickExtensionDma, GR_EXTENSION_SLOT_COUNT>()[slot] : nullptr;
    }
    return ExtensionComputeUnavailable(slot) ? Stubs<PickExtensionCompute, GR_EXTENSION_SLOT_COUNT>()[slot] : nullptr;
}

// A runtime slot cannot be a template argument, so the switch spells out the three instantiations.
Entry TimerQueueUnsupportedStub(uint32_t coreSlot) {
    switch (coreSlot) {
    case 2: return AsEntry(&TimerUnsupported<2>);
    case 3: return AsEntry(&TimerUnsupported<3>);
    case 4: return AsEntry(&TimerUnsupported<4>);
    default: return nullptr;
    }
}

Entry NonTimerQueueDelayStub() { return AsEntry(&NonTimerDelay); }

GR_RESULT DestroyRefusedStub(GR_OBJECT handle) {
    GR_REPORT_ERROR(handle, 287, "An object of %s type cannot be destroyed with grDestroyObject.",
                    ObjectTypeName(TypeOf(handle)));
    return GR_RESULT_ERROR_INVALID_OBJECT_TYPE;
}

GR_RESULT BindRefusedStub(GR_OBJECT handle) {
    GR_REPORT_ERROR(handle, 163, "Memory binding to %s object isn't supported.", ObjectTypeName(TypeOf(handle)));
    return GR_RESULT_ERROR_INVALID_OBJECT_TYPE;
}

GR_RESULT NotAPipelineStub(GR_OBJECT handle) {
    GR_REPORT_ERROR(handle, 289, "The %s object type must be a pipeline in %s.", "pipeline", "grStorePipeline");
    return GR_RESULT_ERROR_INVALID_OBJECT_TYPE;
}

// From here on the object has an acceptable type but refuses the operation, hence an unavailable
// result instead of an invalid-type one.
GR_RESULT FreeRefusedStub(GR_OBJECT handle) {
    GR_REPORT_ERROR(handle, 290, "Unable to free internal memory object.");
    return GR_RESULT_ERROR_UNAVAILABLE;
}

GR_RESULT OpenedPriorityRefusedStub(GR_OBJECT handle) {
    GR_REPORT_ERROR(handle, 524, "The priority of opened memory can't be changed.");
    return GR_RESULT_ERROR_UNAVAILABLE;
}

GR_RESULT InternalPriorityRefusedStub(GR_OBJECT handle) {
    GR_REPORT_ERROR(handle, 525, "The priority of internal memory can't be changed.");
    return GR_RESULT_ERROR_UNAVAILABLE;
}

GR_RESULT OpenedMapRefusedStub(GR_OBJECT handle) {
    GR_REPORT_ERROR(handle, 522, "Opened GPU memory cannot be mapped.");
    return GR_RESULT_ERROR_UNAVAILABLE;
}

GR_RESULT InternalMapRefusedStub(GR_OBJECT handle) {
    GR_REPORT_ERROR(handle, 523, "Internal GPU memory cannot be mapped.");
    return GR_RESULT_ERROR_UNAVAILABLE;
}

} // namespace Gr
