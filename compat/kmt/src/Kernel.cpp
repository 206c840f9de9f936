// The one kernel of the process: its catalogue of adapters, the lookups
// every kind of object shares, and the reset tests use between cases.
#include "Kernel.h"

namespace kmt {

Kernel& Kernel::Instance() {
    static Kernel kernel;
    return kernel;
}

Kernel::Kernel() : catalogue_(LoadCatalogue()) { EnsureAdapterKeys(catalogue_); }

Kernel::~Kernel() {
    // gpuThread_ has to be joined before the members go, as destroying a joinable std::thread
    // terminates the process.
    std::unique_lock lock(lock_);
    StopGpuThread(lock);
}

void Kernel::Reset() {
    std::unique_lock lock(lock_);
    StopGpuThread(lock);
    // Until adapters_ is cleared, its desc indices refer to the replaced catalogue; holding the
    // lock keeps DescOf from mixing the two.
    catalogue_ = LoadCatalogue();
    EnsureAdapterKeys(catalogue_);
    // nextHandle_ is not rewound, so a handle from before the reset finds nothing instead of
    // naming a new object.
    adapters_.clear();
    devices_.clear();
    contexts_.clear();
    allocations_.clear();
    syncObjects_.clear();
    pagingQueues_.clear();
    asyncWaits_.clear();
    escapes_.clear();
    vaUpdates_.clear();
    surfaces_.clear();
    nextSurfaceVa_ = kFirstSurfaceVa;
    displayModeCalls_ = 0;
    vblankWaits_.clear();
    sourceOwners_.clear();
    gammaRamps_.clear();
    scanOuts_.clear();
    flips_.clear();
    privateDisplays_.clear();
    pictures_.clear();
    redirections_.clear();
    presentCount_ = 0;
    resources_.clear();
    keyedMutexShares_.clear();
    keyedMutexes_.clear();
    syncShares_.clear();
    escapeReplyStatus_ = 0;
}

// The pointer leads into catalogue_, so it must not be kept past a Reset.
const AdapterDesc* Kernel::DescOf(D3DKMT_HANDLE adapter) const {
    auto it = adapters_.find(adapter);
    return it == adapters_.end() ? nullptr : &catalogue_.adapters[it->second.desc];
}

Adapter* Kernel::AdapterOfDevice(D3DKMT_HANDLE device) {
    auto d = devices_.find(device);
    if (d == devices_.end()) {
        return nullptr;
    }
    // A device can outlast its adapter's handle, hence the second null case.
    auto a = adapters_.find(d->second.adapter);
    return a == adapters_.end() ? nullptr : &a->second;
}

} // namespace kmt
