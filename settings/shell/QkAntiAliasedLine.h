#pragma once
// One series of a QkGraph: its samples drawn as a two-pixel line strip in a
// flat colour, scaled into the item. Only QkGraph makes these.
//
// Values are drawn one unit per pixel upward from 5 pixels above the bottom
// edge until the seen range no longer fits, then compressed into the band.
// With fewer than 100 points the strip fills only the right-hand part and
// moves left as points arrive.
#include <QColor>
#include <QList>
#include <QPointF>
#include <QQuickItem>
#include <QString>

#include <cstdint>
#include <vector>

class QkGraph;

class QkAntiAliasedLine : public QQuickItem {
    Q_OBJECT
public:
    QkAntiAliasedLine(const QString& name, const QColor& color, QkGraph* graph);

    void SetPoints(const QList<qreal>& points);
    void SetValueRange(int floor, int ceiling);
    void SetColor(const QColor& color);
    const QString& GetName() const { return name_; }

    const QList<qreal>& Points() const { return points_; }
    int ValueFloor() const { return floor_; }
    int ValueCeiling() const { return ceiling_; }
    QColor Color() const { return color_; }

    // The strip's vertices for an item of width w and height h, widening the
    // floor and ceiling by every point. Empty when the band above the 5-pixel
    // margin has no height.
    std::vector<QPointF> Vertices(float w, float h);

protected:
    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData*) override;

private:
    int floor_ = -1;
    int ceiling_ = -1;
    QColor color_;
    QList<qreal> points_;
    QString name_;
};
