// The catalogue of the console program's tools: names, descriptions, arguments, batch steps and the argument check.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class QJsonObject;

namespace qv::headless {

struct ToolArgSpec
{
    QString name;
    // JSON-schema type words joined by "|"; empty when any JSON value is accepted.
    QString type;
    bool required = false;
    QString description;
    // The element type of an argument whose type includes "array"; empty for any.
    QString itemType;
};

struct ToolSpec
{
    QString name;
    QString description;
    QList<ToolArgSpec> arguments;
    bool batchable = false;

    QStringList argumentNames() const;
    QStringList requiredNames() const;
};

// Built once, never changed; safe to read from any thread. Its order is the order of every tool list.
const QList<ToolSpec>& toolCatalogue();
// Exact, case-sensitive; null when there is no such tool.
const ToolSpec* findTool(const QString& name);
// The tools a batch may run, in catalogue order.
QStringList batchStepTools();
QJsonObject toolInputSchema(const ToolSpec& tool);

// Empty when the call may proceed; else the complete message (unknown tool, unknown key, missing argument).
QString checkToolArguments(const QString& tool, const QJsonObject& arguments);

} // namespace qv::headless
