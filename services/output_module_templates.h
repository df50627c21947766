// Output-module templates: the eight built in and those the user saved, one JSON file each in "OutputModules" of
// the application data folder. Nothing is cached: every call reads the folder again.
#pragma once

#include <QString>
#include <QStringList>

namespace qv::services {

struct OutputModule;

QStringList builtInOutputModuleTemplateNames();
// Base names of the *.json files in the folder, sorted ignoring case.
QStringList savedOutputModuleTemplateNames();
// Built-in names, then saved ones; a saved name may repeat a built-in one in another case.
QStringList outputModuleTemplateNames();

// A built-in name (exact case) or a saved template under the name given; false leaves module untouched and, for a
// file that cannot be read or is not a module, sets *error to "file: reason".
bool outputModuleTemplate(const QString& name, OutputModule& module, QString* error = nullptr);
// Replaces a saved template of that name; the old file survives any failure.
bool saveOutputModuleTemplate(const QString& name, const OutputModule& module, QString* error = nullptr);

QString outputModuleTemplateFolder();

} // namespace qv::services
