/*
 * Opens the solid settings dialog to edit an existing solid item (non-zero id) or make a new one,
 * and applies the result. A new solid becomes a layer of the active composition when there is one,
 * else a project item in defaultFolder(); either way it is then selected. Without a session, or
 * with an id that is not a solid, nothing opens and false returns.
 */
#include "ui/panels/item_dialogs.h"

#include "model/composition.h"
#include "model/document/layer_placement.h"
#include "model/document/project.h"
#include "model/document/selection.h"
#include "model/item.h"
#include "model/project_data.h"
#include "services/session.h"
#include "ui/kit/color_button.h"
#include "ui/kit/dialog_helpers.h"
#include "ui/kit/dialog_hooks.h"
#include "ui/panels/solid_settings_dialog.h"

#include <QLineEdit>
#include <QSpinBox>

namespace qv::ui {

bool ItemDialogs::solidSettings(model::Id solid)
{
    if (!m_context.session)
        return false;
    model::Project& project = *m_context.session->project();
    model::Selection& selection = *m_context.session->selection();
    const model::ProjectSnapshot snapshot = project.snapshot();

    const model::Item* item = nullptr;
    if (solid != 0) {
        item = snapshot.itemById(solid);
        if (!item || item->type != model::ItemTypeSolid)
            return false;
    }
    // The active composition may be absent; it sizes the dialog and decides where a new solid
    // goes, but editing an existing solid uses it for nothing else.
    const model::Id comp = selection.activeComp();
    const model::Composition* composition = snapshot.compositionById(comp);

    SolidSettingsDialog dialog(m_context.host);
    if (composition)
        dialog.setCompSize(composition->size);
    if (item) {
        dialog.nameEdit()->setText(item->name);
        dialog.widthBox()->setValue(item->solidSize.width());
        dialog.heightBox()->setValue(item->solidSize.height());
        dialog.colorButton()->setColor(item->solidColor);
    } else {
        // A new solid defaults to the composition's size, or 1920 x 1080 without one, in grey
        // (128, 128, 128), named uniquely among solids.
        const QSize size = composition ? composition->size : QSize(1920, 1080);
        dialog.nameEdit()->setText(uniqueItemName(snapshot, QObject::tr("Solid"), model::ItemTypeSolid));
        dialog.widthBox()->setValue(size.width());
        dialog.heightBox()->setValue(size.height());
        dialog.colorButton()->setColor(QColor(128, 128, 128));
    }
    dialog.refreshOk();

    // An accepted dialog that still reports a problem counts as cancelled.
    if (execDialog(&dialog) != QDialog::Accepted || !dialog.problem().isEmpty())
        return false;

    // A name left as it was stays exactly as it was, spaces and all.
    const QString typed = dialog.nameEdit()->text();
    // E.g. an untouched " Bg " stays " Bg ", while a typed " Bg2 " becomes "Bg2".
    const QString name = item && typed == item->name ? item->name : typed.trimmed();
    const QSize size(dialog.widthBox()->value(), dialog.heightBox()->value());
    const QColor color = dialog.colorButton()->color();

    if (item) {
        // Whatever either call takes stays, as one entry; the first refusal is reported.
        project.beginBatch(QObject::tr("Solid Settings"), model::Project::NotifyAtEnd);
        QString error;
        // A refused rename does not skip the size and colour change.
        if (!project.setItemName(solid, name))
            error = project.lastError();
        if (!project.setSolidSettings(solid, size, color) && error.isEmpty())
            error = project.lastError();
        project.endBatch();
        if (error.isEmpty())
            return true;
        showMessage(m_context.host, QObject::tr("Solid Settings"), error);
        return false;
    }

    if (composition) {
        model::LayerPlacement placement;
        // Placed at time 0 and index 0 of the active composition; the new layer then becomes the
        // only selected layer.
        placement.time = 0.0;
        placement.index = 0;
        const model::Id layer = project.addSolidLayer(comp, name, size, color, placement);
        if (layer == 0) {
            showMessage(m_context.host, QObject::tr("New Solid"), project.lastError());
            return false;
        }
        selection.setLayers({layer});
        return true;
    }

    // With no active composition the solid is a project item in defaultFolder(), and 0 means it
    // was refused.
    const model::Id created = project.newSolid(name, size, color, defaultFolder());
    if (created == 0) {
        showMessage(m_context.host, QObject::tr("New Solid"), project.lastError());
        return false;
    }
    selection.setItems({created});
    return true;
}

} // namespace qv::ui
