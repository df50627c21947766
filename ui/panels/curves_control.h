// CurvesControl: a tone-curves parameter (a map of five channels of [x, y] points) edited in the kit's tone curve
// widget; keys other than the five channels pass through untouched.
#pragma once

#include "ui/panels/param_control.h"

#include <QVariantMap>

namespace qv::ui {

struct HistogramData;
class ToneCurveWidget;

class CurvesControl : public ParamControl
{
    Q_OBJECT

public:
    CurvesControl(const core::ParamDescriptor& descriptor, QWidget* parent = nullptr);

    QVariant value() const override;
    void setValue(const QVariant& value) override;
    bool isWide() const override { return true; }
    void setHistogram(const HistogramData& histogram);

    ToneCurveWidget* curveWidget() const { return m_curves; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    ToneCurveWidget* m_curves = nullptr;
    QVariantMap m_value;
};

} // namespace qv::ui
