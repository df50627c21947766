/*
 * Builds MCP tool results and reads them back. toolResult wraps one text item and sets the error
 * flag only when asked. resultText, resultIsError and resultValue take a result apart again, so a
 * tool's answer can be nested inside another answer.
 */
#include "headless/mcp_results.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace qv::headless {

QJsonObject textContent(const QString& text)
{
    return QJsonObject{{QStringLiteral("type"), QStringLiteral("text")}, {QStringLiteral("text"), text}};
}

QJsonObject toolResult(const QString& text, bool isError)
{
    QJsonObject result{{QStringLiteral("content"), QJsonArray{textContent(text)}}};
    if (isError)
        result.insert(QStringLiteral("isError"), true);
    return result;
}

QString jsonText(const QJsonObject& object)
{
    // Qt's indented output ends in a line feed; trimmed removes it.
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Indented)).trimmed();
}

QString resultText(const QJsonObject& toolResult)
{
    QStringList texts;
    // Items whose type is not "text" add nothing, so a result with no text items yields an empty
    // string.
    for (const QJsonValue& item : toolResult.value(QLatin1String("content")).toArray()) {
        const QJsonObject content = item.toObject();
        if (content.value(QLatin1String("type")).toString() == QLatin1String("text"))
            texts.append(content.value(QLatin1String("text")).toString());
    }
    return texts.join(QLatin1Char('\n'));
}

bool resultIsError(const QJsonObject& toolResult)
{
    return toolResult.value(QLatin1String("isError")).toBool(false);
}

QJsonValue resultValue(const QString& text)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    // Only an object is taken. "{\"a\": 1}" becomes an object, while "[1]" or text that does not
    // parse comes back as the plain string.
    if (error.error == QJsonParseError::NoError && document.isObject())
        return document.object();
    return text;
}

} // namespace qv::headless
