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

bool ItemDialogs::interpretFootage(model::Id item)
{
    services::Session* session = m_context.session;
    if (!session)
        return false;
    model::Project* project = session->project();
    const model::ProjectSnapshot snapshot = project->snapshot();

    QList<model::Id> items;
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
    const QString title =
        items.size() == 1 ? first->name : QObject::tr("%1 and %2 more").arg(first->name).arg(items.size() - 1);
    dialog.setFootage(first->footage, title);
    if (execDialog(&dialog) != QDialog::Accepted)
        return false;

    const services::FootageInterpretation interpretation = dialog.interpretation();
    bool result = true;
    QString message;
    project->beginBatch(QObject::tr("Interpret Footage"), model::Project::NotifyAtEnd);
    for (const model::Id id : items) {
        const services::OpResult done = session->footageManager()->setInterpretation(id, interpretation);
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
