/*
 * Opens the project file named on a console command line. openProjectArgument checks that the file
 * exists and then asks the session's open_project tool to open it, printing the reason when either
 * step fails. openOrStartProject builds on it. For an existing file it also prints the lock
 * warning from the session's services. For a path with no file yet, it records the path in the
 * session and opens nothing.
 */
#include "headless/console_project.h"

#include "headless/console_io.h"
#include "headless/headless_text_p.h"
#include "headless/session.h"
#include "services/session.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonObject>

namespace qv::headless {

bool openProjectArgument(Session& session, const QString& path)
{
    // A missing file gets this message of its own before the session is asked to open anything.
    if (!QFileInfo::exists(path)) {
        printError(headlessText("There is no project at %1").arg(QDir::toNativeSeparators(path)));
        return false;
    }
    const Session::Result opened =
        session.call(QStringLiteral("open_project"), QJsonObject{{QStringLiteral("path"), path}});
    if (!opened.ok()) {
        printError(opened.error);
        return false;
    }
    return true;
}

bool openOrStartProject(Session& session, const QString& path)
{
    if (path.isEmpty())
        return true;
    if (QFileInfo::exists(path)) {
        if (!openProjectArgument(session, path))
            return false;
        // A script or client that goes on to save is told at once that another program has the file open too.
        const QString warning = session.services()->lockWarning();
        if (!warning.isEmpty())
            printError(warning);
        return true;
    }
    session.setPendingPath(path);
    printError(headlessText("%1 does not exist yet: starting a new project; save_project will write it there.")
                   .arg(QDir::toNativeSeparators(path)));
    return true;
}

} // namespace qv::headless
