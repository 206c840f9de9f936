#include "GpuIdLists.h"

#include <QUrl>

namespace Utilities {

namespace {

constexpr size_t kFields = 4;

// Everything but letters, digits, "-", ".", "_" and "~" is encoded.
QString PercentEncoded(const QString& text) { return QString::fromLatin1(QUrl::toPercentEncoding(text)); }

} // namespace

void FormatGpuIdLists(const std::vector<Runtime::GpuHardwareRecord>& gpus, QString* deviceIds, QString* vendorIds) {
    QString devices, vendors;
    for (size_t i = 0; i < kFields; ++i) {
        if (i > 0) {
            devices += QLatin1Char('|');
            vendors += QLatin1Char('|');
        }
        if (i >= gpus.size()) continue;
        const Runtime::GpuHardwareRecord& gpu = gpus[i];
        vendors += gpu.vendorId;
        devices += gpu.deviceId + QLatin1Char('-') + (gpu.revisionId.isEmpty() ? QStringLiteral("xx") : gpu.revisionId);
    }
    *deviceIds += PercentEncoded(devices);
    *vendorIds += PercentEncoded(vendors);
}

} // namespace Utilities
