/*
 * Turns the capability texts in the recorder's registry key into one set of limits. Read() fetches
 * the texts, ParseEncoderCaps() splits them into entries and Maxima() folds the supported entries
 * together; Read() then copies either the HEVC or the AVC result into the public fields.
 */
#include "DvrEncoderLimits.h"

#include <windows.h>

#include <QStringList>

#include <algorithm>

#include "RegistryUtils.h"

namespace UI_Dvr {

namespace {

constexpr const char16_t* kDvrKey = u"SOFTWARE\\Qvx\\DVR";

// A failed read and an empty value look the same to the caller. The size passed is in bytes, not
// characters.
QString ReadText(const char16_t* name) {
    WCHAR buffer[260] = {};
    if (!Utilities::ReadRegistryString(kDvrKey, name, buffer, sizeof buffer, false)) return QString();
    return QString::fromStdU16String(std::u16string(buffer));
}

} // namespace

std::vector<EncoderCapsEntry> ParseEncoderCaps(const QString& text) {
    std::vector<EncoderCapsEntry> entries;
    // Empty pieces are kept, so a text ending in ";" yields one more, unsupported entry with id
    // -1.
    for (const QString& piece : text.split(QLatin1Char(';'))) {
        EncoderCapsEntry entry;
        const QStringList fields = piece.split(QLatin1Char(','));
        if (fields.size() == 6) {
            entry.id = fields[0].toInt();
            entry.supported = fields[1] == QLatin1String("1");
            entry.maxWidth = fields[2].toInt();
            entry.maxHeight = fields[3].toInt();
            entry.maxBitrate = fields[4].toInt();
            entry.maxMacroblockRate = fields[5].toInt();
        }
        entries.push_back(entry);
    }
    return entries;
}

// Each limit is taken on its own, so the result may match no single entry: 4096x2160 and 2048x4096
// give 4096x4096. With nothing supported, the limits are all 0.
EncoderCapsEntry EncoderLimits::Maxima(const std::vector<EncoderCapsEntry>& entries) {
    EncoderCapsEntry maxima;
    maxima.maxWidth = maxima.maxHeight = maxima.maxBitrate = maxima.maxMacroblockRate = 0;
    for (const EncoderCapsEntry& entry : entries) {
        if (!entry.supported) continue;
        maxima.supported = true;
        maxima.maxWidth = std::max(maxima.maxWidth, entry.maxWidth);
        maxima.maxHeight = std::max(maxima.maxHeight, entry.maxHeight);
        maxima.maxBitrate = std::max(maxima.maxBitrate, entry.maxBitrate);
        maxima.maxMacroblockRate = std::max(maxima.maxMacroblockRate, entry.maxMacroblockRate);
    }
    return maxima;
}

void EncoderLimits::Read() {
    const QString avcText = ReadText(u"AVCCaps");
    const QString hevcText = ReadText(u"HEVCCaps");
    avc = avcText.isEmpty() ? std::vector<EncoderCapsEntry>() : ParseEncoderCaps(avcText);
    hevc = hevcText.isEmpty() ? std::vector<EncoderCapsEntry>() : ParseEncoderCaps(hevcText);
    const EncoderCapsEntry avcMaxima = Maxima(avc);
    const EncoderCapsEntry hevcMaxima = Maxima(hevc);
    hevcAvailable = hevcMaxima.supported;
    const bool useHevc = hevcAvailable && ReadText(u"FileEncoderType") == QLatin1String("HEVC");
    const EncoderCapsEntry& chosen = useHevc ? hevcMaxima : avcMaxima;
    maxWidth = chosen.maxWidth;
    maxHeight = chosen.maxHeight;
    maxBitrate = chosen.maxBitrate;
    maxMacroblockRate = chosen.maxMacroblockRate;
    // One missing dimension replaces both, so 4096x0 becomes 3840x2160; the bitrate and block rate
    // stay as they were read.
    if (maxWidth == 0 || maxHeight == 0) {
        maxWidth = 3840;
        maxHeight = 2160;
    }
    DWORD ignore = 0;
    ignoreMacroblockRate = Utilities::ReadRegistryDword(kDvrKey, u"IgnoreMPBS", &ignore, false) && ignore != 0;
}

} // namespace UI_Dvr
