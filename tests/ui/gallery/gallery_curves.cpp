/*
 * Builds the curves page from one generated picture. The picture's histogram feeds three widgets:
 * a plain histogram widget, a levels-height histogram with its highlights overlay clicked on, and
 * a tone curve widget with preset curves. Widget states are reached by sending synthetic mouse and
 * key events straight to the widgets, so nothing needs a shown window.
 */
#include "gallery/gallery_pages.h"

#include "ui/kit/histogram_data.h"
#include "ui/kit/histogram_widget.h"
#include "ui/kit/tone_curve_widget.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QRadialGradient>
#include <QVBoxLayout>

#include <algorithm>

namespace qv::test::gallery {

namespace {

using namespace qv::ui;

// A dusk scene: a warm sky, a sun clipped in red and green, and a black ground clipped in every channel.
QImage duskPicture()
{
    QImage image(320, 180, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, 0, 150);
    sky.setColorAt(0, QColor(40, 60, 140));
    sky.setColorAt(0.6, QColor(200, 110, 90));
    sky.setColorAt(1, QColor(240, 170, 80));
    painter.fillRect(image.rect(), sky);
    // Radius 60 around (220, 110). The first two stops are the same yellow, so the inner 35%, 21
    // pixels, is solid 255 in red and green: the clipped sun.
    QRadialGradient glow(QPointF(220, 110), 60);
    glow.setColorAt(0, QColor(255, 255, 60));
    glow.setColorAt(0.35, QColor(255, 255, 60));
    glow.setColorAt(1, QColor(255, 190, 90, 0));
    painter.fillRect(image.rect(), glow);
    // Drawn before the ellipse, so the hill covers part of this black band; the rest stays at zero
    // in every channel.
    painter.fillRect(QRect(0, 150, 320, 30), Qt::black);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(30, 90, 50));
    painter.drawEllipse(QRectF(-60, 130, 260, 60));
    painter.end();
    // A little grain so the histogram reads like a photograph's; the sun and the ground stay clipped.
    quint32 seed = 12345;
    // Only rows 0 to 149 get grain; from row 150 down the black stays exactly zero.
    for (int y = 0; y < 150; ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            seed = seed * 1664525u + 1013904223u;
            // The top four bits of the seed, 0 to 15, shifted to the range -8 to 7.
            const int grain = int(seed >> 28) - 8;
            const QRgb p = line[x];
            // Pixels at 255 in both red and green are the sun's core; skipping them keeps it
            // clipped. Every pixel written is made opaque by qRgb.
            if (qRed(p) == 255 && qGreen(p) == 255)
                continue;
            line[x] = qRgb(std::clamp(qRed(p) + grain, 0, 255), std::clamp(qGreen(p) + grain, 0, 255),
                           std::clamp(qBlue(p) + grain, 0, 255));
        }
    }
    return image;
}

QLabel* caption(const QString& text)
{
    auto* label = new QLabel(text);
    label->setProperty("dim", true);
    return label;
}

} // namespace

QWidget* curvesPage()
{
    const QImage picture = duskPicture();
    // For this 320-wide picture, 320 / 320 gives 1 as the second argument.
    const HistogramData data = computeHistogram(picture, picture.width() / 320);

    auto* page = new QWidget;
    auto* row = new QHBoxLayout(page);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);

    auto* left = new QVBoxLayout;
    auto* thumbnail = new QLabel;
    thumbnail->setPixmap(QPixmap::fromImage(picture.scaled(240, 135, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    left->addWidget(caption(QStringLiteral("Generated picture")));
    left->addWidget(thumbnail);

    auto* histogram = new HistogramWidget;
    histogram->setHistogram(data);
    histogram->setFixedHeight(120);
    left->addWidget(caption(QStringLiteral("Histogram: black ground and yellow sun clipped")));
    left->addWidget(histogram);

    // As the levels control shows it, with the highlights overlay on.
    auto* levels = new HistogramWidget;
    levels->setHistogram(data);
    levels->setReadoutVisible(false);
    levels->setFixedHeight(84);
    // The widget is given its shown size before the click, so the indicator rect the click aims at
    // is taken at that size.
    levels->resize(levels->sizeHint().width(), 84);
    QMouseEvent click(QEvent::MouseButtonPress, QPointF(levels->highlightsIndicatorRect().center()), QPointF(),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(levels, &click);
    left->addWidget(caption(QStringLiteral("Levels height, highlights overlay on")));
    left->addWidget(levels);
    left->addStretch(1);
    row->addLayout(left, 1);

    auto* curve = new ToneCurveWidget;
    ToneCurveWidget::Curves curves;
    curves[ToneCurveWidget::Rgb] = {{0, 0.04}, {0.25, 0.18}, {0.5, 0.52}, {0.75, 0.84}, {1, 1}};
    curves[ToneCurveWidget::Red] = {{0, 0}, {0.45, 0.55}, {1, 0.95}};
    curves[ToneCurveWidget::Blue] = {{0, 0.1}, {1, 0.9}};
    curve->setCurves(curves);
    curve->setHistogram(data);
    // The height is the widget's own height for a 340-pixel width.
    curve->setFixedSize(340, curve->heightForWidth(340));
    // Select a point so the readout shows.
    QKeyEvent up(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier);
    QApplication::sendEvent(curve, &up);
    QKeyEvent next(QEvent::KeyPress, Qt::Key_Right, Qt::ControlModifier);
    QApplication::sendEvent(curve, &next);
    auto* right = new QVBoxLayout;
    right->addWidget(curve);
    right->addStretch(1);
    row->addLayout(right);
    return page;
}

} // namespace qv::test::gallery
