/*
 * Shows a read-only report: a plain-text summary above a two-column table of (file, message) rows.
 * The whole dialog is built in the constructor and holds no state besides its widgets.
 */
#include "app/report_dialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QTextDocument>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace qv::ui {

ReportDialog::ReportDialog(const QString& title, const QString& summary, const QList<QPair<QString, QString>>& rows,
                           QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("reportDialog"));
    setWindowTitle(title);
    auto* layout = new QVBoxLayout(this);

    m_summary = new QLabel(summary, this);
    m_summary->setObjectName(QStringLiteral("reportSummary"));
    m_summary->setWordWrap(true);
    // Summaries name files and carry service messages.
    m_summary->setTextFormat(Qt::PlainText);
    layout->addWidget(m_summary);

    m_rows = new QTreeWidget(this);
    m_rows->setObjectName(QStringLiteral("reportRows"));
    m_rows->setRootIsDecorated(false);
    m_rows->setHeaderLabels({tr("File"), tr("What went wrong")});
    for (const QPair<QString, QString>& pair : rows) {
        auto* row = new QTreeWidgetItem(m_rows);
        row->setText(0, pair.first);
        row->setText(1, pair.second);
        // Tooltips show each cell in full when its column is too narrow. convertFromPlainText
        // keeps markup-like text in names and messages literal.
        row->setToolTip(0, Qt::convertFromPlainText(pair.first));
        row->setToolTip(1, Qt::convertFromPlainText(pair.second));
    }
    // Only the file column is sized to its contents. The message column, as the header's last
    // section, takes the rest of the width.
    m_rows->resizeColumnToContents(0);
    layout->addWidget(m_rows, 1);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    // Close has the reject role, so the dialog always ends as Rejected.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    resize(640, 380);
}

} // namespace qv::ui
