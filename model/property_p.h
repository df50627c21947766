// Lookups into property lists shared by the model's own code.
#pragma once

#include "model/property.h"

#include <QList>
#include <QStringView>

namespace qv::model {

// Position of the property with this id, or -1; reading never detaches the list.
inline qsizetype propertyIndex(const QList<Property>& properties, QStringView id)
{
    for (qsizetype i = 0; i < properties.size(); ++i) {
        if (properties.at(i).meta().id == id)
            return i;
    }
    return -1;
}

} // namespace qv::model
