#pragma once

// JSON texts and reports for the tests of the model's file reading and writing.
#include "model/file/json_reading.h"
#include "support/json_checks.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

#include <string>

namespace qv::test {

// A JSON object written as text; text that does not parse fails the test.
inline QJsonObject parseJsonObject(const char* text)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray(text), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << text;
    return document.object();
}

// The compact text of a value, to compare with a literal or print in a failure.
inline std::string compactJsonText(const QJsonValue& value)
{
    return compactJson(value).toStdString();
}

// A reporter with its own message list. Not copyable: the reporter points at the list.
struct ReadLog
{
    explicit ReadLog(model::Strictness strictness = model::Strictness::Lenient)
    {
        reporter.messages = &messages;
        reporter.strictness = strictness;
    }

    ReadLog(const ReadLog&) = delete;
    ReadLog& operator=(const ReadLog&) = delete;

    std::string lines() const { return QStringList(messages).join(QLatin1Char('\n')).toStdString(); }

    QList<QString> messages;
    model::Reporter reporter;
};

} // namespace qv::test
