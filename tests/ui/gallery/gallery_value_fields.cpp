/*
 * Builds the narrow value fields column: rows of ScrubValue and TimecodeEdit, then vector, point
 * and angle controls. Each shows one state: a suffix, a plus sign, an active expression, a frame
 * display, disabled, constrained or not, and angles past a full turn. Every row is packed to the
 * left, and nothing has a caption.
 */
#include "gallery/gallery_pages.h"

#include "ui/kit/angle_dial.h"
#include "ui/kit/point_control.h"
#include "ui/kit/scrub_value.h"
#include "ui/kit/scrub_vector.h"
#include "ui/kit/timecode_edit.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace qv::test::gallery {

namespace {

using namespace qv::ui;

// The plus sign is off unless asked for; of the three fields on the first row, only the degree one
// has it.
ScrubValue* scrubValue(double value, const QString& suffix, bool plus = false)
{
    auto* field = new ScrubValue;
    field->setValue(value);
    field->setSuffix(suffix);
    field->setShowPlusSign(plus);
    return field;
}

// The trailing stretch keeps the fields packed at the left at their own widths.
QHBoxLayout* row(const QList<QWidget*>& widgets)
{
    auto* layout = new QHBoxLayout;
    layout->setSpacing(8);
    for (QWidget* widget : widgets)
        layout->addWidget(widget);
    layout->addStretch(1);
    return layout;
}

} // namespace

// Builds the value fields page: one row of fields per state, then the vector, point and angle
// controls.
QWidget* valueFieldsPage()
{
    // The column is narrow: a few fields a line, no captions.
    auto* page = new QWidget;
    // Tab moves between every value field of the page.
    page->setProperty("hotTextRow", true);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(3);

    ScrubValue* expression = scrubValue(25, QStringLiteral("%"));
    expression->setExpressionActive(true);
    column->addLayout(
        row({scrubValue(42.5, QStringLiteral("%")), scrubValue(12, QStringLiteral("°"), true), expression}));

    auto* timecode = new TimecodeEdit;
    // Four thirtieths of a second past 13 s.
    timecode->setTime(13 + 4.0 / 30);
    auto* frames = new TimecodeEdit;
    // The same kind of field set to the Frames display, holding 1.5 s.
    frames->setDisplay(TimecodeEdit::Frames);
    frames->setTime(1.5);
    column->addLayout(row({timecode, frames}));

    ScrubValue* disabled = scrubValue(3, QStringLiteral(" px"));
    disabled->setEnabled(false);
    auto* disabledTime = new TimecodeEdit;
    // This one is given a display offset and no time, and is disabled.
    disabledTime->setDisplayOffset(3600);
    disabledTime->setEnabled(false);
    column->addLayout(row({disabled, disabledTime}));

    // Three components, constrained, with equal values.
    auto* scale = new ScrubVector(3);
    scale->setConstrainButtonVisible(true);
    scale->setConstrained(true);
    scale->setValues({100, 100, 100});
    column->addWidget(scale);
    // Two components: the constrain button is shown but left off.
    auto* anchor = new ScrubVector(2);
    anchor->setConstrainButtonVisible(true);
    anchor->setValues({960, 540});
    column->addWidget(anchor);

    auto* point = new PointControl;
    point->setPoint(QPointF(960, 540));
    column->addWidget(point);
    auto* expressionPoint = new PointControl;
    expressionPoint->setPoint(QPointF(-12.5, 80));
    expressionPoint->setExpressionActive(true);
    column->addWidget(expressionPoint);

    auto* angle = new AngleDial;
    // 450 and -400 both lie beyond a full turn, one each way.
    angle->setDegrees(450);
    auto* negative = new AngleDial;
    negative->setDegrees(-400);
    negative->setExpressionActive(true);
    column->addLayout(row({angle, negative}));
    column->addStretch(1);
    return page;
}

} // namespace qv::test::gallery
