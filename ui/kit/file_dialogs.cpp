/*
 * runFileDialog sends each choice to the chooseFiles hook when one is set, else to the matching
 * static Qt dialog, whose single path becomes a one-element list. The ask helpers keep only the
 * first path of that list.
 */
#include "ui/kit/file_dialogs.h"

#include "ui/kit/dialog_hooks.h"

#include <QFileDialog>

namespace qv::ui {

QStringList runFileDialog(const QString& mode, QWidget* parent, const QString& caption, const QString& dir,
                          const QString& filter)
{
    // The hook's list is returned as it is and may hold several paths; the parent and the filter
    // never reach it.
    if (const auto& choose = dialogHooks().chooseFiles)
        return choose(mode, caption, dir);
    QString path;
    if (mode == QLatin1String("open"))
        path = QFileDialog::getOpenFileName(parent, caption, dir, filter);
    else if (mode == QLatin1String("save"))
        path = QFileDialog::getSaveFileName(parent, caption, dir, filter);
    else
        path = QFileDialog::getExistingDirectory(parent, caption, dir, QFileDialog::ShowDirsOnly);
    // A cancelled Qt dialog gives an empty string, which becomes an empty list.
    if (path.isEmpty())
        return {};
    return {path};
}

namespace {

QString firstPath(const QStringList& paths)
{
    // A hook or dialog that chose nothing yields an empty string.
    return paths.isEmpty() ? QString() : paths.first();
}

} // namespace

QString askOpenFile(QWidget* parent, const QString& caption, const QString& dir, const QString& filter)
{
    return firstPath(runFileDialog(QStringLiteral("open"), parent, caption, dir, filter));
}

QString askSaveFile(QWidget* parent, const QString& caption, const QString& dir, const QString& filter)
{
    return firstPath(runFileDialog(QStringLiteral("save"), parent, caption, dir, filter));
}

QString askFolder(QWidget* parent, const QString& caption, const QString& dir)
{
    return firstPath(runFileDialog(QStringLiteral("folder"), parent, caption, dir, QString()));
}

} // namespace qv::ui
