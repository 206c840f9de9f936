#pragma once
// A line chart on the scene graph: named series of samples, a window of them
// in view, and one QkAntiAliasedLine child per series that draws it.
//
// The tuning page model feeds samples and series settings; the chart page
// creates series, pauses the view and reads the window to place its tooltip.
// Every operation runs on the UI thread; paint runs on the render thread
// while the UI thread is blocked, so nothing here takes a lock.
#include <QColor>
#include <QList>
#include <QMap>
#include <QQuickItem>
#include <QString>

class QkAntiAliasedLine;

class QkGraph : public QQuickItem {
    Q_OBJECT
    Q_PROPERTY(int xAxisMin READ xAxisMin WRITE setXAxisMin NOTIFY XAxisMinChanged)
    Q_PROPERTY(int xAxisMax READ xAxisMax WRITE setXAxisMax NOTIFY XAxisMaxChanged)
    Q_PROPERTY(int dataPointCount READ dataPointCount WRITE setDataPointCount NOTIFY DataPointCountChanged)
public:
    // Samples kept per series: a chart left open for days must not grow
    // without bound. The oldest go first and the window moves with them.
    static constexpr int kMaxSamplesPerSeries = 100000;

    explicit QkGraph(QQuickItem* parent = nullptr);

    // Makes the list types of the two slots known to QML, so arrays of numbers
    // convert to them. Once per process.
    static void RegisterMetaTypes();

    int xAxisMin() const { return xAxisMin_; }
    int xAxisMax() const { return xAxisMax_; }
    int dataPointCount() const { return dataPointCount_; }
    void setXAxisMin(int value);
    void setXAxisMax(int value);
    void setDataPointCount(int value);

    Q_INVOKABLE bool CreateSeries(QString name_, QColor color_);
    Q_INVOKABLE void PauseGraphRendering(bool flag_);
    Q_INVOKABLE void ResetLinesDimesion();
    Q_INVOKABLE void removeAllSeries();

    // The tuning page model's operations.
    QString GetSeriesName(int index) const;
    int GetSeriesValue(int series, int sample) const;
    void UpdateSeries(int index, int floor, int ceiling, const QColor& color);
    bool ShowHideSeries(bool visible, int index);

    const QList<QList<qreal>>& Samples() const { return samples_; }
    const QList<QkAntiAliasedLine*>& Series() const { return series_; }
    bool IsDirty() const { return dirty_; }
    int PausedPointCount() const { return pausedPointCount_; }

    // Gives each line its visible samples, as the paint does (also called by
    // tests, which have no render thread).
    void SyncLines();

signals:
    void XAxisMinChanged();
    void XAxisMaxChanged();
    void DataPointCountChanged();

public slots:
    void appendSample(QList<QList<qreal>> valueList_);
    void appendSingleSample(QList<qreal> valueList_);

protected:
    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData*) override;

private:
    bool IsVisible(const QString& name) const { return visibility_.value(name, true); }
    void TrimOldest();

    QList<QList<qreal>> samples_;
    QList<QkAntiAliasedLine*> series_;
    QMap<QString, bool> visibility_;
    bool dirty_ = false;
    int xAxisMin_ = -100;
    int xAxisMax_ = 0;
    int dataPointCount_ = 0;
    int pausedPointCount_ = -1;
    bool paused_ = false;
};
