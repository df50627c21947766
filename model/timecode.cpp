#include "model/timecode.h"

#include <QLatin1Char>
#include <QList>
#include <QString>

#include <algorithm>
#include <cmath>
#include <limits>

namespace qv::model {

namespace {

// Keeps double-to-integer conversions defined for NaN, infinities and values beyond the 64-bit range.
qint64 toInt64(double value)
{
    constexpr double limit = 9.0e18;
    if (std::isnan(value))
        return 0;
    return qint64(std::clamp(value, -limit, limit));
}

int toInt(double value)
{
    if (std::isnan(value))
        return 0;
    return int(std::clamp(value, double(std::numeric_limits<int>::min()), double(std::numeric_limits<int>::max())));
}

bool isUsable(const FrameRate& rate)
{
    return rate.numerator > 0 && rate.denominator > 0;
}

// Frames in one timecode second. Rates below half a frame per second would round to none and divide by zero.
qint64 nominalFps(const FrameRate& rate)
{
    return std::max<qint64>(1, std::llround(double(rate.numerator) / double(rate.denominator)));
}

} // namespace

FrameRate frameRateFromNumber(double x)
{
    struct Broadcast
    {
        double rate;
        int numerator;
        int denominator;
    };
    static constexpr Broadcast broadcast[] = {
        {23.976, 24000, 1001}, {29.97, 30000, 1001},   {59.94, 60000, 1001},
        {47.952, 48000, 1001}, {119.88, 120000, 1001},
    };
    for (const Broadcast& b : broadcast) {
        if (std::abs(x - b.rate) < 0.005)
            return FrameRate{b.numerator, b.denominator};
    }
    const double whole = std::round(x);
    if (std::abs(x - whole) < 1e-6 && whole >= 1)
        return FrameRate{toInt(whole), 1};
    return FrameRate{toInt(std::round(x * 1000)), 1000};
}

QString formatTimecode(double time, const FrameRate& rate, double offset)
{
    const FrameRate usable = isUsable(rate) ? rate : FrameRate{1, 1};
    const double total = time + offset;
    // The small bias keeps times that lie exactly on a frame from flooring into the previous one.
    const qint64 frames = toInt64(std::floor(total * usable.numerator / usable.denominator + 1e-6));
    const qint64 n = frames < 0 ? -frames : frames;
    const qint64 fps = nominalFps(usable);
    const qint64 seconds = n / fps;
    const qint64 frame = n % fps;
    const qint64 hours = seconds / 3600;
    const qint64 minutes = seconds / 60 - hours * 60;
    const qint64 secs = seconds % 60;
    const QLatin1Char zero('0');
    return QStringLiteral("%1%2:%3:%4:%5")
        .arg(total < 0 ? QStringLiteral("-") : QString())
        .arg(hours)
        .arg(minutes, 2, 10, zero)
        .arg(secs, 2, 10, zero)
        .arg(frame, 2, 10, zero);
}

bool parseTimecode(const QString& text, const FrameRate& rate, double* seconds)
{
    if (!isUsable(rate))
        return false;
    QString body = text.trimmed();
    if (body.isEmpty())
        return false;
    const bool negative = body.startsWith(QLatin1Char('-'));
    if (negative)
        body.remove(0, 1);

    QList<qint64> fields;
    qsizetype partStart = 0;
    for (qsizetype i = 0; i <= body.size(); ++i) {
        const bool atEnd = i == body.size();
        if (!atEnd && body.at(i) != u':' && body.at(i) != u';' && body.at(i) != u'.')
            continue;
        if (fields.size() == 4)
            return false;
        bool ok = false;
        // QString's integer conversion ignores the locale.
        const qint64 value = QStringView(body).mid(partStart, i - partStart).toLongLong(&ok, 10);
        if (!ok || value < 0)
            return false;
        fields.append(value);
        partStart = i + 1;
    }
    while (fields.size() < 4)
        fields.prepend(0);

    // Counted in doubles: fields of any size stay defined, and ordinary timecodes are exact.
    const double fps = double(nominalFps(rate));
    double count = (double(fields[0]) * 3600 + double(fields[1]) * 60 + double(fields[2])) * fps + double(fields[3]);
    if (negative)
        count = -count;
    if (seconds)
        *seconds = count * rate.denominator / rate.numerator;
    return true;
}

} // namespace qv::model
