#pragma once

// The ids of a property list in order, so a test compares a whole list in one line.
#include "model/property.h"

#include <QList>
#include <QStringList>

inline QStringList propertyIds(const QList<qv::model::Property>& properties)
{
    QStringList ids;
    for (const qv::model::Property& property : properties)
        ids.append(property.meta().id);
    return ids;
}
