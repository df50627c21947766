/*
 * Builds the render queue panel's six-column tree and the two-label detail widget shown under item
 * rows. The tree claims Ctrl+D while it has the focus and duplicates the selected items through
 * the panel. Drops become moves on the session's render queue instead of view-side row moves, and
 * the rows follow the queue when the panel refreshes. The detail labels carry rich-text links and
 * reapply their dim and link colours whenever the theme notifier reports a change.
 */
#include "ui/panels/render_queue_tree.h"

#include "services/render_queue.h"
#include "services/session.h"
#include "ui/kit/theme.h"
#include "ui/kit/theme_notifier.h"
#include "ui/panels/render_queue_panel.h"

#include <QDropEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QVBoxLayout>

namespace qv::ui {

namespace {

void applyDetailColors(QLabel* label)
{
    QPalette palette = label->palette();
    // Colours are set for every palette group so inactive and disabled states keep the theme too.
    palette.setColor(QPalette::All, QPalette::WindowText, Theme::color(Theme::textDim));
    palette.setColor(QPalette::All, QPalette::Link, Theme::color(Theme::accent));
    label->setPalette(palette);
}

QLabel* makeDetailLabel(QWidget* parent, const char* name)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setTextFormat(Qt::RichText);
    // Only links react to mouse and keyboard; the rest of the text is not selectable.
    label->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    applyDetailColors(label);
    return label;
}

bool isDuplicateKey(const QKeyEvent* event)
{
    // The keypad modifier is masked out, so Ctrl+D counts either way, while Ctrl+Shift+D does not.
    return event->key() == Qt::Key_D && (event->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier;
}

} // namespace

QString detailLink(const QString& label, const QString& href, const QString& text)
{
    // One multi-argument fill, so that a "%1" inside a name is never taken for a placeholder.
    return QStringLiteral("%1 <a href=\"%2\">%3</a>").arg(label.toHtmlEscaped(), href, text.toHtmlEscaped());
}

QueueTree::QueueTree(RenderQueuePanel* panel, QWidget* parent) : QTreeWidget(parent), m_panel(panel)
{
    setObjectName(QStringLiteral("rqTree"));
    setColumnCount(6);
    setHeaderLabels({RenderQueuePanel::tr("Render"), RenderQueuePanel::tr("#"), RenderQueuePanel::tr("Comp Name"),
                     RenderQueuePanel::tr("Status"), RenderQueuePanel::tr("Started"),
                     RenderQueuePanel::tr("Render Time")});
    setFrameShape(QFrame::NoFrame);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    // InternalMove enables dragging rows; dropEvent below replaces the view's own move.
    setDragDropMode(QAbstractItemView::InternalMove);
    setContextMenuPolicy(Qt::CustomContextMenu);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    header()->setStretchLastSection(true);
    // Only the first five columns get widths; the last, Render Time, stretches to fill.
    const int widths[] = {76, 36, 300, 300, 110};
    for (int column = 0; column < int(std::size(widths)); ++column)
        setColumnWidth(column, widths[column]);
}

int QueueTree::cellInset() const
{
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    // A throwaway option with a 1000×100 rect: the inset is that rect's height minus the style's
    // text rect height, so a text rect 92 high gives 8.
    option.rect = QRect(0, 0, 1000, 100);
    return option.rect.height() - style()->subElementRect(QStyle::SE_ItemViewItemText, &option, this).height();
}

bool QueueTree::event(QEvent* event)
{
    // Accepting the override makes Ctrl+D arrive here as a key press instead of firing an
    // application shortcut.
    if (event->type() == QEvent::ShortcutOverride && isDuplicateKey(static_cast<QKeyEvent*>(event))) {
        event->accept();
        return true;
    }
    return QTreeWidget::event(event);
}

void QueueTree::keyPressEvent(QKeyEvent* event)
{
    if (!isDuplicateKey(event)) {
        QTreeWidget::keyPressEvent(event);
        return;
    }
    event->accept();
    // Each selected item is duplicated, in the order selectedItemIds returns.
    for (const qint64 itemId : m_panel->selectedItemIds())
        m_panel->duplicateItem(itemId);
}

void QueueTree::dropEvent(QDropEvent* event)
{
    const QPoint p = event->position().toPoint();
    // A drop on empty space below the rows appends at the end.
    int target = topLevelItemCount();
    if (QTreeWidgetItem* row = itemAt(p)) {
        // Rows take no drops, so the indicator is above or below the row by the half the pointer is in.
        const bool below = p.y() >= visualItemRect(row).center().y();
        // A child row resolves to its top-level row, so the target counts item rows only.
        while (row->parent())
            row = row->parent();
        // Dropping in the lower half of the third row gives target 3, the upper half 2.
        target = indexOfTopLevelItem(row) + (below ? 1 : 0);
    }

    services::RenderQueue* queue = m_panel->session() ? m_panel->session()->renderQueue() : nullptr;
    if (queue) {
        const QList<qint64> ids = m_panel->selectedItemIds();
        // Rows from above land just before the insertion point; rows from below at it, pushing it on, so the
        // dragged rows keep their order whichever way they travel.
        int insertAt = target;
        for (const qint64 id : ids) {
            // Ids with no position in the panel's row order are skipped.
            const int current = int(m_panel->rowItemIds().indexOf(id));
            if (current < 0)
                continue;
            // An item from above leaves a gap before the insertion point, so it goes one index
            // earlier; an item from below goes at insertAt, and the next one after it.
            if (current < insertAt)
                queue->moveItem(id, insertAt - 1);
            else
                queue->moveItem(id, insertAt++);
        }
    }

    // The rows follow the queue through the refresh; the view must not move them itself.
    event->setDropAction(Qt::IgnoreAction);
    // The base dropEvent is not called, so the drag is ended here: auto-scroll stops, the view
    // leaves its drag state and the repaint removes the drop indicator.
    event->accept();
    stopAutoScroll();
    setState(NoState);
    viewport()->update();
}

DetailWidget::DetailWidget(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 1, 8, 3);
    layout->setSpacing(1);
    m_links = makeDetailLabel(this, "rqDetailLinks");
    m_output = makeDetailLabel(this, "rqDetailOutput");
    layout->addWidget(m_links);
    layout->addWidget(m_output);
    // The palette is set explicitly, so a theme change would not reach it otherwise; the lambda's
    // context is this widget, so the connection ends with it.
    connect(Theme::notifier(), &ThemeNotifier::changed, this, [this] {
        applyDetailColors(m_links);
        applyDetailColors(m_output);
    });
}

} // namespace qv::ui
