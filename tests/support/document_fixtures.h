#pragma once

// Small values and readers that the document's edit tests share.
#include "model/document/change_set.h"
#include "model/layer_parts.h"
#include "model/marker.h"
#include "model/property.h"

#include <QPointF>
#include <QSignalSpy>
#include <QString>

namespace qv::test {

inline model::Marker marker(double time, const QString& comment = QString(), double duration = 0.0, int label = 0)
{
    return model::Marker{time, comment, duration, label};
}

// The change set the spied signal carried in its index-th emission.
inline model::ChangeSet changeAt(const QSignalSpy& spy, int index)
{
    return spy.at(index).at(0).value<model::ChangeSet>();
}

// The effect's "center" parameter, (0, 0) when it has none.
inline QPointF centerOf(const model::Effect& effect)
{
    return model::propertyOrEmpty(effect.params, u"center").value.toPointF();
}

} // namespace qv::test
