/*
 * Opens the composition settings dialog for an existing composition or, with id 0, for a new one,
 * and applies the result; it also picks the folder new items go into and numbers names uniquely
 * within one item type. Each entry needs a session in the copied PanelContext and returns false or
 * 0 without one.
 */
#include "ui/panels/item_dialogs.h"

#include "model/document/project.h"
#include "model/document/selection.h"
#include "model/item.h"
#include "model/project_data.h"
#include "model/vocabulary.h"
#include "services/session.h"
#include "ui/kit/dialog_helpers.h"
#include "ui/kit/dialog_hooks.h"
#include "ui/panels/composition_settings_dialog.h"

#include <QSet>

namespace qv::ui {

ItemDialogs::ItemDialogs(const PanelContext& context) : m_context(context) {}

bool ItemDialogs::compositionSettings(model::Id comp)
{
    if (!m_context.session)
        return false;
    model::Project* project = m_context.session->project();
    const model::ProjectSnapshot snapshot = project->snapshot();
    const model::Item* item = nullptr;
    const model::Composition* composition = nullptr;
    // A non-zero id must name both an item and a composition, else the call fails before any
    // dialog opens.
    if (comp != 0) {
        item = snapshot.itemById(comp);
        composition = snapshot.compositionById(comp);
        if (!item || !composition)
            return false;
    }

    CompositionSettingsDialog dialog(m_context.host);
    model::CompSettings initial;
    if (composition) {
        initial.name = item->name;
        initial.size = composition->size;
        initial.frameRate = composition->frameRate;
        initial.duration = composition->duration;
        initial.startTimecode = composition->startTimecode;
        initial.background = composition->background;
        initial.shutterAngle = composition->shutterAngle;
        initial.shutterPhase = composition->shutterPhase;
        initial.samplesPerFrame = composition->samplesPerFrame;
        initial.adaptiveSampleLimit = composition->adaptiveSampleLimit;
    } else {
        initial.name = uniqueItemName(snapshot, QObject::tr("Comp"), model::ItemTypeComposition);
        dialog.setWindowTitle(QObject::tr("New Composition"));
    }
    dialog.setSettings(initial);
    // An accepted dialog that still reports a problem counts as cancelled.
    if (execDialog(&dialog) != QDialog::Accepted || !dialog.problem().isEmpty())
        return false;
    const model::CompSettings settings = dialog.settings();

    if (composition) {
        if (!project->setCompositionSettings(comp, settings)) {
            // A refusal with an empty lastError returns false silently.
            if (!project->lastError().isEmpty())
                showMessage(m_context.host, QObject::tr("Composition Settings"), project->lastError());
            return false;
        }
        return true;
    }

    const model::Id created = project->newComposition(settings, defaultFolder());
    if (created == 0) {
        showMessage(m_context.host, QObject::tr("New Composition"), project->lastError());
        return false;
    }
    // The new composition becomes the only selected item and the active composition; the timeline
    // is shown only when the context supplies showPanel.
    model::Selection* selection = m_context.session->selection();
    selection->setItems({created});
    selection->setActiveComp(created);
    if (m_context.showPanel)
        m_context.showPanel(QStringLiteral("timeline"));
    return true;
}

model::Id ItemDialogs::defaultFolder() const
{
    if (!m_context.session)
        return 0;
    const model::ProjectSnapshot snapshot = m_context.session->project()->snapshot();
    // The first selected id still found in the snapshot decides; vanished ids are skipped, and an
    // empty selection gives the root, 0.
    for (const model::Id id : m_context.session->selection()->items()) {
        if (const model::Item* item = snapshot.itemById(id))
            return item->type == model::ItemTypeFolder ? item->id : item->parent;
    }
    return 0;
}

QString ItemDialogs::uniqueItemName(const model::ProjectSnapshot& snapshot, const QString& base, int itemType)
{
    QSet<QString> taken;
    for (const auto& item : snapshot->items) {
        // Only names of the same type count, so a footage item called "Comp 1" does not block a
        // composition of that name.
        if (item && int(item->type) == itemType)
            taken.insert(item->name);
    }
    // Counts up from 1 and fills gaps: taken {"Comp 1", "Comp 3"} gives "Comp 2". The set is
    // finite, so the loop ends.
    for (int n = 1;; ++n) {
        const QString name = QStringLiteral("%1 %2").arg(base).arg(n);
        if (!taken.contains(name))
            return name;
    }
}

} // namespace qv::ui
