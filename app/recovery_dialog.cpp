/*
 * Lists the recovery items as rows and lets the user open one, discard them all or put off the
 * choice. The value returned by exec() tells these apart: Accepted (1), Rejected (0), or 2 from
 * the Discard button. Rows keep the order of m_items, so selectedItem() can map the current row's
 * index straight back to its item. The caller reads selectedItem() only after the dialog is
 * accepted.
 */
#include "app/recovery_dialog.h"

#include "ui/kit/theme_icons.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTextDocument>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace qv::ui {

RecoveryDialog::RecoveryDialog(const QList<services::RecoveryItem>& items, QWidget* parent)
    : QDialog(parent), m_items(items)
{
    setObjectName(QStringLiteral("recoveryDialog"));
    setWindowTitle(tr("Recover Unsaved Work"));
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(8);

    auto* intro = new QLabel(tr("Frayline did not close properly last time. These projects have an automatic save "
                                "that is newer than the project file. Open one to carry on where you were; nothing "
                                "is overwritten until you save."),
                             this);
    intro->setObjectName(QStringLiteral("recoveryIntro"));
    intro->setWordWrap(true);
    layout->addWidget(intro);

    m_list = new QTreeWidget(this);
    m_list->setObjectName(QStringLiteral("recoveryList"));
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->setHeaderLabels({tr("Project"), tr("Auto-saved"), tr("Location")});
    const QLocale locale;
    // Rows are added in m_items order and sorting is never turned on, so top-level row i always
    // stands for m_items[i].
    for (const services::RecoveryItem& item : std::as_const(m_items)) {
        auto* row = new QTreeWidgetItem(m_list);
        row->setText(0, item.displayName);
        row->setIcon(0, Theme::icon(QStringLiteral("comp")));
        // Paths go through convertFromPlainText so that characters such as '<' or '&' in a path
        // show as written and are not read as rich text.
        row->setToolTip(0, Qt::convertFromPlainText(QDir::toNativeSeparators(item.autosavePath)));
        row->setText(1, locale.toString(item.autosaveTime, QLocale::ShortFormat));
        // An empty projectPath means the work only ever existed as an automatic save. Otherwise
        // the column shows the folder that holds the project file, not the file itself.
        const QString location = item.projectPath.isEmpty()
                                     ? tr("Never saved")
                                     : QDir::toNativeSeparators(QFileInfo(item.projectPath).absolutePath());
        row->setText(2, location);
        row->setToolTip(2, Qt::convertFromPlainText(location));
    }
    m_list->header()->setStretchLastSection(true);
    m_list->header()->setSectionResizeMode(0, QHeaderView::Interactive);
    m_list->setColumnWidth(0, 220);
    m_list->setColumnWidth(1, 150);
    // Making the first row current lets Enter or the default button open it right away.
    if (m_list->topLevelItemCount() > 0)
        m_list->setCurrentItem(m_list->topLevelItem(0));
    layout->addWidget(m_list, 1);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* open = buttons->addButton(tr("Open Auto-Save"), QDialogButtonBox::AcceptRole);
    open->setObjectName(QStringLiteral("recoveryOpen"));
    open->setDefault(true);
    QPushButton* discard = buttons->addButton(tr("Discard All"), QDialogButtonBox::DestructiveRole);
    discard->setObjectName(QStringLiteral("recoveryDiscard"));
    discard->setToolTip(tr("Stop offering these. The auto-save files stay in their Auto-Save folders."));
    QPushButton* later = buttons->addButton(tr("Not Now"), QDialogButtonBox::RejectRole);
    later->setObjectName(QStringLiteral("recoveryLater"));
    layout->addWidget(buttons);

    connect(open, &QPushButton::clicked, this, &QDialog::accept);
    connect(later, &QPushButton::clicked, this, &QDialog::reject);
    // The destructive role has no built-in slot, so only this connection closes the dialog with
    // the third result code, 2.
    connect(discard, &QPushButton::clicked, this, [this] { done(2); });
    // A double-click has already made the clicked row current, so accept() opens that row.
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, &QDialog::accept);
    connect(m_list, &QTreeWidget::itemSelectionChanged, this,
            [this, open] { open->setEnabled(m_list->currentItem() != nullptr); });
    // The row was made current above, before the selection signal was connected, so the button
    // state is set here. With no items, Open stays disabled.
    open->setEnabled(m_list->currentItem() != nullptr);
    resize(680, 320);
}

services::RecoveryItem RecoveryDialog::selectedItem() const
{
    QTreeWidgetItem* current = m_list->currentItem();
    // The index is -1 when no row is current. Both that and an index past m_items fall back to a
    // default-constructed item.
    const int index = current ? m_list->indexOfTopLevelItem(current) : -1;
    if (index < 0 || index >= m_items.size())
        return services::RecoveryItem();
    return m_items.at(index);
}

} // namespace qv::ui
