// Between a layer's transform parameters and a 2D affine transform.
#pragma once

#include <QPointF>

class QTransform;

namespace qv::model {

// A transform read back as parameters; its skew is along a skew axis of 0.
struct DecomposedTransform
{
    QPointF position{0.0, 0.0};
    QPointF scale{100.0, 100.0}; // percent
    double rotation = 0.0;       // degrees
    double skew = 0.0;           // degrees
};

// p maps to position + R(rotation) * K(skew along skewAxis) * S(scale / 100) * (p - anchor).
QTransform composeTransform(QPointF anchor, QPointF position, QPointF scale, double rotation, double skew,
                            double skewAxis);

DecomposedTransform decomposeTransform(const QTransform& m);

} // namespace qv::model
