// MCP tool results: building them, and reading their text and error flag.
#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

namespace qv::headless {

// {"content": [text item]}, with "isError": true only when isError is set.
QJsonObject toolResult(const QString& text, bool isError);
// {"type": "text", "text": text}.
QJsonObject textContent(const QString& text);
// Indented JSON (four blanks per level, keys in ascending order), surrounding white space trimmed.
QString jsonText(const QJsonObject& object);
// The texts of every text item of "content", joined by line feeds; image items are skipped.
QString resultText(const QJsonObject& toolResult);
// "isError", false when absent.
bool resultIsError(const QJsonObject& toolResult);
// A result text as an answer member: the object when the text is a JSON object, else the text itself.
QJsonValue resultValue(const QString& text);

} // namespace qv::headless
