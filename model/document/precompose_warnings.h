// What pre-composing with moved attributes did to links between a moved and a staying layer, for the user to read.
#pragma once

#include "model/id.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace qv::model {

class ProjectSnapshot;

// Agents tell same-named layers apart by their ids; people see only names, as the window shows no ids.
enum class PrecomposeWarningForm { WithIds, NamesOnly };

// One text per parent, track matte or layer parameter that pre-composing `moved` out of comp cut or handed to the
// replacing layer; before is the snapshot from before the edit. Empty when no link crossed.
QStringList precomposeCrossingWarnings(const ProjectSnapshot& before, Id comp, const QList<Id>& moved,
                                       const QString& nestedName, Id replacing,
                                       PrecomposeWarningForm form = PrecomposeWarningForm::WithIds);

} // namespace qv::model
