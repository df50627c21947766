/*
 * Connects a stored map of per-channel point lists with a ToneCurveWidget. setValue keeps the
 * whole map and gives the widget one point list per channel key. value() writes the widget's
 * curves back over a copy of that map, so keys other than the channel keys come back unchanged.
 * The identity curve is stored as two points, while the widget holds it as no points. The
 * control's height follows the widget's heightForWidth.
 */
#include "ui/panels/curves_control.h"

#include "ui/kit/histogram_data.h"
#include "ui/kit/tone_curve_widget.h"

#include <QResizeEvent>

namespace qv::ui {

namespace {

// In the order of the widget's channels.
const char* const channelKeys[] = {"rgb", "red", "green", "blue", "alpha"};

// The stored form writes the identity out; the widget keeps it as no points.
bool isIdentity(const QList<QPointF>& points)
{
    // QPointF compares fuzzily: relative 1e-12, absolute 1e-12 where a coordinate is 0.
    return points.size() == 2 && points.at(0) == QPointF(0, 0) && points.at(1) == QPointF(1, 1);
}

// A value that is not a list yields no points. Elements with fewer than two entries are skipped,
// and coordinates that are not numbers read as 0.
QList<QPointF> pointsFrom(const QVariant& channel)
{
    QList<QPointF> points;
    const QVariantList list = channel.toList();
    points.reserve(list.size());
    for (const QVariant& element : list) {
        const QVariantList pair = element.toList();
        if (pair.size() >= 2)
            points.append(QPointF(pair.at(0).toDouble(), pair.at(1).toDouble()));
    }
    if (isIdentity(points))
        points.clear();
    return points;
}

QVariantList listFrom(const QList<QPointF>& points)
{
    // No points writes the identity out as the pair (0, 0) and (1, 1).
    if (points.isEmpty())
        return {QVariantList{0.0, 0.0}, QVariantList{1.0, 1.0}};
    QVariantList list;
    list.reserve(points.size());
    for (const QPointF& point : points)
        list.append(QVariant(QVariantList{point.x(), point.y()}));
    return list;
}

} // namespace

CurvesControl::CurvesControl(const core::ParamDescriptor&, QWidget* parent) : ParamControl(parent)
{
    m_curves = new ToneCurveWidget(this);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Sized for a 280 px width until the first resize sets the real height.
    setFixedHeight(m_curves->heightForWidth(280));

    connect(m_curves, &ToneCurveWidget::editingStarted, this, &ParamControl::editingStarted);
    // Every curve change emits the whole map, not just the changed channel.
    connect(m_curves, &ToneCurveWidget::curveChanged, this, [this] { emit valueEdited(value()); });
    connect(m_curves, &ToneCurveWidget::editingFinished, this, &ParamControl::editingFinished);
}

QVariant CurvesControl::value() const
{
    QVariantMap map = m_value;
    const ToneCurveWidget::Curves& curves = m_curves->curves();
    for (int channel = 0; channel < int(curves.size()); ++channel)
        map.insert(QString::fromLatin1(channelKeys[channel]), listFrom(curves[channel]));
    return map;
}

void CurvesControl::setValue(const QVariant& value)
{
    // A channel key that is missing reads as an empty list, so that channel gets no points, which
    // is the identity.
    m_value = value.toMap();
    ToneCurveWidget::Curves curves;
    for (int channel = 0; channel < int(curves.size()); ++channel)
        curves[channel] = pointsFrom(m_value.value(QString::fromLatin1(channelKeys[channel])));
    m_curves->setCurves(curves);
}

void CurvesControl::setHistogram(const HistogramData& histogram)
{
    m_curves->setHistogram(histogram);
}

void CurvesControl::resizeEvent(QResizeEvent* event)
{
    ParamControl::resizeEvent(event);
    const int h = m_curves->heightForWidth(width());
    m_curves->setGeometry(0, 0, width(), h);
    // Comparing first matters: the resize caused by setFixedHeight finds the height already equal
    // and does not set it again.
    if (h != height())
        setFixedHeight(h);
}

} // namespace qv::ui
