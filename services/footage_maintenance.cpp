#include "services/footage_maintenance.h"

#include "model/item.h"
#include "services/footage_manager.h"
#include "services/footage_manager_p.h"

namespace qv::services {

FootageInterpretation FootageInterpretation::fromFootage(const model::ItemFootage&)
{
    return {};
}

OpResult FootageManager::setInterpretation(model::Id, const FootageInterpretation&)
{
    return OpResult::failed(QStringLiteral("The item is not footage."));
}

QList<model::Id> FootageManager::missingFootage() const
{
    return {};
}

model::Id FootageManager::newCompositionFromFootage(model::Id, model::Id)
{
    return 0;
}

RelinkResult FootageManager::relink(model::Id, const QString&)
{
    return {};
}

OpResult FootageManager::reload(model::Id)
{
    return OpResult::failed(QString());
}

OpResult FootageManager::replace(model::Id, const QString&)
{
    return OpResult::failed(QString());
}

FootageStatus FootageManager::updateFootageStatus(bool)
{
    return {};
}

} // namespace qv::services
