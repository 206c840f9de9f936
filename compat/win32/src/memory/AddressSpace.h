#pragma once
// The regions of the process's address space that VirtualAlloc reserved,
// each known by its base and size, and the host mappings behind them: a
// region is one inaccessible anonymous mapping whose pages become accessible
// when committed. One lock covers the list and the host calls, so a release on
// one thread never pulls pages from under a commit on another.
//
// Addresses and sizes given here are already rounded to pages (and a chosen
// base to the allocation granularity); the error codes are those the API
// functions report.
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>

#include "win32/base.h"

namespace win32 {

class AddressSpace {
public:
    static AddressSpace& Instance();

    // Reserves [base, base + size), or with base 0 a region anywhere whose base
    // is a multiple of `alignment`. ERROR_INVALID_ADDRESS when something lies in
    // the way, ERROR_NOT_ENOUGH_MEMORY when no room is left.
    DWORD Reserve(uintptr_t base, size_t size, size_t alignment, uintptr_t* reserved);

    // Gives the pages of [address, address + size) the host protection
    // `protection`: pages new to use read as zero, committed ones keep their
    // contents. ERROR_INVALID_ADDRESS unless the range lies inside one region.
    DWORD Commit(uintptr_t address, size_t size, int protection);

    // Drops the pages' contents and makes them inaccessible again, under the
    // same range rule; a size of 0 decommits the whole region whose base is
    // `address`.
    DWORD Decommit(uintptr_t address, size_t size);

    // Gives back the whole region whose base is `base`; ERROR_INVALID_ADDRESS
    // for any other address.
    DWORD Release(uintptr_t base);

private:
    AddressSpace() = default;
    bool InOneRegion(uintptr_t address, size_t size) const;

    std::mutex mutex_;
    std::map<uintptr_t, size_t> regions_;
};

} // namespace win32
