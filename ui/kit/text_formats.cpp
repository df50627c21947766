/*
 * Builds short display strings from sizes, durations, frame rates, timecodes, counts and project
 * item types. The size, frame-rate and item-kind texts go through QCoreApplication::translate in
 * the "qv::ui" context, so their units and words can be translated. The functions share no state
 * and none calls another here. timecodeText leaves the timecode layout to model::formatTimecode
 * and only swaps in a usable rate first.
 */
#include "ui/kit/text_formats.h"

#include "model/frame_rate.h"
#include "model/item.h"
#include "model/timecode.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>

namespace qv::ui {

QString formatByteSize(qint64 bytes)
{
    // Uses binary units (1 MB = 1048576 bytes), so 1572864 bytes gives 1.5 and then "1.5 MB".
    const double megabytes = double(bytes) / 1048576.0;
    // From 1024 MB up the text is in GB with two decimals: 1610612736 bytes is 1536 MB, which
    // gives "1.50 GB".
    if (megabytes >= 1024.0)
        return QCoreApplication::translate("qv::ui", "%1 GB").arg(QString::number(megabytes / 1024.0, 'f', 2));
    // Below 100 MB one decimal is kept, and from 100 MB up none, so 150 MB prints as "150 MB".
    if (megabytes >= 1.0)
        return QCoreApplication::translate("qv::ui", "%1 MB")
            .arg(QString::number(megabytes, 'f', megabytes < 100.0 ? 1 : 0));
    // Anything under 1 MB, negative sizes included, is printed as whole kilobytes: 524288 bytes
    // gives "512 KB".
    return QCoreApplication::translate("qv::ui", "%1 KB").arg(QString::number(double(bytes) / 1024.0, 'f', 0));
}

QString formatDuration(double seconds)
{
    // A double past qint64's range does not convert; no real duration comes near this.
    constexpr double kLongest = 1e15;
    const double rounded = std::round(seconds);
    // Any value that rounds below 1 becomes 0, including negatives and NaN, since a NaN comparison
    // is false. The cap keeps the conversion to qint64 defined.
    const qint64 total = rounded >= 1.0 ? qint64(std::min(rounded, kLongest)) : 0;
    const qint64 hours = total / 3600;
    const qint64 minutes = (total / 60) % 60;
    const qint64 rest = total % 60;
    const QLatin1Char zero('0');
    // Without hours, the minutes are total / 60 with no modulo: 245 s gives "4:05". With hours,
    // 43389 s gives 12 h, 3 min and 9 s, which prints as "12:03:09".
    if (hours == 0)
        return QStringLiteral("%1:%2").arg(total / 60).arg(rest, 2, 10, zero);
    return QStringLiteral("%1:%2:%3").arg(hours).arg(minutes, 2, 10, zero).arg(rest, 2, 10, zero);
}

QString formatFrameRate(const model::FrameRate& rate)
{
    QString number;
    if (rate.denominator == 1) {
        number = QString::number(rate.numerator);
    } else {
        // Prints three decimals and then trims trailing zeros and a bare point: 30000/1001 gives
        // "29.970", which becomes "29.97", and 25/2 gives "12.500", which becomes "12.5". The
        // check for a point keeps zeros in text that has none.
        number = QString::number(double(rate.numerator) / double(rate.denominator), 'f', 3);
        if (number.contains(QLatin1Char('.'))) {
            while (number.endsWith(QLatin1Char('0')))
                number.chop(1);
            if (number.endsWith(QLatin1Char('.')))
                number.chop(1);
        }
    }
    return QCoreApplication::translate("qv::ui", "%1 fps").arg(number);
}

QString timecodeText(double seconds, const model::FrameRate& rate)
{
    // A numerator or denominator below 1 falls back to 30/1, so formatTimecode never gets a zero
    // or negative rate.
    const model::FrameRate used = rate.numerator < 1 || rate.denominator < 1 ? model::FrameRate{30, 1} : rate;
    return model::formatTimecode(seconds, used);
}

QString countText(qint64 n, const QString& singular, const QString& plural)
{
    // Only n == 1 picks the singular, so 0 and negative counts use the plural; arg(n) fills %1.
    return (n == 1 ? singular : plural).arg(n);
}

QString itemIconName(const model::Item& item)
{
    switch (item.type) {
    case model::ItemTypeFolder:
        return QStringLiteral("folder");
    case model::ItemTypeSolid:
        return QStringLiteral("solid");
    case model::ItemTypeComposition:
        return QStringLiteral("comp");
    case model::ItemTypeFootage:
        // A missing footage gets the missing icon whatever its kind. A kind not listed here, and
        // any item type not listed here, ends as the still icon.
        if (item.footage.missing)
            return QStringLiteral("footage-missing");
        switch (item.footage.kind) {
        case model::FootageKindVideo:
            return QStringLiteral("footage-video");
        case model::FootageKindSequence:
            return QStringLiteral("footage-sequence");
        case model::FootageKindAudio:
            return QStringLiteral("footage-audio");
        default:
            return QStringLiteral("footage-still");
        }
    }
    return QStringLiteral("footage-still");
}

QString itemKindName(const model::Item& item)
{
    switch (item.type) {
    case model::ItemTypeFolder:
        return QCoreApplication::translate("qv::ui", "Folder");
    case model::ItemTypeComposition:
        return QCoreApplication::translate("qv::ui", "Composition");
    case model::ItemTypeSolid:
        return QCoreApplication::translate("qv::ui", "Solid");
    case model::ItemTypeFootage:
        // A missing footage still gets its kind name. A kind not listed here leaves the switch and
        // returns the empty string.
        switch (item.footage.kind) {
        case model::FootageKindVideo:
            return QCoreApplication::translate("qv::ui", "Video");
        case model::FootageKindStill:
            return QCoreApplication::translate("qv::ui", "Still");
        case model::FootageKindSequence:
            return QCoreApplication::translate("qv::ui", "Sequence");
        case model::FootageKindAudio:
            return QCoreApplication::translate("qv::ui", "Audio");
        }
        break;
    }
    return QString();
}

QString escapeMnemonics(const QString& text)
{
    QString escaped = text;
    // Works on a copy so the argument stays unchanged: "R&D" gives "R&&D".
    return escaped.replace(QLatin1Char('&'), QLatin1String("&&"));
}

} // namespace qv::ui
