#include "ui/panels/item_dialogs.h"

#include "model/document/project.h"
#include "model/document/selection.h"
#include "model/item.h"
#include "model/project_data.h"
#include "services/session.h"

#include <QSet>

namespace qv::ui {

ItemDialogs::ItemDialogs(const PanelContext& context) : m_context(context) {}

bool ItemDialogs::compositionSettings(model::Id)
{
    return false;
}

model::Id ItemDialogs::defaultFolder() const
{
    if (!m_context.session)
        return 0;
    const model::ProjectSnapshot snapshot = m_context.session->project()->snapshot();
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
        if (item && int(item->type) == itemType)
            taken.insert(item->name);
    }
    for (int n = 1;; ++n) {
        const QString name = QStringLiteral("%1 %2").arg(base).arg(n);
        if (!taken.contains(name))
            return name;
    }
}

} // namespace qv::ui
