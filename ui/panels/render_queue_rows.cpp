// The render queue panel's rows: refresh by item id, row content, ticks and detail links.
#include "ui/panels/render_queue_panel.h"

#include "model/item.h"
#include "model/project_data.h"
#include "services/render_item.h"
#include "services/render_queue.h"
#include "services/session.h"
#include "ui/kit/text_formats.h"
#include "ui/kit/theme.h"
#include "ui/kit/theme_icons.h"
#include "ui/panels/render_queue_tree.h"

#include <QDir>
#include <QLabel>
#include <QScopeGuard>
#include <QScopedValueRollback>
#include <QSet>

#include <algorithm>
#include <vector>

namespace qv::ui {

namespace {

using services::RenderItem;

// Roles on column 0 of a detail row holding the four summary texts, so updateRow can tell whether
// a summary changed; Qt::UserRole itself holds the item id on the item row.
constexpr int settingsTextRole = Qt::UserRole + 10;
constexpr int moduleTextRole = Qt::UserRole + 11;
constexpr int outputTextRole = Qt::UserRole + 12;
constexpr int logTextRole = Qt::UserRole + 13;

// Shown in the Started and Render Time columns when there is no value.
const QChar enDash(0x2013);

// Statuses shown with a ticked box; a rendering item shows ticked, but onRowTicked refuses any
// change to it.
bool isTicked(services::RenderStatus status)
{
    return status == services::StatusQueued || status == services::StatusRendering ||
           status == services::StatusNeedsOutput;
}

// A rendering item with a known frame count shows its progress; a queued item with a note shows it
// after a dash; any other item shows only its status name.
QString rowStatusText(const RenderItem& item)
{
    const QString name = services::renderStatusName(item.status);
    if (item.status == services::StatusRendering && item.framesTotal > 0) {
        return RenderQueuePanel::renderingText(item.framesDone, item.framesTotal);
    }
    if (item.status == services::StatusQueued && !item.note.isEmpty())
        return RenderQueuePanel::tr("%1 – %2").arg(name, item.note);
    return name;
}

// Error color for failed, success color for done; every other status gets an empty value and so no
// color of its own.
QVariant statusForeground(services::RenderStatus status)
{
    if (status == services::StatusFailed)
        return QBrush(Theme::color(Theme::error));
    if (status == services::StatusDone)
        return QBrush(Theme::color(Theme::success));
    return {};
}

// Reads as "<template or Custom> – <resolution>, <range>", for example "Custom – Half, work area".
QString settingsSummary(const services::RenderSettings& settings)
{
    QString text = settings.templateName.isEmpty() ? RenderQueuePanel::tr("Custom") : settings.templateName;
    QString resolution;
    switch (settings.resolution) {
    case services::ResolutionAuto: // renders as full
    case services::ResolutionFull:
        resolution = RenderQueuePanel::tr("Full");
        break;
    case services::ResolutionHalf:
        resolution = RenderQueuePanel::tr("Half");
        break;
    case services::ResolutionThird:
        resolution = RenderQueuePanel::tr("Third");
        break;
    // Every resolution not named above reads as Quarter.
    default:
        resolution = RenderQueuePanel::tr("Quarter");
        break;
    }
    text += QStringLiteral(" – ") + resolution;
    // Any range other than work area and entire composition reads as custom span.
    if (settings.range == services::RangeWorkArea)
        text += RenderQueuePanel::tr(", work area");
    else if (settings.range == services::RangeEntire)
        text += RenderQueuePanel::tr(", length of comp");
    else
        text += RenderQueuePanel::tr(", custom span");
    return text;
}

QString moduleSummary(const services::OutputModule& module)
{
    const QString summary = module.summary();
    // Without a template name the module's own summary stands alone; with one it becomes "Name
    // (summary)".
    if (module.templateName.isEmpty())
        return summary;
    return QStringLiteral("%1 (%2)").arg(module.templateName, summary);
}

// Writes only on a real difference, so an unchanged cell causes no update of the view.
void setTextIfChanged(QTreeWidgetItem* row, int column, const QString& text)
{
    if (row->text(column) != text)
        row->setText(column, text);
}

void setDataIfChanged(QTreeWidgetItem* row, int column, int role, const QVariant& value)
{
    if (row->data(column, role) != value)
        row->setData(column, role, value);
}

// Positions in `from` of a longest increasing run of values; the rows there can stay where they are.
std::vector<bool> longestIncreasing(const std::vector<int>& from)
{
    // tails[k] is the index ending the best increasing run of length k+1 found so far, and
    // previous links each index to the one before it in its run. For ranks {2, 0, 1, 3}: index 0
    // gives tails {0}; rank 0 replaces it, {1}; rank 1 extends, {1, 2}; rank 3 extends, {1, 2, 3}.
    // Walking back from 3 marks indices 1, 2 and 3, so only the row at index 0 has to move.
    std::vector<int> tails;
    std::vector<int> previous(from.size(), -1);
    for (int i = 0; i < int(from.size()); ++i) {
        // The comparator reads from[i] directly, so the search finds the first tail whose value is
        // not below it; equal values replace rather than extend, and runs are strictly increasing.
        const auto at = std::lower_bound(tails.begin(), tails.end(), i,
                                         [&](int tail, int) { return from[size_t(tail)] < from[size_t(i)]; });
        if (at != tails.begin())
            previous[size_t(i)] = *(at - 1);
        if (at == tails.end())
            tails.push_back(i);
        else
            *at = i;
    }
    std::vector<bool> keep(from.size(), false);
    // An empty input keeps nothing; otherwise the last tail ends a longest run, which is followed
    // back until previous gives -1.
    for (int i = tails.empty() ? -1 : tails.back(); i >= 0; i = previous[size_t(i)])
        keep[size_t(i)] = true;
    return keep;
}

} // namespace

// Refreshes in four steps: drop rows whose item left the queue, restore queue order if it was
// broken, add rows for new items at their queue index, then update every row's content.
void RenderQueuePanel::refreshRows()
{
    services::RenderQueue* queue = session() ? session()->renderQueue() : nullptr;
    if (!queue || !m_tree)
        return;
    {
        // Raised for the whole refresh so the itemChanged signals from check state and text writes
        // are ignored by onRowTicked; the rollback restores it on any exit.
        QScopedValueRollback<bool> updating(m_updatingRows, true);
        // The output folder comes from the settings: read once per refresh, not once per row.
        m_rowPaths = outputPathContext();
        // The guard clears the context when the block ends, so a resolvedOutputPath call outside a
        // refresh reads fresh values.
        const auto paths = qScopeGuard([this] { m_rowPaths.reset(); });
        const QList<RenderItem>& items = queue->items();
        dropStaleRows(items);
        if (!rowsInQueueOrder(items))
            reorderRows(items);
        for (int j = 0; j < items.size(); ++j) {
            const RenderItem& item = items.at(j);
            if (!m_rowsById.contains(item.id))
                insertRow(item.id, j);
            updateRow(item, j);
        }
    }
    updateCommands();
}

void RenderQueuePanel::insertRow(qint64 itemId, int index)
{
    auto* row = new QTreeWidgetItem;
    // The item row can be selected, dragged and ticked; the detail child below it is only enabled,
    // so it never takes the selection.
    row->setFlags(Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
    // The item id under Qt::UserRole in column 0 is what itemIdOfRow reads back.
    row->setData(0, Qt::UserRole, itemId);
    row->setIcon(2, Theme::icon(QStringLiteral("comp")));
    auto* detail = new QTreeWidgetItem(row);
    detail->setFlags(Qt::ItemIsEnabled);
    m_rowsById.insert(itemId, row);
    // The rows above are in place and the ones below keep their order, so index is where it belongs.
    m_tree->insertTopLevelItem(index, row);
    // Expanded so the detail row shows beneath it.
    row->setExpanded(true);
}

void RenderQueuePanel::dropStaleRows(const QList<services::RenderItem>& items)
{
    // Fast path: when as many items have a row as there are rows, and the queue's ids are
    // distinct, each row still has its item and nothing is removed.
    qsizetype known = 0;
    for (const RenderItem& item : items)
        known += m_rowsById.contains(item.id) ? 1 : 0;
    if (known == m_rowsById.size())
        return;
    QSet<qint64> live;
    live.reserve(items.size());
    for (const RenderItem& item : items)
        live.insert(item.id);
    // Erasing through the iterator keeps the loop valid while the hash shrinks.
    for (auto it = m_rowsById.begin(); it != m_rowsById.end();) {
        if (live.contains(it.key())) {
            ++it;
            continue;
        }
        // The detail row and its widget go with it.
        delete it.value();
        it = m_rowsById.erase(it);
    }
}

// Walks the items in queue order, skipping those with no row yet, and checks that their rows sit
// at top-level positions 0, 1, 2, … in that order.
bool RenderQueuePanel::rowsInQueueOrder(const QList<services::RenderItem>& items) const
{
    int position = 0;
    for (const RenderItem& item : items) {
        if (QTreeWidgetItem* row = m_rowsById.value(item.id)) {
            if (m_tree->topLevelItem(position) != row)
                return false;
            ++position;
        }
    }
    return true;
}

void RenderQueuePanel::reorderRows(const QList<services::RenderItem>& items)
{
    // Rank of each row among the items that have one; the tree holds exactly those rows.
    QHash<QTreeWidgetItem*, int> rank;
    rank.reserve(m_rowsById.size());
    for (const RenderItem& item : items) {
        if (QTreeWidgetItem* row = m_rowsById.value(item.id))
            rank.insert(row, int(rank.size()));
    }
    // For items A, B, C whose rows are shown as C, A, B, ranks are {2, 0, 1}; the longest
    // increasing run keeps A and B, so only C is taken out and put back at index 2.
    const int count = m_tree->topLevelItemCount();
    std::vector<int> ranks(size_t(count), 0);
    for (int i = 0; i < count; ++i)
        ranks[size_t(i)] = rank.value(m_tree->topLevelItem(i));

    // Move as few rows as possible: taking a row out costs its detail widget and its view state.
    const std::vector<bool> keep = longestIncreasing(ranks);
    struct Moved
    {
        int rank;
        QTreeWidgetItem* row;
        bool expanded;
        bool selected;
    };
    std::vector<Moved> moved;
    QTreeWidgetItem* current = m_tree->currentItem();
    // Rows are taken out from the bottom up so the indices of rows still to visit do not shift.
    for (int i = count - 1; i >= 0; --i) {
        if (keep[size_t(i)])
            continue;
        QTreeWidgetItem* row = m_tree->topLevelItem(i);
        // Expanded and selected state are saved because taking the row out of the tree loses them.
        moved.push_back({ranks[size_t(i)], row, row->isExpanded(), row->isSelected()});
        m_tree->takeTopLevelItem(i);
    }
    // Inserting in rising rank puts each row at its rank, since every lower rank, kept or moved,
    // is already above it.
    std::sort(moved.begin(), moved.end(), [](const Moved& a, const Moved& b) { return a.rank < b.rank; });
    for (const Moved& entry : moved) {
        m_tree->insertTopLevelItem(entry.rank, entry.row);
        entry.row->setExpanded(entry.expanded);
        entry.row->setSelected(entry.selected);
        if (entry.row->childCount() > 0)
            entry.row->child(0)->setFirstColumnSpanned(true);
    }
    // Taking rows out can move the current item; it is put back without touching the selection.
    if (current && m_tree->currentItem() != current)
        m_tree->setCurrentItem(current, 0, QItemSelectionModel::NoUpdate);
}

// Writes the row from the item, touching only cells that differ; the detail widget is created on
// first use or after a move and its text rebuilt only when a summary changed.
void RenderQueuePanel::updateRow(const services::RenderItem& item, int index)
{
    QTreeWidgetItem* row = m_rowsById.value(item.id);
    if (!row || row->childCount() < 1)
        return;
    // Raised here too, since updateRow is public and can run outside refreshRows.
    QScopedValueRollback<bool> updating(m_updatingRows, true);
    const services::RenderQueue* queue = session() ? session()->renderQueue() : nullptr;

    const Qt::CheckState check = isTicked(item.status) ? Qt::Checked : Qt::Unchecked;
    // A fresh row has no check state at all, which reads as unchecked but shows no box.
    const QVariant shown = row->data(columnRender, Qt::CheckStateRole);
    if (!shown.isValid() || shown.toInt() != check)
        row->setCheckState(columnRender, check);
    // The number column is 1-based: index 0 shows "1".
    setTextIfChanged(row, columnNumber, QString::number(index + 1));
    const model::ProjectSnapshot snapshot = projectSnapshot();
    const model::Item* compItem = snapshot.itemById(item.comp);
    // A composition deleted from the project keeps the name stored on the item, marked as deleted.
    setTextIfChanged(row, columnCompName, compItem ? compItem->name : tr("%1 (deleted)").arg(item.compName));
    setTextIfChanged(row, columnStatus, rowStatusText(item));
    // Column 3 is columnStatus.
    setDataIfChanged(row, 3, Qt::ForegroundRole, statusForeground(item.status));
    setTextIfChanged(row, columnStarted,
                     item.started.isValid() ? item.started.toString(QStringLiteral("HH:mm:ss")) : QString(enDash));
    setTextIfChanged(row, columnRenderTime, item.elapsedSeconds > 0.0 ? formatDuration(item.elapsedSeconds) : QString(enDash));

    const QString settingsText = settingsSummary(item.settings);
    const QString moduleText = moduleSummary(item.output);
    QString outputText;
    // No template gives a placeholder; a finished item shows the path actually written; otherwise
    // the template is resolved now, and without a queue the text stays empty.
    if (item.path.isEmpty())
        outputText = tr("Not yet specified");
    else if (item.status == services::StatusDone && !item.resolvedPath.isEmpty())
        outputText = QDir::toNativeSeparators(item.resolvedPath);
    else if (queue)
        outputText = QDir::toNativeSeparators(resolvedOutputPath(item));
    const QString logText =
        item.log.isEmpty() ? tr("empty") : countText(item.log.size(), tr("%1 line"), tr("%1 lines"));

    QTreeWidgetItem* detailRow = row->child(0);
    // Turns true when any summary role changed or the widget is new, and gates the rebuild of the
    // link texts below.
    bool changed = false;
    const auto setSummary = [&](int role, const QString& text) {
        if (detailRow->data(0, role).toString() != text) {
            detailRow->setData(0, role, text);
            changed = true;
        }
    };
    setSummary(settingsTextRole, tr("Render Settings: %1").arg(settingsText));
    setSummary(moduleTextRole, tr("Output Module: %1").arg(moduleText));
    setSummary(outputTextRole, tr("Output To: %1").arg(outputText));
    setSummary(logTextRole, tr("Log: %1").arg(logText));

    auto* detail = static_cast<DetailWidget*>(m_tree->itemWidget(detailRow, 0));
    if (!detail) {
        detail = new DetailWidget;
        const qint64 id = item.id;
        // Both labels route their links through onDetailLink with the item id captured at
        // creation.
        connect(detail->links(), &QLabel::linkActivated, this,
                [this, id](const QString& link) { onDetailLink(id, link); });
        connect(detail->output(), &QLabel::linkActivated, this,
                [this, id](const QString& link) { onDetailLink(id, link); });
        m_tree->setItemWidget(detailRow, 0, detail);
        // A row that was just made or moved lost its span with its widget; asking the view is linear in the rows.
        detailRow->setFirstColumnSpanned(true);
        changed = true;
    }
    // The links say what the summaries say: nothing to write when none of them changed.
    if (!changed)
        return;
    const QString gap = QStringLiteral("&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;");
    const QString links = detailLink(tr("Render Settings:"), QStringLiteral("settings"), settingsText) + gap +
                          detailLink(tr("Output Module:"), QStringLiteral("module"), moduleText) + gap +
                          detailLink(tr("Log:"), QStringLiteral("log"), logText);
    const QString output = detailLink(tr("Output To:"), QStringLiteral("output"), outputText);
    if (detail->links()->text() != links)
        detail->links()->setText(links);
    if (detail->output()->text() != output)
        detail->output()->setText(output);
    // The detail row's height is the widget's height plus the tree's cell inset.
    detailRow->setSizeHint(0, QSize(100, detail->sizeHint().height() + m_tree->cellInset()));
}

// Empty when there is no queue; otherwise the default folder, the project name and the current
// time, read once.
RenderQueuePanel::RowPathContext RenderQueuePanel::outputPathContext() const
{
    RowPathContext context;
    const services::RenderQueue* queue = session() ? session()->renderQueue() : nullptr;
    if (!queue)
        return context;
    context.folder = queue->defaultOutputFolder();
    context.time = QDateTime::currentDateTime();
    context.projectName = queue->projectName();
    return context;
}

// RenderQueue::resolvedOutputPath, with the folder and project name of the refresh under way.
QString RenderQueuePanel::resolvedOutputPath(const services::RenderItem& item) const
{
    // Inside a refresh the shared context is used; a call from anywhere else builds its own.
    const RowPathContext context = m_rowPaths ? *m_rowPaths : outputPathContext();
    return services::itemOutputPath(item, projectSnapshot(), context.folder, context.projectName, context.time);
}

// A detail row climbs to its item row first; a row with no id stored reads as 0.
qint64 RenderQueuePanel::itemIdOfRow(const QTreeWidgetItem* row)
{
    if (!row)
        return 0;
    while (row->parent())
        row = row->parent();
    return row->data(0, Qt::UserRole).toLongLong();
}

// Only top-level rows count, in tree order; detail rows lack the selectable flag and never appear
// here.
QList<qint64> RenderQueuePanel::selectedItemIds() const
{
    QList<qint64> ids;
    if (!m_tree)
        return ids;
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* row = m_tree->topLevelItem(i);
        if (row->isSelected())
            ids.append(itemIdOfRow(row));
    }
    return ids;
}

QList<qint64> RenderQueuePanel::rowItemIds() const
{
    QList<qint64> ids;
    if (!m_tree)
        return ids;
    ids.reserve(m_tree->topLevelItemCount());
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i)
        ids.append(itemIdOfRow(m_tree->topLevelItem(i)));
    return ids;
}

// Reacts only to a user tick in column 0 of an item row; the panel's own writes arrive while
// m_updatingRows is raised.
void RenderQueuePanel::onRowTicked(QTreeWidgetItem* row, int column)
{
    if (m_updatingRows || column != 0 || !row || row->parent())
        return;
    const bool checked = row->checkState(0) == Qt::Checked;
    const qint64 id = itemIdOfRow(row);
    services::RenderQueue* queue = session() ? session()->renderQueue() : nullptr;
    const RenderItem* item = queue ? queue->item(id) : nullptr;
    if (!item)
        return;
    if (item->status == services::StatusRendering) {
        // The tick is refused; the box goes back to what the queue says.
        refreshRows();
        return;
    }
    // A box that already matches the status is ignored, so a ticked needs-output item stays as it
    // is; otherwise ticking queues the item and unticking stops it, so ticking a done item queues
    // it again.
    if (checked == (item->status == services::StatusQueued || item->status == services::StatusNeedsOutput))
        return;
    queue->setStatus(id, checked ? services::StatusQueued : services::StatusStopped);
    refreshRows();
}

// Any link other than settings, module and output opens the log.
void RenderQueuePanel::onDetailLink(qint64 itemId, const QString& link)
{
    if (link == QLatin1String("settings"))
        editRenderSettings(itemId);
    else if (link == QLatin1String("module"))
        editOutputModule(itemId);
    else if (link == QLatin1String("output"))
        editOutputTo(itemId);
    else
        showLog(itemId);
}

} // namespace qv::ui
