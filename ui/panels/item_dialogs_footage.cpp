/*
 * Applies the interpret footage dialog to one footage item, or with id 0 to each selected footage
 * item. The dialog shows only the first; what it reads back right after setFootage is the shown
 * interpretation, and at OK each item gets its own interpretation with only the fields that differ
 * from it replaced. All items are set inside one project batch that notifies at its end, and a
 * failing item does not stop the rest.
 */
#include "ui/panels/item_dialogs.h"

#include "model/document/project.h"
#include "model/document/selection.h"
#include "model/item.h"
#include "model/project_data.h"
#include "services/footage_maintenance.h"
#include "services/footage_manager.h"
#include "services/op_result.h"
#include "services/session.h"
#include "ui/kit/dialog_helpers.h"
#include "ui/kit/dialog_hooks.h"
#include "ui/panels/interpret_footage_dialog.h"

#include <QList>
#include <QObject>

namespace qv::ui {

namespace {

// Field-by-field equality, used to skip items whose interpretation would come out unchanged.
bool sameInterpretation(const services::FootageInterpretation& a, const services::FootageInterpretation& b)
{
    return a.frameRateOverridden == b.frameRateOverridden && a.frameRateOverride == b.frameRateOverride &&
           a.alphaMode == b.alphaMode && a.matteColor == b.matteColor && a.loopCount == b.loopCount &&
           a.startTimecode == b.startTimecode;
}

// The item's own interpretation with only what the user changed in the dialog (shown at open, chosen at OK): the
// dialog shows the first item, and the others keep whatever the user left alone.
services::FootageInterpretation withChanges(const model::ItemFootage& footage,
                                            const services::FootageInterpretation& shown,
                                            const services::FootageInterpretation& chosen)
{
    services::FootageInterpretation value = services::FootageInterpretation::fromFootage(footage);
    // Override flag and rate move together: changing either carries both, so switching to Conform
    // at the shown rate gives every item that rate.
    if (chosen.frameRateOverridden != shown.frameRateOverridden ||
        chosen.frameRateOverride != shown.frameRateOverride) {
        value.frameRateOverridden = chosen.frameRateOverridden;
        value.frameRateOverride = chosen.frameRateOverride;
    }
    if (chosen.alphaMode != shown.alphaMode)
        value.alphaMode = chosen.alphaMode;
    if (chosen.matteColor != shown.matteColor)
        value.matteColor = chosen.matteColor;
    if (chosen.loopCount != shown.loopCount)
        value.loopCount = chosen.loopCount;
    if (chosen.startTimecode != shown.startTimecode)
        value.startTimecode = chosen.startTimecode;
    return value;
}

} // namespace

bool ItemDialogs::interpretFootage(model::Id item)
{
    services::Session* session = m_context.session;
    if (!session)
        return false;
    model::Project* project = session->project();
    const model::ProjectSnapshot snapshot = project->snapshot();

    QList<model::Id> items;
    // A given id is taken as is; only the selection is filtered to footage, and its order decides
    // which item the dialog shows.
    if (item != 0) {
        items.append(item);
    } else {
        for (const model::Id id : session->selection()->items()) {
            const model::Item* selected = snapshot.itemById(id);
            if (selected && selected->type == model::ItemTypeFootage)
                items.append(id);
        }
    }
    if (items.isEmpty())
        return false;
    const model::Item* first = snapshot.itemById(items.first());
    if (!first || first->type != model::ItemTypeFootage)
        return false;

    InterpretFootageDialog dialog(m_context.host);
    // Three items show as, e.g., "Clip and 2 more".
    const QString title =
        items.size() == 1 ? first->name : QObject::tr("%1 and %2 more").arg(first->name).arg(items.size() - 1);
    dialog.setFootage(first->footage, title);
    // Read back from the dialog rather than built with fromFootage, so its own normalising (fps to
    // three decimals, loop at least 1, the 30 fps fallback) sits in both shown and chosen and
    // never counts as a change.
    const services::FootageInterpretation shown = dialog.interpretation();
    if (execDialog(&dialog) != QDialog::Accepted)
        return false;

    const services::FootageInterpretation chosen = dialog.interpretation();
    bool result = true;
    QString message;
    // Re-read after the modal dialog closes, so each item is merged and compared as it stands
    // then.
    const model::ProjectSnapshot current = project->snapshot();
    project->beginBatch(QObject::tr("Interpret Footage"), model::Project::NotifyAtEnd);
    for (const model::Id id : items) {
        // An item that is gone or no footage is left to the manager, which says why it refuses.
        const model::Item* target = current.itemById(id);
        const bool footage = target && target->type == model::ItemTypeFootage;
        const services::FootageInterpretation interpretation =
            footage ? withChanges(target->footage, shown, chosen) : chosen;
        // An item whose merged interpretation equals its current one is not sent to the manager.
        if (footage &&
            sameInterpretation(interpretation, services::FootageInterpretation::fromFootage(target->footage)))
            continue;
        const services::OpResult done = session->footageManager()->setInterpretation(id, interpretation);
        // Failures do not stop the loop; only the last one's message is kept, and shown only if
        // non-empty.
        if (!done.ok()) {
            result = false;
            message = done.message;
        }
    }
    project->endBatch();

    if (!result && !message.isEmpty())
        showMessage(m_context.host, QObject::tr("Interpret Footage"), message);
    return result;
}

} // namespace qv::ui
