#include "DvrOptionTables.h"

#include <QCoreApplication>

#include <algorithm>

#include "DvrValueModel.h"

namespace UI_Dvr {

namespace {

QString Tr(const char* text) { return QCoreApplication::translate("UI_Dvr::DvrUI", text); }

constexpr int kMaxMicVolume = 1000;

bool IsListPair(int pageType, int settingId) {
    return pageType >= 0 && pageType <= 2 && settingId >= 0 && settingId < 100;
}

QString Number(int n) { return QString::number(n); }

void AddSame(QObject* parent, QList<QObject*>& list, int value, const char* text) {
    list.append(new DvrValueModel(parent, value, QLatin1String(text), QLatin1String(text)));
}

void AddBitrates(QObject* parent, QList<QObject*>& list, std::initializer_list<int> rates) {
    for (int rate : rates) list.append(new DvrValueModel(parent, rate, Number(rate), Tr("%1 kbps").arg(rate)));
}

void AddResolutions(QObject* parent, QList<QObject*>& list, int last) {
    static const char* const heights[] = {"360", "480", "720", "1080", "1440", "2160"};
    for (int i = 0; i < last; ++i) AddSame(parent, list, i + 1, heights[i]);
}

} // namespace

QString DurationLabel(int seconds) {
    const int minutes = seconds / 60;
    const int rest = seconds % 60;
    QString label;
    if (minutes == 1)
        label = Tr("1 Minute");
    else if (minutes > 1)
        label = Tr("%1 Minutes").arg(minutes);
    if (rest > 0) {
        if (!label.isEmpty()) label += QLatin1Char(' ');
        label += Tr("%1 Seconds").arg(rest);
    }
    return label;
}

QList<QObject*> IngestServerOptions(QObject* parent, const Runtime::IngestServerMap& servers) {
    QList<QObject*> list;
    int position = 0;
    for (auto row = servers.cbegin(); row != servers.cend(); ++row)
        list.append(new DvrValueModel(parent, position++, row.key(), row.value()));
    // Code-unit order, as QString compares.
    std::stable_sort(list.begin(), list.end(), [](const QObject* a, const QObject* b) {
        return static_cast<const DvrValueModel*>(a)->label() < static_cast<const DvrValueModel*>(b)->label();
    });
    return list;
}

QList<QObject*> GetOptionValues(QObject* parent, int pageType, int settingId, const DvrOptionFacts& facts) {
    QList<QObject*> list;
    if (!IsListPair(pageType, settingId)) return list;
    switch (pageType * 100 + settingId) {
    case 22: // microphone volume
        // The maximum is the host's registry value: a wild one must not make
        // the page build millions of choices.
        for (int n = 0; n <= std::min(facts.micVolumeMax, kMaxMicVolume); ++n)
            list.append(new DvrValueModel(parent, n, Number(n), Number(n) + QLatin1Char('%')));
        break;
    case 24: // camera opacity
        for (int n = 0; n <= 100; n += 10)
            list.append(new DvrValueModel(parent, n, Number(n), Number(n) + QLatin1Char('%')));
        break;
    case 101:
        AddSame(parent, list, 0, "Low");
        AddSame(parent, list, 1, "Medium");
        AddSame(parent, list, 2, "High");
        AddSame(parent, list, 3, "Custom");
        break;
    case 102: AddBitrates(parent, list, {32, 64, 96, 128, 160, 192, 256, 320}); break;
    case 104:
        for (int s = 0; s <= 1200; s += 15) list.append(new DvrValueModel(parent, s, Number(s), DurationLabel(s)));
        break;
    case 105:
        AddResolutions(parent, list, 6);
        list.append(
            new DvrValueModel(parent, 0, QStringLiteral("InGame"),
                              facts.workstation ? QStringLiteral("In-Application") : QStringLiteral("In-Game")));
        break;
    case 106:
    case 218:
        AddSame(parent, list, 30, "30");
        AddSame(parent, list, 60, "60");
        break;
    case 107:
        AddSame(parent, list, 0, "AVC");
        if (facts.hevcAvailable) AddSame(parent, list, 1, "HEVC");
        break;
    case 201:
        AddSame(parent, list, 0, "Low");
        AddSame(parent, list, 1, "Medium");
        AddSame(parent, list, 2, "High");
        list.append(new DvrValueModel(parent, 3, QStringLiteral("SuperHigh"), QStringLiteral("Ultra")));
        AddSame(parent, list, 4, "Custom");
        break;
    case 215:
        if (facts.twitchServers) list = IngestServerOptions(parent, facts.twitchServers());
        break;
    case 216:
        if (facts.mixerServers) list = IngestServerOptions(parent, facts.mixerServers());
        break;
    case 217: AddResolutions(parent, list, 5); break;
    case 219: AddSame(parent, list, 0, "AVC"); break;
    case 222: AddBitrates(parent, list, {32, 64, 96, 128, 160, 192}); break;
    default: break;
    }
    return list;
}

QString GetSettingName(int pageType, int settingId) {
    if (!IsListPair(pageType, settingId)) return QString();
    switch (pageType * 100 + settingId) {
    case 17: return QStringLiteral("Video Capture Device");
    case 18: return QStringLiteral("Audio Capture Device");
    case 22: return QStringLiteral("Microphone Volume Level");
    case 24: return QStringLiteral("Camera Opacity");
    case 101: return QStringLiteral("Recording Profile");
    case 102: return QStringLiteral("Audio Bitrate");
    case 104: return QStringLiteral("Instant Replay");
    case 105: return QStringLiteral("Recording Resolution");
    case 106: return QStringLiteral("Recording FPS");
    case 107: return QStringLiteral("Encoding Type");
    case 201: return QStringLiteral("Streaming Profile");
    case 215: return QStringLiteral("Twitch Ingest Server");
    case 216: return QStringLiteral("Mixer Ingest Server");
    case 217: return QStringLiteral("Streaming Resolution");
    case 218: return QStringLiteral("Streaming FPS");
    case 219: return QStringLiteral("Encoding Type");
    case 222: return QStringLiteral("Audio Bitrate");
    default: return QString();
    }
}

} // namespace UI_Dvr
