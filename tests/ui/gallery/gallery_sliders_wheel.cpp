/*
 * Builds the sliders and colour wheel page: a column of SliderRow variants on the left and two
 * fixed-size ColorWheelWidgets on the right. Each row shows one setting off its default: a signed
 * range, the plus sign, an overlong caption, no caption, or disabled.
 */
#include "gallery/gallery_pages.h"

#include "ui/kit/color_wheel_widget.h"
#include "ui/kit/slider_row.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace qv::test::gallery {

namespace {

using namespace qv::ui;

SliderRow* sliderRow(const QString& label, double value, double minimum = 0, double maximum = 100)
{
    auto* row = new SliderRow(label);
    row->setRange(minimum, maximum);
    row->setValue(value);
    return row;
}

ColorWheelWidget* colorWheel(const QString& title, const ColorWheel& value)
{
    auto* wheel = new ColorWheelWidget;
    wheel->setTitle(title);
    wheel->setWheel(value);
    // The page is about 480 pixels high: the wheels keep a size that fits it whatever the sheet gives.
    wheel->setFixedSize(210, 250);
    return wheel;
}

} // namespace

// The rows take a stretch factor of 1 and the wheels 0 at the top, so any spare width goes to the
// sliders.
QWidget* slidersWheelPage()
{
    auto* page = new QWidget;
    auto* layout = new QHBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);

    // Rows from the left-filled default through a centred range, a plus sign, no caption and disabled.
    auto* rows = new QVBoxLayout;
    rows->setSpacing(4);
    rows->addWidget(sliderRow(QStringLiteral("Opacity"), 75));
    rows->addWidget(sliderRow(QStringLiteral("Feather"), 0));
    SliderRow* exposure = sliderRow(QStringLiteral("Exposure"), 35, -100, 100);
    exposure->setShowPlusSign(true);
    rows->addWidget(exposure);
    SliderRow* balance = sliderRow(QStringLiteral("Colour balance"), -40, -100, 100);
    balance->setShowPlusSign(true);
    rows->addWidget(balance);
    rows->addWidget(sliderRow(QStringLiteral("A caption too long for its column"), 100));
    SliderRow* bare = sliderRow(QStringLiteral("Mix"), 60);
    // A label width of 0 leaves the row with no caption column; the value column is narrowed to 30
    // to match.
    bare->setLabelWidth(0);
    bare->setValueWidth(30);
    rows->addWidget(bare);
    SliderRow* disabled = sliderRow(QStringLiteral("Locked"), 60, -100, 100);
    disabled->setEnabled(false);
    rows->addWidget(disabled);
    // The stretch keeps the rows packed at the top rather than spread down the column.
    rows->addStretch(1);
    layout->addLayout(rows, 1);

    layout->addWidget(colorWheel(QStringLiteral("Shadows"), {210, 45, -20}), 0, Qt::AlignTop);
    layout->addWidget(colorWheel(QStringLiteral("Highlights"), {40, 70, 15}), 0, Qt::AlignTop);
    return page;
}

} // namespace qv::test::gallery
