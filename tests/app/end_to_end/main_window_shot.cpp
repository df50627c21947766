// Starts the windowed program on a project under a real X server, waits for its window by title, grabs it into a
// picture and checks its size and that it shows more than one flat colour; then closes it with Ctrl+Q as a user
// would and checks that it ended with code 0 and stored its window and workspace in its settings.
// With "crashed" the project is left as a crash leaves it, a stale lock and a newer auto-save copy: the picture is
// then the recovery offer, which is answered "Not Now" with Escape before the main window is checked and closed, and
// the copy must still be there afterwards.
// With "terminated" the program is first started on the project, given an edit and an open dialog, and sent SIGTERM
// as a logout sends it: it must end by itself with code 0, without its lock and with an auto-save copy holding the
// edit; the next start then offers that copy as after a crash.
// With "sizes" the window is then resized as a user does, 1024 x 640, 1920 x 1080 and back to 1440 x 900, and each
// size is grabbed beside the output picture as window-size-<w>x<h>-<step>.png.
// Arguments: the program, the project, the output picture, and optionally "crashed", "terminated" or "sizes".
#include "support/temp_environment.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QSettings>
#include <QTest>

#include <cstdio>

#include <signal.h>

namespace main_window_shot {

int fail(const char* what, const QString& detail = QString())
{
    std::fprintf(stderr, "main window shot: %s %s\n", what, qPrintable(detail));
    return 1;
}

// True when some pixel differs from the first one.
bool hasMoreThanOneColour(const QImage& image)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    const QRgb first = rgb.pixel(0, 0);
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x) {
            if (row[x] != first)
                return true;
        }
    }
    return false;
}

// Empty when an INI file of the settings folder holds every key the window stores on closing, else what is missing.
QString missingWindowSettings(const QString& folder)
{
    const QStringList keys = {QStringLiteral("window/geometry"), QStringLiteral("window/state"),
                              QStringLiteral("workspace/current")};
    QStringList seen;
    QDirIterator files(folder, {QStringLiteral("*.ini")}, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        QSettings settings(path, QSettings::IniFormat);
        QStringList missing;
        for (const QString& key : keys) {
            if (!settings.contains(key))
                missing.append(key);
        }
        if (missing.isEmpty())
            return QString();
        seen.append(QStringLiteral("%1 lacks %2").arg(path, missing.join(QStringLiteral(", "))));
    }
    return seen.isEmpty() ? QStringLiteral("no settings file in ") + folder : seen.join(QStringLiteral("; "));
}

// The keys to the window, once it has the focus.
bool pressKeys(const QString& windowId, const QString& keys)
{
    QProcess focus;
    focus.start(QStringLiteral("xdotool"), {QStringLiteral("windowfocus"), QStringLiteral("--sync"), windowId});
    if (!focus.waitForFinished(10000) || focus.exitCode() != 0)
        return false;
    QProcess key;
    key.start(QStringLiteral("xdotool"), {QStringLiteral("key"), keys});
    return key.waitForFinished(10000) && key.exitCode() == 0;
}

// Ctrl+Q to the window; true when the program then ended by itself with code 0.
bool closeWithKeyboard(QProcess& frayline, const QString& windowId)
{
    if (!pressKeys(windowId, QStringLiteral("ctrl+q")))
        return false;
    return frayline.waitForFinished(30000) && frayline.exitStatus() == QProcess::NormalExit && frayline.exitCode() == 0;
}

// The id of the program's window with exactly this title, waited for; empty when none came.
QString windowNamed(const QString& title)
{
    QProcess search;
    search.start(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--sync"),
                                             QStringLiteral("--name"), QStringLiteral("^%1$").arg(title)});
    if (!search.waitForFinished(60000) || search.exitCode() != 0) {
        search.kill();
        search.waitForFinished();
        return QString();
    }
    return QString::fromLocal8Bit(search.readAllStandardOutput()).split(QLatin1Char('\n')).value(0).trimmed();
}

// The window's picture once its first paint has ended: grabbed until it holds more than one colour. A picture that
// stays flat is handed back all the same and then fails the caller's checks.
QImage grabPainted(WId window)
{
    QImage shot;
    (void)QTest::qWaitFor(
        [&] {
            shot = QGuiApplication::primaryScreen()->grabWindow(window).toImage();
            return !shot.isNull() && hasMoreThanOneColour(shot);
        },
        10000);
    return shot;
}

// What a crash leaves beside the project: the lock of a process that has ended, and an auto-save copy newer than
// the file. The copy's path, or empty when it could not be made.
QString leaveAsCrashed(const QString& project)
{
    const QFileInfo info(project);
    const QString copy =
        info.dir().filePath(QStringLiteral("Auto-Save/%1 auto-save 1.%2").arg(info.completeBaseName(), info.suffix()));
    QProcess ended;
    ended.start(QStringLiteral("true"), {});
    if (!ended.waitForFinished(10000) || !QDir().mkpath(QFileInfo(copy).absolutePath()) || !QFile::copy(project, copy))
        return QString();
    QFile lock(project + QStringLiteral(".lock"));
    if (!lock.open(QIODevice::WriteOnly) || lock.write(QByteArray::number(ended.processId()) + "\n") < 0)
        return QString();
    QFile older(project);
    const QDateTime now = QDateTime::currentDateTime();
    if (!older.open(QIODevice::ReadWrite) || !older.setFileTime(now.addSecs(-600), QFileDevice::FileModificationTime))
        return QString();
    return copy;
}

// The auto-save copy beside the project whose text holds the marker; empty when none does.
QString copyHolding(const QString& project, const QByteArray& marker)
{
    const QDir copies(QFileInfo(project).dir().filePath(QStringLiteral("Auto-Save")));
    for (const QFileInfo& copy : copies.entryInfoList({QStringLiteral("*.qvfray")}, QDir::Files)) {
        QFile file(copy.absoluteFilePath());
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(marker))
            return copy.absoluteFilePath();
    }
    return QString();
}

// Starts the program on the project, adds a folder (Ctrl+Alt+Shift+N), opens the Open Project dialog (Ctrl+O) and
// sends SIGTERM. The auto-save copy holding the new folder, or empty after a failure, which is told.
QString endWithTerminate(const QString& program, const QString& project, const QProcessEnvironment& variables)
{
    QProcess frayline;
    frayline.setProcessEnvironment(variables);
    frayline.setProcessChannelMode(QProcess::ForwardedChannels);
    frayline.start(program, {project});
    if (!frayline.waitForStarted(10000)) {
        fail("the program did not start:", program);
        return QString();
    }
    const auto failed = [&frayline](const char* what, const QString& detail = QString()) {
        frayline.kill();
        frayline.waitForFinished();
        fail(what, detail);
        return QString();
    };
    const QString name = QFileInfo(project).completeBaseName();
    const QString window = windowNamed(name + QStringLiteral(" – Quorvane Frayline"));
    // Keys sent before the first paint has ended may come before the window takes them.
    if (window.isEmpty() || grabPainted(window.toULongLong()).isNull() ||
        !pressKeys(window, QStringLiteral("ctrl+alt+shift+n")))
        return failed("no window to edit in for", project);
    // The title is read as a pattern: its star is escaped.
    const QString edited = windowNamed(name + QStringLiteral("\\* – Quorvane Frayline"));
    if (edited.isEmpty() || !pressKeys(edited, QStringLiteral("ctrl+o")))
        return failed("the new folder did not modify", project);
    if (windowNamed(QStringLiteral("Open Project")).isEmpty())
        return failed("no Open Project dialog");

    ::kill(pid_t(frayline.processId()), SIGTERM);
    if (!frayline.waitForFinished(30000))
        return failed("SIGTERM did not end the program");
    if (frayline.exitStatus() != QProcess::NormalExit || frayline.exitCode() != 0)
        return failed("SIGTERM did not end the program with code 0; exit code", QString::number(frayline.exitCode()));
    if (QFileInfo::exists(project + QStringLiteral(".lock"))) {
        fail("the lock was left behind:", project + QStringLiteral(".lock"));
        return QString();
    }
    const QString copy = copyHolding(project, "Untitled Folder");
    if (copy.isEmpty())
        fail("no auto-save copy holds the edit of", project);
    return copy;
}

// The window resized through the X server, grabbed once it has that size and its picture has stopped changing.
QImage grabResized(const QString& windowId, WId window, int width, int height)
{
    QProcess resize;
    resize.start(QStringLiteral("xdotool"), {QStringLiteral("windowsize"), QStringLiteral("--sync"), windowId,
                                             QString::number(width), QString::number(height)});
    if (!resize.waitForFinished(10000) || resize.exitCode() != 0)
        return QImage();
    QImage previous;
    QImage shot;
    (void)QTest::qWaitFor(
        [&] {
            previous = shot;
            shot = QGuiApplication::primaryScreen()->grabWindow(window).toImage();
            return shot.size() == QSize(width, height) && shot == previous;
        },
        10000);
    return shot.size() == QSize(width, height) ? shot : QImage();
}

// 1440 x 900 as started, then the sizes a user tries, then back: each picture beside the output.
QString saveSizeSequence(const QString& windowId, WId window, const QString& output)
{
    struct Step
    {
        int width;
        int height;
        const char* name;
    };
    const Step steps[] = {{1440, 900, "start"}, {1024, 640, "step1"}, {1920, 1080, "step2"}, {1440, 900, "step3"}};
    const QDir folder = QFileInfo(output).absoluteDir();
    for (const Step& step : steps) {
        const QImage shot = grabResized(windowId, window, step.width, step.height);
        const QString name =
            QStringLiteral("window-size-%1x%2-%3.png").arg(step.width).arg(step.height).arg(QLatin1String(step.name));
        if (shot.isNull() || !shot.save(folder.filePath(name)))
            return name;
        std::printf("main window shot: %s\n", qPrintable(folder.filePath(name)));
    }
    return QString();
}

int run(const QString& program, const QString& project, const QString& output, bool crashed, bool terminated,
        bool sizes)
{
    qv::test::TempEnvironment environment;
    if (!environment.isValid())
        return fail("no private environment");
    // A copy in the private folder: the program is stopped from outside and would leave its lock beside the project.
    const QString copy = QDir(environment.root()).filePath(QFileInfo(project).fileName());
    if (!QFile::copy(project, copy))
        return fail("could not copy", project);
    QString autosaveCopy = crashed ? leaveAsCrashed(copy) : QString();
    if (crashed && autosaveCopy.isEmpty())
        return fail("could not leave the project as a crash does", copy);
    QProcessEnvironment variables = environment.processEnvironment();
    variables.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    if (terminated) {
        autosaveCopy = endWithTerminate(program, copy, variables);
        if (autosaveCopy.isEmpty())
            return 1;
        if (const QString missing = missingWindowSettings(environment.settingsFolder()); !missing.isEmpty())
            return fail("SIGTERM did not store the window state:", missing);
    }
    // Both leave work that the start offers back first.
    const bool offered = crashed || terminated;

    QProcess frayline;
    frayline.setProcessEnvironment(variables);
    frayline.setProcessChannelMode(QProcess::ForwardedChannels);
    frayline.start(program, {copy});
    if (!frayline.waitForStarted(10000))
        return fail("the program did not start:", program);
    const auto stop = [&frayline] {
        if (frayline.state() != QProcess::NotRunning) {
            frayline.kill();
            frayline.waitForFinished();
        }
    };

    QImage shot;
    if (offered) {
        const QString offer = windowNamed(QStringLiteral("Recover Unsaved Work"));
        bool ok = false;
        const WId dialog = offer.toULongLong(&ok);
        if (!ok) {
            stop();
            return fail("no recovery offer for", copy);
        }
        shot = grabPainted(dialog);
        if (!pressKeys(offer, QStringLiteral("Escape"))) {
            stop();
            return fail("Escape did not reach the recovery offer");
        }
    }

    const QString title = QFileInfo(project).completeBaseName() + QStringLiteral(" – Quorvane Frayline");
    const QString id = windowNamed(title);
    if (id.isEmpty()) {
        stop();
        return fail("no window named", title);
    }
    bool ok = false;
    const WId window = id.toULongLong(&ok);
    if (ok && !offered)
        shot = grabPainted(window);
    QString sizeFailure;
    if (ok && sizes) {
        QDir().mkpath(QFileInfo(output).absolutePath());
        sizeFailure = saveSizeSequence(id, window, output);
    }
    const bool closed = ok && closeWithKeyboard(frayline, id);
    stop();
    if (!closed)
        return fail("Ctrl+Q did not end the program with code 0; exit code", QString::number(frayline.exitCode()));
    if (const QString missing = missingWindowSettings(environment.settingsFolder()); !missing.isEmpty())
        return fail("the window did not store its state:", missing);
    if (offered && !QFileInfo::exists(autosaveCopy))
        return fail("the auto-save copy is gone:", autosaveCopy);

    if (!ok || shot.isNull())
        return fail("could not grab window", id);
    if (!sizeFailure.isEmpty())
        return fail("could not resize and grab", sizeFailure);
    QDir().mkpath(QFileInfo(output).absolutePath());
    if (!shot.save(output))
        return fail("could not write", output);
    if (!offered && shot.size() != QSize(1440, 900))
        return fail("the window is not 1440x900 but", QStringLiteral("%1x%2").arg(shot.width()).arg(shot.height()));
    if (!hasMoreThanOneColour(shot))
        return fail("the window shows one flat colour");
    std::printf("main window shot: %s\n", qPrintable(output));
    return 0;
}

} // namespace main_window_shot

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    const QString mode = arguments.value(4);
    const bool crashed = mode == QLatin1String("crashed");
    const bool terminated = mode == QLatin1String("terminated");
    const bool sizes = mode == QLatin1String("sizes");
    if (arguments.size() != 4 && !(arguments.size() == 5 && (crashed || terminated || sizes)))
        return main_window_shot::fail("arguments: program project output [crashed|terminated|sizes]");
    return main_window_shot::run(arguments.at(1), arguments.at(2), arguments.at(3), crashed, terminated, sizes);
}
