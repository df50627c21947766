/*
 * Shows a dialog that edits a project's audio sample rate and still-footage duration, plus a time
 * display choice that is only a view option. The constructor builds the form and fills it from the
 * given settings. After the dialog closes, settings() returns those settings with the two edited
 * fields replaced, and showTimecode() reports the display choice separately.
 */
#include "app/project_settings_dialog.h"

#include "ui/kit/panel_helpers.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QLocale>
#include <QVBoxLayout>

namespace qv::ui {

ProjectSettingsDialog::ProjectSettingsDialog(const model::ProjectSettings& settings, bool showTimecode, QWidget* parent)
    : QDialog(parent), m_settings(settings)
{
    setObjectName(QStringLiteral("projectSettingsDialog"));
    setWindowTitle(tr("Project Settings"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    form->setVerticalSpacing(8);
    layout->addLayout(form);

    m_timeDisplay = new QComboBox(this);
    m_timeDisplay->setObjectName(QStringLiteral("project.timeDisplay"));
    // The item data, not the index, is what showTimecode() returns. Index 0 is timecode, which the
    // constructor relies on when it selects the current item.
    m_timeDisplay->addItem(tr("Timecode"), true);
    m_timeDisplay->addItem(tr("Frames"), false);
    form->addRow(tr("Time display:"), m_timeDisplay);

    m_sampleRate = new QComboBox(this);
    m_sampleRate->setObjectName(QStringLiteral("project.sampleRate"));
    const QLocale locale;
    for (int rate : {22050, 32000, 44100, 48000, 96000})
        m_sampleRate->addItem(tr("%1 kHz").arg(locale.toString(rate / 1000.0, 'f', rate % 1000 == 0 ? 0 : 2)), rate);
    form->addRow(tr("Audio sample rate:"), m_sampleRate);

    m_stillDuration = new QDoubleSpinBox(this);
    m_stillDuration->setObjectName(QStringLiteral("project.stillDuration"));
    m_stillDuration->setRange(0.0, 3600.0);
    m_stillDuration->setDecimals(2);
    m_stillDuration->setSuffix(tr(" s"));
    // The special text replaces the minimum, 0.0, so a duration of zero reads as the composition's
    // length.
    m_stillDuration->setSpecialValueText(tr("Length of the composition"));
    form->addRow(tr("Still footage duration:"), m_stillDuration);

    layout->addWidget(dimmedCaption(tr("The duration applies to stills, solids and text layers added from now on. The "
                                       "time display is a view option: it changes nothing in the project."),
                                    this));
    layout->addStretch(1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    // A stored rate outside the list is appended as its own item in hertz, so settings() gives it
    // back unchanged. For example, 88200 becomes "88200 Hz".
    int rateIndex = m_sampleRate->findData(settings.sampleRate);
    if (rateIndex < 0) {
        m_sampleRate->addItem(tr("%1 Hz").arg(settings.sampleRate), settings.sampleRate);
        rateIndex = m_sampleRate->count() - 1;
    }
    m_sampleRate->setCurrentIndex(rateIndex);
    m_stillDuration->setValue(settings.stillDuration);
    m_timeDisplay->setCurrentIndex(showTimecode ? 0 : 1);
    setMinimumWidth(420);
}

model::ProjectSettings ProjectSettingsDialog::settings() const
{
    // Starting from the stored copy keeps every field the dialog does not show as it was passed
    // in.
    model::ProjectSettings result = m_settings;
    result.sampleRate = m_sampleRate->currentData().toInt();
    result.stillDuration = m_stillDuration->value();
    return result;
}

bool ProjectSettingsDialog::showTimecode() const
{
    return m_timeDisplay->currentData().toBool();
}

} // namespace qv::ui
