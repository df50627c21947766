#include "services/resolution.h"

#include <QSize>
#include <QString>

#include <algorithm>
#include <array>
#include <cmath>

namespace qv::services {

namespace {

struct ResolutionEntry
{
    const char* name;
    double scale;
};

constexpr std::array<ResolutionEntry, 5> kResolutions{{
    {"auto", 1.0},
    {"full", 1.0},
    {"half", 0.5},
    {"third", 1.0 / 3.0},
    {"quarter", 0.25},
}};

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
    const double scale = resolutionScale(resolution);
    // The small bias keeps 1920 × 1/3 at 640 instead of rounding a float error up to 641.
    const auto side = [scale](int length) { return std::max(int(std::ceil(length * scale - 1e-9)), 1); };
    return QSize(side(size.width()), side(size.height()));
}

Resolution autoResolution(const QSize& compositionSize, const QSize& targetSize)
{
    if (!targetSize.isValid() || targetSize.isEmpty() || compositionSize.isEmpty())
        return ResolutionFull;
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
