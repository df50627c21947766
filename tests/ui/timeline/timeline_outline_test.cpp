/*
 * Tests the timeline outline's geometry and painting. This covers column layout at several widths
 * and with panes hidden, hit testing of every zone on each row kind, and pixel checks that rows
 * paint only the cells their layer has, along with names, drop-downs and backgrounds. Each pixel
 * check grabs the widget as RGB32. It compares a zone either against the row's own background
 * colour or against a reference image painted with the same theme font and drawing helpers. Zone
 * numbers in the tables are the outline's column identifiers used as plain ints, and 0 means no
 * zone.
 */
#include "ui/timeline/timeline_outline.h"

#include "model/composition.h"
#include "model/document/project.h"
#include "model/document/selection.h"
#include "model/item.h"
#include "model/layer.h"
#include "model/path_shape.h"
#include "model/project_data.h"
#include "model/property.h"
#include "model/property_meta.h"
#include "model/vocabulary.h"
#include "support/timeline_fixture.h"
#include "ui/kit/keyframe_glyphs.h"
#include "ui/kit/theme.h"
#include "ui/timeline/timeline_controller.h"
#include "ui/timeline/timeline_painting.h"
#include "ui/timeline/timeline_paths.h"
#include "ui/timeline/timeline_row.h"

#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QList>
#include <QPainter>
#include <QPoint>
#include <QRect>
#include <QString>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace timeline_outline_test {
namespace {

using namespace qv;
using model::Id;
namespace Theme = ui::Theme;
using ui::TimelineOutline;
using ui::TlRow;
using Pane = TimelineOutline::Pane;

// Each channel moved the fraction toward the target, truncated.
QColor mixed(const QColor& base, const QColor& target, double fraction)
{
    // Each channel becomes b + (t - b) * fraction, truncated by int(). For example, b = 10, t = 13
    // and fraction 0.5 give 11.5, which becomes 11. Alpha is left at the QColor default.
    const auto channel = [fraction](int b, int t) { return int(b + (t - b) * fraction); };
    return QColor(channel(base.red(), target.red()), channel(base.green(), target.green()),
                  channel(base.blue(), target.blue()));
}

bool samePixels(const QImage& a, const QImage& b, const QRect& r)
{
    // Both bounds are inclusive, matching QRect's right() and bottom().
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x) {
            if (a.pixel(x, y) != b.pixel(x, y))
                return false;
        }
    }
    return true;
}

bool isPlain(const QImage& image, const QRect& r, const QColor& background)
{
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x) {
            // Images are RGB32, so pixel() returns an opaque value that compares directly with
            // QColor::rgb().
            if (image.pixel(x, y) != background.rgb())
                return false;
        }
    }
    return true;
}

class TimelineOutlineTest : public test::TimelineTest
{
protected:
    void SetUp() override
    {
        TimelineTest::SetUp();
        if (HasFatalFailure())
            return;
        outline = std::make_unique<TimelineOutline>(controller.get());
        outline->resize(1200, 400);
    }

    void TearDown() override
    {
        outline.reset();
        TimelineTest::TearDown();
    }

    // A reference into the controller's rows. It stays valid only until the rows are rebuilt, so
    // callers use it at once.
    const TlRow& rowAt(int index) const { return controller->rows().at(index); }

    // The first row of the layer that passes the test.
    int findRow(Id layer, const std::function<bool(const TlRow&)>& test) const
    {
        const QList<TlRow>& rows = controller->rows();
        for (int i = 0; i < rows.size(); ++i) {
            if (rows[i].layerId == layer && test(rows[i]))
                return i;
        }
        ADD_FAILURE() << "no such row";
        return -1;
    }

    // A zone of a row without the row's bottom line.
    QRect zone(int row, int z) const
    {
        // The row's bottom line is dropped, so a separator line is never counted as ink in the
        // zone.
        return outline->columnRect(rowAt(row), z, outline->layout()).adjusted(0, 0, 0, -1);
    }

    QImage shot() const { return outline->grab().toImage().convertToFormat(QImage::Format_RGB32); }

    // The row's background where no glyph or text reaches: the far right of the name column.
    QColor background(const QImage& image, int row) const
    {
        // The probe sits 3 pixels left of the switches and 3 pixels below the row's top. That is
        // inside the name column but past any text or glyph.
        return image.pixelColor(outline->layout().switchesX - 3, outline->rowRect(rowAt(row)).top() + 3);
    }

    // The outline's size filled with a colour, then painted over as the outline would.
    QImage reference(const QColor& fill, const std::function<void(QPainter&)>& paint) const
    {
        // Same size and format as shot(), so the two can be compared pixel for pixel at the same
        // coordinates.
        QImage image(outline->size(), QImage::Format_RGB32);
        image.fill(fill);
        QPainter p(&image);
        p.setFont(Theme::uiFont());
        paint(p);
        return image;
    }

    std::unique_ptr<TimelineOutline> outline;
};

TEST_F(TimelineOutlineTest, OnlyTheNameColumnStretchesAndValuesKeepTheirRoom)
{
    // Expected name width and value x for each width and set of hidden panes. At 300 pixels the
    // name keeps its 150 minimum, and the value starts at nameX 116 + 130 = 246. When the left
    // panes are hidden nameX is 0, so the value starts at 130.
    const struct
    {
        int width;
        QList<Pane> hidden;
        int nameWidth;
        int valueX;
    } cases[] = {
        {300, {}, 150, 246},
        {1200, {}, 650, 766},
        // Nothing right of the name: the value column keeps 200 pixels at the right edge.
        {1200, {TimelineOutline::paneSwitches, TimelineOutline::paneModes, TimelineOutline::paneParent}, 1084, 1000},
        {300, {TimelineOutline::paneSwitches, TimelineOutline::paneModes, TimelineOutline::paneParent}, 184, 246},
        {300, {TimelineOutline::paneAV, TimelineOutline::paneLabel, TimelineOutline::paneIndex}, 150, 130},
    };
    // Every pane's visibility is set in each case, so one case's hidden panes do not carry over to
    // the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "width " << c.width << " hidden " << c.hidden.size());
        for (int pane = 0; pane < TimelineOutline::paneCount; ++pane)
            outline->setPaneVisible(Pane(pane), !c.hidden.contains(Pane(pane)));
        outline->resize(c.width, 400);
        const TimelineOutline::Layout l = outline->layout();
        EXPECT_GE(l.nameWidth, 150);
        EXPECT_GE(l.valueX, l.nameX + 130);
        EXPECT_EQ(l.nameWidth, c.nameWidth);
        EXPECT_EQ(l.valueX, c.valueX);
        // The switches always begin right where the name column ends.
        EXPECT_EQ(l.switchesX, l.nameX + l.nameWidth);
    }

    for (int pane = 0; pane < TimelineOutline::paneCount; ++pane)
        outline->setPaneVisible(Pane(pane), true);
    outline->resize(1200, 400);
    const TimelineOutline::Layout l = outline->layout();
    const QList<int> got = {l.avX,        l.avWidth, l.labelX,     l.labelWidth,    l.indexX,
                            l.indexWidth, l.nameX,   l.switchesX,  l.switchesWidth, l.modeX,
                            l.modeWidth,  l.matteX,  l.matteWidth, l.parentX,       l.parentWidth};
    // The full layout at 1200 pixels, left to right: AV 0–72, label 72–92, index 92–116, name
    // 116–766, switches 766–860, mode 860–956, matte 956–1068, parent 1068–1200.
    EXPECT_EQ(got, (QList<int>{0, 72, 72, 20, 92, 24, 116, 766, 94, 860, 96, 956, 112, 1068, 132}));
}

TEST_F(TimelineOutlineTest, HidingAPaneRemovesItsZonesAndTitlesAndMovesTheRest)
{
    const int plain = rowOf(sample.plainLayer);
    const TimelineOutline::Layout all = outline->layout();
    const QImage allShot = shot();
    const int top = outline->rowRect(rowAt(plain)).top();

    const struct
    {
        Pane pane;
        QList<int> removed;
        int probe;
        // Each case lists the zone numbers that hiding the pane removes, plus one probe zone and
        // the rectangle it should move to. For example, with AV hidden the label starts at x 0
        // with width 20.
        QRect moved;
    } cases[] = {
        {TimelineOutline::paneAV, {1, 2, 3, 4}, TimelineOutline::columnLabel, {0, top, 20, 22}},
        {TimelineOutline::paneLabel, {5}, TimelineOutline::columnIndex, {72, top, 24, 22}},
        {TimelineOutline::paneIndex, {6}, TimelineOutline::columnDisclosure, {92, top, 16, 22}},
        {TimelineOutline::paneSwitches, {10, 11, 12, 13, 14}, TimelineOutline::columnName, {152, top, 708, 22}},
        {TimelineOutline::paneModes, {15, 16}, TimelineOutline::columnShy, {976, top, 18, 22}},
        {TimelineOutline::paneParent, {17, 18}, TimelineOutline::columnTrackMatte, {1088, top, 112, 22}},
    };
    // The header's panes left to right as in the full layout; -1 is the name column.
    const struct
    {
        int pane;
        int x;
        int width;
    } segments[] = {
        {TimelineOutline::paneAV, all.avX, all.avWidth},
        {TimelineOutline::paneLabel, all.labelX, all.labelWidth},
        {TimelineOutline::paneIndex, all.indexX, all.indexWidth},
        {-1, all.nameX, all.nameWidth},
        {TimelineOutline::paneSwitches, all.switchesX, all.switchesWidth},
        {TimelineOutline::paneModes, all.modeX, all.modeWidth + all.matteWidth},
        {TimelineOutline::paneParent, all.parentX, all.parentWidth},
    };
    // A header column with nothing on it but the bottom line.
    const QImage blankColumn = allShot.copy(all.switchesX - 3, 0, 1, TimelineOutline::headerHeight);

    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "pane " << c.pane);
        outline->setPaneVisible(c.pane, false);
        const QList<int> zones = outline->columnsOf(rowAt(plain));
        for (int z : c.removed)
            EXPECT_FALSE(zones.contains(z)) << z;
        // A layer row has 18 zones in the full layout, so each hidden pane subtracts exactly its
        // own.
        EXPECT_EQ(zones.size(), 18 - c.removed.size());
        EXPECT_EQ(outline->columnRect(rowAt(plain), c.probe, outline->layout()), c.moved);

        // The header is the full one with the pane cut out and the name column widened by as much.
        const int nameWidth = outline->layout().nameWidth;
        // Rebuilds the expected header by copying each remaining segment of the full shot left to
        // right. The name segment is padded with blank columns up to its new width.
        QImage expected(allShot.width(), TimelineOutline::headerHeight, QImage::Format_RGB32);
        {
            QPainter p(&expected);
            int x = 0;
            for (const auto& s : segments) {
                if (s.pane == c.pane)
                    continue;
                p.drawImage(x, 0, allShot.copy(s.x, 0, s.width, TimelineOutline::headerHeight));
                if (s.pane == -1) {
                    for (int i = s.width; i < nameWidth; ++i)
                        p.drawImage(x + i, 0, blankColumn);
                    x += nameWidth;
                } else {
                    x += s.width;
                }
            }
        }
        const QImage header = shot().copy(0, 0, allShot.width(), TimelineOutline::headerHeight);
        EXPECT_TRUE(samePixels(header, expected, expected.rect()));
        // The pane is shown again, so every case starts from the full layout.
        outline->setPaneVisible(c.pane, true);
    }
}

TEST_F(TimelineOutlineTest, ZonesAreHitInTheirOrderForEveryRowKind)
{
    const Id effect = project().addEffect(sample.mainComp, sample.plainLayer, QStringLiteral("fy.gaussianBlur"), -1);
    const Id mask = project().addMaskFromPath(
        sample.mainComp, sample.plainLayer, model::PathShape::fromRect({0, 0, 50, 50}), QString(), model::MaskModeAdd);
    const Id animator = project().addTextAnimator(sample.mainComp, sample.textLayer, {QStringLiteral("opacity")},
                                                  QStringLiteral("Animator 1"));
    ASSERT_NE(effect, 0);
    ASSERT_NE(mask, 0);
    ASSERT_NE(animator, 0);
    for (Id layer : {sample.plainLayer, sample.shapeLayer, sample.textLayer})
        controller->setExpanded(layer, QString(), true, true);

    const int layerRow = rowOf(sample.plainLayer);
    const int effectRow = rowOf(sample.plainLayer, QStringLiteral("effects/%1").arg(effect), TlRow::Group);
    const int maskRow = rowOf(sample.plainLayer, QStringLiteral("masks/%1").arg(mask), TlRow::Group);
    const int transformRow = rowOf(sample.plainLayer, QStringLiteral("transform"), TlRow::Group);
    const int contentsRow = rowOf(sample.shapeLayer, QStringLiteral("contents"), TlRow::Group);
    const int textRow = rowOf(sample.textLayer, QStringLiteral("text"), TlRow::Group);
    const int animatorRow = findRow(sample.textLayer, [](const TlRow& r) {
        return r.kind == TlRow::Group && ui::Timeline::pathKind(r.path) == ui::Timeline::PathKindTextAnimator;
    });
    const model::Layer* shape = controller->layerById(sample.shapeLayer);
    ASSERT_NE(shape, nullptr);
    const int shapeGroupRow = findRow(sample.shapeLayer, [&](const TlRow& r) {
        return r.kind == TlRow::Group && r.objectId == shape->contents.value(0).id;
    });
    // A shape element that is not a group: no menu button.
    const int fillRow = findRow(sample.shapeLayer, [&](const TlRow& r) {
        return r.kind == TlRow::Group && r.objectId == shape->contents.value(0).contents.value(1).id;
    });
    const int keyed = rowOf(sample.plainLayer, QStringLiteral("transform.position"), TlRow::PropertyRow);
    const int unkeyed = rowOf(sample.plainLayer, QStringLiteral("transform.rotation"), TlRow::PropertyRow);
    const int fixed = findRow(sample.shapeLayer, [](const TlRow& r) {
        return r.kind == TlRow::PropertyRow && r.property && !r.property->meta().animatable;
    });
    const int expression = rowOf(sample.expressionLayer, sample.expressionPath, TlRow::Expression);
    ASSERT_FALSE(HasFailure());

    const TimelineOutline::Layout l = outline->layout();
    const int v = l.valueX;
    // The navigator's rectangle in row coordinates: 42 pixels wide starting at x 37. Its part
    // centres give the x positions of the three navigator zones.
    const QRectF navigator(37, 0, 42, 22);
    const auto part = [&](int i) { return int(ui::KeyframeGlyphs::navigatorPartRect(navigator, i).center().x()); };
    // The stopwatch sits 9 pixels into the name column after 14 pixels of indent per depth level.
    const int stopwatch = l.nameX + 14 * rowAt(keyed).depth + 9;
    const struct
    {
        int row;
        int x;
        int zone;
    } cases[] = {
        {layerRow, 9, 1},
        {layerRow, 71, 4},
        {layerRow, 80, 5},
        {layerRow, 100, 6},
        {layerRow, 120, 7},
        {layerRow, 140, 8},
        {layerRow, 400, 9},
        {layerRow, 766, 0}, // the switches start two pixels in
        {layerRow, 770, 10},
        {layerRow, 860 - 3, 14},
        {layerRow, 900, 15},
        {layerRow, 1000, 16},
        {layerRow, 1075, 17},
        {layerRow, 1150, 18},
        {effectRow, 9, 29},
        {effectRow, v + 10, 31},
        {effectRow, v + 60, 0},
        {effectRow, v - 5, 9},
        {maskRow, 9, 0},
        {maskRow, v + 10, 32},
        {maskRow, v + 100, 33},
        {transformRow, v + 10, 31},
        {contentsRow, v + 10, 30},
        {textRow, v + 10, 30},
        {animatorRow, 9, 29},
        {animatorRow, v + 10, 30},
        {shapeGroupRow, 9, 29},
        {shapeGroupRow, v + 10, 30},
        {fillRow, 9, 29},
        {fillRow, v + 10, 0},
        {keyed, part(0), 19},
        {keyed, part(1), 20},
        {keyed, part(2), 21},
        {keyed, stopwatch, 22},
        {keyed, v + 10, 23},
        {keyed, stopwatch + 20, 9},
        {unkeyed, part(1), 0},
        {unkeyed, stopwatch, 22},
        {fixed, l.nameX + 14 * rowAt(fixed).depth + 9, 0},
        {fixed, v + 10, 23},
        {expression, v + 10, 24},
        {expression, v + 30, 25},
        {expression, v + 50, 26},
        {expression, v + 70, 27},
        {expression, v + 82, 0},
        {expression, v + 100, 28},
        {expression, v - 5, 9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "row " << rowAt(c.row).path.toStdString() << " kind " << rowAt(c.row).kind
                                        << " x " << c.x);
        // -2 is neither a row nor the -1 reported outside rows, so a call that never writes the
        // row is caught.
        int row = -2;
        const QPoint point(c.x, outline->rowRect(rowAt(c.row)).center().y());
        EXPECT_EQ(outline->columnAt(point, &row), c.zone);
        EXPECT_EQ(row, c.row);
    }

    int row = -2;
    // A point in the header hits no zone and reports row -1.
    EXPECT_EQ(outline->columnAt(QPoint(9, 10), &row), 0);
    EXPECT_EQ(row, -1);

    // The navigator needs 42 pixels left of the name column; the stopwatch follows the column.
    outline->setPaneVisible(TimelineOutline::paneAV, false);
    outline->setPaneVisible(TimelineOutline::paneLabel, false);
    const TimelineOutline::Layout narrow = outline->layout();
    ASSERT_LT(narrow.nameX, 42);
    EXPECT_FALSE(outline->columnsOf(rowAt(keyed)).contains(TimelineOutline::columnKeyToggle));
    const int y = outline->rowRect(rowAt(keyed)).center().y();
    EXPECT_EQ(outline->columnAt(QPoint(7, y)), 0);
    EXPECT_EQ(outline->columnAt(QPoint(narrow.nameX + 14 * rowAt(keyed).depth + 9, y)), 22);
    // With the same panes hidden, the effect group row loses its enable zone as well.
    EXPECT_FALSE(outline->columnsOf(rowAt(effectRow)).contains(TimelineOutline::columnGroupEnable));
}

TEST_F(TimelineOutlineTest, LayerRowsPaintOnlyTheCellsTheirLayerHas)
{
    const struct
    {
        Id layer;
        int zone;
        // Whether the zone should hold anything besides the row's background. For example, the
        // audio layer shows no video or blend cells, and the solid layer shows no audio cell.
        bool ink;
    } cases[] = {
        {sample.audioLayer, TimelineOutline::columnVideo, false},
        {sample.audioLayer, TimelineOutline::columnAudio, true},
        {sample.audioLayer, TimelineOutline::columnSolo, true},
        {sample.audioLayer, TimelineOutline::columnLock, true},
        {sample.audioLayer, TimelineOutline::columnShy, true},
        {sample.audioLayer, TimelineOutline::columnQuality, false},
        {sample.audioLayer, TimelineOutline::columnEffects, false},
        {sample.audioLayer, TimelineOutline::columnMotionBlur, false},
        {sample.audioLayer, TimelineOutline::columnAdjustment, false},
        {sample.audioLayer, TimelineOutline::columnBlendMode, false},
        {sample.audioLayer, TimelineOutline::columnTrackMatte, false},
        {sample.footageLayer, TimelineOutline::columnAudio, true},
        {sample.precompLayer, TimelineOutline::columnAudio, true},
        {sample.solidLayer, TimelineOutline::columnAudio, false},
        {sample.solidLayer, TimelineOutline::columnVideo, true},
        {sample.solidLayer, TimelineOutline::columnQuality, true},
        {sample.solidLayer, TimelineOutline::columnBlendMode, true},
        {sample.plainLayer, TimelineOutline::columnEffects, false},
    };
    const QImage image = shot();
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "layer " << c.layer << " zone " << c.zone);
        const int row = rowOf(c.layer);
        EXPECT_EQ(!isPlain(image, zone(row, c.zone), background(image, row)), c.ink);
    }

    // Plain's effects cell starts out empty, and adding an effect must make it paint.
    ASSERT_NE(project().addEffect(sample.mainComp, sample.plainLayer, QStringLiteral("fy.gaussianBlur"), -1), 0);
    const QImage withEffect = shot();
    const int row = rowOf(sample.plainLayer);
    EXPECT_FALSE(isPlain(withEffect, zone(row, TimelineOutline::columnEffects), background(withEffect, row)));
}

TEST_F(TimelineOutlineTest, ANamelessLayerIsItalicOnlyWhileTheColumnShowsLayerNames)
{
    const int row = rowOf(sample.footageLayer);
    const model::Layer* layer = controller->layerById(sample.footageLayer);
    ASSERT_NE(layer, nullptr);
    ASSERT_TRUE(layer->name.isEmpty());
    const QRect name = zone(row, TimelineOutline::columnName);
    // Reproduces the name cell: the theme font with the given italic flag, text elided to the zone
    // width minus 6, and drawn inset 2 pixels left and 4 right, vertically centred.
    const auto rendered = [&](const QColor& fill, bool italic) {
        return reference(fill, [&](QPainter& p) {
            QFont font = Theme::uiFont();
            font.setItalic(italic);
            p.setFont(font);
            p.setPen(Theme::color(Theme::text));
            const QString text =
                QFontMetrics(font).elidedText(controller->displayedLayerName(*layer), Qt::ElideRight, name.width() - 6);
            p.drawText(name.adjusted(2, 0, -4, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
        });
    };

    const QImage layerNames = shot();
    // The view flag is switched directly and the widget grabbed again, so only the name mode
    // differs between the two shots.
    controller->viewState().showSourceNames = true;
    const QImage sourceNames = shot();
    EXPECT_FALSE(samePixels(layerNames, sourceNames, name));
    // With layer names shown, the nameless layer's text is italic; with source names shown, it is
    // not.
    EXPECT_TRUE(samePixels(layerNames, rendered(background(layerNames, row), true), name));
    EXPECT_TRUE(samePixels(sourceNames, rendered(background(sourceNames, row), false), name));
}

TEST_F(TimelineOutlineTest, DropDownsShowTheirLayersAndAreDisabledOnLockedLayers)
{
    // Deleting a layer through the project clears the mattes that use it; a document read from disk can still
    // name a layer that is gone.
    model::ProjectData data = project().snapshot().data();
    for (std::shared_ptr<const model::Item>& item : data.items) {
        if (item->id != sample.mainComp)
            continue;
        auto comp = std::make_shared<model::Composition>(*item->composition);
        comp->layers.removeAt(comp->layerIndex(sample.matteLayer));
        auto copy = std::make_shared<model::Item>(*item);
        copy->composition = comp;
        item = copy;
    }
    project().reset(model::ProjectSnapshot(std::make_shared<const model::ProjectData>(data)));
    // After the reset the composition is made active again and the rows are rebuilt, so the
    // outline paints the new data.
    selection().setActiveComp(sample.mainComp);
    controller->rebuildRows();
    const model::Layer* matted = controller->layerById(sample.mattedLayer);
    ASSERT_NE(matted, nullptr);
    ASSERT_EQ(matted->matteType, model::TrackMatteTypeAlpha);
    ASSERT_EQ(controller->comp()->layerIndex(sample.matteLayer), -1);

    const QString none = ui::Timeline::trackMatteName(model::TrackMatteTypeNone, true);
    const model::Layer* locked = controller->layerById(sample.lockedLayer);
    ASSERT_NE(locked, nullptr);
    const QString mode = model::blendModeDisplayName(locked->blendMode);
    const struct
    {
        Id layer;
        int zone;
        QString text;
        bool enabled;
    } cases[] = {
        {sample.mattedLayer, TimelineOutline::columnTrackMatte, QStringLiteral("Alpha \u00b7 ?"), true},
        {sample.shapeLayer, TimelineOutline::columnParent, QStringLiteral("2. Controller"), true},
        {sample.solidLayer, TimelineOutline::columnParent, QStringLiteral("None"), true},
        {sample.lockedLayer, TimelineOutline::columnBlendMode, mode, false},
        {sample.lockedLayer, TimelineOutline::columnTrackMatte, none, false},
        {sample.lockedLayer, TimelineOutline::columnParent, QStringLiteral("None"), false},
    };
    const QImage image = shot();
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "layer " << c.layer << " zone " << c.zone);
        const int row = rowOf(c.layer);
        const QRect r = zone(row, c.zone);
        // The drop-down is painted into the full zone, but only the trimmed zone is compared,
        // leaving out the row's bottom line.
        const QRectF full = outline->columnRect(rowAt(row), c.zone, outline->layout());
        const auto dropDown = [&](bool enabled) {
            return reference(background(image, row),
                             [&](QPainter& p) { ui::Timeline::paintDropDown(&p, full, c.text, enabled, false); });
        };
        EXPECT_TRUE(samePixels(image, dropDown(c.enabled), r));
        // The opposite enabled flag must give different pixels, so the first check really
        // distinguishes enabled from disabled.
        EXPECT_FALSE(samePixels(image, dropDown(!c.enabled), r));
    }
}

TEST_F(TimelineOutlineTest, RowBackgroundsFollowParitySelectionAndKind)
{
    controller->setExpanded(sample.plainLayer, QString(), true, false);
    const int solid = rowOf(sample.solidLayer);
    const int controllerRow = rowOf(sample.nullLayer);
    const int plain = rowOf(sample.plainLayer);
    const int transform = rowOf(sample.plainLayer, QStringLiteral("transform"), TlRow::Group);
    // Solid has an odd layer index and Plain an even one, so both row colours are covered.
    ASSERT_EQ(rowAt(solid).layerIndex % 2, 1);
    ASSERT_EQ(rowAt(plain).layerIndex % 2, 0);
    selection().setLayers({sample.solidLayer});

    const QColor row = Theme::color(Theme::timelineRow);
    const QColor alt = Theme::color(Theme::timelineRowAlt);
    // A selected odd row is the alternate colour moved 45% toward the selection colour. Unselected
    // rows use the alternate or the plain row colour by parity. A group row under an even layer is
    // the row colour moved 60% toward the panel colour.
    const struct
    {
        int row;
        QColor color;
    } cases[] = {
        {solid, mixed(alt, Theme::color(Theme::selection), 0.45)},
        {controllerRow, alt},
        {plain, row},
        {transform, mixed(row, Theme::color(Theme::panel), 0.6)},
    };
    const QImage image = shot();
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "row " << c.row);
        EXPECT_EQ(background(image, c.row).rgb(), c.color.rgb());
    }
}

TEST_F(TimelineOutlineTest, WithoutACompositionOnlyTheBackgroundAndHeaderArePainted)
{
    // Clearing the active composition empties the rows.
    selection().setActiveComp(0);
    ASSERT_TRUE(controller->rows().isEmpty());
    const QImage image = shot();
    const int h = TimelineOutline::headerHeight;
    // Below the header everything is panel colour, and the header shows its fill near the top and
    // its border on its last line.
    EXPECT_TRUE(isPlain(image, QRect(0, h, image.width(), image.height() - h), Theme::color(Theme::panel)));
    const TimelineOutline::Layout l = outline->layout();
    EXPECT_EQ(image.pixelColor(l.switchesX - 3, 5).rgb(), Theme::color(Theme::panelHeader).rgb());
    EXPECT_EQ(image.pixelColor(l.switchesX - 3, h - 1).rgb(), Theme::color(Theme::border).rgb());
}

} // namespace
} // namespace timeline_outline_test
