#pragma once

#include <QColor>
#include <QQuickPaintedItem>

namespace UI_Common {

// A slider's tick marks drawn as one item: `count` marks of 2 x 10 pixels in
// `color`, the first at `firstX` + 2, the others at `firstX` + index times
// `spacing`, all with their top at `markY`.
//
// A slider of 200 marks made 200 rectangles otherwise, and the software
// renderer's bookkeeping of what each one covers cost as much as drawing
// them; one item is one piece of that work whatever the count.
//
// With `antialiasing` the marks' edges that fall between pixels are blended,
// as the software renderer draws a turned rectangle; without, they snap to
// whole pixels as an upright one's do.
//
// In QML (module QkQml 1.0): `QkTickMarks`; `markX(index)` gives a mark's
// left edge for the labels placed under it.
class QkTickMarks : public QQuickPaintedItem {
    Q_OBJECT
    Q_PROPERTY(int count READ count WRITE setCount NOTIFY countChanged)
    Q_PROPERTY(qreal firstX READ firstX WRITE setFirstX NOTIFY placesChanged)
    Q_PROPERTY(qreal spacing READ spacing WRITE setSpacing NOTIFY placesChanged)
    Q_PROPERTY(qreal markY READ markY WRITE setMarkY NOTIFY placesChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    Q_PROPERTY(qreal markWidth READ markWidth CONSTANT)
    Q_PROPERTY(qreal markHeight READ markHeight CONSTANT)

public:
    explicit QkTickMarks(QQuickItem* parent = nullptr);

    int count() const { return count_; }
    void setCount(int count);
    qreal firstX() const { return firstX_; }
    void setFirstX(qreal x);
    qreal spacing() const { return spacing_; }
    void setSpacing(qreal spacing);
    qreal markY() const { return markY_; }
    void setMarkY(qreal y);
    QColor color() const { return color_; }
    void setColor(const QColor& color);
    static qreal markWidth() { return 2; }
    static qreal markHeight() { return 10; }

    Q_INVOKABLE qreal markX(int index) const;

    void paint(QPainter* painter) override;

    static void Register();

signals:
    void countChanged();
    void placesChanged();
    void colorChanged();

private:
    int count_ = 0;
    qreal firstX_ = 0;
    qreal spacing_ = 0;
    qreal markY_ = 0;
    QColor color_ = Qt::white;
};

} // namespace UI_Common
