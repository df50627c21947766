// Opening the project named on a console command line.
#pragma once

class QString;

namespace qv::headless {

class Session;

// Opens the existing project file at path; prints why not and gives false when there is none or it cannot be opened.
bool openProjectArgument(Session& session, const QString& path);

// Like openProjectArgument for an existing file. An empty path keeps the session's new project; a path where no file
// is yet becomes the target of a later save_project without "path".
bool openOrStartProject(Session& session, const QString& path);

} // namespace qv::headless
