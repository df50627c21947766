/*
 * Lists the registered effects by category, with favourites and recently used sections above them
 * while no search is typed, and applies an effect to the selected layers. Both id lists are read
 * from QSettings at construction and written back after every change, and each change rebuilds the
 * tree. Applying or removing effects happens inside one project batch, so each is one undo step.
 * The actions are built once from the registry, and updateActions enables them from the selection
 * and the project whenever either changes.
 */
#include "ui/panels/effects_panel.h"

#include "core/effect_registry.h"
#include "effects/built_in_effects.h"
#include "model/document/project.h"
#include "model/document/selection.h"
#include "model/layer.h"
#include "model/project_data.h"
#include "model/property.h"
#include "services/session.h"
#include "services/settings.h"
#include "ui/kit/panel_helpers.h"
#include "ui/kit/search_field.h"
#include "ui/kit/text_formats.h"
#include "ui/kit/theme.h"
#include "ui/kit/theme_icons.h"
#include "ui/panels/effect_tree.h"

#include <QAction>
#include <QHeaderView>
#include <QKeySequence>
#include <QSet>
#include <QSettings>
#include <QVBoxLayout>

namespace qv::ui {

namespace {

// Settings keys of the two stored id lists.
const char favouritesKey[] = "effectsPanel/favourites";
const char recentKey[] = "effectsPanel/recent";
// Section keys of the two fixed sections, stored in sectionKeyRole like category names so
// rebuildTree can remember which sections were collapsed.
const char favouritesSection[] = "*favourites";
const char recentSection[] = "*recent";

// A section header row can be enabled but is neither selectable nor draggable. Its text spans both
// columns, so the header has no star. Spanning is set only after the row is in the tree, because
// it needs the view.
QTreeWidgetItem* addTopLevelRow(QTreeWidget* tree, const QString& text, const QString& icon, const QString& key)
{
    auto* row = new QTreeWidgetItem;
    row->setText(0, text);
    row->setIcon(0, Theme::icon(icon));
    row->setData(0, EffectsPanel::sectionKeyRole, key);
    row->setFlags(Qt::ItemIsEnabled);
    row->setFont(0, Theme::demiBoldFont());
    tree->addTopLevelItem(row);
    row->setFirstColumnSpanned(true);
    return row;
}

} // namespace

EffectsPanel::EffectsPanel(QObject* parent)
    : PanelBase(QStringLiteral("effects"), tr("Effects & Presets"), Qt::RightDockWidgetArea, parent)
{
    // The list must be whole even before any render registered the built-in effects.
    effects::registerBuiltInEffects();
    // An absent key gives an empty list.
    const QSettings settings;
    m_favourites = settings.value(QString::fromLatin1(favouritesKey)).toStringList();
    m_recent = settings.value(QString::fromLatin1(recentKey)).toStringList();

    auto* root = new QWidget;
    setWidget(root);
    auto* rootLayout = new QVBoxLayout(root);
    rootLayout->setContentsMargins(0, 0, 0, 0);
    rootLayout->setSpacing(0);

    auto* searchBox = new QVBoxLayout;
    searchBox->setContentsMargins(8, 8, 8, 4);
    m_search = new SearchField(root);
    m_search->setObjectName(QStringLiteral("effectsSearch"));
    m_search->setPlaceholder(tr("Search effects"));
    searchBox->addWidget(m_search);
    rootLayout->addLayout(searchBox);

    // Column 0 holds the name and stretches; the star column is fixed at 24 pixels. The tree is
    // drag-only and never accepts drops.
    m_tree = new EffectTree(this, root);
    m_tree->setObjectName(QStringLiteral("effectsTree"));
    m_tree->setColumnCount(2);
    m_tree->setHeaderHidden(true);
    m_tree->setFrameShape(QFrame::NoFrame);
    m_tree->setDragEnabled(true);
    m_tree->setDragDropMode(QAbstractItemView::DragOnly);
    m_tree->setUniformRowHeights(true);
    m_tree->setIndentation(14);
    m_tree->header()->setStretchLastSection(false);
    m_tree->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_tree->header()->setSectionResizeMode(EffectTree::starColumn, QHeaderView::Fixed);
    m_tree->header()->resizeSection(EffectTree::starColumn, 24);
    // Enough rows to read a category with a few of its effects; the dock never squeezes the list below that.
    m_tree->setMinimumHeight(8 * (m_tree->fontMetrics().height() + 4));
    rootLayout->addWidget(m_tree, 1);

    connect(m_search, &SearchField::searchChanged, this, [this] { rebuildTree(); });
    // Activating an effect row applies it, while activating a header or the star column does
    // nothing.
    connect(m_tree, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* item, int column) {
        const QString effectId = item ? item->data(0, effectIdRole).toString() : QString();
        if (!effectId.isEmpty() && column != EffectTree::starColumn)
            applyEffect(effectId);
    });

    buildActions();
    rebuildTree();
    updateActions();
}

EffectsPanel::~EffectsPanel() = default;

// The menu starts with six fixed entries, including two with no action, followed by one entry per
// registered effect filed under its escaped category. Each effect's action id is "effect."
// followed by the effect id.
void EffectsPanel::buildActions()
{
    m_showEffectControls =
        makePanelAction(this, QStringLiteral("showEffectControls"), tr("Effect Controls"), QKeySequence(Qt::Key_F3));
    connect(m_showEffectControls, &QAction::triggered, this, [this] { showPanel(QStringLiteral("effectControls")); });
    m_findEffect =
        makePanelAction(this, QStringLiteral("findEffect"), tr("Find Effect…"), QKeySequence(Qt::CTRL | Qt::Key_5));
    // The panel is shown and the search text is selected, so typing replaces the old filter.
    connect(m_findEffect, &QAction::triggered, this, [this] {
        showPanel(id());
        m_search->setFocus(Qt::ShortcutFocusReason);
        m_search->selectAll();
    });
    m_applyLast = makePanelAction(this, QStringLiteral("applyLastEffect"), tr("Apply Last Effect"),
                                  QKeySequence(Qt::CTRL | Qt::ALT | Qt::SHIFT | Qt::Key_E));
    // Applies the front of the recent list, which is the effect applied last.
    connect(m_applyLast, &QAction::triggered, this, [this] {
        if (!m_recent.isEmpty())
            applyEffect(m_recent.first());
    });
    m_removeAll = makePanelAction(this, QStringLiteral("removeAllEffects"), tr("Remove All"),
                                  QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E));
    connect(m_removeAll, &QAction::triggered, this, [this] { removeAllEffects(); });

    const QString menu = QStringLiteral("Effect");
    m_menuItems = {
        {menu, QString(), m_showEffectControls}, {menu, QString(), m_findEffect}, {menu, QString(), nullptr},
        {menu, QString(), m_applyLast},          {menu, QString(), m_removeAll},  {menu, QString(), nullptr}};
    for (const core::EffectDescriptor& descriptor : effects::EffectRegistry::instance().descriptors()) {
        // Names are text: an "&" in one must not become a mnemonic.
        QAction* apply = makePanelAction(this, QStringLiteral("effect.") + descriptor.id,
                                         escapeMnemonics(descriptor.displayName), QKeySequence());
        const QString effectId = descriptor.id;
        connect(apply, &QAction::triggered, this, [this, effectId] { applyEffect(effectId); });
        m_effectActions.insert(effectId, apply);
        m_menuItems.append({menu, escapeMnemonics(descriptor.category), apply});
    }
}

QList<PanelMenuItem> EffectsPanel::menuItems() const
{
    return m_menuItems;
}

// For an id such as "effect.x", the 7-character prefix is stripped and "x" is looked up. Unknown
// ids give null.
QAction* EffectsPanel::action(const QString& id) const
{
    if (id == QLatin1String("showEffectControls"))
        return m_showEffectControls;
    if (id == QLatin1String("findEffect"))
        return m_findEffect;
    if (id == QLatin1String("applyLastEffect"))
        return m_applyLast;
    if (id == QLatin1String("removeAllEffects"))
        return m_removeAll;
    if (id.startsWith(QLatin1String("effect.")))
        return m_effectActions.value(id.mid(7));
    return nullptr;
}

// Keeps the actions in step with the layer selection, the active composition and project edits.
// The final call sets the right state at once, without waiting for the first signal.
void EffectsPanel::connectSession()
{
    services::Session* current = session();
    if (!current)
        return;
    auto& list = connections();
    if (model::Selection* selection = current->selection()) {
        list.append(connect(selection, &model::Selection::layersChanged, this, [this] { updateActions(); }));
        list.append(connect(selection, &model::Selection::activeCompChanged, this, [this] { updateActions(); }));
    }
    if (model::Project* project = current->project())
        list.append(connect(project, &model::Project::changed, this, [this] { updateActions(); }));
    updateActions();
}

// Rebuilds the tree from scratch. It carries over, by section key, which top-level rows the user
// had collapsed.
void EffectsPanel::rebuildTree()
{
    const QString filter = m_search->text().trimmed();
    QSet<QString> collapsed;
    // hadRows marks every fill after the first; only the first fill shows categories closed.
    const bool hadRows = m_tree->topLevelItemCount() > 0;
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* row = m_tree->topLevelItem(i);
        if (!row->isExpanded())
            collapsed.insert(row->data(0, sectionKeyRole).toString());
    }
    m_tree->clear();

    const effects::EffectRegistry& registry = effects::EffectRegistry::instance();
    // The stars are drawn at pixel ratio 2 in both colours; each effect row gets one of the two
    // icons.
    const qreal ratio = 2.0;
    const QIcon starOn(Theme::iconPixmap(QStringLiteral("star"), 16, ratio, Theme::color(Theme::accent)));
    const QIcon starOff(Theme::iconPixmap(QStringLiteral("star"), 16, ratio, Theme::color(Theme::textDisabled)));
    const QIcon effectIcon = Theme::icon(QStringLiteral("effect"));
    const auto addEffectRow = [&](QTreeWidgetItem* parent, const core::EffectDescriptor& descriptor) {
        auto* row = new QTreeWidgetItem(parent);
        row->setText(0, descriptor.displayName);
        row->setIcon(0, effectIcon);
        row->setData(0, effectIdRole, descriptor.id);
        row->setFlags(Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsEnabled);
        row->setToolTip(0, tr("%1 – %2").arg(descriptor.displayName, descriptor.category));
        const bool favourite = m_favourites.contains(descriptor.id);
        row->setIcon(EffectTree::starColumn, favourite ? starOn : starOff);
        row->setToolTip(EffectTree::starColumn, favourite ? tr("Remove from Favourites") : tr("Add to Favourites"));
    };
    // A fixed section skips ids the registry no longer knows, and is left out when its list is
    // empty. Because the collapsed set is empty on the first fill, both fixed sections start open.
    const auto addSection = [&](const QStringList& ids, const QString& text, const QString& icon, const QString& key) {
        if (ids.isEmpty())
            return;
        QTreeWidgetItem* section = addTopLevelRow(m_tree, text, icon, key);
        for (const QString& effectId : ids) {
            if (const core::EffectDescriptor* descriptor = registry.descriptor(effectId))
                addEffectRow(section, *descriptor);
        }
        section->setExpanded(!collapsed.contains(key));
    };

    // The fixed sections appear only without a filter, so search results list each match once,
    // under its category.
    if (filter.isEmpty()) {
        addSection(m_favourites, tr("Favourites"), QStringLiteral("star"), QString::fromLatin1(favouritesSection));
        addSection(m_recent, tr("Recently Used"), QStringLiteral("effect-preset"), QString::fromLatin1(recentSection));
    }

    QList<QTreeWidgetItem*> categories;
    for (const core::EffectDescriptor& descriptor : registry.descriptors()) {
        // The filter matches the name or the category, ignoring case. For example, "blu" matches
        // an effect named "Gaussian Blur", and every effect whose category contains "blu".
        if (!filter.isEmpty() && !descriptor.displayName.contains(filter, Qt::CaseInsensitive) &&
            !descriptor.category.contains(filter, Qt::CaseInsensitive))
            continue;
        // A new category row starts whenever the category differs from the previous effect's.
        // Grouping therefore relies on the registry listing each category's effects next to each
        // other.
        if (categories.isEmpty() || categories.last()->data(0, sectionKeyRole).toString() != descriptor.category)
            categories.append(
                addTopLevelRow(m_tree, descriptor.category, QStringLiteral("folder"), descriptor.category));
        addEffectRow(categories.last(), descriptor);
    }
    // Expanded once the children are in. The first fill shows the categories closed; later fills keep what the
    // user opened, and a search opens all it found.
    for (QTreeWidgetItem* category : std::as_const(categories)) {
        const QString key = category->data(0, sectionKeyRole).toString();
        category->setExpanded(!filter.isEmpty() || (hadRows && !collapsed.contains(key)));
    }
}

// Removing uses removeAll, so duplicate entries of the id also go. The tree is rebuilt to redraw
// the stars and the favourites section.
void EffectsPanel::toggleFavourite(const QString& effectId)
{
    if (m_favourites.contains(effectId))
        m_favourites.removeAll(effectId);
    else
        m_favourites.append(effectId);
    saveLists();
    rebuildTree();
}

void EffectsPanel::saveLists()
{
    QSettings settings;
    settings.setValue(QString::fromLatin1(favouritesKey), m_favourites);
    settings.setValue(QString::fromLatin1(recentKey), m_recent);
    services::settings::finishWrite(settings);
}

// Adds the effect to each selected layer of the active composition inside one batch and returns
// the new instance ids. A layer the project refuses is skipped. The result is empty when nothing
// was added, and in that case a status message is shown.
QList<model::Id> EffectsPanel::applyEffect(const QString& effectId)
{
    services::Session* current = session();
    const core::EffectDescriptor* descriptor = effects::EffectRegistry::instance().descriptor(effectId);
    if (!current || !current->project() || !current->selection() || !descriptor)
        return {};
    const QList<qint64> layers = selectedLayerIds(current);
    if (layers.isEmpty()) {
        showStatus(tr("Select a layer to apply the effect to."));
        return {};
    }

    model::Project* project = current->project();
    const model::Id compId = current->selection()->activeComp();
    QList<model::Id> added;
    QString refusal;
    project->beginBatch(tr("Apply %1").arg(descriptor->displayName), model::Project::NotifyAtEnd);
    for (const qint64 layerId : layers) {
        if (const model::Id instance = project->addEffect(compId, layerId, effectId, -1))
            added.append(instance);
        else if (refusal.isEmpty())
            refusal = project->lastError();
    }
    project->endBatch();
    if (added.isEmpty()) {
        // The batch's end may have cleared the message of the refused edit.
        showStatus(refusal.isEmpty() ? project->lastError() : refusal);
        return {};
    }

    // Moves the id to the front and trims the list to recentLimit. For example, [A, B, C] becomes
    // [B, A, C] after applying B.
    m_recent.removeAll(effectId);
    m_recent.prepend(effectId);
    while (m_recent.size() > recentLimit)
        m_recent.removeLast();
    saveLists();
    // While a search is typed the recent section is hidden, so the tree needs no rebuild.
    if (m_search->text().trimmed().isEmpty())
        rebuildTree();
    updateActions();

    // Selects every parameter of the first added instance, then shows the effect controls. If the
    // first selected layer refused, effectById finds nothing there, and no selection is made.
    const model::ProjectSnapshot snapshot = project->snapshot();
    const model::Layer* first = snapshot.layerById(compId, layers.first());
    if (const model::Effect* effect = first ? first->effectById(added.first()) : nullptr) {
        QList<model::PropertyRef> refs;
        refs.reserve(effect->params.size());
        for (const model::Property& property : effect->params)
            refs.append({compId, first->id, QStringLiteral("effects/%1/%2").arg(effect->id).arg(property.id())});
        current->selection()->setProperties(refs);
    }
    showPanel(QStringLiteral("effectControls"));
    return added;
}

// Removes every effect of each selected layer inside one batch and returns how many were removed,
// counting only layers whose removal the project accepted. The ids come from a snapshot taken
// before the batch.
int EffectsPanel::removeAllEffects()
{
    services::Session* current = session();
    if (!current || !current->project() || !current->selection())
        return 0;
    model::Project* project = current->project();
    const model::Id compId = current->selection()->activeComp();
    const model::ProjectSnapshot snapshot = project->snapshot();
    int removed = 0;
    project->beginBatch(tr("Remove All Effects"), model::Project::NotifyAtEnd);
    for (const qint64 layerId : selectedLayerIds(current)) {
        const model::Layer* layer = snapshot.layerById(compId, layerId);
        if (!layer || layer->effects.isEmpty())
            continue;
        QList<model::Id> ids;
        for (const model::Effect& effect : layer->effects)
            ids.append(effect.id);
        if (project->removeEffects(compId, layerId, ids))
            removed += int(ids.size());
    }
    project->endBatch();
    return removed;
}

// Apply Last needs selected layers and a registered front entry in the recent list. Remove All
// needs at least one selected layer that has effects. Each effect's apply action needs only
// selected layers.
void EffectsPanel::updateActions()
{
    const QList<qint64> layers = selectedLayerIds(session());
    const bool hasLayers = !layers.isEmpty();
    const core::EffectDescriptor* last =
        m_recent.isEmpty() ? nullptr : effects::EffectRegistry::instance().descriptor(m_recent.first());
    m_applyLast->setEnabled(hasLayers && last);
    m_applyLast->setText(last ? tr("Apply Last Effect: %1").arg(escapeMnemonics(last->displayName))
                              : tr("Apply Last Effect"));

    bool anyEffects = false;
    if (hasLayers) {
        const model::ProjectSnapshot snapshot = projectSnapshot();
        const model::Id compId = session()->selection()->activeComp();
        for (const qint64 layerId : layers) {
            const model::Layer* layer = snapshot.layerById(compId, layerId);
            anyEffects = anyEffects || (layer && !layer->effects.isEmpty());
        }
    }
    m_removeAll->setEnabled(anyEffects);
    for (QAction* apply : std::as_const(m_effectActions))
        apply->setEnabled(hasLayers);
}

} // namespace qv::ui
