/*
 * Builds the colours page: a colour picker beside a form of colour buttons in four configurations,
 * and a strip that paints swatches directly. Six recent colours are stored first, before the
 * picker or any other widget exists.
 */
#include "gallery/gallery_pages.h"

#include "ui/kit/color_button.h"
#include "ui/kit/color_painting.h"
#include "ui/kit/color_picker.h"
#include "ui/kit/recent_colors.h"
#include "ui/kit/theme.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace qv::test::gallery {

namespace {

using namespace qv::ui;

// Swatches as other widgets paint them: opaque, translucent, no colour, each enabled and disabled; then a focus frame.
class SwatchStrip : public QWidget
{
public:
    // 230 by 58 holds two rows of three 40-wide swatches 46 apart, the last ending at x 132, plus
    // a fourth column at x 150.
    SwatchStrip()
    {
        setFixedSize(230, 58);
        Theme::updateOnChange(this);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // An invalid QColor stands for no colour.
        const QColor colors[] = {QColor(0x1f, 0xb8, 0xa6), QColor(230, 60, 40, 110), QColor()};
        for (int row = 0; row < 2; ++row) {
            for (int i = 0; i < 3; ++i)
                paintColorSwatch(&painter, QRectF(i * 46, row * 24, 40, 20), colors[i], row == 0);
        }
        const QRect focused(150, 0, 40, 20);
        paintColorSwatch(&painter, focused, QColor(80, 120, 230), true);
        paintFocusFrame(&painter, focused);
        // Below the focused swatch is a bare checkerboard with nothing painted over it.
        paintCheckerboard(&painter, QRectF(150, 24, 40, 20), 4);
    }
};

// The flags are applied before the colour. When none is allowed, the colour passed in is replaced
// by an invalid QColor, so the "None allowed" row shows no colour rather than white.
ColorButton* button(const QColor& color, bool alpha, bool none, bool enabled)
{
    auto* b = new ColorButton(color);
    b->setAlphaEnabled(alpha);
    b->setNoneAllowed(none);
    if (none)
        b->setColor(QColor());
    b->setEnabled(enabled);
    return b;
}

} // namespace

QWidget* colorsPage()
{
    // A few picks, so the recent row shows swatches.
    for (const QColor& c : {QColor(0xe8, 0xc5, 0x47), QColor(0x3d, 0x8b, 0xe0, 160), QColor(0xc0, 0x39, 0x2b),
                            QColor(0x27, 0xae, 0x60), QColor(0x8e, 0x44, 0xad), QColor(0x1f, 0xb8, 0xa6)})
        addRecentColor(c);

    auto* page = new QWidget;
    auto* row = new QHBoxLayout(page);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);

    auto* picker = new ColorPicker;
    picker->setAlphaEnabled(true);
    picker->setNoneAllowed(true);
    // Alpha 200 of 255 gives a translucent colour, with a different opaque previous colour set
    // after it.
    picker->setColor(QColor(0x1f, 0xb8, 0xa6, 200));
    picker->setPreviousColor(QColor(0xc0, 0x39, 0x2b));
    picker->setFixedWidth(300);
    row->addWidget(picker, 0, Qt::AlignTop);

    auto* side = new QVBoxLayout;
    side->setSpacing(12);
    auto* form = new QFormLayout;
    form->setVerticalSpacing(8);
    form->addRow(QStringLiteral("Colour"), button(QColor(0x1f, 0xb8, 0xa6), false, false, true));
    form->addRow(QStringLiteral("With opacity"), button(QColor(230, 60, 40, 110), true, false, true));
    form->addRow(QStringLiteral("None allowed"), button(QColor(Qt::white), false, true, true));
    form->addRow(QStringLiteral("Disabled"), button(QColor(80, 120, 230), false, false, false));
    side->addLayout(form);
    side->addWidget(new QLabel(QStringLiteral("Swatches: enabled, disabled, focused")));
    side->addWidget(new SwatchStrip);
    side->addStretch(1);
    row->addLayout(side);
    row->addStretch(1);
    return page;
}

} // namespace qv::test::gallery
