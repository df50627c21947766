// The value of gradient properties: colour stops used in list order.
#pragma once

#include <QColor>
#include <QList>
#include <QMetaType>

namespace qv::model {

struct GradientStop
{
    double position = 0.0;
    QColor color;

    friend bool operator==(const GradientStop& a, const GradientStop& b);
};

class Gradient
{
public:
    Gradient() = default;
    // Exactly two stops: first at 0, second at 1.
    Gradient(const QColor& first, const QColor& second);

    // Stops are taken in list order; nothing sorts them. Transparent when there are none.
    QColor colorAt(double position) const;

    // Equal when the same stops appear in the same order; this is also QVariant equality.
    friend bool operator==(const Gradient& a, const Gradient& b);

    QList<GradientStop> stops;
};

// Stop by stop when the counts match; otherwise `from` unchanged.
Gradient interpolateGradient(const Gradient& from, const Gradient& to, double t);

} // namespace qv::model

Q_DECLARE_METATYPE(qv::model::Gradient)
