// News documents of any shape: the reader must not crash, and every entry it
// keeps must name image files that stay inside the image folder. Input: one
// byte choosing the filters, then the JSON text.
#include <QByteArray>
#include <QDateTime>

#include <cstdint>
#include <cstdlib>

#include "NewsDocument.h"

namespace {

// A name that opens nothing but a file of the image folder itself.
bool Plain(const QString& name) {
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") && !name.contains('/') &&
           !name.contains('\\') && !name.contains(':');
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint8_t choice = data[0];
    const QByteArray json(reinterpret_cast<const char*>(data + 1), static_cast<int>(size - 1));
    Runtime::NewsDocumentFacts facts;
    facts.brand = choice & 1 ? QStringLiteral("valtor") : QString();
    facts.parentalControls = choice & 2;
    facts.reporting = choice & 4;
    facts.productType = choice & 8 ? 2 : 1;
    facts.language = QStringLiteral("en_US");
    facts.now = QDateTime(QDate(2026, 12, 18), QTime(8, 0), Qt::UTC);
    QVector<Runtime::NewsEntry> entries;
    QString error;
    if (!Runtime::ReadNewsDocument(json, facts, &entries, &error) && !entries.isEmpty()) std::abort();
    for (int i = 0; i < entries.size(); ++i) {
        const Runtime::NewsEntry& entry = entries[i];
        if (!Plain(Runtime::NewsImageFileName(true, entry.element.id, entry.logoUrl)) ||
            !Plain(Runtime::NewsImageFileName(false, entry.element.id, entry.backgroundUrl)))
            std::abort();
        for (int j = 0; j < i; ++j)
            if (entries[j].element.id == entry.element.id) std::abort();
    }
    return 0;
}
