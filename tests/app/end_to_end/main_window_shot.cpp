// Starts the windowed program on a project under a real X server, waits for its window by title, grabs it into a
// picture and checks its size and that it shows more than one flat colour; then closes it with Ctrl+Q as a user
// would and checks that it ended with code 0 and stored its window and workspace in its settings.
// Arguments: the program, the project, the output picture.
#include "support/temp_environment.h"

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

// Ctrl+Q to the focused window; true when the program then ended by itself with code 0.
bool closeWithKeyboard(QProcess& frayline, const QString& windowId)
{
    QProcess focus;
    focus.start(QStringLiteral("xdotool"), {QStringLiteral("windowfocus"), QStringLiteral("--sync"), windowId});
    if (!focus.waitForFinished(10000) || focus.exitCode() != 0)
        return false;
    QProcess key;
    key.start(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+q")});
    if (!key.waitForFinished(10000) || key.exitCode() != 0)
        return false;
    return frayline.waitForFinished(30000) && frayline.exitStatus() == QProcess::NormalExit && frayline.exitCode() == 0;
}

int run(const QString& program, const QString& project, const QString& output)
{
    qv::test::TempEnvironment environment;
    if (!environment.isValid())
        return fail("no private environment");
    // A copy in the private folder: the program is stopped from outside and would leave its lock beside the project.
    const QString copy = QDir(environment.root()).filePath(QFileInfo(project).fileName());
    if (!QFile::copy(project, copy))
        return fail("could not copy", project);
    QProcessEnvironment variables = environment.processEnvironment();
    variables.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));

    QProcess frayline;
    frayline.setProcessEnvironment(variables);
    frayline.setProcessChannelMode(QProcess::ForwardedChannels);
    frayline.start(program, {copy});
    if (!frayline.waitForStarted(10000))
        return fail("the program did not start:", program);

    const QString title = QFileInfo(project).completeBaseName() + QStringLiteral(" – Quorvane Frayline");
    QProcess search;
    search.start(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--sync"),
                                             QStringLiteral("--name"), QStringLiteral("^%1$").arg(title)});
    const bool found = search.waitForFinished(60000) && search.exitCode() == 0;
    if (!found) {
        search.kill();
        search.waitForFinished();
        frayline.kill();
        frayline.waitForFinished();
        return fail("no window named", title);
    }
    const QString id = QString::fromLocal8Bit(search.readAllStandardOutput()).split(QLatin1Char('\n')).value(0);
    bool ok = false;
    const WId window = id.trimmed().toULongLong(&ok);

    // The window is mapped before its first paint ends: grab until the picture holds more than one colour.
    QImage shot;
    // A picture that stays flat is saved all the same and then fails the checks below.
    if (ok) {
        (void)QTest::qWaitFor(
            [&] {
                shot = QGuiApplication::primaryScreen()->grabWindow(window).toImage();
                return !shot.isNull() && hasMoreThanOneColour(shot);
            },
            10000);
    }
    const bool closed = ok && closeWithKeyboard(frayline, id.trimmed());
    if (frayline.state() != QProcess::NotRunning) {
        frayline.kill();
        frayline.waitForFinished();
    }
    if (!closed)
        return fail("Ctrl+Q did not end the program with code 0; exit code", QString::number(frayline.exitCode()));
    if (const QString missing = missingWindowSettings(environment.settingsFolder()); !missing.isEmpty())
        return fail("the window did not store its state:", missing);

    if (!ok || shot.isNull())
        return fail("could not grab window", id);
    QDir().mkpath(QFileInfo(output).absolutePath());
    if (!shot.save(output))
        return fail("could not write", output);
    if (shot.size() != QSize(1440, 900))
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
    if (arguments.size() != 4)
        return main_window_shot::fail("arguments: program project output");
    return main_window_shot::run(arguments.at(1), arguments.at(2), arguments.at(3));
}
