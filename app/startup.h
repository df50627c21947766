// The start-up steps of the windowed program that come before and after its window: where settings live, the
// single-instance key, the command line handed on, and the first action once the event loop runs.
#pragma once

#include <QtContainerFwd>

#include <functional>

class QObject;
class QString;

namespace qv::ui {

// With FRAYLINE_SETTINGS_DIR set and not empty: settings become INI files in that folder (created when missing) and
// Qt's standard paths go to test mode. Before the application object exists. True when the mode is on.
bool useSettingsFolderFromEnvironment();

// USERNAME when set and not empty, else the login name of the effective user.
QString userName();
// "QuorvaneFrayline-" and the user name, with "-hermetic" in the settings-folder mode.
QString instanceKey(const QString& user, bool settingsFolderMode);

// Every argument after the program path that does not start with "-" and names an existing file or folder becomes
// its absolute path; the rest stay as they are.
QStringList absoluteArguments(QStringList arguments);
// The absolute path of the first argument after the program path that does not start with "-", has the project
// extension in any case and is an existing file; empty when there is none.
QString firstProjectArgument(const QStringList& arguments);

// On the first turn of the event loop, unless context is gone by then: openProject with the project path (which
// offers that project's own work left by a crash first), or offerRecovery when the path is empty.
void queueFirstAction(QObject* context, const QString& projectPath, std::function<void(const QString&)> openProject,
                      std::function<void()> offerRecovery);

} // namespace qv::ui
