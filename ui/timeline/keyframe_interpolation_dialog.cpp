/*
 * Builds a form with two interpolation choosers and a roving chooser that is always disabled, then
 * reports the chosen indices once the dialog has run. Both choosers share the same five entries,
 * so an index means the same thing in each, and only the temporal one gets a sixth entry, Hold.
 */
#include "ui/timeline/keyframe_interpolation_dialog.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace qv::ui {

KeyframeInterpolationDialog::KeyframeInterpolationDialog(bool spatialAvailable, QWidget* parent)
    : TimelineDialog(tr("Keyframe Interpolation"), parent)
{
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    layout->addLayout(form);

    // Index 0 leaves the keys' interpolation as it is, and the order of this list fixes what
    // temporalIndex and spatialIndex return.
    const QStringList choices = {tr("Current Settings"), tr("Linear"), tr("Bezier"), tr("Continuous Bezier"),
                                 tr("Auto Bezier")};
    const auto addHint = [this, form](const QString& text) {
        auto* hint = new QLabel(text, this);
        hint->setEnabled(false);
        form->addRow(QString(), hint);
    };

    m_temporal = new QComboBox(this);
    m_temporal->addItems(choices);
    // Appended after the shared list, so Hold is index 5 and only the temporal chooser can yield
    // it.
    m_temporal->addItem(tr("Hold"));
    form->addRow(tr("Temporal Interpolation:"), m_temporal);
    addHint(tr("Affects how a property changes over time (in the timeline)."));

    m_spatial = new QComboBox(this);
    m_spatial->addItems(choices);
    m_spatial->setEnabled(spatialAvailable);
    form->addRow(tr("Spatial Interpolation:"), m_spatial);
    addHint(tr("Affects the shape of the path (in the composition)."));

    m_roving = new QComboBox(this);
    m_roving->addItems({tr("Lock to Time"), tr("Rove Across Time")});
    m_roving->setEnabled(false);
    m_roving->setToolTip(tr("Roving keyframes are not available in this version."));
    form->addRow(tr("Roving:"), m_roving);

    addOkCancel(this, layout);
}

int KeyframeInterpolationDialog::temporalIndex() const
{
    return m_temporal->currentIndex();
}

int KeyframeInterpolationDialog::spatialIndex() const
{
    // isEnabledTo looks at this box's own state up to the dialog, so a chooser built disabled
    // answers 0, meaning leave as is, whatever it shows.
    return m_spatial->isEnabledTo(this) ? m_spatial->currentIndex() : 0;
}

} // namespace qv::ui
