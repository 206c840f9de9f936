#include "DvrSupport.h"

namespace Runtime {

namespace {

// Exactly 2 GiB is too little: the host's buffers alone take most of it.
constexpr uint64_t kMinimumMemoryExclusive = 0x80000000ull;
// Earlier packages cannot record from the discrete GPU of a switchable system.
constexpr int kFirstSwitchableGraphicsPackage = 201830;

} // namespace

QString DvrUnsupportedReason(const DvrSupportFacts& facts, const std::function<bool()>& hostOrPackagePresent) {
    if (!facts.componentAvailable) return QStringLiteral("Initialize (DVR is not supported)");
    if (facts.is64BitOs && facts.physicalMemory <= kMinimumMemoryExclusive)
        return QStringLiteral("Initialize (DVR is not supported on system with less then 2 GB of physical memory %1")
            .arg(facts.physicalMemory);
    if (facts.omnipakVersion < kFirstSwitchableGraphicsPackage && facts.jxType != 0)
        return QStringLiteral("Initialize (DVR is not supported on JX platform)");
    if (!hostOrPackagePresent || !hostOrPackagePresent())
        return QStringLiteral("qvxdvr.exe is not installed and .msi is missing.");
    return QString();
}

} // namespace Runtime
