// RulerWidget: a ruler along the top or the left of the viewer's canvas, in content pixels; guides are dragged out
// of it.
#pragma once

#include <QList>
#include <QString>
#include <QWidget>

class QPointF;

namespace qv::ui {

class GuidesOverlay;
class ViewerScene;

class RulerWidget : public QWidget
{
    Q_OBJECT

public:
    struct Tick
    {
        // Along the ruler, in whole ruler pixels.
        int position = 0;
        bool major = false;
        // Major ticks only.
        QString label;
    };

    // orientation 1 horizontal (top), 2 vertical (left).
    RulerWidget(int orientation, ViewerScene* scene, GuidesOverlay* guides, QWidget* parent = nullptr);
    ~RulerWidget() override;

    int orientation() const { return m_orientation; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // Takes the canvas point's coordinate along this ruler; a negative one hides the marker.
    void setMarker(const QPointF& canvasPos);
    double marker() const { return m_marker; }
    bool isDragging() const { return m_dragging; }
    // A ruler position in canvas coordinates; the ruler runs flush with the canvas.
    QPointF mapToCanvas(const QPointF& rulerPos) const;

    // The first of 1, 2, 5 … 10000 content pixels that spans 56 widget pixels at this scale; 20000 when none does.
    static double majorStep(double viewScale);
    // The ticks of the visible content range; none without a picture.
    QList<Tick> ticks() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool showsPicture() const;

    int m_orientation = 1;
    ViewerScene* m_scene = nullptr;
    GuidesOverlay* m_guides = nullptr;
    double m_marker = -1.0;
    bool m_dragging = false;
};

} // namespace qv::ui
