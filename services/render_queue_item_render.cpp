#include "services/render_queue.h"

#include "services/render_queue_p.h"

namespace qv::services {

Outcome RenderQueue::Private::runItem(const RenderItem&, const model::ProjectSnapshot&, const QString&,
                                      const QString&, quint64, int, int)
{
    return {};
}

QStringList renderProblems(const RenderItem&, const model::ProjectSnapshot&, const QString&)
{
    return {};
}

bool checkOutputFolder(const QString&, QString*)
{
    return true;
}

bool compositionHasAudio(const model::ProjectSnapshot&, model::Id, int)
{
    return false;
}

} // namespace qv::services
