/*
 * Builds the gallery's image view page: a generated 320x180 picture shown three ways in one grid.
 * The first view fits the picture over the transparency grid and shows the busy spinner. It also
 * carries a guides overlay that tints the safe area while the pointer is inside it. The second
 * view holds a 4x zoom on a patch of single pixels. The third view has no image and shows only
 * placeholder text. The overlay is deleted when its view is destroyed.
 */
#include "gallery/gallery_pages.h"

#include "ui/kit/image_view.h"
#include "ui/kit/image_view_overlay.h"
#include "ui/kit/theme.h"

#include <QGridLayout>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>

namespace qv::test::gallery {

namespace {

using namespace qv::ui;

// A 320x180 frame with soft-edged shapes on a see-through field, so the grid, the alpha and the scaling show.
QImage generatedFrame()
{
    QImage image(320, 180, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);

    // Radius 70 about (110, 90), fading to alpha 0 at the rim, so the disc's edge blends into the
    // transparent field instead of ending hard.
    QRadialGradient sun(QPointF(110, 90), 70);
    sun.setColorAt(0, QColor(255, 196, 64));
    sun.setColorAt(0.6, QColor(240, 96, 48, 200));
    sun.setColorAt(1, QColor(200, 40, 80, 0));
    painter.setPen(Qt::NoPen);
    painter.setBrush(sun);
    painter.drawEllipse(QPointF(110, 90), 70, 70);

    QPainterPath wave;
    wave.moveTo(0, 140);
    // Samples every 4 pixels, 81 points from x 0 to 320; y swings 12 either side of 140, so the
    // crest runs between 128 and 152 before the path closes along the bottom edge.
    for (int x = 0; x <= 320; x += 4)
        wave.lineTo(x, 140 + 12 * std::sin(x / 24.0));
    wave.lineTo(320, 180);
    wave.lineTo(0, 180);
    wave.closeSubpath();
    painter.setBrush(QColor(40, 120, 220, 190));
    painter.drawPath(wave);

    painter.setBrush(QColor(90, 200, 140));
    painter.drawRoundedRect(QRectF(220, 30, 70, 50), 8, 8);
    // Single-pixel lines that the zoomed view shows as crisp squares.
    for (int i = 0; i < 6; ++i)
        image.setPixel(236 + 2 * i, 50 + i, 0xffffffffu);
    return image;
}

// The centre cross and an action-safe frame, with a highlight under the pointer.
class GuidesOverlay : public ImageViewOverlay
{
public:
    void paint(QPainter* painter, ImageView* view) override
    {
        // Both corners come from normalized coordinates, so the frame sits at 5 % and 95 % of the
        // image however it is scaled or panned; hover tests the same bounds.
        const QRectF safe(view->mapFromNormalized(QPointF(0.05, 0.05)), view->mapFromNormalized(QPointF(0.95, 0.95)));
        QColor ink = Theme::color(Theme::accent);
        painter->setPen(QPen(ink, 1, Qt::DashLine));
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(safe);
        const QPointF centre = view->mapFromNormalized(QPointF(0.5, 0.5));
        painter->setPen(QPen(ink, 1.5));
        painter->drawLine(centre - QPointF(8, 0), centre + QPointF(8, 0));
        painter->drawLine(centre - QPointF(0, 8), centre + QPointF(0, 8));
        if (m_hovered) {
            ink.setAlpha(60);
            painter->fillRect(safe, ink);
        }
    }

    bool hover(QPointF pos, ImageView* view) override
    {
        const QPointF n = view->mapToNormalized(pos);
        // Returns true only when the inside state flips, so moving within the area, or outside it,
        // asks for no repaint; a point at normalized (0.5, 0.97) counts as outside.
        const bool inside = n.x() >= 0.05 && n.x() <= 0.95 && n.y() >= 0.05 && n.y() <= 0.95;
        if (inside == m_hovered)
            return false;
        m_hovered = inside;
        return true;
    }

private:
    bool m_hovered = false;
};

ImageView* makeView(const QImage& frame)
{
    auto* view = new ImageView;
    view->setImage(frame, frame.size(), QRectF());
    return view;
}

} // namespace

QWidget* imagesPage()
{
    const QImage frame = generatedFrame();
    auto* page = new QWidget;
    auto* layout = new QGridLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);

    // Fit with the transparency grid, the guides overlay and the busy spinner.
    ImageView* fitted = makeView(frame);
    fitted->setTransparencyGrid(true);
    auto* guides = new GuidesOverlay;
    fitted->addOverlay(guides);
    // The lambda deletes the overlay when the view goes away, tying the overlay's lifetime to the
    // view.
    QObject::connect(fitted, &QObject::destroyed, [guides] { delete guides; });
    fitted->setBusy(true);
    layout->addWidget(fitted, 0, 0, 2, 1);

    // 400 % on the small lines: whole-resolution pixels stay crisp.
    ImageView* zoomed = makeView(frame);
    zoomed->setBackgroundColor(QColor(32, 32, 32));
    zoomed->setMinimumSize(240, 150);
    zoomed->setZoomRatio(4);
    // Normalized (0.77, 0.3) is pixel (246.4, 54) of the frame, right at the stepped pixels drawn
    // from (236, 50) to (246, 55).
    zoomed->setCenter(QPointF(0.77, 0.3));
    layout->addWidget(zoomed, 0, 1);

    auto* empty = new ImageView;
    empty->setPlaceholderText(QStringLiteral("No footage selected"));
    empty->setMinimumSize(240, 150);
    layout->addWidget(empty, 1, 1);

    layout->setColumnStretch(0, 3);
    layout->setColumnStretch(1, 2);
    return page;
}

} // namespace qv::test::gallery
