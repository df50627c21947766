#pragma once

// The per-user runtime folder for a program started where XDG_RUNTIME_DIR is unset (servers, CI, cron, containers).
// Left unset, Qt falls back to a private folder of its own and says so with a warning on standard error, which is no
// message of the program's. Naming that same folder in the environment beforehand keeps Qt's choice and its checks.

class QString;

namespace qv::core {

// The folder Qt falls back to: "runtime-" and the login name of the effective user in the temporary folder.
QString fallbackRuntimeDirectory();

// True when path is a private runtime folder: created here with mode 0700 when absent; otherwise a real folder, no
// symlink, owned by the effective user, with no access for anyone else. The checks Qt makes of such a folder.
bool makePrivateRuntimeDirectory(const QString& path);

// Before the application object and any thread exist: when XDG_RUNTIME_DIR is unset or empty and the fallback folder
// passes makePrivateRuntimeDirectory, sets the variable to it. Otherwise leaves the environment alone, so Qt reports
// what is wrong. True when the variable names a folder afterwards.
bool provideRuntimeDirectory();

} // namespace qv::core
