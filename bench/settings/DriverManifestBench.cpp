// Reading the maker's documents: a driver manifest of 5,000 products whose
// match is the last one, read as the update check and as the driver-switch
// check read it; a news document of 500 banners.
#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QByteArray>

#include "DriverManifest.h"
#include "NewsDocument.h"

namespace {

// Product i gets two hex ids, 0x1000 + i and 0x9000 + i. For 5,000 products these run from 1000 to
// 2387 and from 9000 to A387, so the two ranges stay apart and the last product's id occurs once.
QByteArray Manifest(int products) {
    QByteArray xml("<?xml version=\"1.0\"?>\n<drivers>\n");
    for (int i = 0; i < products; ++i) {
        const QByteArray id = QByteArray::number(0x1000 + i, 16).toUpper();
        xml += "<product ids=\"" + id + " " + QByteArray::number(0x9000 + i, 16).toUpper() + "\" rid=\"C1\">";
        // The middle part of the internal version cycles from 0 to 49. The last product, i = 4999,
        // gets 26.49.1-270115a-400001E.
        xml += "<version type=\"Valtor\" internal=\"26." + QByteArray::number(i % 50) +
               ".1-270115a-400001E\" number=\"27.1.1\" rnoteswin=\"https://h/notes\" beta=\"26.20.2-270120a\" "
               "betaname=\"27.1.2\" cleanbetanotes=\"https://h/beta\"/>";
        xml += "<win7 name=\"Windows 7 - 64 Bit\" minimalsetup=\"https://h/w7.exe\"/>";
        xml += "<win10 name=\"Windows 10 - 64 Bit\" minimalsetup=\"https://h/w10.exe\" "
               "betaminimalsetup=\"https://h/b.exe\"/>";
        xml += "<driver name=\"Windows 10 - 64 Bit\" minimalsetup=\"https://h/pro.exe\"/></product>\n";
    }
    return xml + "</drivers>\n";
}

// The static local is built on the first call and shared by both manifest benchmarks, so they
// parse identical bytes.
const QByteArray& Document() {
    static const QByteArray document = Manifest(5000);
    return document;
}

void BM_UpdateCheckReads5000Products(benchmark::State& state) {
    // 0x1000 + 4999 is 2387 in hex, the first id of the last product. The number has to follow the
    // product count in Document(), or the match moves off the end or is lost.
    const Runtime::DriverCheckFacts facts{QByteArray::number(0x1000 + 4999, 16).toUpper(), "C1", "Windows 10 - 64 Bit",
                                          "26.1.1-261020a", true};
    for (auto _ : state) {
        // The copy shares its data with the document, so no XML is copied here. QBuffer wants a
        // non-const array that outlives it, and a new buffer starts reading at position 0.
        QByteArray bytes = Document();
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        const Runtime::DriverCheckResult result = Runtime::ReadDriverManifest(buffer, facts);
        if (!result.found) state.SkipWithError("the last product did not match");
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_UpdateCheckReads5000Products)->Unit(benchmark::kMillisecond);

void BM_SwitchCheckReads5000Products(benchmark::State& state) {
    // The same last product as in the update check, with its id and rid given as lists.
    const Runtime::SwitchCheckFacts facts{
        {QByteArray::number(0x1000 + 4999, 16).toUpper()}, {"C1"}, "Windows 10 - 64 Bit", "26.1.1", {}};
    for (auto _ : state) {
        QByteArray bytes = Document();
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        const Runtime::SwitchCheckResult result = Runtime::ReadSwitchManifest(buffer, facts);
        if (!result.productMatched) state.SkipWithError("the last product did not match");
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_SwitchCheckReads5000Products)->Unit(benchmark::kMillisecond);

void BM_NewsDocumentOf500Entries(benchmark::State& state) {
    QByteArray json("[");
    for (int i = 0; i < 500; ++i) {
        if (i) json += ',';
        // Ids that divide by three get the second tag: entry 3 is "workstation adult", entry 4 is
        // "valtor". The expiry in 2099 keeps the entries from lapsing.
        json += R"({"id":")" + QByteArray::number(i) + R"(","title":"Banner )" + QByteArray::number(i) +
                R"(","txt":"Some text of a banner","lnk":"https://www.qvx.com/news/)" + QByteArray::number(i) +
                R"(","tag":")" + (i % 3 ? "valtor" : "workstation adult") +
                R"(","expires":"1/5/2099 10:00","logo_img":"https://h/l.png","background_img":"https://h/b.jpg",)" +
                R"("LIVEDATE":"12/1/2026","TAG-PARTNER":"p","destination":""})";
    }
    json += ']';
    Runtime::NewsDocumentFacts facts;
    facts.brand = "valtor";
    facts.reporting = true;
    facts.language = "en_US";
    // Taken once before the loop, so the iterations judge the dates against the same moment.
    facts.now = QDateTime::currentDateTime();
    for (auto _ : state) {
        QVector<Runtime::NewsEntry> entries;
        QString error;
        // An empty result counts as a failure too, since a read that dropped all banners would
        // give a meaninglessly short time.
        if (!Runtime::ReadNewsDocument(json, facts, &entries, &error) || entries.isEmpty())
            state.SkipWithError("the document was not read");
        benchmark::DoNotOptimize(entries);
    }
}
BENCHMARK(BM_NewsDocumentOf500Entries)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
