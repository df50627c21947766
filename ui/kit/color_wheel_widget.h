// ColorWheelWidget: edits a ColorWheel on a hue wheel (direction = hue, distance = amount) with a luminance slider
// below, reporting each drag, key burst, reset or slider edit as one edit.
#pragma once

#include "ui/kit/color_wheel.h"

#include <QImage>
#include <QWidget>

class QTimer;

namespace qv::ui {

class SliderRow;

class ColorWheelWidget : public QWidget
{
    Q_OBJECT

public:
    explicit ColorWheelWidget(QWidget* parent = nullptr);
    ~ColorWheelWidget() override;

    QString title() const { return m_title; }
    // Drawn above the wheel; also the accessible name ("Colour wheel" without one).
    void setTitle(const QString& title);

    ColorWheel wheel() const { return m_value; }
    // Wrapped, rounded and clamped as a user change would be; emits nothing. Values that are not finite are ignored.
    void setWheel(const ColorWheel& wheel);

    SliderRow* luminanceSlider() const { return m_slider; }
    // Hiding the slider gives its room to the wheel.
    void setLuminanceVisible(bool visible);

    // The square the wheel is drawn in.
    QRect wheelRect() const;
    // How often the wheel's pixels were computed: only a new pixel size or theme does it.
    int wheelImageBuilds() const { return m_wheelBuilds; }
    // The wheel's pixels on a side of that many device pixels, premultiplied, transparent outside the disc.
    static QImage renderWheelImage(int side);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void wheelChanged(qv::ui::ColorWheel wheel);
    void editingStarted();
    void editingFinished();

protected:
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void beginEdit();
    void finishEditing();
    void applyWheel(double hue, double amount, double luminance);
    void setFromPoint(QPointF point, Qt::KeyboardModifiers modifiers);
    void layoutSlider();
    int sliderHeight() const;

    QString m_title;
    ColorWheel m_value;
    SliderRow* m_slider = nullptr;
    QImage m_wheelImage;
    int m_wheelBuilds = 0;
    bool m_dragging = false;
    bool m_editing = false;
    bool m_sliderEditing = false;
    QTimer* m_finishTimer = nullptr;
};

} // namespace qv::ui
