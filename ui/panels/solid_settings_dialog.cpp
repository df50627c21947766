/*
 * Builds the solid settings form and keeps OK tied to the name. Each change to the name's text
 * refreshes OK, and the accept path checks the same problem() again before closing. Width and
 * height start at 1920 × 1080 and the colour at mid grey. "Make Comp Size" stays disabled until
 * setCompSize gives a valid, non-empty size, and then copies that size into both boxes.
 */
#include "ui/panels/solid_settings_dialog.h"

#include "ui/kit/color_button.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QSpinBox>
#include <QVBoxLayout>

namespace qv::ui {

namespace {

QSpinBox* sizeBox(const QString& objectName, QWidget* parent)
{
    auto* box = new QSpinBox(parent);
    box->setObjectName(objectName);
    // The project takes solids up to 30000 px a side.
    box->setRange(1, 30000);
    box->setSuffix(SolidSettingsDialog::tr(" px"));
    return box;
}

} // namespace

SolidSettingsDialog::SolidSettingsDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("solidSettingsDialog"));
    setWindowTitle(tr("Solid Settings"));

    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    layout->addLayout(form);

    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("solidName"));
    m_name->setMinimumWidth(240);
    form->addRow(tr("Name:"), m_name);

    m_width = sizeBox(QStringLiteral("solidWidth"), this);
    form->addRow(tr("Width:"), m_width);
    m_height = sizeBox(QStringLiteral("solidHeight"), this);
    form->addRow(tr("Height:"), m_height);

    m_makeCompSize = new QPushButton(tr("Make Comp Size"), this);
    m_makeCompSize->setObjectName(QStringLiteral("solidMakeCompSize"));
    // Not an auto-default, so pressing Enter while this button has focus does not press it in
    // place of OK.
    m_makeCompSize->setAutoDefault(false);
    m_makeCompSize->setEnabled(false);
    form->addRow(QString(), m_makeCompSize);

    m_color = new ColorButton(this);
    m_color->setObjectName(QStringLiteral("solidColor"));
    form->addRow(tr("Color:"), m_color);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_ok = buttons->button(QDialogButtonBox::Ok);
    layout->addWidget(buttons);

    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        // A second check, so the dialog never closes with an empty name, whatever triggered
        // acceptance.
        if (problem().isEmpty())
            accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_makeCompSize, &QPushButton::clicked, this, [this] {
        // A stored size that is invalid leaves the boxes as they are.
        if (!m_compSize.isValid())
            return;
        m_width->setValue(m_compSize.width());
        m_height->setValue(m_compSize.height());
    });
    connect(m_name, &QLineEdit::textChanged, this, &SolidSettingsDialog::refreshOk);

    m_name->setText(QStringLiteral("Solid 1"));
    m_width->setValue(1920);
    m_height->setValue(1080);
    m_color->setColor(QColor(128, 128, 128));
    // OK starts enabled, since the default name "Solid 1" has no problem.
    refreshOk();
}

SolidSettingsDialog::~SolidSettingsDialog() = default;

QString SolidSettingsDialog::problem() const
{
    return m_name->text().trimmed().isEmpty() ? tr("Give the solid a name.") : QString();
}

void SolidSettingsDialog::refreshOk()
{
    m_ok->setEnabled(problem().isEmpty());
}

void SolidSettingsDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Callers fill the name after construction; whatever it is, typing replaces it.
    if (!event->spontaneous())
        m_name->selectAll();
}

void SolidSettingsDialog::setCompSize(const QSize& size)
{
    m_compSize = size;
    // A size of 0 in either dimension counts as empty and keeps the button off, though the size is
    // still stored.
    m_makeCompSize->setEnabled(size.isValid() && !size.isEmpty());
}

} // namespace qv::ui
