/*
 * Builds a gallery page of the app's dialogs, each embedded in place inside a titled group box on
 * a grid rather than opened as a window. Every input is fixed here: the application version, the
 * recovery entries and their times, the import failures and the project settings. The import
 * dialog browses a temporary folder of empty files made just before the dialog is pointed at it.
 */
#include "gallery/gallery_pages.h"

#include "app/about_dialog.h"
#include "app/import_dialog.h"
#include "app/project_settings_dialog.h"
#include "app/recovery_dialog.h"
#include "app/report_dialog.h"
#include "model/project_data.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QVBoxLayout>

namespace qv::test::gallery {

namespace {

// A dialog drawn in place at its opening size, inside a titled frame.
QGroupBox* framed(const QString& title, QDialog* dialog, const QSize& size = QSize())
{
    auto* box = new QGroupBox(title);
    auto* layout = new QVBoxLayout(box);
    // Reparented first, then given the plain widget flag, so the dialog draws as a child of the
    // box instead of as its own top-level window. A default QSize is invalid, so without a size
    // the dialog keeps its own.
    dialog->setParent(box);
    dialog->setWindowFlags(Qt::Widget);
    if (size.isValid())
        dialog->setFixedSize(size);
    layout->addWidget(dialog);
    layout->addStretch(1);
    return box;
}

// A folder of footage names for the import dialog, with a numbered still picked.
ui::ImportDialog* importDialog()
{
    // The folder is in the system temporary directory and is reused between runs; mkpath creates
    // it only if it is missing.
    const QString folder = QDir::temp().filePath(QStringLiteral("gallery-import"));
    QDir().mkpath(folder);
    for (const char* name : {"interview.mov", "shot_0001.png", "shot_0002.png", "shot_0003.png", "logo.svg"}) {
        QFile file(QDir(folder).filePath(QLatin1String(name)));
        // Opening for writing creates each file empty, or empties one left from an earlier run;
        // the QFile closes it when it goes out of scope at the end of each pass.
        file.open(QIODevice::WriteOnly);
    }
    auto* dialog = new ui::ImportDialog;
    dialog->setDirectory(folder);
    dialog->selectFile(QStringLiteral("shot_0001.png"));
    // Called after the selection, so the hint is worked out for the picked still.
    dialog->updateSequenceHint();
    return dialog;
}

} // namespace

QWidget* appDialogsPage()
{
    QCoreApplication::setApplicationVersion(QStringLiteral("1.4.0"));
    // A fixed time keeps the recovery list independent of the clock; the second entry is 540
    // seconds, nine minutes, earlier.
    const QDateTime when(QDate(2026, 5, 12), QTime(14, 32));
    const QList<services::RecoveryItem> work = {
        {QStringLiteral("/home/ada/Projects/Harbour opening.qvfray"),
         QStringLiteral("/home/ada/Projects/Auto-Save/Harbour opening 3.qvfray"), when,
         QStringLiteral("Harbour opening"), QString()},
        {QString(), QStringLiteral("/home/ada/.local/share/Frayline/Auto-Save/Untitled 1.qvfray"), when.addSecs(-540),
         QStringLiteral("Untitled"), QString()},
    };
    const QList<QPair<QString, QString>> failures = {
        {QStringLiteral("/home/ada/Footage/broken_clip.mov"), QStringLiteral("The file holds no video or audio.")},
        {QStringLiteral("/home/ada/Footage/notes.txt"), QStringLiteral("This kind of file cannot be imported.")},
    };
    model::ProjectSettings settings;
    settings.sampleRate = 11025;
    settings.stillDuration = 0.0;

    auto* page = new QWidget;
    auto* grid = new QGridLayout(page);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(12);
    grid->addWidget(framed(QStringLiteral("Recovery"), new ui::RecoveryDialog(work), QSize(680, 320)), 0, 0);
    grid->addWidget(framed(QStringLiteral("About"), new ui::AboutDialog), 0, 1);
    grid->addWidget(
        framed(QStringLiteral("Import report"),
               new ui::ReportDialog(QStringLiteral("Import Report"), QStringLiteral("1 imported, 2 failed."), failures),
               QSize(680, 260)),
        1, 0);
    grid->addWidget(
        framed(QStringLiteral("Project settings, an unusual rate"), new ui::ProjectSettingsDialog(settings, true)), 1,
        1);
    ui::ImportDialog* import = importDialog();
    import->setMinimumHeight(460);
    // Row 2, column 0, spanning one row and both columns; row 3 stays empty and its stretch takes
    // the spare height.
    grid->addWidget(framed(QStringLiteral("Import, a numbered still picked"), import), 2, 0, 1, 2);
    grid->setRowStretch(3, 1);
    return page;
}

} // namespace qv::test::gallery
