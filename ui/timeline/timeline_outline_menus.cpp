// The outline's menus: row context, columns, label, blend mode, track matte, parent, mask mode, enum and layer values,
// expression language, and the "Add"/"Animate" menu of shape and text groups.
#include "ui/timeline/timeline_outline.h"

#include "model/composition.h"
#include "model/document/project.h"
#include "model/document/selection.h"
#include "model/layer.h"
#include "model/mask_attributes.h"
#include "model/project_data.h"
#include "model/property.h"
#include "model/property_meta.h"
#include "model/shape_schema.h"
#include "model/text_schema.h"
#include "model/vocabulary.h"
#include "ui/kit/label_color_button.h"
#include "ui/kit/text_formats.h"
#include "ui/timeline/timeline_controller.h"
#include "ui/timeline/timeline_painting.h"
#include "ui/timeline/timeline_paths.h"
#include "ui/timeline/timeline_row.h"

#include <QAction>
#include <QMenu>

#include <algorithm>
#include <iterator>

namespace qv::ui {

namespace {

// Counts a menu as having entries as soon as one action is not a separator, so a menu holding
// nothing or only separators is reported empty. A submenu added with addMenu appears as its menu
// action, which is not a separator, so it counts as an entry even when the submenu itself is
// empty.
bool hasEntries(const QMenu& menu)
{
    for (const QAction* action : menu.actions()) {
        if (!action->isSeparator())
            return true;
    }
    return false;
}

// An empty menu would only flash; it is not shown at all.
void runMenu(TimelineController* controller, QMenu& menu, const QPoint& globalPos)
{
    // Every menu builder here ends through this check, so a row kind or state that adds no entries
    // quietly shows nothing instead of an empty popup.
    if (hasEntries(menu))
        controller->execMenu(&menu, globalPos);
}

// Layer names are the user's: an "&" in one must show, not turn into a shortcut.
QString layerEntryText(int index, const QString& name)
{
    // The index is zero-based and shown one-based, matching the layer numbers painted in the
    // outline: index 0 with the name "Solid" gives "1. Solid".
    return QStringLiteral("%1. %2").arg(QString::number(index + 1), escapeMnemonics(name));
}

// The checked state is a snapshot of the model taken when the menu is built. The caller connects
// the returned action's triggered signal to do the work.
QAction* addCheckable(QMenu* menu, const QString& text, bool checked, const QVariant& data)
{
    QAction* action = menu->addAction(text);
    action->setCheckable(true);
    action->setChecked(checked);
    action->setData(data);
    return action;
}

// The same as addCheckable but without a check mark. The data is set on the action only; the
// triggered slots here carry their own captured values.
QAction* addEntry(QMenu* menu, const QString& text, const QVariant& data)
{
    QAction* action = menu->addAction(text);
    action->setData(data);
    return action;
}

// The title is an untranslated source string marked with QT_TRANSLATE_NOOP under the
// TimelineOutline context. It is translated when the menu is built through tr(group.title), whose
// context matches, so the lookup succeeds.
struct SnippetGroup
{
    const char* title;
    QStringList snippets;
};

const QList<SnippetGroup>& expressionSnippets()
{
    // The list is built once, on the first call, as a function-local static. Each snippet string
    // serves both as the entry's text and as the exact text sent out when the entry is picked.
    static const QList<SnippetGroup> groups = {
        {QT_TRANSLATE_NOOP("qv::ui::TimelineOutline", "Global"),
         {QStringLiteral("time"), QStringLiteral("value"), QStringLiteral("thisComp"), QStringLiteral("thisLayer"),
          QStringLiteral("thisProperty"), QStringLiteral("index")}},
        {QT_TRANSLATE_NOOP("qv::ui::TimelineOutline", "Property"),
         {QStringLiteral("wiggle(2, 30)"), QStringLiteral("loopOut(\"cycle\")"),
          QStringLiteral("loopOut(\"pingpong\")"), QStringLiteral("loopIn(\"cycle\")"),
          QStringLiteral("valueAtTime(time - 0.1)"), QStringLiteral("velocity"), QStringLiteral("numKeys"),
          QStringLiteral("nearestKey(time)")}},
        {QT_TRANSLATE_NOOP("qv::ui::TimelineOutline", "Interpolation"),
         {QStringLiteral("linear(time, 0, 1, 0, 100)"), QStringLiteral("ease(time, 0, 1, 0, 100)"),
          QStringLiteral("easeIn(time, 0, 1, 0, 100)"), QStringLiteral("easeOut(time, 0, 1, 0, 100)"),
          QStringLiteral("clamp(value, 0, 100)")}},
        {QT_TRANSLATE_NOOP("qv::ui::TimelineOutline", "Random Numbers"),
         {QStringLiteral("random(0, 100)"), QStringLiteral("seedRandom(1, true)"), QStringLiteral("noise(time)")}},
        {QT_TRANSLATE_NOOP("qv::ui::TimelineOutline", "Comp and Layer"),
         {QStringLiteral("thisComp.width"), QStringLiteral("thisComp.height"), QStringLiteral("thisComp.duration"),
          QStringLiteral("thisComp.layer(index - 1)"), QStringLiteral("thisLayer.inPoint"),
          QStringLiteral("thisLayer.outPoint"), QStringLiteral("thisLayer.parent"),
          QStringLiteral("thisLayer.toComp([0, 0])")}},
        {QT_TRANSLATE_NOOP("qv::ui::TimelineOutline", "Math"),
         {QStringLiteral("Math.sin(time * 2) * 50"), QStringLiteral("Math.round(value)"),
          QStringLiteral("degreesToRadians(90)"), QStringLiteral("length([0, 0], value)"),
          QStringLiteral("timeToFrames(time)")}},
    };
    return groups;
}

// This is an inclusive upper bound on shape type indices. The loop in showAddMenu also stops at
// the size of shapeTypeNames(), so a shorter list is never overrun.
constexpr int kLastShapeOffered = 12; // merge paths (13) is not offered here
// The last entry of each blend mode group but the final one.
constexpr int kBlendGroupEnds[] = {1, 6, 12, 19, 23, 27};
// The last entry of each shape type group: Group | Rectangle … Path | Fill … Gradient Stroke | the modifiers.
constexpr int kShapeGroupEnds[] = {0, 4, 8};

} // namespace

// The row is checked for range first. Entries are then added according to the row kind, and in
// most kinds the clicked row is made the selection. Many controller commands below take no layer
// or property argument, so what is selected at that moment decides what they act on. Any row kind
// without a case returns before a menu is built.
void TimelineOutline::showRowContextMenu(int rowIndex, const QPoint& globalPos)
{
    const QList<TlRow>& rows = m_controller->rows();
    if (rowIndex < 0 || rowIndex >= rows.size())
        return;
    // A copy: selecting below may rebuild the controller's rows.
    const TlRow row = rows.at(rowIndex);
    model::Selection* selection = m_controller->selection();
    QMenu menu(this);

    // The separator goes in first and menuFiller then adds the shared "edit" entries, if a filler
    // is set. Without a filler only the separator is added, and hasEntries ignores it.
    const auto addEditEntries = [this, &menu] {
        menu.addSeparator();
        if (menuFiller)
            menuFiller(&menu, QStringLiteral("edit"));
    };
    // The layer id and path are copied into the slot, so the slot does not depend on the row
    // object.
    const auto addRename = [this, &menu, &row] {
        const model::Id layer = row.layerId;
        const QString path = row.path;
        connect(addEntry(&menu, tr("Rename"), QStringLiteral("rename")), &QAction::triggered, this,
                [this, layer, path] { startRename(layer, path); });
    };
    const auto addResetGroup = [this, &menu, &row] {
        connect(addEntry(&menu, tr("Reset"), QStringLiteral("resetGroup")), &QAction::triggered, this,
                [this, row] { m_controller->resetGroup(row); });
    };
    // Picking this entry opens a second menu, showAddMenu, at the same screen position, from
    // inside the triggered slot.
    const auto addAddMenuEntry = [this, &menu, &row, &globalPos](const QString& text, const QString& data) {
        connect(addEntry(&menu, text, data), &QAction::triggered, this,
                [this, row, globalPos] { showAddMenu(row, globalPos); });
    };

    switch (row.kind) {
    case TlRow::Layer: {
        const model::Layer* layer = m_controller->layerById(row.layerId);
        // The selection is changed only when the layer is not already selected. Right-clicking
        // inside an existing multi-selection therefore keeps it, and the layer commands apply to
        // every selected layer. selectRow with NoModifier replaces the selection with this row.
        if (selection && layer && !selection->isLayerSelected(row.layerId)) {
            // A locked layer takes no selection, and the menu's commands must not act on other layers out of sight.
            if (layer->switches.locked)
                m_controller->clearSelection();
            else
                m_controller->selectRow(rowIndex, Qt::NoModifier);
        }
        if (menuFiller)
            menuFiller(&menu, QStringLiteral("layer"));
        break;
    }

    case TlRow::PropertyRow: {
        // A property row without a property object gets no menu at all.
        if (!row.property)
            return;
        const model::Property& property = *row.property;
        const model::PropertyRef ref = m_controller->rowRef(row);
        // As with layers, a property that is already selected keeps the rest of the selection.
        if (selection && !selection->isPropertySelected(ref))
            m_controller->selectRow(rowIndex, Qt::NoModifier);

        connect(addEntry(&menu, tr("Reset"), QStringLiteral("reset")), &QAction::triggered, this,
                [this, ref] { m_controller->resetProperty(ref); });
        connect(addEntry(&menu, tr("Edit Value…"), QStringLiteral("editValue")), &QAction::triggered, this,
                [this, ref] { m_controller->editValueDialog(ref, -1.0); });
        menu.addSeparator();

        if (property.meta().animatable) {
            // The label depends on whether a keyframe sits at the current time. Both labels call
            // the same toggleKeyframe. The isEmpty test lets a property without keyframes skip the
            // keyIndexAt lookup.
            const bool keyHere = !property.keyframes.isEmpty() && property.keyIndexAt(m_controller->currentTime()) >= 0;
            connect(
                addEntry(&menu, keyHere ? tr("Remove Keyframe") : tr("Add Keyframe"), QStringLiteral("toggleKeyframe")),
                &QAction::triggered, this, [this, ref] { m_controller->toggleKeyframe(ref); });
            // Add Expression and Edit Expression both open the same editor. Only an existing
            // expression also offers Remove.
            if (property.expression.isEmpty()) {
                connect(addEntry(&menu, tr("Add Expression"), QStringLiteral("addExpression")), &QAction::triggered,
                        this, [this, ref] { m_controller->beginExpressionEdit(ref); });
            } else {
                connect(addEntry(&menu, tr("Edit Expression"), QStringLiteral("editExpression")), &QAction::triggered,
                        this, [this, ref] { m_controller->beginExpressionEdit(ref); });
                connect(addEntry(&menu, tr("Remove Expression"), QStringLiteral("removeExpression")),
                        &QAction::triggered, this, [this, ref] { m_controller->removeExpression(ref); });
            }
        }

        // Separate Dimensions is offered on the combined position row and on both separated rows.
        // It shows checked when the layer is separated, and unchecked when the layer cannot be
        // found.
        if (row.path == QLatin1String("transform.position") || row.path == QLatin1String("transform.xPosition") ||
            row.path == QLatin1String("transform.yPosition")) {
            const model::Layer* layer = m_controller->layerById(row.layerId);
            const model::Id layerId = row.layerId;
            connect(addCheckable(&menu, tr("Separate Dimensions"), layer && layer->separated,
                                 QStringLiteral("separateDimensions")),
                    &QAction::triggered, this, [this, layerId] {
                        // toggleSeparateDimensions takes no layer, so the selection is narrowed to
                        // this one layer right before the call.
                        if (model::Selection* selection = m_controller->selection())
                            selection->setLayers({layerId});
                        m_controller->toggleSeparateDimensions();
                    });
        }
        addEditEntries();
        break;
    }

    case TlRow::Group: {
        // Group rows test selection by layer and path through the controller, not through a
        // PropertyRef.
        if (!m_controller->isPropertySelected(row.layerId, row.path))
            m_controller->selectRow(rowIndex, Qt::NoModifier);
        switch (Timeline::pathKind(row.path)) {
        // None of these mask commands names a layer or a mask. They follow the row that was
        // selected just above.
        case Timeline::PathKindMasks:
            connect(addEntry(&menu, tr("New Mask"), QStringLiteral("newMask")), &QAction::triggered, this,
                    [this] { m_controller->newMask(); });
            connect(addEntry(&menu, tr("Remove All Masks"), QStringLiteral("removeAllMasks")), &QAction::triggered,
                    this, [this] { m_controller->removeMasks(true); });
            break;
        case Timeline::PathKindMask:
            connect(addEntry(&menu, tr("Reset Mask"), QStringLiteral("resetMask")), &QAction::triggered, this,
                    [this] { m_controller->resetMask(); });
            connect(addEntry(&menu, tr("Remove Mask"), QStringLiteral("removeMask")), &QAction::triggered, this,
                    [this] { m_controller->removeMasks(false); });
            // Inverted and Locked are plain entries rather than checkable ones. Each one flips the
            // current state.
            connect(addEntry(&menu, tr("Inverted"), QStringLiteral("maskInverted")), &QAction::triggered, this,
                    [this] { m_controller->toggleMaskInverted(); });
            connect(addEntry(&menu, tr("Locked"), QStringLiteral("maskLocked")), &QAction::triggered, this,
                    [this] { m_controller->toggleMaskLocked(); });
            addRename();
            break;
        case Timeline::PathKindContents:
            addAddMenuEntry(tr("Add…"), QStringLiteral("add"));
            break;
        case Timeline::PathKindText:
            addAddMenuEntry(tr("Animate…"), QStringLiteral("animate"));
            break;
        case Timeline::PathKindTextAnimator:
            addAddMenuEntry(tr("Animate…"), QStringLiteral("animate"));
            addRename();
            addEditEntries();
            break;
        case Timeline::PathKindEffect:
        case Timeline::PathKindShapeElement:
            addResetGroup();
            addRename();
            addEditEntries();
            break;
        // Transform groups get only Reset. Kinds that reach the default case add nothing, so
        // runMenu shows no menu for them.
        case Timeline::PathKindTransform:
            addResetGroup();
            break;
        default:
            break;
        }
        break;
    }

    // Expression rows leave the selection untouched. Their entries carry their own PropertyRef.
    case TlRow::Expression: {
        const model::PropertyRef ref = m_controller->rowRef(row);
        connect(addEntry(&menu, tr("Edit Expression"), QStringLiteral("editExpression")), &QAction::triggered, this,
                [this, ref] { m_controller->beginExpressionEdit(ref); });
        connect(addEntry(&menu, tr("Remove Expression"), QStringLiteral("removeExpression")), &QAction::triggered, this,
                [this, ref] { m_controller->removeExpression(ref); });
        break;
    }

    default:
        return;
    }

    runMenu(m_controller, menu, globalPos);
}

// One checkable entry is built per pane, in Pane order. The names are marked with QT_TR_NOOP and
// translated with tr() when the menu is built. The "&&" makes a literal ampersand show in the
// menu.
void TimelineOutline::showColumnMenu(const QPoint& globalPos)
{
    static const char* const paneNames[paneCount] = {
        QT_TR_NOOP("A/V Features"), QT_TR_NOOP("Label"), QT_TR_NOOP("#"),
        QT_TR_NOOP("Switches"),     QT_TR_NOOP("Modes"), QT_TR_NOOP("Parent && Link"),
    };

    QMenu menu(this);
    QMenu* columns = menu.addMenu(tr("Columns"));
    for (int i = 0; i < paneCount; ++i) {
        const Pane pane = Pane(i);
        connect(addCheckable(columns, tr(paneNames[i]), isPaneVisible(pane), i), &QAction::triggered, this,
                [this, pane](bool checked) {
                    // If the pane already matches the wanted state, nothing happens, which avoids
                    // a needless relayout.
                    if (isPaneVisible(pane) == checked)
                        return;
                    setPaneVisible(pane, checked);
                    // Showing or hiding a pane moves the columns, so the inline value editor is
                    // placed again before the repaint.
                    placeValueEditor();
                    update();
                });
    }

    // The entry names the mode it switches to: while source names are shown, it offers "Show Layer
    // Names".
    const bool sourceNames = m_controller->viewState().showSourceNames;
    connect(
        addEntry(&menu, sourceNames ? tr("Show Layer Names") : tr("Show Source Names"), QStringLiteral("sourceNames")),
        &QAction::triggered, this, [this] {
            TimelineController::ViewState& state = m_controller->viewState();
            // This is a pure view setting. It flips the controller's view state and repaints, and
            // issues no model command.
            state.showSourceNames = !state.showSourceNames;
            update();
        });

    runMenu(m_controller, menu, globalPos);
}

// The label menu comes from createLabelMenu and lives on the heap, unlike the stack menus
// elsewhere. It is deleted through deleteLater once execMenu returns. The list of layers to act on
// is computed once, before the menu opens, and is captured by value.
void TimelineOutline::showLabelMenu(const TlRow& row, const QPoint& globalPos)
{
    const model::Layer* layer = m_controller->layerById(row.layerId);
    if (!layer)
        return;
    const model::Id layerId = row.layerId;
    const QList<model::Id> layers = actionLayers(layerId);

    QMenu* menu =
        createLabelMenu(layer->label, this, [this, layers](int label) { m_controller->setLabelColour(layers, label); });
    menu->addSeparator();
    connect(addEntry(menu, tr("Select Label Group"), QStringLiteral("selectLabelGroup")), &QAction::triggered, this,
            [this, layerId] {
                model::Selection* selection = m_controller->selection();
                // The selection is narrowed to the clicked layer only when it is not already
                // selected, because selectLabelGroup takes no argument and works from the current
                // selection.
                if (selection && !selection->isLayerSelected(layerId))
                    selection->setLayers({layerId});
                m_controller->selectLabelGroup();
            });
    m_controller->execMenu(menu, globalPos);
    menu->deleteLater();
}

void TimelineOutline::showAddMenu(const TlRow& row, const QPoint& globalPos)
{
    if (!m_controller->layerById(row.layerId))
        return;
    const model::Id layerId = row.layerId;
    const int kind = Timeline::pathKind(row.path);
    QMenu menu(this);

    if (kind == Timeline::PathKindContents || kind == Timeline::PathKindShapeElement) {
        // A Contents row passes group 0. A shape element row passes its own objectId as the group
        // to add into.
        const model::Id group = kind == Timeline::PathKindContents ? 0 : row.objectId;
        const QStringList& names = model::shapeTypeNames();
        // With at least 13 names, types 0 to 12 are listed. Separators follow types 0, 4 and 8,
        // which gives four groups.
        for (int type = 0; type <= kLastShapeOffered && type < names.size(); ++type) {
            connect(addEntry(&menu, model::schema::shapeTypeDisplayName(type), names.at(type)), &QAction::triggered,
                    this, [this, layerId, group, type] { m_controller->addShapeNode(layerId, group, type); });
            if (std::find(std::begin(kShapeGroupEnds), std::end(kShapeGroupEnds), type) != std::end(kShapeGroupEnds))
                menu.addSeparator();
        }
    } else if (kind == Timeline::PathKindTextAnimator || kind == Timeline::PathKindText) {
        // The commands add to the selected animator of the selected text layers: select what the menu was opened on.
        const bool animator = kind == Timeline::PathKindTextAnimator;
        m_controller->setSelectedProperties(animator ? QList<TimelineController::SelectedProperty>{{layerId, row.path}}
                                                     : QList<TimelineController::SelectedProperty>{});
        model::Selection* selection = m_controller->selection();
        if (selection && !selection->isLayerSelected(layerId))
            selection->setLayers({layerId});

        // One entry is built per text animator property id. The display name comes from the
        // property's meta, and the raw id is used when no meta is found.
        for (const QString& id : model::schema::textAnimatorPropertyIds()) {
            const model::PropertyMetaPtr meta = model::schema::textAnimatorPropertyMeta(id);
            const QString text = meta ? meta->displayName : id;
            connect(addEntry(&menu, escapeMnemonics(text), id), &QAction::triggered, this,
                    [this, id] { m_controller->addTextAnimator(id); });
        }
        // The selector submenu appears only on animator rows. On the text group row the property
        // selection was cleared above.
        if (animator) {
            menu.addSeparator();
            QMenu* selectors = menu.addMenu(tr("Add Selector"));
            connect(addEntry(selectors, tr("Range"), QStringLiteral("selector.range")), &QAction::triggered, this,
                    [this] { m_controller->addRangeSelector(); });
        }
    } else {
        // Any other path kind returns before a menu is shown.
        return;
    }

    runMenu(m_controller, menu, globalPos);
}

void TimelineOutline::showEnumMenu(const TlRow& row, const QPoint& globalPos)
{
    if (!row.property)
        return;
    const model::PropertyMeta& meta = row.property->meta();
    const model::PropertyRef ref = m_controller->rowRef(row);
    const int current = m_controller->rowValue(row).toInt();

    QMenu menu(this);
    // The entry count is the longer of the two lists, and each entry uses its label when there is
    // one, otherwise its id. With 3 labels and 4 ids there are 4 entries, and the last one shows
    // its id. The entry index is both the checked test against the current value and the value
    // that gets set.
    const int count = int(qMax(meta.choiceLabels.size(), meta.choiceIds.size()));
    for (int index = 0; index < count; ++index) {
        const QString text = index < meta.choiceLabels.size() ? meta.choiceLabels.at(index) : meta.choiceIds.at(index);
        connect(addCheckable(&menu, escapeMnemonics(text), index == current, index), &QAction::triggered, this,
                [this, ref, index] { m_controller->setValue(ref, index); });
    }
    runMenu(m_controller, menu, globalPos);
}

void TimelineOutline::showLayerValueMenu(const TlRow& row, const QPoint& globalPos)
{
    const model::Composition* composition = m_controller->comp();
    if (!row.property || !composition)
        return;
    const model::PropertyRef ref = m_controller->rowRef(row);
    // Layer values are handled as qint64 ids. Id 0 stands for "None", and both the menu data and
    // setValue wrap the id with QVariant::fromValue.
    const qint64 current = m_controller->rowValue(row).toLongLong();
    const model::ProjectSnapshot& snapshot = m_controller->snapshot();

    QMenu menu(this);
    connect(addCheckable(&menu, tr("None"), current == 0, QVariant::fromValue(qint64(0))), &QAction::triggered, this,
            [this, ref] { m_controller->setValue(ref, QVariant::fromValue(qint64(0))); });
    menu.addSeparator();
    // Layers are listed in composition order, numbered by position. Only the entry whose id equals
    // the current value is checked, so an id that matches no layer leaves every entry unchecked.
    for (int index = 0; index < composition->layers.size(); ++index) {
        const model::Layer& layer = *composition->layers.at(index);
        const qint64 id = layer.id;
        connect(addCheckable(&menu, layerEntryText(index, snapshot.layerDisplayName(layer)), id == current,
                             QVariant::fromValue(id)),
                &QAction::triggered, this, [this, ref, id] { m_controller->setValue(ref, QVariant::fromValue(id)); });
    }
    runMenu(m_controller, menu, globalPos);
}

void TimelineOutline::showExpressionLanguageMenu(const TlRow& row, const QPoint& globalPos)
{
    if (!row.property)
        return;
    const model::PropertyRef ref = m_controller->rowRef(row);

    QMenu menu(this);
    // Each snippet group becomes a submenu. Picking an entry only emits expressionTextPicked with
    // the ref and the snippet. Inserting the text is left to whatever is connected to that signal.
    for (const SnippetGroup& group : expressionSnippets()) {
        QMenu* sub = menu.addMenu(tr(group.title));
        for (const QString& snippet : group.snippets) {
            connect(addEntry(sub, snippet, snippet), &QAction::triggered, this,
                    [this, ref, snippet] { emit expressionTextPicked(ref, snippet); });
        }
    }
    runMenu(m_controller, menu, globalPos);
}

void TimelineOutline::showMaskModeMenu(const TlRow& row, const QPoint& globalPos)
{
    const model::Layer* layer = m_controller->layerById(row.layerId);
    const model::Mask* mask = layer ? layer->maskById(row.objectId) : nullptr;
    if (!mask)
        return;
    // Ids are captured rather than pointers, so the slot can look the mask up again after the
    // menu's event loop has run.
    const model::Id compId = m_controller->compId();
    const model::Id layerId = row.layerId;
    const model::Id maskId = row.objectId;

    QMenu menu(this);
    // The mode index follows the order of maskModeNames(), and it is cast to model::MaskMode when
    // applied.
    for (int mode = 0; mode < model::maskModeNames().size(); ++mode) {
        connect(addCheckable(&menu, Timeline::maskModeName(mode), mask->mode == mode, mode), &QAction::triggered, this,
                [this, compId, layerId, maskId, mode] {
                    // The menu ran an event loop: the mask may be gone by now.
                    model::Project* project = m_controller->project();
                    // If the controller now shows a different composition, the lookup is skipped
                    // and the slot returns without changing anything.
                    const model::Layer* layer =
                        m_controller->compId() == compId ? m_controller->layerById(layerId) : nullptr;
                    const model::Mask* mask = layer ? layer->maskById(maskId) : nullptr;
                    if (!project || !mask)
                        return;
                    // The full attribute set is rebuilt from the mask's current values, so only
                    // the mode changes. A failed update is reported through the controller's
                    // message, using the project's last error.
                    const model::MaskAttributes attributes{mask->name, mask->color, model::MaskMode(mode),
                                                           mask->inverted, mask->locked};
                    if (!project->setMaskAttributes(compId, layerId, maskId, attributes))
                        m_controller->showMessage(project->lastError());
                });
    }
    runMenu(m_controller, menu, globalPos);
}

void TimelineOutline::showTrackMatteMenu(const TlRow& row, const QPoint& globalPos)
{
    const model::Composition* composition = m_controller->comp();
    const model::Layer* layer = m_controller->layerById(row.layerId);
    if (!composition || !layer)
        return;
    const QList<model::Id> layers = actionLayers(row.layerId);
    const int matteType = layer->matteType;
    // Picking a matte layer keeps the layer's current matte type. When the type is None, Alpha is
    // used instead. For example, a layer with a Luma matte that picks layer id 7 calls
    // setTrackMatte(Luma, 7, layers).
    const int typeForLayer = matteType == model::TrackMatteTypeNone ? int(model::TrackMatteTypeAlpha) : matteType;
    const model::ProjectSnapshot& snapshot = m_controller->snapshot();

    QMenu menu(this);
    // One entry is built per type, from None through LumaInverted inclusive. Only the type is
    // passed, with -1 as the layer argument.
    for (int type = model::TrackMatteTypeNone; type <= model::TrackMatteTypeLumaInverted; ++type) {
        connect(addCheckable(&menu, Timeline::trackMatteName(type, false), type == matteType,
                             QStringLiteral("type:%1").arg(type)),
                &QAction::triggered, this, [this, type, layers] { m_controller->setTrackMatte(type, -1, layers); });
    }
    menu.addSection(tr("Matte Layer"));
    for (int index = 0; index < composition->layers.size(); ++index) {
        const model::Layer& other = *composition->layers.at(index);
        // The layer itself and audio layers are never offered as matte sources.
        if (other.id == layer->id || other.type == model::LayerTypeAudio)
            continue;
        const model::Id id = other.id;
        // A layer entry shows checked only when a matte type is set, so a leftover matte id on a
        // layer with type None shows no check.
        const bool checked = matteType != model::TrackMatteTypeNone && layer->matte == id;
        connect(addCheckable(&menu, layerEntryText(index, snapshot.layerDisplayName(other)), checked,
                             QStringLiteral("layer:%1").arg(id)),
                &QAction::triggered, this,
                [this, typeForLayer, id, layers] { m_controller->setTrackMatte(typeForLayer, id, layers); });
    }
    runMenu(m_controller, menu, globalPos);
}

void TimelineOutline::showBlendModeMenu(const TlRow& row, const QPoint& globalPos)
{
    const model::Layer* layer = m_controller->layerById(row.layerId);
    if (!layer)
        return;
    const QList<model::Id> layers = actionLayers(row.layerId);

    QMenu menu(this);
    const int count = int(model::blendModeNames().size());
    // A separator follows each mode listed in kBlendGroupEnds. The mode + 1 < count test stops a
    // separator from being added after the very last mode.
    for (int mode = 0; mode < count; ++mode) {
        connect(addCheckable(&menu, model::blendModeDisplayName(mode), layer->blendMode == mode, mode),
                &QAction::triggered, this, [this, mode, layers] { m_controller->setBlendMode(mode, layers); });
        if (mode + 1 < count &&
            std::find(std::begin(kBlendGroupEnds), std::end(kBlendGroupEnds), mode) != std::end(kBlendGroupEnds))
            menu.addSeparator();
    }
    runMenu(m_controller, menu, globalPos);
}

void TimelineOutline::showParentMenu(const TlRow& row, const QPoint& globalPos)
{
    const model::Composition* composition = m_controller->comp();
    const model::Layer* layer = m_controller->layerById(row.layerId);
    if (!composition || !layer)
        return;
    const QList<model::Id> layers = actionLayers(row.layerId);
    const model::ProjectSnapshot& snapshot = m_controller->snapshot();

    QMenu menu(this);
    connect(addCheckable(&menu, tr("None"), layer->parent == 0, QVariant::fromValue(model::Id(0))), &QAction::triggered,
            this, [this, layers] { m_controller->setParentLayer(layers, 0); });
    menu.addSeparator();
    for (int index = 0; index < composition->layers.size(); ++index) {
        const model::Layer& other = *composition->layers.at(index);
        // Every layer the command would reparent is left out, so none of them can be chosen as its
        // own parent or as the parent of another layer in the same set. The check marks reflect
        // only the clicked layer's parent.
        if (layers.contains(other.id))
            continue;
        const model::Id id = other.id;
        connect(addCheckable(&menu, layerEntryText(index, snapshot.layerDisplayName(other)), layer->parent == id,
                             QVariant::fromValue(id)),
                &QAction::triggered, this, [this, layers, id] { m_controller->setParentLayer(layers, id); });
    }
    runMenu(m_controller, menu, globalPos);
}

} // namespace qv::ui
