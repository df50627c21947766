// Open, save and folder choices through the chooseFiles hook or Qt's file dialogs.
#pragma once

#include <QString>
#include <QStringList>

class QWidget;

namespace qv::ui {

// Mode "open", "save", anything else a folder. The hook gets mode, caption and folder only. Empty when cancelled.
QStringList runFileDialog(const QString& mode, QWidget* parent, const QString& caption, const QString& dir,
                          const QString& filter);

// The first chosen path, or an empty string.
QString askOpenFile(QWidget* parent, const QString& caption, const QString& dir, const QString& filter);
QString askSaveFile(QWidget* parent, const QString& caption, const QString& dir, const QString& filter);
QString askFolder(QWidget* parent, const QString& caption, const QString& dir);

} // namespace qv::ui
