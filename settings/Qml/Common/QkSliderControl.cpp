/*
 * Turns mouse, wheel and key input into a bounded value and a whole-pixel knob position. The input
 * handlers work out a raw value and hand it to `setValue`, which bounds it and passes it to
 * `Publish`, where the value and the last announced position are stored and signalled. Until
 * `componentComplete` runs, `setValue` only remembers the request. A changed limit or step bounds
 * the current value again, while a new width or knob width only places the knob anew.
 */
#include "QkSliderControl.h"

#include <QGuiApplication>
#include <QStyleHints>
#include <QtQml>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace UI_Common {

namespace {

// Pixels a wheel notch moves the knob by, at least one step.
constexpr qreal kPixelsPerNotch = 20;
// Qt gives wheel angles in eighths of a degree, so a usual notch of 15 degrees is 120.
constexpr qreal kAnglePerNotch = 120;
std::once_flag g_registerOnce;

} // namespace

QkSliderControl::QkSliderControl(QQuickItem* parent) : QQuickItem(parent) {
    // An item gets neither mouse buttons nor hover events by default; without these calls the
    // handlers below would not run.
    setAcceptedMouseButtons(Qt::LeftButton);
    setAcceptHoverEvents(true);
    setActiveFocusOnTab(true);
}

// Picks the nearer of the two steps around the request, a tie going to the lower one. With range 0
// to 10 and step 4, 9.5 lies between 8 and the maximum 10, past their midpoint 9, and becomes 10;
// 9 becomes 8. A maximum below the minimum counts as the minimum, which also keeps `std::clamp`
// valid.
qreal QkSliderControl::Bounded(qreal requested) const {
    const qreal maximum = std::max(minimum_, maximum_);
    if (!std::isfinite(requested)) return minimum_;
    if (!(step_ > 0)) return std::clamp(requested, minimum_, maximum);
    const qreal steps = std::trunc((requested - minimum_) / step_);
    if (steps < 0) return minimum_;
    const qreal below = std::min(maximum, steps * step_ + minimum_);
    const qreal above = std::min(maximum, (steps + 1) * step_ + minimum_);
    return requested <= (below + above) / 2 ? below : above;
}

void QkSliderControl::setValue(qreal value) {
    requested_ = value;
    if (complete_) Publish(Bounded(value), true);
}

// The position is read after `valueChanged`, so a handler that sets another value has its nested
// call publish the knob first, and the outer call finds no difference. A change too small to move
// the knob a pixel signals the value alone.
void QkSliderControl::Publish(qreal value, bool fromValue) {
    if (value != value_) {
        value_ = value;
        emit valueChanged();
    }
    const qreal position = handlePosition();
    if (position != lastHandlePosition_) {
        // Told before the move, so that a look's animation follows it.
        if (fromValue != valueMoved_) {
            valueMoved_ = fromValue;
            emit valueMovedChanged();
        }
        lastHandlePosition_ = position;
        emit handlePositionChanged();
    }
}

void QkSliderControl::SetLimit(qreal& limit, qreal value, void (QkSliderControl::*changed)()) {
    if (value == limit) return;
    limit = value;
    emit(this->*changed)();
    // Needed even if the value stays, as the knob's place depends on the range: with 100 pixels of
    // travel, 5 of 10 sits at 50, 5 of 20 at 25. The bounded value replaces the old one, so
    // widening the range again does not bring it back.
    if (complete_) Publish(Bounded(value_), true);
}

void QkSliderControl::setMinimumValue(qreal minimum) {
    SetLimit(minimum_, minimum, &QkSliderControl::minimumValueChanged);
}

void QkSliderControl::setMaximumValue(qreal maximum) {
    SetLimit(maximum_, maximum, &QkSliderControl::maximumValueChanged);
}

void QkSliderControl::setStepSize(qreal step) { SetLimit(step_, step, &QkSliderControl::stepSizeChanged); }

void QkSliderControl::setHandleWidth(qreal width) {
    if (width == handleWidth_) return;
    handleWidth_ = width;
    emit handleWidthChanged();
    Publish(value_, false);
}

void QkSliderControl::setWheelEnabled(bool enabled) {
    if (enabled == wheelEnabled_) return;
    wheelEnabled_ = enabled;
    emit wheelEnabledChanged();
}

void QkSliderControl::setActiveFocusOnPress(bool enabled) {
    if (enabled == activeFocusOnPress_) return;
    activeFocusOnPress_ = enabled;
    emit activeFocusOnPressChanged();
}

qreal QkSliderControl::Travel() const { return std::max<qreal>(0, width() - handleWidth_); }

qreal QkSliderControl::handlePosition() const {
    const qreal span = std::max(minimum_, maximum_) - minimum_;
    if (!(span > 0)) return 0;
    return std::round((value_ - minimum_) / span * Travel());
}

void QkSliderControl::increase() {
    const qreal step = step_ > 0 ? step_ : (std::max(minimum_, maximum_) - minimum_) / 10;
    setValue(value_ + step);
}

void QkSliderControl::decrease() {
    const qreal step = step_ > 0 ? step_ : (std::max(minimum_, maximum_) - minimum_) / 10;
    setValue(value_ - step);
}

void QkSliderControl::componentComplete() {
    QQuickItem::componentComplete();
    complete_ = true;
    // Bounding waits until here because a value of 50 set ahead of its maximum of 100 would be cut
    // to the default maximum 1.
    Publish(Bounded(requested_), false);
}

void QkSliderControl::geometryChanged(const QRectF& newGeometry, const QRectF& oldGeometry) {
    QQuickItem::geometryChanged(newGeometry, oldGeometry);
    if (newGeometry.width() != oldGeometry.width()) Publish(value_, false);
}

bool QkSliderControl::OnHandle(qreal x) const {
    const qreal left = handlePosition();
    return x >= left && x < left + handleWidth_;
}

// With 200 pixels of travel, a knob 10 wide, range 0 to 10 and no offset, x = 105 gives left edge
// 100 and value 5. Pointers beyond the ends are held at the limits.
void QkSliderControl::MoveHandleTo(qreal x) {
    const qreal travel = Travel();
    if (!(travel > 0)) return;
    const qreal left = std::clamp(x + pressOffset_ - handleWidth_ / 2, qreal(0), travel);
    const qreal span = std::max(minimum_, maximum_) - minimum_;
    setValue(minimum_ + left / travel * span);
}

void QkSliderControl::SetPressed(bool pressed) {
    if (pressed == pressed_) return;
    pressed_ = pressed;
    emit pressedChanged();
}

void QkSliderControl::SetHovered(bool hovered) {
    if (hovered == hovered_) return;
    hovered_ = hovered;
    emit hoveredChanged();
}

void QkSliderControl::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    if (activeFocusOnPress_) forceActiveFocus(Qt::MouseFocusReason);
    const qreal x = event->localPos().x();
    // A press on the knob keeps the pointer where it took the knob.
    pressOffset_ = OnHandle(x) ? handlePosition() + handleWidth_ / 2 - x : 0;
    pressX_ = x;
    SetPressed(true);
    // Relies on the offset set above: a knob at 100, 10 wide, pressed at 103 has offset 2, and 103
    // + 2 - 5 gives 100 again.
    MoveHandleTo(x);
    event->accept();
}

void QkSliderControl::mouseMoveEvent(QMouseEvent* event) {
    if (!pressed_) {
        event->ignore();
        return;
    }
    const qreal x = event->localPos().x();
    // A sideways drag belongs to the slider: a page that scrolls does not
    // take it over.
    if (std::abs(x - pressX_) >= QGuiApplication::styleHints()->startDragDistance()) setKeepMouseGrab(true);
    MoveHandleTo(x);
    // Tested after the move, since a step or a limit can leave the knob away from the pointer.
    SetHovered(OnHandle(x));
}

void QkSliderControl::mouseReleaseEvent(QMouseEvent* event) {
    if (!pressed_) {
        event->ignore();
        return;
    }
    // Must come before the offset is cleared, or the knob would jump by it on release.
    MoveHandleTo(event->localPos().x());
    pressOffset_ = 0;
    setKeepMouseGrab(false);
    SetPressed(false);
}

// Losing the grab ends the press but keeps the value the drag last reached.
void QkSliderControl::mouseUngrabEvent() {
    pressOffset_ = 0;
    setKeepMouseGrab(false);
    SetPressed(false);
}

void QkSliderControl::hoverEnterEvent(QHoverEvent* event) { SetHovered(OnHandle(event->posF().x())); }

void QkSliderControl::hoverMoveEvent(QHoverEvent* event) { SetHovered(OnHandle(event->posF().x())); }

void QkSliderControl::hoverLeaveEvent(QHoverEvent*) { SetHovered(false); }

void QkSliderControl::wheelEvent(QWheelEvent* event) {
    const qreal travel = Travel();
    if (!wheelEnabled_ || !(travel > 0)) {
        event->ignore();
        return;
    }
    const qreal perPixel = (std::max(minimum_, maximum_) - minimum_) / travel;
    // For range 0 to 100 over 200 pixels, a notch is 20 pixels or 10 units; a step of 15 would
    // raise that to 15.
    auto amount = [this, perPixel](qreal angle) {
        const qreal pixels = angle / kAnglePerNotch * kPixelsPerNotch;
        if (std::abs(pixels) * perPixel > step_) return pixels * perPixel;
        return std::copysign(step_, pixels);
    };
    const QPoint angle = event->angleDelta();
    qreal value = value_;
    if (angle.y() != 0) value += amount(angle.y());
    if (angle.x() != 0) value -= amount(angle.x());
    setValue(value);
    // Accepted even when the value is already at a limit, so the turn does not go on to what lies
    // beneath.
    event->accept();
}

void QkSliderControl::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Right: increase(); break;
    case Qt::Key_Left: decrease(); break;
    // Other keys stay unaccepted and pass on to the parent items.
    default: event->ignore(); return;
    }
    event->accept();
}

// Has to run before an engine loads QML that imports the module.
void QkSliderControl::Register() {
    std::call_once(g_registerOnce, [] { qmlRegisterType<QkSliderControl>("QkQml", 1, 0, "QkSliderControl"); });
}

} // namespace UI_Common
