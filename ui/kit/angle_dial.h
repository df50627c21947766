// AngleDial: an angle in degrees as a knob-like dial with fields for whole revolutions and degrees within the turn;
// angles beyond one turn are kept, so 720 is two turns.
#pragma once

#include <QWidget>

class QTimer;

namespace qv::ui {

class ScrubValue;

class AngleDial : public QWidget
{
    Q_OBJECT

public:
    explicit AngleDial(QWidget* parent = nullptr);
    ~AngleDial() override;

    double degrees() const { return m_degrees; }
    // Stored unrounded; ignored when not finite; emits nothing.
    void setDegrees(double degrees);
    void setDecimals(int decimals);
    void setExpressionActive(bool active);

    ScrubValue* revolutionsField() const { return m_revolutions; }
    ScrubValue* degreesField() const { return m_degreesField; }

    QSize sizeHint() const override;

signals:
    void editingStarted();
    void degreesChanged(double degrees);
    void editingFinished();

protected:
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QRectF dialRect() const;
    // 0 at the top, growing clockwise, in [0, 360).
    double angleAt(QPointF point) const;
    void commitDegrees(double x);
    void syncFields();
    void layoutFields();
    void beginEdit();
    void endEdit();

    double m_degrees = 0;
    ScrubValue* m_revolutions = nullptr;
    ScrubValue* m_degreesField = nullptr;
    bool m_expressionActive = false;
    bool m_editing = false;
    bool m_fieldEditing = false;
    bool m_dragging = false;
    double m_lastPointerAngle = 0;
    double m_dragAngle = 0;
    int m_laidOutWidth = -1;
    QTimer* m_editTimer = nullptr;
};

} // namespace qv::ui
