/*
 * Gives a tool typed reads of its JSON arguments. Each read looks its key up and returns the
 * fallback when the key is absent. A value of the wrong type or outside its range is passed to
 * fail and also yields the fallback. fail keeps only the first message, so a tool can read every
 * key and then check ok() once. The model enum overloads share one template that turns a name's
 * position in a list into the enum value.
 */
#include "headless/arg_reader.h"

#include "headless/headless_text_p.h"
#include "headless/time_values.h"
#include "headless/tool_messages.h"
#include "model/file/json_reading.h"
#include "model/vocabulary.h"

#include <QJsonObject>
#include <QJsonValue>

#include <cmath>

namespace qv::headless {

// Only a reference is kept, so the arguments object must outlive the reader.
ArgReader::ArgReader(const QJsonObject& arguments) : m_arguments(arguments) {}

bool ArgReader::has(const char* key) const
{
    return m_arguments.contains(QLatin1String(key));
}

void ArgReader::fail(const QString& message)
{
    // Later refusals are dropped, so error() names the first bad key read.
    if (m_error.isEmpty())
        m_error = message;
}

bool ArgReader::readBool(const char* key, bool fallback)
{
    const auto it = m_arguments.constFind(QLatin1String(key));
    if (it == m_arguments.constEnd())
        return fallback;
    // Only JSON true and false pass; 1 and "true" are refused.
    if (!it->isBool()) {
        fail(headlessText("\"%1\" must be true or false.").arg(QLatin1String(key)));
        return fallback;
    }
    return it->toBool();
}

QString ArgReader::readText(const char* key, const QString& fallback)
{
    const auto it = m_arguments.constFind(QLatin1String(key));
    if (it == m_arguments.constEnd())
        return fallback;
    // A number is refused rather than turned into text.
    if (!it->isString()) {
        fail(headlessText("\"%1\" must be text.").arg(QLatin1String(key)));
        return fallback;
    }
    return it->toString();
}

QString ArgReader::readChoice(const char* key, const QStringList& choices, const QString& fallback)
{
    const auto it = m_arguments.constFind(QLatin1String(key));
    if (it == m_arguments.constEnd())
        return fallback;
    // Matched exactly and case-sensitively; a non-text value is refused with the same message.
    if (!it->isString() || !choices.contains(it->toString())) {
        fail(headlessText("\"%1\" must be one of: %2.").arg(QLatin1String(key), joinWithCommas(choices)));
        return fallback;
    }
    return it->toString();
}

qint64 ArgReader::readInt(const char* key, qint64 fallback, qint64 min, qint64 max)
{
    const auto it = m_arguments.constFind(QLatin1String(key));
    if (it == m_arguments.constEnd())
        return fallback;
    // A non-number yields NaN here, which fails the finiteness test below.
    const double x = it->toDouble(std::nan(""));
    // Compared as doubles before converting, so a huge value never reaches an out-of-range integer conversion.
    if (!it->isDouble() || !std::isfinite(x) || x != std::floor(x) || x < double(min) || x > double(max)) {
        fail(headlessText("\"%1\" must be a whole number from %2 to %3.")
                 .arg(QLatin1String(key), QString::number(min), QString::number(max)));
        return fallback;
    }
    // With min 0 and max 10, 3.0 gives 3, while 3.5, 11, "3" and null are refused.
    return qint64(x);
}

double ArgReader::readNumber(const char* key, double fallback, double min, double max)
{
    const auto it = m_arguments.constFind(QLatin1String(key));
    if (it == m_arguments.constEnd())
        return fallback;
    const double x = model::snapToBounds(it->toDouble(std::nan("")), min, max);
    // Checked after model::snapToBounds; NaN fails both comparisons, so non-numbers are refused
    // here too.
    if (!it->isDouble() || !(x >= min && x <= max)) {
        // Bounds are written out in full: the shortest form would print 100000 as 1e+05.
        fail(headlessText("\"%1\" must be a number from %2 to %3.")
                 .arg(QLatin1String(key), QString::number(min, 'g', 15), QString::number(max, 'g', 15)));
        return fallback;
    }
    return x;
}

double ArgReader::readTime(const char* key, const model::FrameRate& rate, double fallback)
{
    const auto it = m_arguments.constFind(QLatin1String(key));
    if (it == m_arguments.constEnd())
        return fallback;
    double seconds = fallback;
    QString message;
    // parseTime turns the value into seconds at rate; its message is wrapped with the key's name.
    if (!parseTime(*it, rate, &seconds, &message)) {
        fail(headlessText("\"%1\": %2.").arg(QLatin1String(key), message));
        return fallback;
    }
    return seconds;
}

bool ArgReader::readEnum(const char* key, const QStringList& names, int* value)
{
    // An absent key returns false without recording an error.
    if (!has(key))
        return false;
    const QString text = readText(key);
    // m_error holds the first failure of any read, so an earlier refusal of another key also makes
    // this return false.
    if (!m_error.isEmpty())
        return false;
    const qsizetype at = names.indexOf(text);
    if (at < 0) {
        fail(headlessText("\"%1\" must be one of: %2.").arg(QLatin1String(key), joinWithCommas(names)));
        return false;
    }
    // value may be null when the caller only tests that the name is valid.
    if (value)
        *value = int(at);
    return true;
}

namespace {

template <typename Enum> bool readNamedEnum(ArgReader& reader, const char* key, const QStringList& names, Enum* value)
{
    // The name's position is cast straight to Enum, so each names list has to follow its enum's
    // order.
    int index = 0;
    if (!reader.readEnum(key, names, &index))
        return false;
    if (value)
        *value = Enum(index);
    return true;
}

} // namespace

bool ArgReader::readEnum(const char* key, model::AutoOrient* value)
{
    return readNamedEnum(*this, key, model::autoOrientNames(), value);
}

bool ArgReader::readEnum(const char* key, model::BlendMode* value)
{
    return readNamedEnum(*this, key, model::blendModeNames(), value);
}

bool ArgReader::readEnum(const char* key, model::Quality* value)
{
    return readNamedEnum(*this, key, model::qualityNames(), value);
}

bool ArgReader::readEnum(const char* key, model::TrackMatteType* value)
{
    return readNamedEnum(*this, key, model::trackMatteTypeNames(), value);
}

} // namespace qv::headless
