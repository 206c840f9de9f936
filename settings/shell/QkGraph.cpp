#include "QkGraph.h"

#include "QkAntiAliasedLine.h"

#include <QMetaType>
#include <QSGNode>

#include <algorithm>
#include <mutex>

Q_DECLARE_METATYPE(QList<QList<qreal>>)

namespace {

constexpr int kFullWindow = 100;

// A slice as lists take it: a negative or too large length runs to the end.
QList<qreal> Slice(const QList<qreal>& data, int start, int length) {
    if (length < 0 || start + length > data.size()) return data.mid(start);
    return data.mid(start, length);
}

} // namespace

QkGraph::QkGraph(QQuickItem* parent) : QQuickItem(parent) {
    setFlag(ItemHasContents, true);
    setAntialiasing(true);
}

void QkGraph::RegisterMetaTypes() {
    static std::once_flag once;
    std::call_once(once, [] {
        // Registering the lists also registers their conversions to the
        // sequential iterable; a script's nested array arrives as a list of
        // variants, converted here.
        qRegisterMetaType<QList<qreal>>();
        qRegisterMetaType<QList<QList<qreal>>>();
        QMetaType::registerConverter<QVariantList, QList<QList<qreal>>>([](const QVariantList& rows) {
            QList<QList<qreal>> out;
            out.reserve(rows.size());
            for (const QVariant& row : rows) {
                QList<qreal> values;
                for (const QVariant& v : row.toList()) values.append(v.toDouble());
                out.append(values);
            }
            return out;
        });
    });
}

void QkGraph::setXAxisMin(int value) {
    xAxisMin_ = value;
    emit XAxisMinChanged();
    update();
}

void QkGraph::setXAxisMax(int value) {
    xAxisMax_ = value;
    emit XAxisMaxChanged();
    update();
}

void QkGraph::setDataPointCount(int value) {
    dataPointCount_ = value;
    emit DataPointCountChanged();
}

bool QkGraph::CreateSeries(QString name_, QColor color_) {
    for (QkAntiAliasedLine* line : series_)
        if (line->GetName() == name_) return false;
    series_.append(new QkAntiAliasedLine(name_, color_, this));
    visibility_[name_] = true;
    return true;
}

void QkGraph::PauseGraphRendering(bool flag_) {
    paused_ = flag_;
    if (flag_ && !samples_.isEmpty())
        pausedPointCount_ = samples_.first().isEmpty() ? -1 : samples_.first().size();
    else
        pausedPointCount_ = -1;
}

void QkGraph::ResetLinesDimesion() {
    for (QkAntiAliasedLine* line : series_) line->setSize(QSizeF(width(), height()));
}

void QkGraph::removeAllSeries() {
    qDeleteAll(series_);
    series_.clear();
    visibility_.clear();
    samples_.clear();
}

QString QkGraph::GetSeriesName(int index) const {
    if (index < 0 || index >= series_.size()) return QString();
    return series_[index]->GetName();
}

int QkGraph::GetSeriesValue(int series, int sample) const {
    if (series < 0 || series >= samples_.size() || series >= series_.size()) return 0;
    if (!IsVisible(series_[series]->GetName())) return 0;
    const QList<qreal>& values = samples_[series];
    if (sample < 0 || sample >= values.size()) return 0;
    return static_cast<int>(values[sample]);
}

void QkGraph::UpdateSeries(int index, int floor, int ceiling, const QColor& color) {
    if (index < 0 || index >= series_.size()) return;
    series_[index]->SetValueRange(floor, ceiling);
    series_[index]->SetColor(color);
    series_[index]->update();
}

bool QkGraph::ShowHideSeries(bool visible, int index) {
    const QString name = GetSeriesName(index);
    if (name.isEmpty() || !visibility_.contains(name)) return false;
    visibility_[name] = visible;
    series_[index]->SetPoints(visible && index < samples_.size() ? samples_[index] : QList<qreal>());
    return true;
}

void QkGraph::appendSample(QList<QList<qreal>> valueList_) {
    if (valueList_.size() != samples_.size() && !samples_.isEmpty()) return;
    if (samples_.isEmpty()) {
        samples_ = valueList_;
        if (!valueList_.isEmpty()) {
            dataPointCount_ = valueList_.first().size();
            emit DataPointCountChanged();
        }
        const int n = dataPointCount_;
        xAxisMin_ = n <= kFullWindow ? kFullWindow - n : 0;
        xAxisMax_ = n;
    } else {
        for (int i = 0; i < valueList_.size(); ++i) samples_[i].append(valueList_[i]);
        dataPointCount_ = samples_.last().size();
        emit DataPointCountChanged();
    }
    TrimOldest();
    dirty_ = true;
    update();
}

void QkGraph::appendSingleSample(QList<qreal> valueList_) {
    if (valueList_.size() != series_.size()) return;
    if (valueList_.size() != samples_.size() && !samples_.isEmpty()) return;
    if (samples_.isEmpty()) {
        for (qreal value : valueList_) samples_.append(QList<qreal>{value});
    } else {
        for (int i = 0; i < valueList_.size(); ++i) samples_[i].append(valueList_[i]);
    }
    if (!samples_.isEmpty()) dataPointCount_ = samples_.last().size();
    emit DataPointCountChanged();
    TrimOldest();
    dirty_ = true;
    update();
}

void QkGraph::TrimOldest() {
    int longest = 0;
    for (const QList<qreal>& values : samples_) longest = std::max(longest, static_cast<int>(values.size()));
    const int drop = longest - kMaxSamplesPerSeries;
    if (drop <= 0) return;
    for (QList<qreal>& values : samples_)
        values.erase(values.begin(), values.begin() + std::min(drop, static_cast<int>(values.size())));
    // The window and the paused count index samples: they move with them, so
    // the same samples stay in view.
    if (xAxisMin_ > 0) setXAxisMin(std::max(0, xAxisMin_ - drop));
    if (xAxisMax_ > 0) setXAxisMax(std::max(0, xAxisMax_ - drop));
    if (pausedPointCount_ > 0) pausedPointCount_ = std::max(0, pausedPointCount_ - drop);
    if (!samples_.isEmpty() && dataPointCount_ != samples_.last().size()) setDataPointCount(samples_.last().size());
}

void QkGraph::SyncLines() {
    if (!dirty_) return;
    if (samples_.size() != series_.size()) {
        dirty_ = false;
        return;
    }
    for (int i = 0; i < series_.size(); ++i) {
        QkAntiAliasedLine* line = series_[i];
        if (line == nullptr) continue;
        QList<qreal> data = IsVisible(line->GetName()) ? samples_[i] : QList<qreal>();
        const int length = data.size();
        if (paused_ && length > xAxisMin_ && length >= pausedPointCount_)
            data = Slice(data, xAxisMin_, pausedPointCount_ - xAxisMin_);
        else if (length > xAxisMin_ && length >= xAxisMax_)
            data = Slice(data, xAxisMin_, xAxisMax_ - xAxisMin_);
        line->SetPoints(data);
    }
    dirty_ = false;
}

QSGNode* QkGraph::updatePaintNode(QSGNode* old, UpdatePaintNodeData*) {
    // An empty item draws nothing and keeps its samples marked as changed,
    // so they are drawn once it has a size.
    if (boundingRect().isEmpty()) {
        delete old;
        return nullptr;
    }
    QSGNode* node = old != nullptr ? old : new QSGNode;
    SyncLines();
    return node;
}
