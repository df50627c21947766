#include "headless/picture_source_p.h"

#include "headless/lookups.h"
#include "headless/session.h"
#include "headless/tool_catalogue.h"
#include "model/composition.h"
#include "model/document/project.h"
#include "services/footage_manager.h"
#include "services/preview_engine.h"
#include "services/session.h"

#include <QJsonObject>
#include <QJsonValue>

#include <algorithm>
#include <cmath>

namespace qv::headless {

bool preparePictureSource(const Session& session, const QString& tool, const QJsonObject& arguments,
                          PictureSource* source, QString* error)
{
    *error = checkToolArguments(tool, arguments);
    if (!error->isEmpty())
        return false;
    const model::Id comp =
        resolveComposition(session.project()->snapshot(), arguments.value(QLatin1String("comp")), error);
    if (comp == 0)
        return false;
    // As a render does: footage moved away since the project was opened shows as missing with a warning, a file that
    // is back shows again, and a file replaced under the same name is read again, rather than whatever the open
    // readers and caches still hold. Only the composition's own footage is looked at.
    services::FootageStatus status;
    if (services::FootageManager* footage = session.services()->footageManager())
        status = footage->refreshFootageFiles({comp});
    source->snapshot = session.project()->snapshot();
    source->projectPath = session.services()->filePath();
    source->stop = session.stopFlag();
    source->composition = source->snapshot.compositionById(comp);
    if (!source->composition)
        return false;
    source->footageWarnings = services::footageRefreshWarnings(status, source->snapshot, comp);
    const model::FrameRate rate = source->composition->frameRate;
    const double frames = std::ceil(rate.numerator * source->composition->duration / rate.denominator - 0.000001);
    source->lastFrame = (std::max(frames, 1.0) - 1.0) * rate.denominator / rate.numerator;
    return true;
}

qint64 pictureFrameNumber(const model::FrameRate& rate, double time)
{
    return qint64(std::floor(rate.numerator * time / rate.denominator + 0.000001));
}

double snapPictureTime(const PictureSource& source, double time)
{
    const model::FrameRate rate = source.composition->frameRate;
    const double snapped = double(pictureFrameNumber(rate, time)) * rate.denominator / rate.numerator;
    return std::clamp(snapped, 0.0, source.lastFrame);
}

render::RenderResult renderPictureFrame(const Session& session, const PictureSource& source, double time, int divisor)
{
    const services::PreviewEngine* engine = session.services()->previewEngine();
    if (!engine)
        return render::RenderResult();
    return engine->renderFrameAtDivisor(source.snapshot, source.composition->id, time, divisor, false, source.stop,
                                        false);
}

double roundDecimals(double value, int decimals)
{
    const double scale = std::pow(10.0, decimals);
    return std::round(value * scale) / scale;
}

} // namespace qv::headless
