// What pre-composing with moved attributes did to links between a moved and a staying layer, for the user to read.
#pragma once

#include "model/id.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace qv::model {

class ProjectSnapshot;

// One text per parent, track matte or layer parameter that pre-composing `moved` out of comp cut or handed to the
// replacing layer; before is the snapshot from before the edit. Empty when no link crossed.
QStringList precomposeCrossingWarnings(const ProjectSnapshot& before, Id comp, const QList<Id>& moved,
                                       const QString& nestedName, Id replacing);

} // namespace qv::model
