/*
 * Builds a form dialog that edits one marker's time, duration, comment and label, or reports a
 * request to delete it. The constructor fills each field from the given marker and keeps a copy of
 * that marker. marker() starts from the copy and overwrites only those four fields from the
 * widgets, so any other marker data passes through unchanged. The comment is replaced only when
 * its text differs from what the editor first showed, so an untouched comment keeps its original
 * characters.
 */
#include "ui/timeline/marker_dialog.h"

#include "model/frame_rate.h"
#include "ui/kit/label_color_button.h"
#include "ui/kit/timecode_edit.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace qv::ui {

namespace {

// Shared limit for both time fields: the marker time may run from minus this value to plus it, and
// the duration from zero to it.
constexpr double kTimeBound = 36000;

} // namespace

MarkerDialog::MarkerDialog(const model::Marker& marker, model::FrameRate rate, bool compositionMarker, QWidget* parent)
    : TimelineDialog(compositionMarker ? tr("Composition Marker") : tr("Layer Marker"), parent), m_marker(marker)
{
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    layout->addLayout(form);

    m_time = new TimecodeEdit(this);
    m_time->setFrameRate(rate);
    m_time->setRange(-kTimeBound, kTimeBound);
    m_time->setTime(marker.time);
    form->addRow(tr("Time:"), m_time);

    m_duration = new TimecodeEdit(this);
    m_duration->setFrameRate(rate);
    m_duration->setRange(0, kTimeBound);
    m_duration->setTime(marker.duration);
    form->addRow(tr("Duration:"), m_duration);

    m_comment = new QPlainTextEdit(this);
    m_comment->setPlainText(marker.comment);
    // Read back after setPlainText so that marker() compares against the editor's own form of the
    // text rather than the marker's string.
    m_shownComment = m_comment->toPlainText();
    m_comment->setMinimumSize(300, 80);
    m_comment->setTabChangesFocus(true);
    form->addRow(tr("Comment:"), m_comment);

    m_label = new LabelColorButton(this);
    m_label->setLabel(marker.label);
    form->addRow(tr("Label:"), m_label);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    QPushButton* remove = buttons->addButton(tr("Delete Marker"), QDialogButtonBox::DestructiveRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Delete closes the dialog as accepted; the flag is set before accept() so a caller checking
    // after the dialog returns already sees it.
    connect(remove, &QPushButton::clicked, this, [this] {
        m_deleteRequested = true;
        accept();
    });
    layout->addWidget(buttons);

    m_comment->setFocus(Qt::OtherFocusReason);
}

model::Marker MarkerDialog::marker() const
{
    model::Marker result = m_marker;
    result.time = m_time->time();
    const QString comment = m_comment->toPlainText();
    // Unchanged editor text keeps the marker's original comment, including characters the editor
    // would have reformatted.
    if (comment != m_shownComment)
        result.comment = comment;
    result.duration = m_duration->time();
    result.label = m_label->label();
    return result;
}

} // namespace qv::ui
