// ReportDialog: a summary over a table of files and what went wrong with each.
#pragma once

#include <QDialog>
#include <QList>
#include <QPair>
#include <QString>

class QLabel;
class QTreeWidget;

namespace qv::ui {

class ReportDialog : public QDialog
{
    Q_OBJECT

public:
    // Rows are (file, message) pairs. Only closes.
    ReportDialog(const QString& title, const QString& summary, const QList<QPair<QString, QString>>& rows,
                 QWidget* parent = nullptr);

private:
    QLabel* m_summary = nullptr;
    QTreeWidget* m_rows = nullptr;
};

} // namespace qv::ui
