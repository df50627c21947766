// GradientEditor: a gradient bar over a checkerboard with a marker per colour stop, and the colour, position and
// remove fields of the selected stop. Its own edits keep the stops in position order.
#pragma once

#include "model/gradient.h"

#include <QPointF>
#include <QWidget>

class QToolButton;

namespace qv::ui {

class ColorButton;
class ScrubValue;

class GradientEditor : public QWidget
{
    Q_OBJECT

public:
    explicit GradientEditor(QWidget* parent = nullptr);

    const model::Gradient& gradient() const { return m_stops; }
    // Replaces the stops without a signal, clamps the selection and refreshes the fields; no re-sort.
    void setGradient(const model::Gradient& gradient);
    // -1 when none.
    int selectedStop() const { return m_selected; }

    QRectF barRect() const;
    // The x of a stop's marker.
    double markerX(int index) const;

    ColorButton* colorButton() const { return m_colorButton; }
    ScrubValue* positionField() const { return m_positionField; }
    QToolButton* removeButton() const { return m_removeButton; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void editingStarted();
    void gradientChanged();
    void editingFinished();

protected:
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool hasValidSelection() const;
    // The stop position under a horizontal position, clamped to 0..1.
    double positionAt(double x) const;
    // The topmost marker under the point, or -1.
    int markerAt(QPointF position) const;
    void placeFields();
    void syncFields();
    void resortSelected();
    void removeSelected();
    void endDrag();

    model::Gradient m_stops;
    int m_selected = 0;
    bool m_pressed = false;
    bool m_dragged = false;
    ColorButton* m_colorButton = nullptr;
    ScrubValue* m_positionField = nullptr;
    QToolButton* m_removeButton = nullptr;
};

} // namespace qv::ui
