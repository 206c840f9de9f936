/*
 * Keeps a lazily built picture of the machine: GPUs, displays, switchable graphics, driver
 * package, LED cube and the last game reported. Most getters take lock_, refuse with a fallback
 * while paused, then call an Ensure method that fills the cache they read. Events work the other
 * way: OnEvent marks caches as dirty or stale and posts a notice, and the next getter pays for the
 * rebuild. gpus_ is keyed by bdf while gpuOrder_ keeps the library's order, and the display cache
 * is built from both. The methods call one another with lock_ held, so the lock has to be
 * recursive.
 */
#include "SystemServices.h"

#include <QCoreApplication>
#include <QStringList>
#include <windows.h>

#include <algorithm>
#include <cstring>

#include "ComponentId.h"
#include "DisplayLibrary.h"
#include "ErrorFlags.h"
#include "EventIds.h"
#include "EventManager.h"
#include "Logger.h"
#include "RegistryConfig.h"
#include "RegistryUtils.h"
#include "ServiceLocator.h"
#include "SystemUtils.h"
#include "oxl/oxl.h"

namespace Core {

namespace {

constexpr int kComponent = system_services_component;
constexpr uint32_t kGameInfoEvent = 0x406;
// Room for sixteen 128-byte EDID blocks; ReadEdid stops once this many bytes are filled.
constexpr int kEdidBufferBytes = 2048;
// The device interface class of display adapters.
const GUID kDisplayAdapterInterface = {0x5B45201D, 0xF2F2, 0x4F3B, {0x85, 0xBB, 0x30, 0xFF, 0x1F, 0x95, 0x35, 0x99}};

using AdapterInfoFn = int (*)(void*, int, int*, void**);
using TandemrixX2Fn = int (*)(void*, int, const OxlTandemrixCombination*, OxlTandemrixInfo*);
using TandemrixCapsFn = int (*)(void*, int, int*, int*, OxlTandemrixCombination**);
using AspectsFn = int (*)(void*, int, char*, int);
using FamilyFn = int (*)(void*, int, int*, int*);
using ClockvaneCapsFn = int (*)(void*, int, int*, int*, int*);
using IntOfAdapterFn = int (*)(void*, int, int*);
using IntOfContextFn = int (*)(void*, int*);
using ContextFn = int (*)(void*);
using AdapterFn = int (*)(void*, int);
using JuxtralFn = int (*)(void*, int*, OxlPciLocation*, int*, OxlPciLocation**);
using DisplayInfoFn = int (*)(void*, int, int*, OxlDisplayInfo**, int);
using EdidFn = int (*)(void*, int, int, OxlEdidData*);
using OmnipakFn = int (*)(void*, int, int*, int*, int*);
using RegStringGetFn = int (*)(void*, int, int, const char*, const char*, int, char*);
using RegStringSetFn = int (*)(void*, int, int, const char*, const char*, int, const char*);

// The compiler cannot check Fn against the entry, so the alias must match the library's real
// signature. Callers test the result for null before calling through it.
template <typename Fn> Fn Entry(OxlEntry which) { return DisplayLibrary::Get<Fn>(which); }

// While this flag is set, the GPU and display caches are not rebuilt and keep whatever they hold.
bool LibraryUnusable() { return ServiceLocator::GetErrorFlags()->IsSet(2); }

// Writes two lowercase digits per byte, high half first, so 0x4C becomes "4c". A count of zero or
// less gives an empty string; the clamp keeps a negative count from turning into a huge
// reservation.
std::string Hex(const unsigned char* bytes, int count) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(static_cast<size_t>(std::max(count, 0)) * 2);
    for (int i = 0; i < count; ++i) {
        text.push_back(digits[bytes[i] >> 4]);
        text.push_back(digits[bytes[i] & 0xF]);
    }
    return text;
}

// Library text fields have a fixed size and may fill the whole array without a terminator, so the
// length is bounded by N.
template <size_t N> std::string Field(const char (&text)[N]) { return std::string(text, strnlen(text, N)); }

// Whether the combination's active state holds and links the adapter.
bool CombinationLinks(void* context, int otherAdapter, const OxlTandemrixCombination& combination, int adapter) {
    auto get = Entry<TandemrixX2Fn>(OxlEntry::Adapter_TandemrixX2_Get);
    OxlTandemrixInfo info{};
    // A missing entry point or a failed read counts as not linked.
    if (!get || get(context, otherAdapter, &combination, &info) != 0) return false;
    if (info.supported != 1 || info.state != 1) return false;
    // The count comes from the library, so it is clamped before it bounds the walk: a 5 reads
    // three entries, a -1 reads none.
    const int linked = std::clamp(combination.linkedCount, 0, 3);
    for (int i = 0; i < linked; ++i)
        if (combination.adapters[i] == adapter) return true;
    return false;
}

// The combinations of an adapter; freed by the caller.
int Combinations(void* context, int adapter, OxlTandemrixCombination** list) {
    auto caps = Entry<TandemrixCapsFn>(OxlEntry::Adapter_Tandemrix_Caps);
    int preferred = 0;
    int count = 0;
    *list = nullptr;
    // Only a negative result is a failure here. The list may be set even then, which is why the
    // caller frees it whatever count comes back.
    if (!caps || caps(context, adapter, &preferred, &count, list) < 0) return 0;
    // A null list forces the count to 0 whatever the library reported, so callers can index the
    // list without testing it.
    return *list ? std::max(count, 0) : 0;
}

} // namespace

// The lock must be ready before any other method runs, since nearly all of them take it.
SystemServices::SystemServices() { lock_.Initialize(); }

SystemServices::~SystemServices() { lock_.Close(); }

// Does nothing when there is no event manager. Unsubscribe passes the same component, event and
// object to undo it.
void SystemServices::Subscribe(uint32_t eventId) {
    if (EventManager* events = ServiceLocator::GetEventManager()) events->RegisterForEvent(kComponent, eventId, this);
}

void SystemServices::Unsubscribe(uint32_t eventId) {
    if (EventManager* events = ServiceLocator::GetEventManager()) events->UnregisterForEvent(kComponent, eventId, this);
}

// Only the game event is subscribed here. The others follow when EnsureGPUCache,
// EnsureDisplayCache or DetectLedCube first gets to them.
int SystemServices::Initialize() {
    Subscribe(kGameInfoEvent);
    return 0;
}

// Fills the caches in one hold of the lock. The result is true only when the OS type was read, at
// least one GPU was found and the switchable graphics query has run; displays and the LED cube
// have no say in it.
bool SystemServices::Preload() {
    ScopedLock guard(&lock_);
    GetOSType();
    Is64bitOS();
    // Asked before the GPU pass, so an external adapter found there can still turn the answer to
    // true.
    IsDetachableGraphics();
    EnsureGPUCache();
    EnsureSwitchableGraphicsInfo();
    EnsureDisplayCache();
    DetectLedCube();
    return !osTypeUnread_ && !gpus_.empty() && !jxUnread_;
}

// Undoes just the subscriptions that were made, as recorded by the flags, then puts the caches
// back to unread so that a later use starts over.
void SystemServices::Destroy() {
    ScopedLock guard(&lock_);
    Unsubscribe(kGameInfoEvent);
    if (subscribedPause_) Unsubscribe(QK_EVENT_OWB_PAUSE);
    if (subscribedDeviceChanges_) {
        Unsubscribe(WM_DEVICECHANGE);
        Unsubscribe(WM_DISPLAYCHANGE);
    }
    if (subscribedHotplug_) Unsubscribe(QK_EVENT_GD_HOTPLUG);
    // Cleared along with the subscriptions; a flag left set would keep a later rebuild from
    // subscribing again.
    subscribedPause_ = subscribedDeviceChanges_ = subscribedHotplug_ = false;
    osTypeUnread_ = jxUnread_ = omnipakUnread_ = ykdUnread_ = hybridUnread_ = true;
    // -1 stands for no GPU.
    powerSavingBdf_ = highPerfBdf_ = ykdCapableBdf_ = -1;
    ClearGPUCache();
    ClearDisplayCache();
    // Set directly instead of through the Mark methods, so that no dirty events are posted during
    // destruction.
    gpusDirty_ = displaysDirty_ = true;
}

// Marks everything dirty on the way in, so that whatever changes during the pause is picked up by
// the first getter after Unpause.
void SystemServices::Pause() {
    ScopedLock guard(&lock_);
    paused_ = true;
    DisplayLibrary::SetDirty();
    MarkGPUsDirty();
    MarkDisplaysDirty();
}

// Reads nothing itself; the caches were already marked by Pause and are rebuilt on demand.
void SystemServices::Unpause() {
    ScopedLock guard(&lock_);
    paused_ = false;
}

int SystemServices::GetId() { return kComponent; }

// Either pointer may be null; those given are zeroed.
void SystemServices::QueryRestoreToFactory(int* flags, int* asyncId) {
    if (flags) *flags = 0;
    if (asyncId) *asyncId = 0;
}

// Posts the event only on the change from clean to dirty: two display changes in a row, with no
// rebuild between them, give one notice. Takes no lock of its own, so the caller must hold lock_.
void SystemServices::MarkGPUsDirty() {
    if (gpusDirty_) return;
    gpusDirty_ = true;
    if (EventManager* events = ServiceLocator::GetEventManager()) events->PostEvent(QK_EVENT_GPUS_DIRTY, 0, 0);
}

// Follows the same single-notice rule and also expects lock_ to be held; EnsureDisplayCache clears
// the flag.
void SystemServices::MarkDisplaysDirty() {
    if (displaysDirty_) return;
    displaysDirty_ = true;
    if (EventManager* events = ServiceLocator::GetEventManager()) events->PostEvent(QK_EVENT_DISPLAYS_DIRTY, 0, 0);
}

// Records what changed and leaves the rebuilding to the getters. The result is 0 for every event,
// null arguments included.
int SystemServices::OnEvent(const EventArgs* args) {
    if (!args) return 0;
    switch (args->eventId) {
    case WM_DISPLAYCHANGE: {
        ScopedLock guard(&lock_);
        DisplayLibrary::SetDirty();
        MarkGPUsDirty();
        MarkDisplaysDirty();
        break;
    }
    case WM_DEVICECHANGE: {
        // Other device change codes say nothing about a device coming or going and are dropped.
        if (args->wParam != DBT_DEVICEARRIVAL && args->wParam != DBT_DEVICEREMOVECOMPLETE) break;
        {
            ScopedLock guard(&lock_);
            // Set for any arrival or removal, ahead of the tests below, because those leave early
            // for every device that is not a display adapter.
            ledCubeRecheck_ = true;
        }
        const auto* header = reinterpret_cast<const DEV_BROADCAST_HDR*>(args->lParam);
        // The class GUID lies before dbcc_name, so a block at least that long is safe to compare;
        // a shorter one would put the read past its end.
        if (!header || header->dbch_devicetype != DBT_DEVTYP_DEVICEINTERFACE ||
            header->dbch_size < offsetof(DEV_BROADCAST_DEVICEINTERFACE_W, dbcc_name))
            break;
        const auto* device = reinterpret_cast<const DEV_BROADCAST_DEVICEINTERFACE_W*>(header);
        if (std::memcmp(&device->dbcc_classguid, &kDisplayAdapterInterface, sizeof(GUID)) != 0) break;
        // Taken before the wait, so no getter on another thread can rebuild from the old adapter
        // list during it.
        ScopedLock guard(&lock_);
        // A removed adapter takes a moment to leave the library's list.
        if (args->wParam == DBT_DEVICEREMOVECOMPLETE) Sleep(1000);
        DisplayLibrary::SetDirty();
        MarkGPUsDirty();
        MarkDisplaysDirty();
        // An adapter that came or went can change the answer of IsDetachableGraphics, so it is
        // asked again.
        detachableUnread_ = true;
        break;
    }
    case kGameInfoEvent: RecieveGameInfo(args); break;
    case QK_EVENT_GD_HOTPLUG: {
        ScopedLock guard(&lock_);
        // A hotplug touches displays only; the GPU table stays valid.
        MarkDisplaysDirty();
        break;
    }
    case QK_EVENT_OWB_PAUSE: {
        ScopedLock guard(&lock_);
        // The GPU records stay and only their multi-GPU state goes stale, to be read again by
        // RefreshMultiGpuState. The event is posted if at least one GPU was still fresh, so a
        // repeat before any getter runs posts nothing. gpusDirty_ is left alone, which avoids a
        // full rebuild.
        bool anyFresh = false;
        for (auto& [bdf, gpu] : gpus_) {
            anyFresh = anyFresh || !gpu.multiGpuStateStale;
            gpu.multiGpuStateStale = true;
        }
        if (anyFresh)
            if (EventManager* events = ServiceLocator::GetEventManager()) events->PostEvent(QK_EVENT_GPUS_DIRTY, 0, 0);
        MarkDisplaysDirty();
        break;
    }
    default: break;
    }
    return 0;
}

void SystemServices::RecieveGameInfo(const EventArgs* args) {
    // The event carries a WM_COPYDATA style record: lParam points to the structure and lpData to
    // the game data.
    const auto* record = reinterpret_cast<const COPYDATASTRUCT*>(args->lParam);
    if (!record || !record->lpData) return;
    ScopedLock guard(&lock_);
    // Parsed into a local first, so a record that FromRecord refuses leaves the previous gameInfo_
    // intact.
    GameInfo received;
    if (!GameInfo::FromRecord(record->lpData, record->cbData, &received)) return;
    gameInfo_ = received;
    // Building the long line below is skipped when nobody would read it.
    if (!Logger::IsEnabled()) return;
    const QString line =
        QStringLiteral("RecieveGameInfo: AppName: %1 ** FullPath: %2 ** SteamId: %3 ** uPlayID: %4 ** DesktopTL: (%5, "
                       "%6) ** Desktop: (%7 x %8) ** InGame: %9 ** AppId: %10 ** IsBorderlessFullScreen: %11")
            .arg(QString::fromUtf16(gameInfo_.AppName), QString::fromUtf16(gameInfo_.FullPath))
            .arg(gameInfo_.SteamId)
            .arg(gameInfo_.uPlayID)
            .arg(gameInfo_.desktopLeft)
            .arg(gameInfo_.desktopTop)
            .arg(gameInfo_.desktopWidth)
            .arg(gameInfo_.desktopHeight)
            .arg(gameInfo_.InGame ? QStringLiteral("Yes") : QStringLiteral("No"))
            .arg(gameInfo_.AppId)
            .arg(gameInfo_.IsBorderlessFullScreen ? QStringLiteral("Yes") : QStringLiteral("No"));
    Logger::LogDebugString(kComponent, line);
}

// Logs the refused getter and returns true, upon which the getter returns its own fallback: a
// cached value for some, an empty or neutral one for others. Reads paused_, so it is called with
// lock_ held.
bool SystemServices::RefusedWhilePaused(const wchar_t* getter) {
    if (!paused_) return false;
    Logger::LogError(kComponent, L"SystemServices::%ls called while Paused", getter);
    return true;
}

// Both containers must be emptied together: each bdf in gpuOrder_ is looked up with gpus_.at,
// which throws when the entry is gone.
void SystemServices::ClearGPUCache() {
    gpus_.clear();
    gpuOrder_.clear();
}

void SystemServices::ClearDisplayCache() { displays_.clear(); }

// Rebuilds an empty or dirty table: one pass over the adapter list creates a GPUInfo per bdf, then
// come the subscriptions, the error flags and the restore of power-management defaults. A rebuild
// invalidates references and iterators into gpus_, so callers must look a GPU up after this call,
// not before it.
void SystemServices::EnsureGPUCache() {
    ScopedLock guard(&lock_);
    // The switchable query at the end of a rebuild reads the table again: an
    // empty table would otherwise rebuild itself without end.
    if ((!gpus_.empty() && !gpusDirty_) || rebuildingGpus_ || LibraryUnusable()) return;
    rebuildingGpus_ = true;
    ClearGPUCache();
    void* context = DisplayLibrary::GetRefreshedContext();
    // The extended list is preferred because it alone carries the bits that tell an external
    // adapter; the older call is the fallback.
    auto list = Entry<AdapterInfoFn>(OxlEntry::Adapter_AdapterInfoX4_Get);
    const bool extended = list != nullptr;
    if (!list) list = Entry<AdapterInfoFn>(OxlEntry::Adapter_AdapterInfoX3_Get);
    // The extended records are longer: the list is walked with their size.
    const size_t stride = extended ? sizeof(OxlAdapterRecordX4) : sizeof(OxlAdapterRecord);
    int count = 0;
    void* records = nullptr;
    bool restoredPresent = false;
    if (list && list(context, -1, &count, &records) == 0 && records) {
        const char* entries = static_cast<const char*>(records);
        context = DisplayLibrary::GetContext();
        for (int i = 0; i < count; ++i) {
            const char* at = entries + static_cast<size_t>(i) * stride;
            // Both record kinds are read through the shorter type, which relies on the extended
            // one starting with the same fields.
            const OxlAdapterRecord& e = *reinterpret_cast<const OxlAdapterRecord*>(at);
            // Records of other vendors never enter the table.
            if (e.vendorId != QvxVendorId) continue;
            const int32_t bdf = MakeBDF(e.bus, e.device, e.function);
            // Several records can share a bdf. The first creates the GPU and gives its
            // adapterIndex; later ones only add to adapterIndices. Records with indices 0, 1 and 2
            // on one bdf become a single GPU with adapterIndex 0 and the indices 0, 1 and 2.
            auto found = gpus_.find(bdf);
            if (found == gpus_.end()) {
                OxlTandemrixInfo multi{};
                auto x2 = Entry<TandemrixX2Fn>(OxlEntry::Adapter_TandemrixX2_Get);
                // Kept apart from the values read, so that a failed call counts as neither
                // supported nor enabled.
                const bool multiRead = x2 && x2(context, e.adapterIndex, nullptr, &multi) == 0;
                char aspects[4096] = {};
                auto aspectsGet = Entry<AspectsFn>(OxlEntry::Adapter_Aspects_Get);
                // A failed read may leave partial text behind, so it is cut to an empty string.
                if (!aspectsGet || aspectsGet(context, e.adapterIndex, aspects, sizeof aspects) != 0) aspects[0] = 0;
                // Guarantees an end to the text even if the library filled the whole buffer.
                aspects[sizeof aspects - 1] = 0;
                int types = 0, valid = 0;
                auto family = Entry<FamilyFn>(OxlEntry::Adapter_ASICFamilyType_Get);
                // Both are reset on failure, so that half-written values do not reach the
                // classification below.
                if (!family || family(context, e.adapterIndex, &types, &valid) != 0) types = valid = 0;
                int supported = 0, enabled = 0, version = 0;
                auto tuning = Entry<ClockvaneCapsFn>(OxlEntry::Clockvane_Caps);
                const bool tunable =
                    tuning && tuning(context, e.adapterIndex, &supported, &enabled, &version) == 0 && supported != 0;
                bool external = false;
                if (extended) {
                    const auto& x4 = *reinterpret_cast<const OxlAdapterRecordX4*>(at);
                    // External when a bit is set in both value and mask: value 0x5 with mask 0x4
                    // gives 4 and counts, with mask 0x2 it gives 0 and does not.
                    external = (x4.infoValue & x4.infoMask) > 0;
                }
                // One external adapter settles the question for IsDetachableGraphics, which then
                // skips the library until a device change marks the answer unread.
                if (external) {
                    detachable_ = true;
                    detachableUnread_ = false;
                }
                GPUInfo gpu(QvxVendorId, bdf, multiRead && multi.supported == 1, tunable, multiRead && multi.state == 1,
                            e.adapterIndex, e.present, external, aspects, GPUInfo::AsicKindOf(types, valid),
                            GPUInfo::GpuClassOf(types, valid), Field(e.adapterName), Field(e.driverPathExtension),
                            Field(e.uniqueId), {});
                // The state was queried a moment ago, so RefreshMultiGpuState need not repeat it.
                gpu.multiGpuStateStale = false;
                found = gpus_.emplace(bdf, std::move(gpu)).first;
                gpuOrder_.push_back(bdf);
                // Reached once per bdf, as only its first record gets into this branch.
                if (e.present != 0) {
                    RestoreOlmDefaults(e.adapterIndex);
                    restoredPresent = true;
                }
            }
            found->second.adapterIndices.insert(e.adapterIndex);
        }
    }
    DisplayLibrary::FreeBuffer(&records);

    // The handler of this event walks gpus_, so it is subscribed with the first table that has
    // entries. The flag keeps later rebuilds from subscribing twice.
    if (!gpus_.empty() && !subscribedPause_) {
        Subscribe(QK_EVENT_OWB_PAUSE);
        subscribedPause_ = true;
    }
    // DetectLedCube needs the same two events and shares this flag; whichever runs first
    // subscribes.
    if (!subscribedDeviceChanges_) {
        Subscribe(WM_DEVICECHANGE);
        Subscribe(WM_DISPLAYCHANGE);
        subscribedDeviceChanges_ = true;
    }
    // Flag 3 follows whether the table is empty. Flag 8 follows whether any GPU reported aspects,
    // so an empty table sets both.
    ErrorFlags* flags = ServiceLocator::GetErrorFlags();
    if (gpus_.empty())
        flags->Set(3);
    else
        flags->Clear(3);
    bool anyAspect = false;
    for (const auto& [bdf, gpu] : gpus_) anyAspect = anyAspect || !gpu.aspects.empty();
    if (!anyAspect) {
        Logger::LogError(kComponent, L"Aspects list is empty");
        flags->Set(8);
    } else {
        if (Logger::IsEnabled()) {
            for (int32_t bdf : gpuOrder_) {
                const GPUInfo& gpu = gpus_.at(bdf);
                for (int32_t code : gpu.aspects) {
                    if (code != GPUInfo::MultiVPU2 && code != GPUInfo::MultiVPU4) continue;
                    Logger::LogDebugString(kComponent, QStringLiteral("GPU %1 with name %2 support MVPU: %3")
                                                           .arg(bdf)
                                                           .arg(QString::fromStdString(gpu.GetAdapterName()))
                                                           .arg(code == GPUInfo::MultiVPU2 ? "MVPU2" : "MVPU4"));
                }
            }
        }
        flags->Clear(8);
        // Flag 9 is reconsidered only when it is already set: a compatible driver clears it, and
        // it is not raised here from a clear state.
        if (flags->IsSet(9)) {
            if (ServiceLocator::GetRegistryConfig()->IsDriverVersionCompatible())
                flags->Clear(9);
            else
                flags->Set(9);
        }
    }
    gpusDirty_ = false;

    // Fallback for when no present GPU had its defaults restored above: with jxType_ 2 on a hybrid
    // machine every GPU in the table gets the restore, present or not.
    if (!restoredPresent) {
        // While paused the last known jxType_ is used in place of a new query.
        if (paused_) {
            Logger::LogError(kComponent, L"SystemServices::GetJXType() called while Paused");
        } else {
            EnsureSwitchableGraphicsInfo();
        }
        if (jxType_ == 2 && IsHybridAI())
            for (int32_t bdf : gpuOrder_) RestoreOlmDefaults(gpus_.at(bdf).adapterIndex);
    }
    // Dropped only at the very end, so the calls that lead back here from the switchable query
    // return at once.
    rebuildingGpus_ = false;
}

// The driver keeps its power-management defaults until told to restore
// them once: "OLM" absent means never restored, "1" a restore that was cut
// short.
void SystemServices::RestoreOlmDefaults(int adapterIndex) {
    auto restore = Entry<AdapterFn>(OxlEntry::Adapter_OlmDefaults_Restore);
    auto get = Entry<RegStringGetFn>(OxlEntry::Adapter_RegValueString_Get);
    auto set = Entry<RegStringSetFn>(OxlEntry::Adapter_RegValueString_Set);
    // All three entry points are required: without the marker calls, a restore could not be
    // recorded and would be repeated.
    if (!restore || !get || !set) return;
    void* context = DisplayLibrary::GetContext();
    char value[256] = {};
    // A failed read is taken as "never restored". The marker goes to "1" before the restore and to
    // "0" after it, so a "1" found later shows that the sequence did not finish. The length 2
    // counts the digit and its terminator.
    if (get(context, adapterIndex, 1, nullptr, "OLM", sizeof value, value) != 0) {
        set(context, adapterIndex, 1, nullptr, "OLM", 2, "1");
        restore(context, adapterIndex);
        set(context, adapterIndex, 1, nullptr, "OLM", 2, "0");
    } else if (QString::fromLatin1(value, static_cast<int>(strnlen(value, sizeof value)))
                   .compare(QStringLiteral("1"), Qt::CaseInsensitive) == 0) {
        set(context, adapterIndex, 1, nullptr, "OLM", 2, "0");
    }
}

// Reads the state again only after a QK_EVENT_OWB_PAUSE made it stale. A failed read gives "not
// enabled" and still counts as fresh, so it is not retried until the next such event or rebuild.
void SystemServices::RefreshMultiGpuState(GPUInfo& gpu) {
    if (!gpu.multiGpuStateStale) return;
    OxlTandemrixInfo multi{};
    auto x2 = Entry<TandemrixX2Fn>(OxlEntry::Adapter_TandemrixX2_Get);
    gpu.multiGpuEnabled =
        x2 && x2(DisplayLibrary::GetContext(), gpu.adapterIndex, nullptr, &multi) == 0 && multi.state == 1;
    gpu.multiGpuStateStale = false;
}

// Queries the library on each call, with no cached shortcut, as long as some GPU lists the Juxtral
// aspect. jxType_ starts from 0, so each early return below means no switchable graphics.
void SystemServices::EnsureSwitchableGraphicsInfo() {
    ScopedLock guard(&lock_);
    EnsureGPUCache();
    jxUnread_ = false;
    jxType_ = 0;
    bool any = false;
    for (int32_t bdf : gpuOrder_) any = any || gpus_.at(bdf).aspects.count(GPUInfo::Juxtral);
    if (!any) return;
    auto config = Entry<JuxtralFn>(OxlEntry::Juxtral_Configuration_Get);
    int mode = 0, count = 0;
    OxlPciLocation second{};
    OxlPciLocation* list = nullptr;
    // The list is freed on this path too, since the call may have filled it and still be rejected,
    // for instance for a count of 0.
    if (!config || config(DisplayLibrary::GetContext(), &mode, &second, &count, &list) != 0 || count <= 0 || !list) {
        DisplayLibrary::FreeBuffer(reinterpret_cast<void**>(&list));
        return;
    }
    // The first entry of the list is taken as the high performance GPU.
    highPerfBdf_ = MakeBDF(list[0].bus, list[0].device, list[0].function);
    // Modes 1 and 2 become type 1 and also name the power saving GPU; modes 3 and 4 become type 2;
    // any other mode leaves the type at 0.
    if (mode == 1 || mode == 2) {
        jxType_ = 1;
        powerSavingBdf_ = MakeBDF(second.bus, second.device, second.function);
    } else if (mode == 3 || mode == 4) {
        jxType_ = 2;
    }
    DisplayLibrary::FreeBuffer(reinterpret_cast<void**>(&list));
}

bool SystemServices::IsPowerSavingSubstitute(const GPUInfo& gpu) {
    if (!paused_) EnsureSwitchableGraphicsInfo();
    if (jxType_ != 2 || gpu.bdf != powerSavingBdf_) return false;
    auto high = gpus_.find(highPerfBdf_);
    return high == gpus_.end() || high->second.present != 1;
}

// Read once and then kept until Destroy. Only product types 2 and 4 are looked into; for others
// the capability stays false and the bdf -1.
void SystemServices::EnsureMGPUYKDInfo() {
    ScopedLock guard(&lock_);
    if (!ykdUnread_) return;
    ykdCapable_ = ykdEnabled_ = ykdUnread_ = false;
    ykdCapableBdf_ = -1;
    const int product = ServiceLocator::GetRegistryConfig()->GetProductType();
    if (product != 2 && product != 4) return;
    EnsureGPUCache();
    auto caps = Entry<IntOfAdapterFn>(OxlEntry::Adapter_Caps);
    for (int32_t bdf : gpuOrder_) {
        const GPUInfo& gpu = gpus_.at(bdf);
        int value = 0;
        // Bit 0x200 means capable and ends the search, bit 0x4 tells whether it is enabled: 0x204
        // is capable and enabled, 0x200 capable but off.
        if (caps && caps(DisplayLibrary::GetContext(), gpu.adapterIndex, &value) == 0 && (value & 0x200)) {
            ykdCapable_ = true;
            ykdEnabled_ = (value & 0x4) != 0;
            ykdCapableBdf_ = bdf;
            return;
        }
        // Remembered while the search goes on: if no GPU turns out capable, the last one with this
        // aspect is reported as the bdf although ykdCapable_ stays false.
        if (gpu.aspects.count(GPUInfo::FramelockGenlock)) ykdCapableBdf_ = bdf;
    }
}

// Settles the version once, from the registry override or from the first GPU that answers. If
// neither does, it stays unread and the next call tries again.
void SystemServices::EnsureOmnipakCache() {
    ScopedLock guard(&lock_);
    if (omnipakUnread_) {
        DWORD forced = 0;
        // A nonzero value pins the version to the highest one used here, without asking the
        // library.
        if (Utilities::ReadRegistryDword(u"SOFTWARE\\Qvx\\Qk", u"ForceOmnipakToLatest", &forced, false) &&
            forced != 0) {
            omnipakVersion_ = 201850;
            omnipakUnread_ = false;
            return;
        }
    }
    if (!omnipakUnread_) return;
    EnsureGPUCache();
    auto info = Entry<OmnipakFn>(OxlEntry::Adapter_Omnipak_Info_Get);
    if (!info) return;
    for (int32_t bdf : gpuOrder_) {
        const GPUInfo& gpu = gpus_.at(bdf);
        if (gpu.vendorId != QvxVendorId) continue;
        // Year and release are folded into one number that can be compared: 2017 with release 0
        // gives 201720, 2017 with release 1 gives 201750, 2019 with release 0 gives 201830, and a
        // year before 2016 gives -1. IsDvrPossibleOnThisHardware and IsInContentUISupported
        // compare against these values.
        int year = 0, release = 0, third = 0;
        if (info(DisplayLibrary::GetContext(), gpu.adapterIndex, &year, &release, &third) != 0) continue;
        omnipakUnread_ = false;
        if (year == 2016)
            omnipakVersion_ = 201600;
        else if (year == 2017)
            omnipakVersion_ = release < 1 ? 201720 : 201750;
        else if (year >= 2018)
            omnipakVersion_ = release < 1 ? 201830 : 201850;
        else
            omnipakVersion_ = -1;
        break;
    }
    Logger::LogDebug(kComponent, L"EnsureOmnipakCache::OmnipakVerion_:%d", omnipakVersion_);
}

// Collects the EDID block by block until a read fails, a block is empty or the buffer is full.
// Returns the bytes gathered, or -1 when even the first block cannot be read or the arguments are
// unusable.
int SystemServices::ReadEdid(int adapterIndex, int logicalDisplayIndex, unsigned char* buffer, int size) {
    auto read = Entry<EdidFn>(OxlEntry::Display_EdidData_Get);
    if (!read || !buffer || size <= 0) return -1;
    int position = 0;
    for (int block = 0;; ++block) {
        OxlEdidData request{};
        request.size = sizeof request;
        request.blockIndex = block;
        if (read(DisplayLibrary::GetContext(), adapterIndex, logicalDisplayIndex, &request) != 0)
            return block == 0 ? -1 : position;
        if (request.edidSize <= 0) return position;
        // Block 1 starts again at the first extension.
        if (block == 1) position = std::min(position, 128);
        // room is above zero here, because the loop returns as soon as the buffer is full. The
        // copy takes the smallest of what was reported, what fits and what the request can hold:
        // at position 1920 of 2048, a report of 256 bytes copies at most 128.
        const int room = size - position;
        const int n = std::min({request.edidSize, room, static_cast<int>(sizeof request.data)});
        std::memcpy(buffer + position, request.data, static_cast<size_t>(n));
        position += n;
        if (position >= size) return position;
    }
}

// Rebuilds the list of connected displays, GPU by GPU in library order. An empty list counts as
// not built, so with no display connected each call asks again.
void SystemServices::EnsureDisplayCache() {
    ScopedLock guard(&lock_);
    if ((!displays_.empty() && !displaysDirty_) || LibraryUnusable()) return;
    ClearDisplayCache();
    // Must come before the loop: calls made inside it lead to EnsureGPUCache again, and a rebuild
    // there would clear the table under the references held here.
    EnsureGPUCache();
    auto info = Entry<DisplayInfoFn>(OxlEntry::Display_DisplayInfo_Get);
    for (int32_t bdf : gpuOrder_) {
        const GPUInfo& gpu = gpus_.at(bdf);
        if (paused_)
            Logger::LogError(kComponent, L"SystemServices::GetMGPUYKDEnable() called while Paused");
        else
            EnsureMGPUYKDInfo();
        // With ykdEnabled_ set, a GPU that is not present adds no displays; otherwise it is
        // queried like the rest.
        if (ykdEnabled_ && gpu.present == 0) continue;
        int count = 0;
        OxlDisplayInfo* list = nullptr;
        // A GPU whose query fails is passed over after its list is freed, so the displays of the
        // others are still collected.
        if (!info || info(DisplayLibrary::GetContext(), gpu.adapterIndex, &count, &list, 1) != 0) {
            DisplayLibrary::FreeBuffer(reinterpret_cast<void**>(&list));
            continue;
        }
        const bool substitute = IsPowerSavingSubstitute(gpu);
        for (int i = 0; list && i < count; ++i) {
            const OxlDisplayInfo& d = list[i];
            if (!(d.infoValue & OXL_DISPLAY_CONNECTED)) continue;
            unsigned char edid[kEdidBufferBytes] = {};
            // Addressed by the display's own logical adapter, which need not be the adapter the
            // list was requested for.
            const int bytes = ReadEdid(d.display.logicalAdapter, d.display.logicalDisplay, edid, sizeof edid);
            int32_t gpuId = bdf;
            int32_t vendor = gpu.vendorId;
            // The displays of a substitute are credited to the GPU behind their physical adapter.
            // If that GPU is not in the table, the vendor becomes -1.
            if (substitute) {
                gpuId = GetBDFFromAdapterIndex(d.display.physicalAdapter);
                auto owner = gpus_.find(gpuId);
                vendor = owner == gpus_.end() ? -1 : owner->second.vendorId;
            }
            DisplayIdentifier id{d.display.logicalDisplay, d.display.physicalDisplay, d.display.logicalAdapter,
                                 d.display.physicalAdapter};
            // A bdf appears once per display, so lookups by GPU have to walk the whole list. An
            // EDID that could not be read is stored as an empty string.
            displays_.emplace_back(gpuId,
                                   DisplayInfo(gpuId, vendor, id, Field(d.displayName), d.displayType, d.connectorType,
                                               d.infoValue, bytes < 1 ? std::string() : Hex(edid, bytes)));
        }
        DisplayLibrary::FreeBuffer(reinterpret_cast<void**>(&list));
    }
    // Subscribed after the first build and only once, however often the cache is rebuilt.
    if (!subscribedHotplug_) {
        Subscribe(QK_EVENT_GD_HOTPLUG);
        subscribedHotplug_ = true;
    }
    displaysDirty_ = false;
}

// Returns 4 for Windows 10 and later, 3 for 8.1, 2 for 8, 1 for 7 with Service Pack 1 and 0 for
// anything older. While paused it also returns 0, even if the type is already known.
int32_t SystemServices::GetOSType() {
    ScopedLock guard(&lock_);
    if (RefusedWhilePaused(L"GetOSType()")) return 0;
    if (osTypeUnread_) {
        // Tested from the newest down, since a newer system passes the older tests as well.
        if (IsWindowsVersionOrGreater(10, 0, 0))
            osType_ = 4;
        else if (IsWindowsVersionOrGreater(6, 3, 0))
            osType_ = 3;
        else if (IsWindowsVersionOrGreater(6, 2, 0))
            osType_ = 2;
        else if (IsWindowsVersionOrGreater(6, 1, 1))
            osType_ = 1;
        else
            osType_ = 0;
        osTypeUnread_ = false;
        Logger::LogDebug(kComponent, L"OS type: %d", osType_);
    }
    return osType_;
}

bool SystemServices::Is64bitOS() {
    ScopedLock guard(&lock_);
    // The paused fallback is true, not the cached value.
    if (RefusedWhilePaused(L"Is64bitOS()")) return true;
    if (is64BitUnread_) {
        is64Bit_ = Utilities::Is64BitWindows();
        is64BitUnread_ = false;
    }
    return is64Bit_;
}

// Remembers only an answer the library really gave. On failure it reports false but stays unread,
// so the next call asks again.
bool SystemServices::IsDetachableGraphics() {
    ScopedLock guard(&lock_);
    if (RefusedWhilePaused(L"IsDetachableGraphics()")) return true;
    if (detachableUnread_) {
        auto get = Entry<IntOfContextFn>(OxlEntry::Graphics_IsDetachableGraphicsPlatform_Get);
        int value = 0;
        if (get && !LibraryUnusable() && get(DisplayLibrary::GetContext(), &value) == 0) {
            detachable_ = value != 0;
            detachableUnread_ = false;
        } else {
            detachable_ = false;
        }
    }
    return detachable_;
}

int32_t SystemServices::GetOmnipakVersion() {
    ScopedLock guard(&lock_);
    // The cached version is still given while paused; -1 means it has not been read.
    if (RefusedWhilePaused(L"GetOmnipakVersion()")) return omnipakUnread_ ? -1 : omnipakVersion_;
    EnsureOmnipakCache();
    return omnipakVersion_;
}

// Each call outside a pause runs the query again, so the type follows a change of configuration; a
// paused call gets the last one.
int32_t SystemServices::GetJXType() {
    ScopedLock guard(&lock_);
    if (RefusedWhilePaused(L"GetJXType()")) return jxType_;
    EnsureSwitchableGraphicsInfo();
    return jxType_;
}

// Returns a copy, which stays usable after the table is rebuilt, or a default GPUInfo when the bdf
// is not in the table.
GPUInfo SystemServices::GetJXHighPerfGPU() {
    ScopedLock guard(&lock_);
    if (RefusedWhilePaused(L"GetJXHighPerfGPU()")) return GPUInfo();
    EnsureSwitchableGraphicsInfo();
    auto found = gpus_.find(highPerfBdf_);
    return found == gpus_.end() ? GPUInfo() : found->second;
}

GPUInfo SystemServices::GetJXPowerSavingGPU() {
    ScopedLock guard(&lock_);
    if (RefusedWhilePaused(L"GetJXPowerSavingGPU()")) return GPUInfo();
    EnsureSwitchableGraphicsInfo();
    auto found = gpus_.find(powerSavingBdf_);
    return found == gpus_.end() ? GPUInfo() : found->second;
}

bool SystemServices::IsHybridAI() {
    ScopedLock guard(&lock_);
    if (RefusedWhilePaused(L"IsHybridAI()")) return hybrid_;
    if (hybridUnread_) {
        auto hybrid = Entry<ContextFn>(OxlEntry::Win_IsHybridAI);
        // A missing entry point or unusable library is remembered as "not hybrid" until Destroy,
        // unlike in IsDetachableGraphics, which keeps asking.
        hybrid_ = hybrid && !LibraryUnusable() && hybrid(DisplayLibrary::GetContext()) != 0;
        hybridUnread_ = false;
    }
    return hybrid_;
}

bool SystemServices::GetMGPUYKDCapable() {
    ScopedLock guard(&lock_);
    if (RefusedWhilePaused(L"GetMGPUYKDCapable()")) return ykdCapable_;
    EnsureMGPUYKDInfo();
    return ykdCapable_;
}

// Can name a GPU even when GetMGPUYKDCapable is false, because EnsureMGPUYKDInfo also records one
// that merely has the FramelockGenlock aspect.
int32_t SystemServices::GetMGPUYKDCapableBDF() {
    ScopedLock guard(&lock_);
    if (RefusedWhilePaused(L"GetMGPUYKDCapableBDF()")) return ykdCapableBdf_;
    EnsureMGPUYKDInfo();
    return ykdCapableBdf_;
}

bool SystemServices::GetMGPUYKDEnable() {
    ScopedLock guard(&lock_);
    if (RefusedWhilePaused(L"GetMGPUYKDEnable()")) return ykdEnabled_;
    EnsureMGPUYKDInfo();
    return ykdEnabled_;
}

// Hands out copies in library order. Stale multi-GPU state is refreshed in the table first, so the
// copies and later calls agree.
std::vector<GPUInfo> SystemServices::GetGPUs() {
    ScopedLock guard(&lock_);
    if (RefusedWhilePaused(L"GetGPUs()")) return {};
    EnsureGPUCache();
    std::vector<GPUInfo> copies;
    copies.reserve(gpuOrder_.size());
    for (int32_t bdf : gpuOrder_) {
        GPUInfo& gpu = gpus_.at(bdf);
        RefreshMultiGpuState(gpu);
        copies.push_back(gpu);
    }
    return copies;
}

// An unknown bdf gives a default GPUInfo, the same as a refused call.
GPUInfo SystemServices::GetGPU(int bdf) {
    ScopedLock guard(&lock_);
    if (RefusedWhilePaused(L"GetGPU()")) return GPUInfo();
    EnsureGPUCache();
    auto found = gpus_.find(bdf);
    if (found == gpus_.end()) return GPUInfo();
    RefreshMultiGpuState(found->second);
    return found->second;
}

bool SystemServices::IsOurs(const GPUInfo& gpu) { return gpu.vendorId == QvxVendorId || IsPowerSavingSubstitute(gpu); }

// Lists the bdfs that pass the given member test, in library order; a null test keeps them all.
// The public getters built on it take lock_ and check for the pause first.
std::vector<int32_t> SystemServices::BDFsWhere(bool (SystemServices::*keep)(const GPUInfo&)) {
    EnsureGPUCache();
    std::vector<int32_t> bdfs;
    for (int32_t bdf : gpuOrder_)
        if (!keep || (this->*keep)(gpus_.at(bdf))) bdfs.push_back(bdf);
    return bdfs;
}

std::vector<int32_t> SystemServices::GetGPUsBDFs() {
    ScopedLock guard(&lock_);
    if (RefusedWhilePaused(L"GetGPUsBDFs()")) return {};
    return BDFsWhere(nullptr);
}

std::vector<int32_t> SystemServices::GetRarURIsBDFs() {
    ScopedLock guard(&lock_);
    if (RefusedWhilePaused(L"GetRarURIsBDFs()")) return {};
    return BDFsWhere(&SystemServices::IsOurs);
}

std::vector<int32_t> SystemServices::GetPresentGPUsBDFs() {
    ScopedLock guard(&lock_);
    if (RefusedWhilePaused(L"GetPresentGPUsBDFs()")) return {};
    return BDFsWhere(&SystemServices::IsPresent);
}

std::vector<int32_t> SystemServices::GetPresentRarURIsBDFs() {
    ScopedLock guard(&lock_);
    if (RefusedWhilePaused(L"GetPresentRarURIsBDFs()")) return {};
    return BDFsWhere(&SystemServices::IsOursAndPresent);
}

int32_t SystemServices::GetNumOfPresentGPUs() {
    ScopedLock guard(&lock_);
    if (RefusedWhilePaused(L"GetNumOfPresentGPUs()")) return 0;
    return static_cast<int32_t>(BDFsWhere(&SystemServices::IsPresent).size());
}

// Gives the index of the first record seen for this bdf, or -1 when the bdf is unknown.
int32_t SystemServices::GetGPUAdapterIndex(int bdf) {
    ScopedLock guard(&lock_);
    if (RefusedWhilePaused(L"GetGPUAdapterIndex()")) return -1;
    EnsureGPUCache();
    auto found = gpus_.find(bdf);
    return found == gpus_.end() ? -1 : found->second.adapterIndex;
}

int32_t SystemServices::GetBDFFromAdapterIndex(int adapterIndex) {
    ScopedLock guard(&lock_);
    if (RefusedWhilePaused(L"GetBDFFromAdapterIndex()")) return -1;
    EnsureGPUCache();
    // Compares the main index only: for a GPU with adapterIndex 0 that also lists 1 and 2, asking
    // for 2 gives -1.
    for (int32_t bdf : gpuOrder_)
        if (gpus_.at(bdf).adapterIndex == adapterIndex) return bdf;
    return -1;
}

bool SystemServices::IsGPUHeadless(int bdf) {
    ScopedLock guard(&lock_);
    if (RefusedWhilePaused(L"IsGPUHeadless")) return false;
    EnsureGPUCache();
    auto found = gpus_.find(bdf);
    auto headless = Entry<IntOfAdapterFn>(OxlEntry::Adapter_Headless_Get);
    int value = 0;
    // Any result from 0 up is accepted as an answer, and only the value 1 means headless.
    return found != gpus_.end() && headless &&
           headless(DisplayLibrary::GetContext(), found->second.adapterIndex, &value) >= 0 && value == 1;
}

bool SystemServices::IsGPUPrimary(int bdf) {
    ScopedLock guard(&lock_);
    if (RefusedWhilePaused(L"IsGPUPrimary")) return false;
    EnsureGPUCache();
    auto found = gpus_.find(bdf);
    return found != gpus_.end() && found->second.IsPrimary();
}

bool SystemServices::IsGPUMaster(int bdf) {
    ScopedLock guard(&lock_);
    if (RefusedWhilePaused(L"IsGPUMaster")) return false;
    EnsureGPUCache();
    auto found = gpus_.find(bdf);
    return found != gpus_.end() && IsGPUMaster(found->second);
}

// Linked: another GPU's active combination takes this one in.
bool SystemServices::IsGPUMaster(const GPUInfo& gpu) {
    // Does not build the GPU table itself and answers false when it is empty; the overload taking
    // a bdf calls EnsureGPUCache first.
    ScopedLock guard(&lock_);
    if (RefusedWhilePaused(L"IsGPUMaster")) return false;
    void* context = DisplayLibrary::GetContext();
    for (int32_t bdf : gpuOrder_) {
        if (bdf == gpu.bdf) continue;
        const int other = gpus_.at(bdf).adapterIndex;
        OxlTandemrixCombination* list = nullptr;
        const int count = Combinations(context, other, &list);
        bool linked = false;
        for (int i = 0; i < count && !linked; ++i) linked = CombinationLinks(context, other, list[i], gpu.adapterIndex);
        // Freed on each round before the result is looked at, so the early return leaks nothing.
        DisplayLibrary::FreeBuffer(reinterpret_cast<void**>(&list));
        if (linked) return true;
    }
    return false;
}

bool SystemServices::IsDGPU(const GPUInfo& gpu) {
    ScopedLock guard(&lock_);
    if (RefusedWhilePaused(L"IsDGPU")) return false;
    // Compares with what EnsureSwitchableGraphicsInfo last stored and starts no query of its own.
    return gpu.bdf == highPerfBdf_;
}

bool SystemServices::IsPowerSavingGPU(const GPUInfo& gpu) {
    ScopedLock guard(&lock_);
    if (RefusedWhilePaused(L"IsPowerSavingGPU")) return false;
    return gpu.bdf == powerSavingBdf_;
}

// Joins the words that apply with slashes in a fixed order, for example
// "Primary/Discrete/Switchable". An unknown bdf gives a null string. There is no refusal while
// paused, but IsGPUMaster refuses then, so "Linked" is left out.
QString SystemServices::GetGPUTypeDescription(int bdf) {
    ScopedLock guard(&lock_);
    EnsureGPUCache();
    EnsureSwitchableGraphicsInfo();
    // Looked up after both Ensure calls, because a rebuild would invalidate the iterator.
    auto found = gpus_.find(bdf);
    if (found == gpus_.end()) return QString();
    const GPUInfo& gpu = found->second;
    QStringList words;
    auto add = [&words](const char* word) { words << QCoreApplication::translate("SystemServices", word); };
    if (gpu.IsPrimary()) add("Primary");
    // "Linked" is worked out from the combinations of the other GPUs, whereas "Master" below comes
    // from this GPU's own record.
    if (IsGPUMaster(gpu)) add("Linked");
    if (gpu.IsMaster()) add("Master");
    if (gpu.gpuClass == 1) add("Integrated");
    if (gpu.gpuClass == 2) add("Discrete");
    if (jxType_ != 0 && (gpu.bdf == highPerfBdf_ || gpu.bdf == powerSavingBdf_))
        add(IsHybridAI() ? "Hybrid" : "Switchable");
    auto headless = Entry<IntOfAdapterFn>(OxlEntry::Adapter_Headless_Get);
    int value = 0;
    if (headless && headless(DisplayLibrary::GetContext(), gpu.adapterIndex, &value) == 0 && value == 1)
        add("Headless");
    if (gpu.external) add("External");
    return words.join(QLatin1Char('/'));
}

std::vector<DisplayInfo> SystemServices::GetAllDisplays() {
    ScopedLock guard(&lock_);
    if (RefusedWhilePaused(L"GetAllDisplays()")) return {};
    EnsureDisplayCache();
    std::vector<DisplayInfo> copies;
    for (const auto& [bdf, display] : displays_) copies.push_back(display);
    return copies;
}

// Filters by the vendor stored when the cache was built, which for a substitute's displays is that
// of the physical owner.
std::vector<DisplayInfo> SystemServices::GetAllQvxDisplays() {
    ScopedLock guard(&lock_);
    if (RefusedWhilePaused(L"GetAllQvxDisplays()")) return {};
    EnsureDisplayCache();
    std::vector<DisplayInfo> copies;
    for (const auto& [bdf, display] : displays_)
        if (display.vendorId == QvxVendorId) copies.push_back(display);
    return copies;
}

std::vector<DisplayInfo> SystemServices::GetGPUDisplays(int bdf) {
    ScopedLock guard(&lock_);
    if (RefusedWhilePaused(L"GetGPUDisplays()")) return {};
    EnsureDisplayCache();
    auto found = gpus_.find(bdf);
    // The displays of a substitute were filed under the GPU of their physical adapter, so the
    // search moves to the high performance bdf.
    if (found != gpus_.end() && IsPowerSavingSubstitute(found->second)) bdf = highPerfBdf_;
    std::vector<DisplayInfo> copies;
    for (const auto& [owner, display] : displays_)
        if (owner == bdf) copies.push_back(display);
    return copies;
}

DisplayInfo SystemServices::GetDisplay(const DisplayIdentifier& displayId) {
    ScopedLock guard(&lock_);
    if (RefusedWhilePaused(L"GetDisplay()")) return DisplayInfo();
    EnsureDisplayCache();
    // Only the logical display index is compared, and the first match in cache order is returned.
    for (const auto& [owner, display] : displays_)
        if (display.id.logicalDisplayIndex == displayId.logicalDisplayIndex) return display;
    return DisplayInfo();
}

// Any version from 201830 up is enough by itself. Below that, both switchable and detachable
// graphics rule it out: 201750 with jxType_ 1 gives false.
bool SystemServices::IsDvrPossibleOnThisHardware() {
    ScopedLock guard(&lock_);
    if (GetOmnipakVersion() > 201829) return true;
    if (paused_)
        Logger::LogError(kComponent, L"SystemServices::GetJXType() called while Paused");
    else
        EnsureSwitchableGraphicsInfo();
    if (jxType_ != 0) return false;
    // While paused this call answers true for detachable, so an older version ends up as not
    // possible.
    return !IsDetachableGraphics();
}

// Decided once and then served from inContentUi_. It takes DVR support, a version of at least
// 201750, a product type other than 2 and a 64-bit system; reason only serves the log line.
bool SystemServices::IsInContentUISupported() {
    ScopedLock guard(&lock_);
    if (RefusedWhilePaused(L"IsInContentUISupported()")) return false;
    if (!inContentUiUnread_) return inContentUi_;
    const wchar_t* reason = nullptr;
    if (!IsDvrPossibleOnThisHardware()) {
        reason = L"No - DVR is not supported";
        inContentUi_ = false;
    } else if (GetOmnipakVersion() > 201749) {
        if (ServiceLocator::GetRegistryConfig()->GetProductType() == 2) {
            reason = L"No - Workstation";
            inContentUi_ = false;
        } else if (Is64bitOS()) {
            reason = L"Yes";
            inContentUi_ = true;
        } else {
            reason = L"No - 32 bit OS";
            inContentUi_ = false;
        }
    } else {
        reason = L"No - Old SW";
        inContentUi_ = false;
    }
    inContentUiUnread_ = false;
    Logger::LogDebug(kComponent, L"SystemServices::IsInContentUISupported: %ls", reason);
    return inContentUi_;
}

// Returns 1 when the service is running or starting, and 0 otherwise. Every failure on the way,
// such as a service that is not installed, is logged and also gives 0.
int32_t SystemServices::GetVL7ServiceStatus() {
    ScopedLock guard(&lock_);
    if (RefusedWhilePaused(L"GetVL7ServiceStatus()")) return 0;
    // Asks only for the right to look services up; the service handle below is likewise limited to
    // querying status.
    SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ENUMERATE_SERVICE);
    if (!manager) {
        Logger::LogError(kComponent, L"SystemServices::GetVL7ServiceStatus() OpenSCManager");
        return 0;
    }
    int32_t running = 0;
    SC_HANDLE service = OpenServiceW(manager, u"AdaptiveSleepService", SERVICE_QUERY_STATUS);
    if (!service) {
        Logger::LogError(kComponent, L"SystemServices::GetVL7ServiceStatus() OpenService");
    } else {
        SERVICE_STATUS_PROCESS status{};
        DWORD needed = 0;
        if (!QueryServiceStatusEx(service, SC_STATUS_PROCESS_INFO, reinterpret_cast<LPBYTE>(&status), sizeof status,
                                  &needed)) {
            Logger::LogError(kComponent, L"SystemServices::GetVL7ServiceStatus() result == 0");
        } else {
            running = status.dwCurrentState == SERVICE_START_PENDING || status.dwCurrentState == SERVICE_RUNNING;
        }
        CloseServiceHandle(service);
    }
    CloseServiceHandle(manager);
    return running;
}

void SystemServices::DetectLedCube() {
    ScopedLock guard(&lock_);
    // A known software version lets later calls return at once until a device comes or goes. With
    // -1, no cube was found, and each call tries again.
    if (ledCube_.GetSoftwareVersion() != -1 && !ledCubeRecheck_) return;
    // Clears the marks of the previous cube before asking, since another one may hold different
    // clips.
    ledCube_.ResetClips();
    int32_t hardware = -1, software = -1, serial = -1;
    if (Utilities::Prismelo::QueryIdentity(&hardware, &software, &serial) != 0) {
        ledCube_.SetVersions(-1, -1, -1);
        ledCube_.SetConnected(false);
        Logger::LogError(kComponent, L"Prismelo is not connected or not avalable");
    } else {
        ledCube_.SetVersions(hardware, software, serial);
        ledCube_.SetConnected(true);
        Logger::LogDebug(kComponent, L"Prismelo is connected  hardwarVersion=%d, softwareVerion=%d, serialNo=%d",
                         hardware, software, serial);
    }
    if (ledCube_.IsConnected()) {
        std::vector<std::string> clips;
        if (Utilities::Prismelo::ListClips(&clips) != 0) {
            // A cube whose clips cannot be listed is treated as disconnected, but its versions
            // stay, so it is not queried again until the next device event.
            ledCube_.SetConnected(false);
            Logger::LogError(kComponent, L"No video files avalable in Prismelo");
        } else {
            for (const std::string& clip : clips) ledCube_.MarkClipPresent(clip, true);
        }
    }
    // Needed here as well as in EnsureGPUCache: ledCubeRecheck_ is set by the device change event,
    // without which a removed cube would go unnoticed.
    if (!subscribedDeviceChanges_) {
        Subscribe(WM_DEVICECHANGE);
        Subscribe(WM_DISPLAYCHANGE);
        subscribedDeviceChanges_ = true;
    }
    ledCubeRecheck_ = false;
}

// Commands go through only for a connected cube that holds the clip, the status command included.
// value matters to command 0 alone, and unknown commands are ignored.
void SystemServices::SendLedCubeCommand(int clip, int command, int value) {
    ScopedLock guard(&lock_);
    DetectLedCube();
    if (!ledCube_.IsConnected() || !ledCube_.IsClipPresent(clip)) return;
    switch (command) {
    case 0: ledCube_.AddVideoFile(clip, value); break;
    case 1: ledCube_.RemoveVideoFile(clip); break;
    case 2: ledCube_.SendStatus(); break;
    default: break;
    }
}

// Answers during a pause too, as the data comes from a received message and needs no library call.
GameInfo SystemServices::GetGameInfo() {
    ScopedLock guard(&lock_);
    return gameInfo_;
}

} // namespace Core
