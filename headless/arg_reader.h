// Typed reads of a tool's JSON arguments that keep the first error.
#pragma once

#include "model/frame_rate.h"

#include <QString>
#include <QStringList>

class QJsonObject;
class QJsonValue;

namespace qv::model {
enum AutoOrient : int;
enum BlendMode : int;
enum Quality : int;
enum TrackMatteType : int;
} // namespace qv::model

namespace qv::headless {

// Every read gives the default for an absent key and for a refused value; only the first refusal is kept, so a
// tool reads all its arguments and then fails with error(). JSON null is a value like any other, and refused.
class ArgReader
{
public:
    explicit ArgReader(const QJsonObject& arguments);

    const QString& error() const { return m_error; }
    bool ok() const { return m_error.isEmpty(); }
    bool has(const char* key) const;

    bool readBool(const char* key, bool fallback);
    QString readText(const char* key, const QString& fallback = QString());
    QString readChoice(const char* key, const QStringList& choices, const QString& fallback = QString());
    qint64 readInt(const char* key, qint64 fallback, qint64 min, qint64 max);
    double readNumber(const char* key, double fallback, double min, double max);
    double readTime(const char* key, const model::FrameRate& rate, double fallback);

    // True when the key is present and its text is one of the names; *value is then the name's position.
    bool readEnum(const char* key, const QStringList& names, int* value);
    bool readEnum(const char* key, model::AutoOrient* value);
    bool readEnum(const char* key, model::BlendMode* value);
    bool readEnum(const char* key, model::Quality* value);
    bool readEnum(const char* key, model::TrackMatteType* value);

    // Records a message of the tool's own when none is recorded yet.
    void fail(const QString& message);

private:
    const QJsonObject& m_arguments;
    QString m_error;
};

} // namespace qv::headless
