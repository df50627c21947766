#pragma once

// JSON literals and printers for tests that compare JSON answers.
#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <ostream>

namespace qv::test {

// A JSON text as a value; any JSON value is accepted, so a test can write "null", "3" or "[1, 2]".
inline QJsonValue jsonValue(const char* text)
{
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray("[") + text + "]");
    return document.array().at(0);
}

inline QJsonObject jsonObject(const char* text)
{
    return jsonValue(text).toObject();
}

inline QByteArray compactJson(const QJsonValue& value)
{
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return wrapped.mid(1, wrapped.size() - 2);
}

} // namespace qv::test

QT_BEGIN_NAMESPACE
inline void PrintTo(const QJsonValue& value, std::ostream* os)
{
    *os << qv::test::compactJson(value).toStdString();
}

inline void PrintTo(const QJsonObject& value, std::ostream* os)
{
    *os << qv::test::compactJson(value).toStdString();
}

inline void PrintTo(const QJsonArray& value, std::ostream* os)
{
    *os << qv::test::compactJson(value).toStdString();
}
QT_END_NAMESPACE
