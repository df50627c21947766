// ToneCurveWidget: edits five tone curves (RGB, red, green, blue, alpha) as control points over the current
// channel's histogram; the owner stores the curves and feeds them back with setCurves.
#pragma once

#include "ui/kit/histogram_data.h"
#include "ui/kit/tone_curve.h"

#include <QImage>
#include <QList>
#include <QPointF>
#include <QWidget>

#include <array>

class QTimer;

namespace qv::ui {

class SegmentedControl;

class ToneCurveWidget : public QWidget
{
    Q_OBJECT

public:
    enum Channel : int { Rgb = 0, Red = 1, Green = 2, Blue = 3, Alpha = 4 };
    Q_ENUM(Channel)

    // Indexed by Channel; an empty list is the identity curve.
    using Curves = std::array<QList<QPointF>, 5>;

    explicit ToneCurveWidget(QWidget* parent = nullptr);

    // From code: emits nothing; an unchanged set is ignored.
    void setCurves(const Curves& curves);
    const Curves& curves() const { return m_curves; }
    void setHistogram(const HistogramData& data);

    static double evaluateCurve(const QList<QPointF>& points, double x) { return qv::ui::evaluateCurve(points, x); }

    Channel currentChannel() const { return m_channel; }
    // Index into displayedPoints(), or -1.
    int selectedIndex() const { return m_selected; }
    // The current channel's points as drawn and edited: its stored list, or the identity's two end points.
    QList<QPointF> displayedPoints() const;
    SegmentedControl* channelSelector() const { return m_selector; }

    QRect plotRect() const;
    QPointF curveToWidget(QPointF point) const;
    // Clamped to the unit square.
    QPointF widgetToCurve(QPointF position) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

signals:
    void curveChanged(qv::ui::ToneCurveWidget::Channel channel, QList<QPointF> points);
    void editingStarted();
    void editingFinished();
    void channelChanged(qv::ui::ToneCurveWidget::Channel channel);

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    QList<QPointF>& stored() { return m_curves[m_channel]; }
    int topOffset() const;
    void layoutSelector();
    int hitTest(QPointF position) const;
    void pressAt(QPointF position);
    void endDrag();

    // Edits of the current channel.
    void storeDefaultIfNeeded();
    void openEdit();
    void closeEdit();
    void notifyChange();
    void normalise();
    void movePoint(int index, double x, double y);
    void removePoint(int index);
    int addPoint(double x);

    void paintHistogram(QPainter& painter, const QRectF& plot) const;
    static void paintCurve(QPainter& painter, const QRectF& plot, int samples, const QList<QPointF>& points,
                           const QColor& color, qreal width);

    Curves m_curves;
    Channel m_channel = Rgb;
    int m_selected = -1;
    bool m_dragging = false;
    QPointF m_grabOffset;
    bool m_removedByDrag = false;
    QPointF m_removedPoint;
    bool m_editOpen = false;
    QTimer* m_editTimer = nullptr;
    HistogramData m_histogram;
    bool m_hasHistogram = false;
    // The histogram area at device resolution; filling it antialiased costs more than the rest of a paint.
    QImage m_backdrop;
    Channel m_backdropChannel = Rgb;
    bool m_backdropStale = true;
    SegmentedControl* m_selector = nullptr;
};

} // namespace qv::ui
