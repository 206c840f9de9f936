#pragma once

#include <QQuickItem>

namespace UI_Common {

// The value and input of the setting rows' horizontal slider, without a look:
// `QkSlider.qml` draws groove and knob from `handlePosition`.
//
// A page row holds a slider, and the toolkit's slider with its style builds a
// dozen loaders, a mouse area, a wheel area and a range model per instance;
// this item is all of that in one object, with the same rules:
// - `value` is bounded to [minimumValue, maximumValue] and, with a step, put
//   on the nearest step counted from the minimum (the maximum always counts
//   as a step). Values set while the item is built wait for its completion,
//   so the order in which a page sets value and range does not matter.
// - A press outside the knob puts the knob's centre under the pointer, one on
//   the knob keeps the pointer's offset; the value follows the drag.
// - Left and Right step by `stepSize` (a tenth of the range when continuous).
// - A wheel notch moves by 20 pixels' worth of range, at least one step;
//   turning it away from the user decreases. `wheelEnabled` false lets wheel
//   events pass to what lies beneath.
// - `hovered` is true while the pointer is over the knob.
// - `valueMoved` tells a look which knob moves to animate: a page of rows
//   lays out every slider after building it, and gliding each knob there
//   would start an animation per row.
//
// In QML (module QkQml 1.0): `QkSliderControl`.
class QkSliderControl : public QQuickItem {
    Q_OBJECT
    Q_PROPERTY(qreal value READ value WRITE setValue NOTIFY valueChanged)
    Q_PROPERTY(qreal minimumValue READ minimumValue WRITE setMinimumValue NOTIFY minimumValueChanged)
    Q_PROPERTY(qreal maximumValue READ maximumValue WRITE setMaximumValue NOTIFY maximumValueChanged)
    Q_PROPERTY(qreal stepSize READ stepSize WRITE setStepSize NOTIFY stepSizeChanged)
    Q_PROPERTY(qreal handleWidth READ handleWidth WRITE setHandleWidth NOTIFY handleWidthChanged)
    Q_PROPERTY(qreal handlePosition READ handlePosition NOTIFY handlePositionChanged)
    Q_PROPERTY(bool valueMoved READ valueMoved NOTIFY valueMovedChanged)
    Q_PROPERTY(bool pressed READ pressed NOTIFY pressedChanged)
    Q_PROPERTY(bool hovered READ hovered NOTIFY hoveredChanged)
    Q_PROPERTY(bool wheelEnabled READ wheelEnabled WRITE setWheelEnabled NOTIFY wheelEnabledChanged)
    Q_PROPERTY(
        bool activeFocusOnPress READ activeFocusOnPress WRITE setActiveFocusOnPress NOTIFY activeFocusOnPressChanged)

public:
    explicit QkSliderControl(QQuickItem* parent = nullptr);

    qreal value() const { return value_; }
    void setValue(qreal value);
    qreal minimumValue() const { return minimum_; }
    void setMinimumValue(qreal minimum);
    qreal maximumValue() const { return maximum_; }
    void setMaximumValue(qreal maximum);
    qreal stepSize() const { return step_; }
    void setStepSize(qreal step);
    qreal handleWidth() const { return handleWidth_; }
    void setHandleWidth(qreal width);
    // The knob's left edge in the item: the value's share of the track the
    // knob can travel, rounded to whole pixels; 0 without a range.
    qreal handlePosition() const;
    // Whether the knob's last move came from a new value (a look glides
    // those) rather than from the item's first value, a resize or a new knob
    // width, where the knob is put in place at once.
    bool valueMoved() const { return valueMoved_; }
    bool pressed() const { return pressed_; }
    bool hovered() const { return hovered_; }
    bool wheelEnabled() const { return wheelEnabled_; }
    void setWheelEnabled(bool enabled);
    bool activeFocusOnPress() const { return activeFocusOnPress_; }
    void setActiveFocusOnPress(bool enabled);

    // One step up or down, as the arrow keys and the accessibility actions.
    Q_INVOKABLE void increase();
    Q_INVOKABLE void decrease();

    // The value `requested` becomes under the current range and step.
    qreal Bounded(qreal requested) const;

    // Makes `QkSliderControl` known to every engine of the process; once.
    static void Register();

signals:
    void valueChanged();
    void minimumValueChanged();
    void maximumValueChanged();
    void stepSizeChanged();
    void handleWidthChanged();
    void handlePositionChanged();
    void valueMovedChanged();
    void pressedChanged();
    void hoveredChanged();
    void wheelEnabledChanged();
    void activeFocusOnPressChanged();

protected:
    void componentComplete() override;
    void geometryChanged(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseUngrabEvent() override;
    void hoverEnterEvent(QHoverEvent* event) override;
    void hoverMoveEvent(QHoverEvent* event) override;
    void hoverLeaveEvent(QHoverEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    qreal Travel() const;
    bool OnHandle(qreal x) const;
    void MoveHandleTo(qreal x);
    void SetPressed(bool pressed);
    void SetHovered(bool hovered);
    // Sets a range limit or the step and bounds the value again.
    void SetLimit(qreal& limit, qreal value, void (QkSliderControl::*changed)());
    void Publish(qreal value, bool fromValue);

    qreal value_ = 0;
    qreal requested_ = 0;
    qreal minimum_ = 0;
    qreal maximum_ = 1;
    qreal step_ = 0;
    qreal handleWidth_ = 0;
    qreal pressOffset_ = 0;
    qreal pressX_ = 0;
    qreal lastHandlePosition_ = 0;
    bool complete_ = false;
    bool valueMoved_ = false;
    bool pressed_ = false;
    bool hovered_ = false;
    bool wheelEnabled_ = true;
    bool activeFocusOnPress_ = false;
};

} // namespace UI_Common
