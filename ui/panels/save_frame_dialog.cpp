/*
 * Builds the save-frame dialog's three choices and reads them back. Format and resolution come
 * from each combo's item data, not from its shown text, and the alpha box is tied to the format.
 * Choosing JPEG clears and disables the box, and alpha() also checks the enabled state, so a JPEG
 * never reports transparency.
 */
#include "ui/panels/save_frame_dialog.h"

#include "services/resolution.h"
#include "ui/panels/dialog_buttons.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QVBoxLayout>

namespace qv::ui {

SaveFrameDialog::SaveFrameDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("saveFrameDialog"));
    setWindowTitle(tr("Save Frame As"));

    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    layout->addLayout(form);

    m_format = new QComboBox(this);
    m_format->setObjectName(QStringLiteral("sfFormat"));
    m_format->addItem(tr("PNG"), QStringLiteral("png"));
    m_format->addItem(tr("JPEG"), QStringLiteral("jpg"));
    m_format->addItem(tr("TIFF"), QStringLiteral("tif"));
    form->addRow(tr("Format:"), m_format);

    m_alpha = new QCheckBox(tr("Keep transparency (alpha)"), this);
    m_alpha->setObjectName(QStringLiteral("sfAlpha"));
    form->addRow(QString(), m_alpha);

    m_resolution = new QComboBox(this);
    m_resolution->setObjectName(QStringLiteral("sfResolution"));
    // Each entry stores the services::Resolution value as an int, which resolution() returns as it
    // is.
    m_resolution->addItem(tr("Full"), int(services::ResolutionFull));
    m_resolution->addItem(tr("Half"), int(services::ResolutionHalf));
    m_resolution->addItem(tr("Third"), int(services::ResolutionThird));
    m_resolution->addItem(tr("Quarter"), int(services::ResolutionQuarter));
    form->addRow(tr("Resolution:"), m_resolution);

    layout->addWidget(makeDialogButtons(this));

    // Runs only on a later format change, not at construction; the first entry is PNG, so the box
    // starts enabled.
    connect(m_format, &QComboBox::currentIndexChanged, this, [this] {
        const bool jpeg = format() == QLatin1String("jpg");
        if (jpeg)
            m_alpha->setChecked(false);
        m_alpha->setEnabled(!jpeg);
    });
}

SaveFrameDialog::~SaveFrameDialog() = default;

QString SaveFrameDialog::format() const
{
    return m_format->currentData().toString();
}

bool SaveFrameDialog::alpha() const
{
    return m_alpha->isEnabled() && m_alpha->isChecked();
}

int SaveFrameDialog::resolution() const
{
    return m_resolution->currentData().toInt();
}

} // namespace qv::ui
