// The console program's command line: the help text, option taking and the MCP registration path.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace qv::headless {

// The help text of the console program, ending in the line that registers this
// executable with an MCP client.
QString usageText();

// The text as one POSIX shell word: inside single quotes, each ' written as '\''. Double quotes would let
// $, ` and \ in a folder name change the pasted command.
QString shellQuoted(const QString& text);

// Takes the first `name` and the argument after it out of `args`. A trailing `name`
// without a value sets *missingValue and stays in the list.
std::optional<QString> takeOption(QStringList& args, const QString& name, bool* missingValue);

// The executable an MCP client should start: an installed frayline-cli beside this
// program's folder when there is one, else the running executable.
QString registrationPath(const QString& applicationDir, const QString& applicationFile);

} // namespace qv::headless
