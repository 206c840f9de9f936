#include "InstallManagerReply.h"

#include <QXmlStreamReader>

namespace Runtime {

QString InstallManagerReplyText(const COPYDATASTRUCT* record) {
    if (!record || !record->lpData || record->cbData < sizeof(char16_t)) return QString();
    const auto* text = static_cast<const char16_t*>(record->lpData);
    const size_t units = record->cbData / sizeof(char16_t);
    size_t length = 0;
    while (length < units && text[length] != 0) ++length;
    return QString::fromUtf16(text, static_cast<int>(length));
}

bool IsInstallManagerReplyAccepted(const QString& xml) {
    QXmlStreamReader reader(xml);
    int depth = 0;
    bool rootSeen = false;
    bool firstChildSeen = false;
    bool accepted = false;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            ++depth;
            if (depth == 1) {
                if (reader.name() != QLatin1String("SoftwareUpdate")) return false;
                rootSeen = true;
            } else if (depth == 2 && !firstChildSeen) {
                firstChildSeen = true;
                const QXmlStreamAttributes attributes = reader.attributes();
                if (reader.name() == QLatin1String("Detection") && attributes.size() == 1)
                    accepted = attributes.value(QLatin1String("Status")) == QLatin1String("True");
                else
                    accepted = true;
            }
            break;
        case QXmlStreamReader::EndElement: --depth; break;
        case QXmlStreamReader::Characters:
            // Text before the first child element means it is not an element.
            if (depth == 1 && !firstChildSeen && !reader.isWhitespace()) return false;
            break;
        case QXmlStreamReader::Comment:
        case QXmlStreamReader::ProcessingInstruction:
            if (depth == 1 && !firstChildSeen) return false;
            break;
        default: break;
        }
    }
    // The whole document must be well-formed before the install goes on.
    if (reader.hasError() || !rootSeen) return false;
    return firstChildSeen && accepted;
}

} // namespace Runtime
