/*
 * Builds the feedback page as a single column of kit widgets in set states: a segmented control,
 * label colour buttons, search fields, eliding labels and task progress. Below them come a strip
 * of timeline glyphs and three toast hosts. GlyphStrip paints all of its contents itself in
 * paintEvent, and each toast host shows its toast from a timer after the page is built.
 */
#include "gallery/gallery_pages.h"

#include "ui/kit/elided_label.h"
#include "ui/kit/keyframe_glyphs.h"
#include "ui/kit/label_color_button.h"
#include "ui/kit/search_field.h"
#include "ui/kit/segmented_control.h"
#include "ui/kit/task_progress_widget.h"
#include "ui/kit/theme.h"
#include "ui/kit/toast_overlay.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

namespace qv::test::gallery {

namespace {

using namespace qv::ui;
namespace Glyphs = qv::ui::KeyframeGlyphs;

// Keyframes of every kind, markers, the current time, navigators, stopwatches and the layer switches, in a narrow
// block: the gallery's third column is only about 160 pixels wide.
class GlyphStrip : public QWidget
{
public:
    GlyphStrip()
    {
        setFixedSize(160, 92);
        Theme::updateOnChange(this);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Theme::color(Theme::timelineRow));
        // Argument pairs for paintKeyframe: four matched pairs, then two mixed.
        const int kinds[][2] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {1, 3}, {0, 2}};
        // Glyphs go 17 pixels apart from x 10: the six kinds at 10 to 95, the one painted with
        // true at 112, and the pixmap's point at 129.
        double x = 10;
        for (const auto& kind : kinds) {
            Glyphs::paintKeyframe(&painter, QPointF(x, 10), kind[0], kind[1], false, 11, QColor());
            x += 17;
        }
        Glyphs::paintKeyframe(&painter, QPointF(x, 10), 0, 0, true, 11, QColor());
        x += 17;
        // Offset 6.5 on both axes from the point the next glyph would take, and drawn at the
        // widget's device pixel ratio.
        painter.drawPixmap(QPointF(x - 6.5, 3.5), Glyphs::keyframePixmap(3, 0, false, devicePixelRatioF(), 11));

        Glyphs::paintMarker(&painter, QPointF(8, 36), QColor());
        Glyphs::paintMarker(&painter, QPointF(22, 36), Theme::labelColor(9));
        Glyphs::paintCurrentTime(&painter, 38, 22, 44);
        Glyphs::paintKeyNavigator(&painter, QRectF(46, 24, 42, 16), true, true, false, 0, true);
        Glyphs::paintKeyNavigator(&painter, QRectF(88, 24, 36, 16), true, false, true, -1, false);
        Glyphs::paintStopwatch(&painter, QRectF(124, 24, 16, 16), false, true, false);
        Glyphs::paintStopwatch(&painter, QRectF(142, 24, 16, 16), true, true, false);

        // Eight cells 19 pixels apart to a row, with rows 22 apart from y 46, so glyph 9 lands at
        // (21, 68). Glyphs 4 and 8 get false where the rest get true, and only glyph 1 gets true
        // in the last argument.
        for (int glyph = 0; glyph <= Glyphs::switch3d; ++glyph) {
            const QRectF cell(2 + (glyph % 8) * 19, 46 + (glyph / 8) * 22, 18, 18);
            Glyphs::paintLayerSwitch(&painter, cell, Glyphs::SwitchGlyph(glyph), glyph != 4 && glyph != 8, true,
                                     glyph == 1);
        }
        // Disabled: on switches in the disabled colour, an off one fainter.
        for (int glyph = 0; glyph < 4; ++glyph) {
            // These fill columns 4 to 7 of the second row, x 78 to 153; glyph 3 is the off one.
            const QRectF cell(2 + (4 + glyph) * 19, 68, 18, 18);
            Glyphs::paintLayerSwitch(&painter, cell, Glyphs::SwitchGlyph(glyph), glyph != 3, false, false);
        }
    }
};

// A stand-in for a viewer with a toast that stays up.
QWidget* toastHost(const QString& text, int kind)
{
    auto* host = new QWidget;
    host->setAutoFillBackground(true);
    QPalette palette = host->palette();
    palette.setColor(QPalette::Window, Theme::color(Theme::canvas));
    host->setPalette(palette);
    host->setFixedHeight(32);
    // The host is the timer's context, so if the host is destroyed within the 200 ms the call is
    // dropped. The duration passed is 0.
    QTimer::singleShot(200, host, [host, text, kind] { ToastOverlay::showToast(host, text, 0, kind); });
    return host;
}

} // namespace

QWidget* feedbackPage()
{
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(5);

    auto* segments = new SegmentedControl;
    segments->addSegment(QStringLiteral("Fill"));
    segments->addSegment(QStringLiteral("Stroke"), QStringLiteral("tool-pen"));
    // A segment with no text, only the icon name and a third string.
    segments->addSegment(QString(), QStringLiteral("grid"), QStringLiteral("Grid"));
    segments->setCurrentIndex(1);
    column->addWidget(segments);

    auto* labelRow = new QHBoxLayout;
    // Labels 0, 1, 8 and 11; only 11 is disabled.
    for (const int label : {0, 1, 8, 11}) {
        auto* button = new LabelColorButton;
        button->setLabel(label);
        button->setEnabled(label != 11);
        labelRow->addWidget(button);
    }
    auto* dim = new ElidedLabel(QStringLiteral("Dim label"));
    dim->setDim(true);
    labelRow->addWidget(dim, 1);
    column->addLayout(labelRow);

    auto* search = new SearchField;
    search->setPlaceholder(QStringLiteral("Search effects"));
    column->addWidget(search);
    auto* searched = new SearchField;
    searched->setText(QStringLiteral("blur"));
    column->addWidget(searched);

    column->addWidget(new ElidedLabel(QStringLiteral("A composition name far too long for its place")));

    auto* tasks = new TaskProgressWidget;
    tasks->addTask(QStringLiteral("1"), QStringLiteral("Rendering Main comp"), true);
    tasks->addTask(QStringLiteral("2"), QStringLiteral("Thumbnails"), false);
    // 0.6 matches the text: 36 of 60 frames.
    tasks->setTaskProgress(QStringLiteral("1"), 0.6, QStringLiteral("frame 36 of 60"));
    column->addWidget(tasks);

    column->addWidget(new GlyphStrip);

    column->addWidget(toastHost(QStringLiteral("Saved"), ToastOverlay::plainKind));
    column->addWidget(toastHost(QStringLiteral("Missing footage"), ToastOverlay::warningKind));
    column->addWidget(toastHost(QStringLiteral("Render failed"), ToastOverlay::errorKind));
    return page;
}

} // namespace qv::test::gallery
