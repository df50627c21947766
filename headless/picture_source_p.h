// What render_frame and render_contact_sheet share before the picture: the composition in one snapshot, its frame
// grid, and one frame rendered through the preview engine.
#pragma once

#include "model/project_data.h"
#include "render/render_request.h"
#include "services/resolution.h"

#include <QStringList>

#include <atomic>

class QJsonObject;
class QString;

namespace qv::model {
struct Composition;
struct FrameRate;
} // namespace qv::model

namespace qv::headless {

class Session;

struct PictureSource
{
    // Everything the tool reads comes from this one state of the project.
    model::ProjectSnapshot snapshot;
    // The open project's file, which no picture may replace.
    QString projectPath;
    const model::Composition* composition = nullptr;
    // The time of the composition's last frame.
    double lastFrame = 0.0;
    // What the footage check before the picture found (files read again because they changed on disk).
    QStringList footageWarnings;
    // The session's stop flag: the render reads it as its cancel, and a raised flag keeps the picture unwritten.
    const std::atomic<bool>* stop = nullptr;

    bool stopped() const { return stop && stop->load(); }
};

// Checks the arguments against the tool's entry and resolves "comp"; false with the message on failure.
bool preparePictureSource(const Session& session, const QString& tool, const QJsonObject& arguments,
                          PictureSource* source, QString* error);
// The frame showing at the time: floor(rate × time + 0.000001).
qint64 pictureFrameNumber(const model::FrameRate& rate, double time);
// The start of that frame, held to 0 .. the last frame.
double snapPictureTime(const PictureSource& source, double time);
// At 1/divisor of full size, draft and guide layers off; a null image when nothing could be rendered, with the
// renderer's reason in its error when it gave one.
render::RenderResult renderPictureFrame(const Session& session, const PictureSource& source, double time, int divisor);
double roundDecimals(double value, int decimals);

} // namespace qv::headless
