/*
 * Builds the Render Queue panel: run controls, a progress block, add, duplicate and remove buttons
 * and a last-frame preview above the queue tree, and wires buttons, shortcuts and the tree's
 * signals to the panel's commands. Every command looks up the session's render queue anew on each
 * call and does nothing without one. connectSession subscribes to the queue, the selection and the
 * project, clears the rows of any earlier queue and rebuilds them; queue signals then drive
 * refreshRows and the run display. updateCommands recomputes which buttons and actions are enabled
 * from the queue state, the tree selection and the selected compositions.
 */
#include "ui/panels/render_queue_panel.h"

#include "model/document/project.h"
#include "model/document/selection.h"
#include "model/project_data.h"
#include "services/render_item.h"
#include "services/render_queue.h"
#include "services/session.h"
#include "services/settings.h"
#include "ui/kit/dialog_helpers.h"
#include "ui/kit/dialog_hooks.h"
#include "ui/kit/elided_label.h"
#include "ui/kit/file_reveal.h"
#include "ui/kit/panel_helpers.h"
#include "ui/kit/theme.h"
#include "ui/kit/theme_icons.h"
#include "ui/panels/render_queue_tree.h"

#include <QAction>
#include <QHBoxLayout>
#include <QImage>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace qv::ui {

namespace {

// Gives the button an object name so it can be looked up by name.
QPushButton* makePushButton(QWidget* parent, const QString& name, const QString& text)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    return button;
}

services::RenderQueue* queueOf(services::Session* session)
{
    return session ? session->renderQueue() : nullptr;
}

} // namespace

// Creates the widgets, hands the root to the base class with setWidget and connects the controls;
// if no session is set yet, updateCommands leaves everything that needs a queue disabled.
RenderQueuePanel::RenderQueuePanel(QObject* parent)
    : PanelBase(QStringLiteral("renderQueue"), tr("Render Queue"), Qt::BottomDockWidgetArea, parent)
{
    auto* root = new QWidget;
    auto* rootLayout = new QVBoxLayout(root);
    rootLayout->setContentsMargins(0, 0, 0, 0);
    rootLayout->setSpacing(0);

    auto* toolbar = new QWidget(root);
    auto* toolbarLayout = new QHBoxLayout(toolbar);
    toolbarLayout->setContentsMargins(8, 6, 8, 6);
    toolbarLayout->setSpacing(8);
    m_render = makePushButton(toolbar, QStringLiteral("rqRender"), tr("Render"));
    m_render->setIcon(Theme::icon(QStringLiteral("render")));
    m_pause = makePushButton(toolbar, QStringLiteral("rqPause"), tr("Pause"));
    m_stop = makePushButton(toolbar, QStringLiteral("rqStop"), tr("Stop"));
    toolbarLayout->addWidget(m_render);
    toolbarLayout->addWidget(m_pause);
    toolbarLayout->addWidget(m_stop);

    // Bar and texts sit centred in the toolbar's height.
    auto* progressBlock = new QVBoxLayout;
    progressBlock->setSpacing(2);
    m_progress = new QProgressBar(toolbar);
    m_progress->setObjectName(QStringLiteral("rqProgress"));
    // A thousand steps instead of a hundred let the bar advance in finer increments than whole
    // percent.
    m_progress->setRange(0, 1000);
    m_progress->setValue(0);
    m_progress->setTextVisible(false);
    m_progress->setFixedHeight(8);
    // A narrow panel shortens both texts with an ellipsis; the whole text stays in the tool tip.
    m_message = new ElidedLabel(tr("Idle"), toolbar);
    m_message->setObjectName(QStringLiteral("rqMessage"));
    m_times = new ElidedLabel(toolbar);
    m_times->setObjectName(QStringLiteral("rqTimes"));
    m_times->setDim(true);
    m_times->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* textRow = new QHBoxLayout;
    textRow->addWidget(m_message, 1);
    textRow->addWidget(m_times, 1);
    progressBlock->addStretch(1);
    progressBlock->addWidget(m_progress);
    progressBlock->addLayout(textRow);
    progressBlock->addStretch(1);
    // Stretch factor 1 gives the progress block all the width the buttons leave over.
    toolbarLayout->addLayout(progressBlock, 1);

    m_add = makeToolButton(toolbar, QStringLiteral("rqAdd"), QStringLiteral("plus"),
                           tr("Add the active composition to the render queue"));
    m_duplicate = makeToolButton(toolbar, QStringLiteral("rqDuplicate"), QStringLiteral("duplicate"),
                                 tr("Duplicate the selected items"));
    m_remove =
        makeToolButton(toolbar, QStringLiteral("rqRemove"), QStringLiteral("trash"), tr("Remove the selected items"));
    toolbarLayout->addWidget(m_add);
    toolbarLayout->addWidget(m_duplicate);
    toolbarLayout->addWidget(m_remove);

    m_preview = new QLabel(toolbar);
    m_preview->setObjectName(QStringLiteral("rqPreview"));
    // 96 by 54 is a 16:9 box.
    m_preview->setFixedSize(96, 54);
    m_preview->setAlignment(Qt::AlignCenter);
    m_preview->setAutoFillBackground(true);
    setPaletteColor(m_preview, QPalette::Window, Theme::canvas);
    m_preview->setToolTip(tr("The frame rendered last"));
    toolbarLayout->addWidget(m_preview);

    rootLayout->addWidget(toolbar);
    // The tree gets the panel itself; QueueTree is a friend and can reach the panel's private row
    // members.
    m_tree = new QueueTree(this, root);
    rootLayout->addWidget(m_tree, 1);
    setWidget(root);

    // Ctrl+M adds to the queue and Ctrl+Alt+S saves a frame; both actions are enabled and disabled
    // in updateCommands.
    m_addAction = makePanelAction(this, QStringLiteral("addToRenderQueue"), tr("Add to Render Queue"),
                                  QKeySequence(Qt::CTRL | Qt::Key_M));
    m_saveFrameAction =
        makePanelAction(this, QStringLiteral("saveFrameAs"), tr("File…"), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_S));

    connect(m_addAction, &QAction::triggered, this, [this] { addToQueue(); });
    connect(m_saveFrameAction, &QAction::triggered, this, [this] { saveFrameAs(); });
    connect(m_render, &QPushButton::clicked, this, [this] { startRender(); });
    // Pause toggles: a paused running queue resumes, otherwise it pauses; the caption follows
    // through pausedChanged and updateCommands.
    connect(m_pause, &QPushButton::clicked, this, [this] {
        services::RenderQueue* queue = queueOf(session());
        if (!queue || !queue->isRunning())
            return;
        if (queue->isPaused())
            queue->resume();
        else
            queue->pause();
    });
    connect(m_stop, &QPushButton::clicked, this, [this] {
        if (services::RenderQueue* queue = queueOf(session()))
            queue->stop();
    });
    connect(m_add, &QToolButton::clicked, this, [this] { addToQueue(); });
    connect(m_duplicate, &QToolButton::clicked, this, [this] {
        // The ids are read once before the loop, top to bottom, so refreshes that add or drop rows
        // during it do not disturb the iteration.
        for (const qint64 itemId : selectedItemIds())
            duplicateItem(itemId);
    });
    connect(m_remove, &QToolButton::clicked, this, [this] {
        // Each item is removed separately; one that is rendering is refused and only reports a
        // status message.
        for (const qint64 itemId : selectedItemIds())
            removeItem(itemId);
    });
    // Ticks change an item's status, selection changes update the duplicate and remove buttons,
    // and right-clicks open the context menu.
    connect(m_tree, &QTreeWidget::itemChanged, this, &RenderQueuePanel::onRowTicked);
    connect(m_tree, &QTreeWidget::itemSelectionChanged, this, &RenderQueuePanel::updateCommands);
    connect(m_tree, &QWidget::customContextMenuRequested, this, &RenderQueuePanel::showContextMenu);

    updateCommands();
}

// widget() being non-null means the root, which owns m_tree, is still alive, so the pointer can be
// used.
RenderQueuePanel::~RenderQueuePanel()
{
    // The tree may outlive this part of the panel (PanelBase deletes it); its last signals must not reach here.
    if (widget())
        m_tree->disconnect(this);
}

// Both actions are offered in the Composition menu.
QList<PanelMenuItem> RenderQueuePanel::menuItems() const
{
    return {
        {QStringLiteral("Composition"), QString(), m_addAction},
        {QStringLiteral("Composition"), tr("Save Frame As"), m_saveFrameAction},
    };
}

// Candidates are the selected compositions; only when none is selected does the active composition
// count. Each is added with the default output template from the settings and an empty path, and
// an id of 0 means the queue refused it.
QList<qint64> RenderQueuePanel::addToQueue()
{
    QList<qint64> added;
    services::RenderQueue* queue = queueOf(session());
    if (!queue)
        return added;
    const model::ProjectSnapshot snapshot = projectSnapshot();
    const model::Selection* selection = session()->selection();
    QList<model::Id> candidates;
    for (const model::Id itemId : selection->items()) {
        if (snapshot.compositionById(itemId))
            candidates.append(itemId);
    }
    if (candidates.isEmpty() && snapshot.compositionById(selection->activeComp()))
        candidates.append(selection->activeComp());

    const QString moduleTemplate = services::settings::outputDefaultTemplate();
    for (const model::Id comp : std::as_const(candidates)) {
        if (const model::Id itemId = queue->addComposition(comp, moduleTemplate, QString()))
            added.append(itemId);
    }
    if (added.isEmpty()) {
        showStatus(tr("Open or select a composition to add it to the render queue."));
        return added;
    }
    // The panel is brought forward and the new items become the whole selection; an id that has no
    // row yet is skipped.
    showPanel(id());
    m_tree->clearSelection();
    for (const qint64 itemId : std::as_const(added)) {
        if (QTreeWidgetItem* row = m_rowsById.value(itemId))
            row->setSelected(true);
    }
    return added;
}

qint64 RenderQueuePanel::duplicateItem(qint64 itemId)
{
    services::RenderQueue* queue = queueOf(session());
    return queue ? queue->duplicateItem(itemId) : 0;
}

bool RenderQueuePanel::removeItem(qint64 itemId)
{
    services::RenderQueue* queue = queueOf(session());
    // An unknown id fails quietly; only a refusal by the queue, which the message puts down to a
    // running render, is reported.
    if (!queue || !queue->item(itemId))
        return false;
    if (!queue->removeItem(itemId)) {
        showStatus(tr("An item that is rendering cannot be removed. Stop the render first."));
        return false;
    }
    return true;
}

// Refuses while a run is going or nothing is queued, then gathers each queued item's problems; a
// single problem anywhere blocks the start, and the user sees one line per problem, such as "Main:
// <problem>" for a composition called Main.
bool RenderQueuePanel::startRender()
{
    services::RenderQueue* queue = queueOf(session());
    if (!queue || queue->isRunning())
        return false;
    QList<const services::RenderItem*> queued;
    for (const services::RenderItem& item : queue->items()) {
        if (item.status == services::StatusQueued)
            queued.append(&item);
    }
    if (queued.isEmpty()) {
        showStatus(tr("Nothing is queued. Tick an item to render it."));
        return false;
    }
    QStringList lines;
    for (const services::RenderItem* item : std::as_const(queued)) {
        for (const QString& problem : queue->itemProblems(item->id))
            lines.append(tr("%1: %2").arg(item->compName, problem));
    }
    // All or nothing: a partial run would leave the user guessing which outputs are current.
    if (!lines.isEmpty()) {
        showMessage(dialogParent(), tr("Render"), tr("The render cannot start yet. Nothing was rendered."),
                    lines.join(QLatin1Char('\n')));
        return false;
    }
    // The queue can still refuse; an empty message means it refused without saying why and nothing
    // is shown.
    const services::OpResult started = queue->start();
    if (!started.ok()) {
        if (!started.message.isEmpty())
            showMessage(dialogParent(), tr("Render"), started.message);
        return false;
    }
    // Refreshes the buttons at once instead of waiting for the queue's signals.
    updateCommands();
    return true;
}

void RenderQueuePanel::showLog(qint64 itemId)
{
    services::RenderQueue* queue = queueOf(session());
    const services::RenderItem* item = queue ? queue->item(itemId) : nullptr;
    if (!item)
        return;
    // The title line names the composition and its status; the log lines go into the details, with
    // a placeholder when there are none.
    const QString text = tr("Log of \"%1\" (%2)").arg(item->compName, services::renderStatusName(item->status));
    const QString details =
        item->log.isEmpty() ? tr("Nothing has been logged yet.") : item->log.join(QLatin1Char('\n'));
    showMessage(dialogParent(), tr("Render Log"), text, details);
}

void RenderQueuePanel::showContextMenu(const QPoint& viewportPos)
{
    // itemIdOfRow climbs from a detail row to its item row; a click on empty space gives 0 and the
    // menu offers only Add to Render Queue.
    const qint64 itemId = itemIdOfRow(m_tree->itemAt(viewportPos));
    QMenu menu(m_tree);
    menu.addAction(m_addAction);
    if (itemId != 0) {
        services::RenderQueue* queue = queueOf(session());
        const services::RenderItem* item = queue ? queue->item(itemId) : nullptr;
        // The path is taken when the menu opens; Reveal is disabled for an item with no resolved
        // output path.
        const QString revealPath = item ? item->resolvedPath : QString();
        // Each entry is connected with the panel as context, so its handler never runs after the
        // panel is gone; the menu lives on the stack and takes its actions with it.
        const auto addEntry = [this, &menu](const QString& text, auto run) {
            QAction* action = menu.addAction(text);
            connect(action, &QAction::triggered, this, run);
            return action;
        };
        menu.addSeparator();
        addEntry(tr("Render Settings…"), [this, itemId] { editRenderSettings(itemId); });
        addEntry(tr("Output Module…"), [this, itemId] { editOutputModule(itemId); });
        addEntry(tr("Output To…"), [this, itemId] { editOutputTo(itemId); });
        addEntry(tr("Show Log"), [this, itemId] { showLog(itemId); });
        QAction* reveal = addEntry(tr("Reveal in File Manager"), [revealPath] { revealInExplorer(revealPath); });
        reveal->setEnabled(!revealPath.isEmpty());
        menu.addSeparator();
        addEntry(tr("Duplicate"), [this, itemId] { duplicateItem(itemId); });
        addEntry(tr("Remove"), [this, itemId] { removeItem(itemId); });
    }
    execMenu(&menu, m_tree->viewport()->mapToGlobal(viewportPos));
}

void RenderQueuePanel::updateCommands()
{
    // Render needs an idle queue with at least one queued item; Pause and Stop need a running one,
    // and Pause reads Continue while paused.
    services::RenderQueue* queue = queueOf(session());
    const bool running = queue && queue->isRunning();
    bool anyQueued = false;
    if (queue) {
        for (const services::RenderItem& item : queue->items())
            anyQueued = anyQueued || item.status == services::StatusQueued;
    }
    m_render->setEnabled(!running && anyQueued);
    m_pause->setEnabled(running);
    // queue is non-null whenever running is true, so the short-circuit guards the isPaused call.
    m_pause->setText(running && queue->isPaused() ? tr("Continue") : tr("Pause"));
    m_stop->setEnabled(running);
    const bool anySelected = !m_tree->selectedItems().isEmpty();
    m_duplicate->setEnabled(anySelected);
    m_remove->setEnabled(anySelected);

    // Save Frame As needs an active composition; Add also accepts any selected composition,
    // matching the candidates addToQueue uses.
    bool canSave = false;
    bool canAdd = false;
    if (session()) {
        const model::ProjectSnapshot snapshot = projectSnapshot();
        const model::Selection* selection = session()->selection();
        canSave = snapshot.compositionById(selection->activeComp()) != nullptr;
        canAdd = canSave;
        for (const model::Id itemId : selection->items())
            canAdd = canAdd || snapshot.compositionById(itemId) != nullptr;
    }
    m_saveFrameAction->setEnabled(canSave);
    m_addAction->setEnabled(canAdd);
    m_add->setEnabled(canAdd);
}

QTreeWidget* RenderQueuePanel::tree() const
{
    return m_tree;
}

// Rows and run state follow the queue's signals; selection signals only affect which commands are
// enabled; a project change refreshes rows because composition names and output paths depend on
// the project.
void RenderQueuePanel::connectSession()
{
    QList<QMetaObject::Connection>& kept = connections();
    if (services::RenderQueue* queue = queueOf(session())) {
        using services::RenderQueue;
        kept << connect(queue, &RenderQueue::itemsChanged, this, &RenderQueuePanel::refreshRows);
        kept << connect(queue, &RenderQueue::itemChanged, this, &RenderQueuePanel::refreshRows);
        kept << connect(queue, &RenderQueue::queueStarted, this, &RenderQueuePanel::onQueueStarted);
        kept << connect(queue, &RenderQueue::itemStarted, this, &RenderQueuePanel::onItemStarted);
        kept << connect(queue, &RenderQueue::itemProgress, this, &RenderQueuePanel::onItemProgress);
        kept << connect(queue, &RenderQueue::itemPreview, this, &RenderQueuePanel::onItemPreview);
        kept << connect(queue, &RenderQueue::itemFinished, this, &RenderQueuePanel::onItemFinished);
        kept << connect(queue, &RenderQueue::queueFinished, this, &RenderQueuePanel::onQueueFinished);
        kept << connect(queue, &RenderQueue::pausedChanged, this, &RenderQueuePanel::updateCommands);
        kept << connect(queue, &RenderQueue::frameSaved, this, &RenderQueuePanel::onFrameSaved);
    }
    if (model::Selection* selection = session()->selection()) {
        kept << connect(selection, &model::Selection::activeCompChanged, this, &RenderQueuePanel::updateCommands);
        kept << connect(selection, &model::Selection::itemsChanged, this, &RenderQueuePanel::updateCommands);
    }
    if (model::Project* project = session()->project())
        kept << connect(project, &model::Project::changed, this, &RenderQueuePanel::refreshRows);

    // Rows of the previous project's queue must not be reused for this one.
    m_updatingRows = true;
    // m_updatingRows is raised around the clear so the itemChanged signals it may fire are ignored
    // by onRowTicked.
    m_tree->clear();
    m_rowsById.clear();
    m_updatingRows = false;
    // The progress display is reset before refreshRows builds fresh rows from the current queue.
    resetRunDisplay();
    refreshRows();
}

} // namespace qv::ui
