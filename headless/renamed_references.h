// Expressions find layers and compositions by their names, so a rename leaves the ones that used the old name
// failing, or reading another layer that happens to carry it. These find them for the tools' warnings.
#pragma once

#include "model/id.h"

#include <QList>
#include <QStringList>

namespace qv::model {
class ProjectSnapshot;
} // namespace qv::model

namespace qv::headless {

// One warning per expression (by layer and property) that names one of the layers of comp by the name it showed in
// `before` while it shows another in `after`.
QStringList renamedLayerWarnings(const model::ProjectSnapshot& before, const model::ProjectSnapshot& after,
                                 model::Id comp, const QList<model::Id>& layers);
// The same for a composition: comp("old name") anywhere, and the layers that show it without a name of their own.
QStringList renamedCompositionWarnings(const model::ProjectSnapshot& before, const model::ProjectSnapshot& after,
                                       model::Id comp);

} // namespace qv::headless
