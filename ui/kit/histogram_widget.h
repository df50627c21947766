// HistogramWidget: a smoothed, additive red, green and blue histogram with a luma line, and two corner indicators of
// shadow and highlight clipping that toggle the owner's clipping overlays.
#pragma once

#include "ui/kit/histogram_data.h"

#include <QImage>
#include <QWidget>

namespace qv::ui {

class HistogramWidget : public QWidget
{
    Q_OBJECT

public:
    // Clipping flags: one bit per colour channel.
    enum ClippingBit : int { clipRed = 1, clipGreen = 2, clipBlue = 4 };

    explicit HistogramWidget(QWidget* parent = nullptr);

    void setHistogram(const HistogramData& data);
    const HistogramData& histogram() const { return m_data; }

    // Channels whose darkest or brightest level holds more than 0.05 % of the non-transparent samples.
    int shadowsClipping() const { return m_shadowsClipping; }
    int highlightsClipping() const { return m_highlightsClipping; }
    bool shadowsOverlay() const { return m_shadowsOverlay; }
    bool highlightsOverlay() const { return m_highlightsOverlay; }

    // Owners hide a readout line with it; this widget draws none, so the flag is only kept.
    void setReadoutVisible(bool visible) { m_readoutVisible = visible; }
    bool isReadoutVisible() const { return m_readoutVisible; }

    QRect plotRect() const;
    QRect shadowsIndicatorRect() const;
    QRect highlightsIndicatorRect() const;
    // The plot as last drawn, at device resolution; reused until the data, size, pixel ratio or theme changes.
    QImage cachedPlot() const { return m_plot; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void clippingOverlayToggled(bool shadows, bool highlights);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void rebuildPlot(const QSize& pixels);
    void paintIndicator(QPainter& painter, const QRect& square, bool shadows) const;
    void setOverlays(bool shadows, bool highlights);

    HistogramData m_data;
    QImage m_plot;
    bool m_stale = true;
    int m_shadowsClipping = 0;
    int m_highlightsClipping = 0;
    bool m_shadowsOverlay = false;
    bool m_highlightsOverlay = false;
    bool m_readoutVisible = true;
};

} // namespace qv::ui
