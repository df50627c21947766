// RecoveryDialog: the projects that left unsaved work in an automatic save; open one, discard them all or decide
// later.
#pragma once

#include "services/session.h"

#include <QDialog>
#include <QList>
#include <QString>

class QTreeWidget;

namespace qv::ui {

class RecoveryDialog : public QDialog
{
    Q_OBJECT

public:
    // Result codes: 1 open the current row's copy, 2 discard all, 0 not now.
    RecoveryDialog(const QList<services::RecoveryItem>& items, QWidget* parent = nullptr);

    // Empty strings and an invalid time when no row is current.
    services::RecoveryItem selectedItem() const;

private:
    QList<services::RecoveryItem> m_items;
    QTreeWidget* m_list = nullptr;
};

} // namespace qv::ui
