#include "QkTickMarks.h"

#include <QPainter>
#include <QtQml>

#include <algorithm>
#include <mutex>

namespace UI_Common {

namespace {

std::once_flag g_registerOnce;

} // namespace

QkTickMarks::QkTickMarks(QQuickItem* parent) : QQuickPaintedItem(parent) {
    // The edges are drawn anew when smoothing is turned on or off.
    connect(this, &QQuickItem::antialiasingChanged, this, [this] { update(); });
}

void QkTickMarks::setCount(int count) {
    count = std::max(0, count);
    if (count == count_) return;
    count_ = count;
    emit countChanged();
    update();
}

void QkTickMarks::setFirstX(qreal x) {
    if (x == firstX_) return;
    firstX_ = x;
    emit placesChanged();
    update();
}

void QkTickMarks::setSpacing(qreal spacing) {
    if (spacing == spacing_) return;
    spacing_ = spacing;
    emit placesChanged();
    update();
}

void QkTickMarks::setMarkY(qreal y) {
    if (y == markY_) return;
    markY_ = y;
    emit placesChanged();
    update();
}

void QkTickMarks::setColor(const QColor& color) {
    if (color == color_) return;
    color_ = color;
    emit colorChanged();
    update();
}

qreal QkTickMarks::markX(int index) const { return firstX_ + (index == 0 ? 2 : index * spacing_); }

void QkTickMarks::paint(QPainter* painter) {
    // The item's own property, the one QML sets: the painted item's older
    // one of the same name is another setting.
    if (!QQuickItem::antialiasing()) {
        for (int i = 0; i < count_; ++i) painter->fillRect(QRectF(markX(i), markY_, markWidth(), markHeight()), color_);
        return;
    }
    // A filled rectangle snaps to whole pixels whatever the hint; a drawn
    // one without outline blends its edges.
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(color_);
    for (int i = 0; i < count_; ++i) painter->drawRect(QRectF(markX(i), markY_, markWidth(), markHeight()));
}

void QkTickMarks::Register() {
    std::call_once(g_registerOnce, [] { qmlRegisterType<QkTickMarks>("QkQml", 1, 0, "QkTickMarks"); });
}

} // namespace UI_Common
