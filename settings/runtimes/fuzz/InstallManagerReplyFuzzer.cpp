// The install manager's copy-data reply of any size and content: its text is
// read only within the record's bytes (the data is copied to a block of
// exactly that size, so a read past it is caught), and a reply is accepted
// only as a well-formed SoftwareUpdate document.
#include <QXmlStreamReader>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "InstallManagerReply.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::unique_ptr<uint8_t[]> block(new uint8_t[size ? size : 1]);
    if (size) std::memcpy(block.get(), data, size);
    COPYDATASTRUCT record{0x8127, static_cast<DWORD>(size), size ? block.get() : nullptr};
    const QString text = Runtime::InstallManagerReplyText(&record);
    if (static_cast<size_t>(text.size()) * sizeof(char16_t) > size) std::abort();
    if (!Runtime::IsInstallManagerReplyAccepted(text)) return 0;
    // Accepted: the document must be well-formed with the expected root.
    QXmlStreamReader xml(text);
    while (!xml.atEnd() && xml.readNext() != QXmlStreamReader::StartElement) {
    }
    if (xml.name() != QLatin1String("SoftwareUpdate")) std::abort();
    while (!xml.atEnd()) xml.readNext();
    if (xml.hasError()) std::abort();
    return 0;
}
