// How a render-queue item renders: the render settings, their two built-in templates, and the concrete frame range
// and sizes an item comes to for its composition.
#pragma once

#include "model/frame_rate.h"
#include "services/resolution.h"

#include <QSize>
#include <QString>

#include <QStringList>

namespace qv::model {
struct Composition;
} // namespace qv::model

namespace qv::services {

struct RenderItem;

enum RangeMode : int {
    RangeWorkArea,
    RangeEntire,
    RangeCustom,
};

struct RenderSettings
{
    // Full, half, third or quarter; auto renders as full.
    Resolution resolution = ResolutionFull;
    RangeMode range = RangeWorkArea;
    double customStart = 0.0; // seconds
    double customEnd = 0.0;   // seconds, exclusive
    bool useCompFrameRate = true;
    model::FrameRate frameRate;
    // On: layers blur as the composition says; off: no motion blur.
    bool motionBlur = true;
    bool guideLayers = false;
    QString templateName;

    friend bool operator==(const RenderSettings&, const RenderSettings&) = default;
};

struct RenderRange
{
    bool valid = false; // frameCount > 0
    model::FrameRate frameRate;
    double startTime = 0.0; // composition seconds of the first rendered frame
    qint64 frameCount = 0;
    // Counted at the output rate from composition time 0; image sequences number their files from it.
    qint64 firstFrame = 0;
    QSize renderSize;
    QSize outputSize;

    friend bool operator==(const RenderRange&, const RenderRange&) = default;
};

// "Best" or "Draft", compared exactly; false leaves *settings untouched.
bool renderSettingsTemplate(const QString& name, RenderSettings& settings);
QStringList renderSettingsTemplateNames();

RenderRange computeRenderRange(const RenderItem& item, const model::Composition& composition);

} // namespace qv::services
