// MiniSlider: the small painted slider beside a number control; pointer only, no keys or wheel.
#pragma once

#include <QWidget>

namespace qv::ui {

class MiniSlider : public QWidget
{
    Q_OBJECT

public:
    explicit MiniSlider(QWidget* parent = nullptr);

    double minimum() const { return m_minimum; }
    double maximum() const { return m_maximum; }
    double value() const { return m_value; }
    // Store and repaint; no signal.
    void setRange(double minimum, double maximum);
    void setValue(double value);
    bool isDragging() const { return m_dragging; }
    // The value under a horizontal position; the track keeps 5 px at each end.
    double valueAt(double x) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void editingStarted();
    void valueChanged(double value);
    void editingFinished();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // Where no release will come (another window took the pointer, the slider was hidden or disabled), the drag ends
    // here so its edit is not left open.
    bool event(QEvent* event) override;
    void endDrag();

    double m_minimum = 0;
    double m_maximum = 100;
    double m_value = 0;
    bool m_dragging = false;
};

} // namespace qv::ui
