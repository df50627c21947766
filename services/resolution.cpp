/*
 * Maps the Resolution enum to names, scale factors and divisors, and sizes frames by whole-number
 * division. kResolutions is indexed by the enum value, so its rows must stay in enum order.
 * dividedSize does the rounding that scaledSize and coveringDivisor share. autoResolution picks a
 * level from how small the view is against the composition.
 */
#include "services/resolution.h"

#include <QSize>
#include <QString>

#include <algorithm>
#include <array>

namespace qv::services {

namespace {

struct ResolutionEntry
{
    const char* name;
    double scale;
};

// Row i belongs to Resolution(i): resolutionName and resolutionScale index by the enum, and
// resolutionFromName turns a row's position back into the enum.
constexpr std::array<ResolutionEntry, 5> kResolutions{{
    {"auto", 1.0},
    {"full", 1.0},
    {"half", 0.5},
    {"third", 1.0 / 3.0},
    {"quarter", 0.25},
}};

// Guards the array index against ints cast to Resolution outside the five values.
bool isKnown(Resolution resolution)
{
    return resolution >= ResolutionAuto && resolution <= ResolutionQuarter;
}

} // namespace

QString resolutionName(Resolution resolution)
{
    return QString::fromLatin1(kResolutions[isKnown(resolution) ? resolution : ResolutionFull].name);
}

bool resolutionFromName(const QString& name, Resolution* resolution)
{
    for (int i = 0; i < int(kResolutions.size()); ++i) {
        if (name == QLatin1String(kResolutions[i].name)) {
            if (resolution)
                *resolution = Resolution(i);
            return true;
        }
    }
    return false;
}

double resolutionScale(Resolution resolution)
{
    return isKnown(resolution) ? kResolutions[resolution].scale : 1.0;
}

QSize scaledSize(const QSize& size, Resolution resolution)
{
    return dividedSize(size, resolutionDivisor(resolution));
}

int resolutionDivisor(Resolution resolution)
{
    switch (resolution) {
    case ResolutionHalf:
        return 2;
    case ResolutionThird:
        return 3;
    case ResolutionQuarter:
        return 4;
    default:
        return 1;
    }
}

QSize dividedSize(const QSize& size, int divisor)
{
    // A divisor of 0 or less is treated as 1, and one above 64 as 64.
    const qint64 d = std::clamp(divisor, 1, kMaxResolutionDivisor);
    // In whole numbers, so 1920 / 3 stays 640 with no float error to round up.
    const auto side = [d](int length) { return int(std::max<qint64>((qint64(length) + d - 1) / d, 1)); };
    return QSize(side(size.width()), side(size.height()));
}

int coveringDivisor(const QSize& size, const QSize& target, int finest)
{
    finest = std::clamp(finest, 1, kMaxResolutionDivisor);
    // Tries the coarsest divisor first and returns the first that covers: 1920x1080 for a 500x300
    // target fails down to 4 (480x270) and returns 3 (640x360).
    for (int divisor = kMaxResolutionDivisor; divisor > finest; --divisor) {
        const QSize divided = dividedSize(size, divisor);
        if (divided.width() >= target.width() && divided.height() >= target.height())
            return divisor;
    }
    return finest;
}

Resolution autoResolution(const QSize& compositionSize, const QSize& targetSize)
{
    if (!targetSize.isValid() || targetSize.isEmpty() || compositionSize.isEmpty())
        return ResolutionFull;
    // The smaller ratio wins, since both sides must fit: 1920x1080 in a 960x600 view gives
    // min(0.5, 0.56) = 0.5, which is half.
    const double ratio = std::min(double(targetSize.height()) / compositionSize.height(),
                                  double(targetSize.width()) / compositionSize.width());
    // Just above 1/2, 1/3 and 1/4, so a view at exactly half size renders at half resolution.
    if (ratio > 0.500000001)
        return ResolutionFull;
    if (ratio > 0.33333333433333334)
        return ResolutionHalf;
    if (ratio > 0.250000001)
        return ResolutionThird;
    return ResolutionQuarter;
}

} // namespace qv::services
