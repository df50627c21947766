// A composition or layer marker; also a property value, hence the meta-type.
#pragma once

#include <QMetaType>
#include <QString>

namespace qv::model {

struct Marker
{
    double time = 0.0; // seconds
    QString comment;
    double duration = 0.0; // seconds; 0 for a marker without length
    int label = 0;

    // Every field compared exactly; a NaN time or duration is never equal.
    friend bool operator==(const Marker& a, const Marker& b);
};

} // namespace qv::model

Q_DECLARE_METATYPE(qv::model::Marker)
