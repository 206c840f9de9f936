// GPU id fields of web-request addresses, from records.
#include <gtest/gtest.h>

#include <QString>

#include "GpuIdLists.h"

namespace {

using Runtime::GpuHardwareRecord;

// Checks the two address fields built from GPU records: four slots joined by %7C, the encoded bar,
// with unused slots left empty. A device slot is the device id, a hyphen and the revision, or xx
// when the revision is empty, so 73BF without one gives 73BF-xx. Records after the fourth are
// dropped, as the case of six shows.
TEST(GpuIdLists, FourFieldsOfTheFirstFourGpus) {
    const GpuHardwareRecord gpu{"1234", "ABCD", "01"};
    const GpuHardwareRecord noRevision{"1002", "73BF", ""};
    struct Case {
        const char* what;
        std::vector<GpuHardwareRecord> gpus;
        const char* devices;
        const char* vendors;
    } cases[] = {
        {"no GPU", {}, "%7C%7C%7C", "%7C%7C%7C"},
        {"one GPU", {gpu}, "ABCD-01%7C%7C%7C", "1234%7C%7C%7C"},
        {"empty revision", {noRevision}, "73BF-xx%7C%7C%7C", "1002%7C%7C%7C"},
        {"two GPUs", {gpu, noRevision}, "ABCD-01%7C73BF-xx%7C%7C", "1234%7C1002%7C%7C"},
        {"six GPUs",
         {gpu, gpu, gpu, gpu, noRevision, noRevision},
         "ABCD-01%7CABCD-01%7CABCD-01%7CABCD-01",
         "1234%7C1234%7C1234%7C1234"},
    };
    for (const Case& c : cases) {
        QString devices, vendors;
        Utilities::FormatGpuIdLists(c.gpus, &devices, &vendors);
        EXPECT_EQ(devices, QString::fromLatin1(c.devices)) << c.what;
        EXPECT_EQ(vendors, QString::fromLatin1(c.vendors)) << c.what;
    }
}

} // namespace
