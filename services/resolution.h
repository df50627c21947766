// Preview resolutions: their names, scale factors, scaled sizes and the automatic choice for a view.
#pragma once

class QSize;
class QString;

namespace qv::services {

// Stored as its int; the names below are the words settings and tools use.
enum Resolution : int {
    ResolutionAuto,
    ResolutionFull,
    ResolutionHalf,
    ResolutionThird,
    ResolutionQuarter,
};

// "auto", "full", "half", "third" or "quarter"; any other value is "full".
QString resolutionName(Resolution resolution);
// One of the five names, compared exactly; leaves *resolution untouched and returns false for anything else.
bool resolutionFromName(const QString& name, Resolution* resolution);
// 1, 1, 1/2, 1/3, 1/4; any other value is 1.
double resolutionScale(Resolution resolution);
// Each side scaled and rounded up, at least 1.
QSize scaledSize(const QSize& size, Resolution resolution);

// The coarsest whole divisor of full size a frame can be rendered at; the renderer goes no further.
constexpr int kMaxResolutionDivisor = 64;
// 1, 1, 2, 3, 4; any other value is 1.
int resolutionDivisor(Resolution resolution);
// Each side divided by divisor (held to 1 .. kMaxResolutionDivisor) and rounded up, at least 1.
QSize dividedSize(const QSize& size, int divisor);
// The largest divisor from finest up to kMaxResolutionDivisor whose divided size still covers the target in both
// sides, so a picture of the target size needs no more pixels rendered than that; finest when none does.
int coveringDivisor(const QSize& size, const QSize& target, int finest = 1);
// The coarsest resolution still worth rendering a composition of compositionSize at for a view of targetSize; full
// when either size is empty.
Resolution autoResolution(const QSize& compositionSize, const QSize& targetSize);

} // namespace qv::services
