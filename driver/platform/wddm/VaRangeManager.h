#pragma once
// One device's GPU virtual address space on kernel interfaces where the
// driver places memory itself: ranges from a main heap or from sections of
// it, fixed reservations, and the page-table blocks that back every span an
// allocation touches. Freed ranges come back in batches once the GPU can no
// longer see them. The manager calls nothing but its owner's callbacks.
#include "wddm/VaRangeHeap.h"

#include <cstddef>
#include <cstdint>

namespace Wddm {

struct VaLockArgs {
    void* lockObject;
    uint32_t value;
};

using VaReservedCallback = int32_t (*)();

struct VaRangeManagerCreateInfo {
    uint32_t size;
    uint32_t version;
    void* (*allocate)(void* userData, size_t size);
    void (*free)(void* userData, void* memory);
    uint64_t (*allocateTableBlock)(void* userData, uint64_t spanAddress);
    void (*freeTableBlock)(void* userData, uint64_t handle);
    VaReservedCallback reserved0;
    VaReservedCallback reserved1;
    int32_t (*lock)(void* userData, VaLockArgs* args);
    void (*unlock)(void* userData, void* lockObject);
    VaReservedCallback reserved2;
    VaReservedCallback reserved3;
    int32_t (*skipPageTables)();
    uint64_t start;
    uint64_t end; // last byte, inclusive
    uint32_t tableBlockSize;
    uint32_t coarseGranularity;
    void* lockObject;
    uint32_t flags;
    uint32_t batchParameter;
    uint32_t nodeCount;
};

inline constexpr uint32_t VaCreateInfoSize = 184;
inline constexpr uint32_t VaInterfaceVersion = 0x10002;
inline constexpr uint32_t VaManagerFreeBatch = 1u << 0;

inline constexpr uint32_t VaAllocCoarse = 1u << 0;
inline constexpr uint32_t VaAllocLowerBound = 1u << 1;

class VaSection;

struct VaAllocRequest {
    uint64_t size;
    uint32_t alignment;
    uint32_t flags;
    uint64_t fixedAddress;
    uint32_t nodeMask;
    VaSection* section;
};

class VaNodeMask {
public:
    VaNodeMask(void* user, uint32_t m) : userData(user), mask(m) {}
    virtual ~VaNodeMask() = default;
    static void Delete(VaNodeMask* record);

    void* userData;
    uint32_t mask;
    void* next = nullptr;
};

struct VaAllocResult {
    uint64_t address;
    uint64_t size;
    VaNodeMask* nodeMask;
};

struct VaFreeBatchEntry {
    uint64_t address;
    uint64_t size;
    uint64_t owner; // 0: no owner
};

// The kernel driver's packed list of retired ranges: a 32-bit count followed
// directly by 24-byte entries, so entries sit on 4-byte boundaries only.
class VaFreeBatch {
public:
    static constexpr size_t HeaderSize = 4;
    static constexpr size_t EntrySize = 24;
    static constexpr uint32_t Capacity(size_t bytes) {
        return bytes < HeaderSize ? 0 : static_cast<uint32_t>((bytes - HeaderSize) / EntrySize);
    }

    uint32_t Count() const;
    void SetCount(uint32_t count);
    VaFreeBatchEntry Entry(uint32_t index) const;
    void SetEntry(uint32_t index, const VaFreeBatchEntry& entry);

private:
    unsigned char header_[HeaderSize];
};

class VaRangeManager;

class VaSection {
public:
    VaSection(void* user, VaRangeManager* manager) : userData(user), heap(user), owner(manager) {}
    virtual ~VaSection() = default;
    static void Delete(VaSection* section);

    void* userData;
    VaSection* next = nullptr;
    VaSection* prev = nullptr;
    uint64_t tag64 = 0;
    uint32_t tag32 = 0;
    VaRangeHeap heap;
    VaRangeManager* owner;
};

class VaReservation {
public:
    explicit VaReservation(void* user) : userData(user) {}
    virtual ~VaReservation() = default;
    static void Delete(VaReservation* reservation);

    void* userData;
    VaReservation* next = nullptr;
    VaReservation* prev = nullptr;
    VaRange requested = {};
    VaRange allocated = {};
};

// Page-table block handles per span of the address space, in leaves of 256.
class VaPageTableDirectory {
public:
    static constexpr uint32_t LeafEntries = 256;
    static constexpr uint32_t MaxInitialSlots = 128;

    struct Leaf {
        uint32_t refCount;
        uint64_t handles[LeafEntries];
    };

    VaResult Init(VaRangeManager* owner);
    VaResult EnsureRange(uint64_t start, uint64_t end);
    VaResult SetEntry(uint64_t index, uint64_t handle);
    uint64_t Entry(uint64_t index) const;
    void Release();

    uint32_t SlotCount() const { return slotCount_; }
    uint64_t SpanCount() const { return spanCount_; }
    uint64_t SpanSize() const { return spanSize_; }
    uint64_t BaseAddress() const { return base_; }

private:
    uint32_t slotCount_ = 0;
    Leaf** slots_ = nullptr;
    uint64_t spanCount_ = 0;
    uint64_t spanSize_ = 0;
    uint64_t base_ = 0;
    VaRangeManager* owner_ = nullptr;
};

class VaRangeManager {
public:
    static VaRangeManager* Create(void* userData, const VaRangeManagerCreateInfo& info);
    void Destroy();

    VaResult Allocate(const VaAllocRequest& request, VaAllocResult* result);
    VaResult ReserveFixedRange(const VaRange& range);
    VaSection* CreateSection(uint64_t size, uint64_t tag64, uint32_t tag32, uint64_t base);
    VaResult DestroySection(VaSection* section);
    VaResult FreeBatch(VaFreeBatch* batch);

    virtual ~VaRangeManager() = default;

    const VaRangeHeap& MainHeap() const { return mainHeap_; }
    const VaPageTableDirectory& Directory() const { return directory_; }
    uint32_t SectionCount() const { return sectionCount_; }
    uint32_t ReservationCount() const { return reservationCount_; }
    const VaReservation* FirstReservation() const { return reservations_.head; }

private:
    friend class VaPageTableDirectory;
    VaRangeManager(void* userData, const VaRangeManagerCreateInfo& info);

    bool Lock();
    void Unlock();
    bool SkipPageTables() const;
    VaResult AllocateLocked(const VaAllocRequest& request, VaAllocResult* result);
    void ReturnRange(VaRangeHeap& heap, const VaRange& range);
    void DeleteSection(VaSection* section);

    template <typename T> struct List {
        T* head = nullptr;
        T* tail = nullptr;
        uint32_t count = 0;
        void Append(T* item);
        void Remove(T* item);
    };

    void* userData_;
    uint32_t version_;
    VaRangeManagerCreateInfo callbacks_;
    uint64_t start_;
    uint64_t end_;
    uint32_t tableBlockSize_;
    uint32_t coarseGranularity_;
    void* lockObject_;
    uint32_t flags_;
    uint32_t batchParameter_;
    uint32_t nodeCount_ = 1;
    VaRangeHeap mainHeap_;
    uint32_t sectionCount_ = 0;
    uint32_t reservationCount_ = 0;
    List<VaReservation> reservations_;
    List<VaSection> sections_;
    VaPageTableDirectory directory_;
};

} // namespace Wddm
