#pragma once
// What one recording or streaming profile sets: a row each of resolution
// texts, bit rates (kbit/s) and frame rates.
#include <QList>
#include <QString>
#include <QStringList>

namespace UI_Dvr {

struct DvrPresetRows {
    QStringList resolutions;
    QList<int> bitrates;
    QList<int> frameRates;
};

} // namespace UI_Dvr
