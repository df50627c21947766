/*
 * Two timeline sheets, each a SamplePage on its own session. OutlinePage drives two
 * TimelineOutline widgets from two TimelineControllers. Before the controllers are attached, it
 * adds an effect, a mask and two expressions to the project. TimelinePage places two
 * TimelinePanels at the fixed rectangles from timelineShotRect; the gallery's shot check samples
 * the same rectangles. Each controller needs a set order: expand, then rebuildRows, then set the
 * time and select by rowIndex, because row indices exist only after the rebuild.
 */
#include "gallery/gallery_pages.h"
#include "gallery/gallery_sample_page.h"

#include "model/document/project.h"
#include "model/document/selection.h"
#include "model/path_shape.h"
#include "model/property_ref.h"
#include "model/vocabulary.h"
#include "services/null_audio_output.h"
#include "services/preview_engine.h"
#include "services/session.h"
#include "services/settings.h"
#include "support/timeline_project.h"
#include "ui/kit/panel_context.h"
#include "ui/timeline/timeline_controller.h"
#include "ui/timeline/timeline_outline.h"
#include "ui/timeline/timeline_panel.h"
#include "ui/timeline/timeline_row.h"
#include "ui/timeline/timeline_widget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QRect>
#include <QRectF>
#include <QStringList>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <cstdio>
#include <memory>

namespace qv::test::gallery {

namespace {

using ui::TimelineController;
using ui::TimelineOutline;

// Owns both controllers for as long as the outlines show them.
class OutlinePage : public SamplePage
{
public:
    // decorate runs before setContext, so the controllers first see the project with the effect,
    // mask and expressions already in.
    OutlinePage()
    {
        decorate();
        const ui::PanelContext context = panelContext();
        m_wide.setContext(context);
        m_narrow.setContext(context);

        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(12);
        row->addLayout(
            column(QStringLiteral("1100 x 1100, every pane"), new TimelineOutline(&m_wide), QSize(1100, 1100)));
        auto* narrow = new TimelineOutline(&m_narrow);
        // Only the narrow outline hides these panes; the wide one keeps every pane.
        narrow->setPaneVisible(TimelineOutline::paneSwitches, false);
        narrow->setPaneVisible(TimelineOutline::paneModes, false);
        row->addLayout(column(QStringLiteral("420 wide, switches and modes hidden"), narrow, QSize(420, 1100)));
        row->addStretch(1);

        // Expansion happens after the outlines exist; openNarrow needs its outline to set the
        // hover.
        openWide();
        openNarrow(narrow);
    }

    // The outlines go before the controllers they read.
    ~OutlinePage() override { qDeleteAll(findChildren<TimelineOutline*>()); }

private:
    // The fixed size makes each outline's size the one its caption states, whatever room the row
    // has.
    static QVBoxLayout* column(const QString& caption, TimelineOutline* outline, const QSize& size)
    {
        auto* layout = new QVBoxLayout;
        layout->setSpacing(4);
        layout->addWidget(new QLabel(caption));
        outline->setFixedSize(size);
        layout->addWidget(outline);
        layout->addStretch(1);
        return layout;
    }

    // What the fixture lacks for the sheet: an effect and a mask, a failing expression and a switched-off one.
    void decorate()
    {
        model::Project& project = *m_session.project();
        const model::Id comp = m_ids.mainComp;
        // A return of 0 counts as failure; the reason is printed and the page is still built, just
        // without the effect.
        if (project.addEffect(comp, m_ids.solidLayer, QStringLiteral("fy.tint"), -1) == 0)
            std::fprintf(stderr, "no effect: %s\n", qPrintable(project.lastError()));
        // A rectangle from (200, 150) to (1000, 650) on the solid layer, passed as a subtract mask
        // with an empty name.
        if (project.addMaskFromPath(comp, m_ids.solidLayer, model::PathShape::fromRect(QRectF(200, 150, 800, 500)),
                                    QString(), model::MaskModeSubtract) == 0)
            std::fprintf(stderr, "no mask: %s\n", qPrintable(project.lastError()));
        const model::PropertyRef rotation{comp, m_ids.plainLayer, QStringLiteral("transform.rotation")};
        project.setExpression(rotation, QStringLiteral("time * speed"));
        // The error is recorded directly, so the failing state shows without the expression being
        // evaluated.
        project.setExpressionError(rotation, QStringLiteral("ReferenceError: speed is not defined (line 1)"));
        const model::PropertyRef opacity{comp, m_ids.plainLayer, QStringLiteral("transform.opacity")};
        project.setExpression(opacity, QStringLiteral("value * 0.5"));
        project.setExpressionEnabled(opacity, false);
    }

    // The layer row opens first through an empty group path, then each named group; only
    // wholeGroups pass true as the last argument.
    static void open(TimelineController& c, model::Id layer, const QStringList& groups,
                     const QStringList& wholeGroups = {})
    {
        c.setExpanded(layer, QString(), true, false);
        for (const QString& group : groups)
            c.setExpanded(layer, group, true, false);
        for (const QString& group : wholeGroups)
            c.setExpanded(layer, group, true, true);
    }

    void openWide()
    {
        TimelineController& c = m_wide;
        open(c, m_ids.expressionLayer, {QStringLiteral("text")});
        open(c, m_ids.shapeLayer, {QStringLiteral("contents")});
        open(c, m_ids.plainLayer, {QStringLiteral("transform")});
        open(c, m_ids.solidLayer, {QStringLiteral("masks")}, {QStringLiteral("effects")});
        open(c, m_ids.audioLayer, {}, {QStringLiteral("audio")});
        // Expansion changes nothing in rows() until this rebuild; rowIndex before it would find
        // the old rows.
        c.rebuildRows();
        // Between the position keys at 1 s and 4 s, so the navigator offers both ways.
        c.setCurrentTime(2.5);
        // With no modifier the selection is replaced, leaving only the position row selected.
        c.selectRow(c.rowIndex(m_ids.plainLayer, QStringLiteral("transform.position"), ui::TlRow::PropertyRow),
                    Qt::NoModifier);
        // The mask row as a selected group of a second selected layer, as a Ctrl-click on it leaves it.
        const int masks = c.rowIndex(m_ids.solidLayer, QStringLiteral("masks"), ui::TlRow::Group);
        // rowIndex can come back negative, and the masks group can be the last row, so both are
        // checked before the row just below it is used.
        if (masks >= 0 && masks + 1 < c.rows().size())
            c.setSelectedProperties({{m_ids.solidLayer, c.rows().at(masks + 1).path}});
        m_session.selection()->selectLayer(m_ids.solidLayer, true);
    }

    void openNarrow(TimelineOutline* outline)
    {
        TimelineController& c = m_narrow;
        open(c, m_ids.expressionLayer, {QStringLiteral("transform")});
        open(c, m_ids.shapeLayer, {}, {QStringLiteral("contents")});
        open(c, m_ids.plainLayer, {QStringLiteral("transform")});
        open(c, m_ids.solidLayer, {}, {QStringLiteral("masks")});
        c.rebuildRows();
        c.setCurrentTime(2.5);
        // The pointer resting on the next-key arrow of the plain layer's position.
        const int position = c.rowIndex(m_ids.plainLayer, QStringLiteral("transform.position"), ui::TlRow::PropertyRow);
        outline->setHover(position, TimelineOutline::columnKeyNext);
    }

    // These must outlive the outlines that read them, which the destructor ensures.
    TimelineController m_wide;
    TimelineController m_narrow;
};

// The whole timeline widget of two panels on one session: the layer bars, and the graph editor on the position.
class TimelinePage : public SamplePage
{
public:
    // Both panels take the same context, so they show one session; only m_graph turns the graph
    // editor on.
    TimelinePage()
    {
        const ui::PanelContext context = panelContext();
        const QRect bars = timelineShotRect(0);
        const QRect graph = timelineShotRect(1);
        place(m_bars, context, QStringLiteral("Layer bars, the plain layer's transform open"), bars);
        place(m_graph, context, QStringLiteral("Graph editor on the plain layer's position"), graph);

        // The same expansion, time and selection are applied to both, so the bars and the graph
        // show the same rows.
        for (ui::TimelinePanel* panel : {&m_bars, &m_graph}) {
            TimelineController& c = *panel->controller();
            c.setExpanded(m_ids.plainLayer, QString(), true, false);
            c.setExpanded(m_ids.plainLayer, QStringLiteral("transform"), true, false);
            c.setExpanded(m_ids.shapeLayer, QString(), true, false);
            c.rebuildRows();
            c.setCurrentTime(2.5);
            c.selectRow(c.rowIndex(m_ids.plainLayer, QStringLiteral("transform.position"), ui::TlRow::PropertyRow),
                        Qt::NoModifier);
        }
        m_graph.controller()->setGraphEditorVisible(true);
    }

    // The widgets go before the panels and their controllers.
    ~TimelinePage() override { qDeleteAll(findChildren<ui::TimelineWidget*>(Qt::FindDirectChildrenOnly)); }

private:
    // The caption sits 22 pixels above the rectangle and is 20 high; for the first rectangle at y
    // 30 it spans y 8 to 28.
    void place(ui::TimelinePanel& panel, const ui::PanelContext& context, const QString& caption, const QRect& rect)
    {
        panel.setContext(context);
        auto* label = new QLabel(caption, this);
        label->setGeometry(rect.x(), rect.y() - 22, rect.width(), 20);
        ui::TimelineWidget* widget = panel.timelineWidget();
        widget->setParent(this);
        widget->setGeometry(rect);
    }

    ui::TimelinePanel m_bars;
    ui::TimelinePanel m_graph;
};

} // namespace

// Index 0 is the upper widget, bottom edge at y 569; any other index gives the lower one starting
// at y 604.
QRect timelineShotRect(int index)
{
    return index == 0 ? QRect(12, 30, 1576, 540) : QRect(12, 604, 1576, 584);
}

QWidget* outlinePage()
{
    return new OutlinePage;
}

QWidget* timelinePage()
{
    return new TimelinePage;
}

} // namespace qv::test::gallery
