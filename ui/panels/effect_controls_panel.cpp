#include "ui/panels/effect_controls_panel.h"

#include <QImage>

namespace qv::ui {

EffectControlsPanel::EffectControlsPanel(QObject* parent)
    : PanelBase(QStringLiteral("effectControls"), tr("Effect Controls"), Qt::LeftDockWidgetArea, parent)
{
}
EffectControlsPanel::~EffectControlsPanel() = default;
bool EffectControlsPanel::eventFilter(QObject* watched, QEvent* event) { return PanelBase::eventFilter(watched, event); }
void EffectControlsPanel::rebuild() {}
void EffectControlsPanel::refresh() {}
void EffectControlsPanel::updateValues() {}
QString EffectControlsPanel::structureSignature(model::Id, const model::Layer*) { return QStringLiteral("none"); }
int EffectControlsPanel::histogramStep(int) { return 1; }
void EffectControlsPanel::takeFrame(const QImage&) {}
const EffectControlsPanel::ParamRow* EffectControlsPanel::findRow(model::Id, const QString&) const { return nullptr; }
PanelSection* EffectControlsPanel::sectionOf(model::Id) const { return nullptr; }
void EffectControlsPanel::focusEffect(model::Id) {}
void EffectControlsPanel::jumpToKeyframe(model::Id, const QString&, bool) {}
void EffectControlsPanel::toggleKeyframe(model::Id, const QString&) {}
void EffectControlsPanel::connectSession() {}
PanelSection* EffectControlsPanel::buildEffectSection(const model::Effect&) { return nullptr; }
void EffectControlsPanel::addParamRow(QVBoxLayout*, model::Id, const core::ParamDescriptor&) {}
void EffectControlsPanel::updateFocusStrips() {}
void EffectControlsPanel::focusFromSelection() {}
void EffectControlsPanel::pushHistogram() {}
void EffectControlsPanel::endPicks() {}
void EffectControlsPanel::endOpenGesture() {}
double EffectControlsPanel::currentTime() const { return 0; }

} // namespace qv::ui
