/*
 * Builds the timeline sample project. It writes a short video and a tone into the media folder
 * when they are missing, then assembles every item, layer, relation and keyframe in a scratch
 * project and records their ids in a TimelineProject. Each project call goes through
 * TimelineSteps, which keeps only the first failure's message together with the project's last
 * error. Only when no step failed is the scratch snapshot handed to the target project and the ids
 * copied out; otherwise the target is left as it was and error receives the message.
 */
#include "timeline_project.h"

#include "model/composition.h"
#include "model/document/layer_placement.h"
#include "model/document/project.h"
#include "model/item.h"
#include "model/keyframe.h"
#include "model/layer.h"
#include "model/layer_schema.h"
#include "model/project_data.h"
#include "model/property.h"
#include "model/shape_schema.h"
#include "model/text_document.h"

#include "support/keyframe_builders.h"
#include "support/media_fixtures.h"

#include <QColor>
#include <QDir>
#include <QFileInfo>
#include <QPointF>
#include <QSize>

namespace qv::test {

namespace {

using model::Id;

// These values are shared by the written file and its footage record, so the two agree: 50 frames
// at 25 fps make a 2 s clip.
constexpr int kClipWidth = 160;
constexpr int kClipHeight = 90;
constexpr int kClipFrames = 50;
constexpr int kFrameRate = 25;
constexpr double kToneSeconds = 1.0;
constexpr int kSampleRate = 48000;
constexpr int kChannels = 2;

// Keeps the first refused step's reason; later steps run on and fail harmlessly on its zero ids.
class TimelineSteps
{
public:
    explicit TimelineSteps(model::Project& project) : m_project(project) {}

    // Returns the id unchanged; a zero id counts as a refused step.
    Id id(Id value, const char* what)
    {
        done(value != 0, what);
        return value;
    }

    bool done(bool ok, const char* what)
    {
        // Only the first failure is kept because later steps usually fail as a result of it, for
        // example adding a layer to a composition whose id came back as zero.
        if (!ok && m_message.isEmpty())
            m_message = QStringLiteral("%1: %2").arg(QLatin1String(what), m_project.lastError());
        return ok;
    }

    const QString& message() const { return m_message; }

private:
    model::Project& m_project;
    QString m_message;
};

// The record a footage import would make of the files written below; paths as the footage services key them.
model::ItemFootage clipFootage(const QString& path)
{
    model::ItemFootage footage;
    footage.kind = model::FootageKindVideo;
    // Absolute and cleaned, so a relative "media/../media/clip.mp4" becomes the absolute path of
    // media/clip.mp4.
    footage.path = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    footage.width = kClipWidth;
    footage.height = kClipHeight;
    // Computed in double so that 50 / 25 gives 2.0 s with no integer truncation.
    footage.duration = double(kClipFrames) / kFrameRate;
    footage.frameRate = model::FrameRate{kFrameRate, 1};
    footage.hasVideo = true;
    footage.hasAudio = true;
    footage.audioChannels = kChannels;
    footage.audioSampleRate = kSampleRate;
    return footage;
}

model::ItemFootage toneFootage(const QString& path)
{
    model::ItemFootage footage;
    footage.kind = model::FootageKindAudio;
    footage.path = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    footage.duration = kToneSeconds;
    footage.hasAudio = true;
    footage.audioChannels = kChannels;
    footage.audioSampleRate = kSampleRate;
    return footage;
}

model::ShapeNode filledShape(int shapeType, const QString& groupName, const QPointF& size, const QColor& color)
{
    // The outline itself gets an empty name; only the enclosing group carries groupName.
    model::ShapeNode outline = model::schema::makeShapeNode(shapeType, QString());
    model::setPropertyValue(outline.properties, u"size", size);
    model::ShapeNode fill = model::schema::makeShapeNode(model::ShapeTypeFill, QString());
    model::setPropertyValue(fill.properties, u"color", color);
    return model::schema::makeShapeGroup(groupName, {outline, fill});
}

model::CompSettings compSettings(const QString& name, double duration)
{
    model::CompSettings settings;
    settings.name = name;
    settings.size = QSize(1920, 1080);
    settings.frameRate = model::FrameRate{kFrameRate, 1};
    settings.duration = duration;
    return settings;
}

} // namespace

bool buildTimelineProject(model::Project& project, const QString& mediaFolder, TimelineProject* out, QString* error)
{
    // Sets error only when it is non-null and always returns false, so each failure is a single
    // return statement.
    const auto fail = [error](const QString& message) {
        if (error)
            *error = message;
        return false;
    };

    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(mediaFolder))
        return fail(QStringLiteral("cannot make the folder %1").arg(mediaFolder));
    const QDir media(mediaFolder);
    const QString clipPath = media.filePath(QStringLiteral("clip.mp4"));
    const QString tonePath = media.filePath(QStringLiteral("tone.wav"));
    VideoFixture clip;
    clip.width = kClipWidth;
    clip.height = kClipHeight;
    clip.frames = kClipFrames;
    clip.rateNumerator = kFrameRate;
    clip.withAudio = true;
    AudioFixture tone;
    tone.sampleRate = kSampleRate;
    tone.channels = kChannels;
    tone.seconds = kToneSeconds;
    // Files an earlier build left in the folder are reused: a suite builds the project once per test.
    QString mediaError;
    // A file is written only when it is missing. If the video write fails, the tone is not
    // attempted and mediaError holds the video's reason.
    if ((!QFileInfo::exists(clipPath) && !writeVideo(clipPath, clip, &mediaError)) ||
        (!QFileInfo::exists(tonePath) && !writeAudio(tonePath, tone, &mediaError)))
        return fail(mediaError);

    // Built apart and handed over whole, so the target's history starts at the finished project.
    model::Project scratch;
    // The steps read scratch's lastError, so they must be bound to the same project that performs
    // the calls.
    TimelineSteps steps(scratch);
    TimelineProject ids;
    using model::LayerPlacement;
    const LayerPlacement bottom{0.0, -1};

    ids.footageItem = steps.id(scratch.importFootage(clipFootage(clipPath), QString()), "import clip.mp4");
    ids.audioItem = steps.id(scratch.importFootage(toneFootage(tonePath), QString()), "import tone.wav");

    ids.precompItem = steps.id(scratch.newComposition(compSettings(QStringLiteral("Pre"), 4.0)), "new Pre");
    ids.mainComp = steps.id(scratch.newComposition(compSettings(QStringLiteral("Main"), 10.0)), "new Main");
    const Id main = ids.mainComp;
    steps.done(scratch.setWorkArea(main, 2.0, 5.0), "work area");
    steps.done(scratch.addCompMarker(main, model::Marker{1.0, QStringLiteral("Start")}), "marker at 1 s");
    steps.done(scratch.addCompMarker(main, model::Marker{3.0, QStringLiteral("Cut")}), "marker at 3 s");
    steps.done(scratch.addCompMarker(main, model::Marker{6.0, QStringLiteral("Outro")}), "marker at 6 s");

    // Names a layer in Main and passes its id on, so naming can wrap an id-returning call. With a
    // zero id the rename just fails, and it is recorded only if it is the first failure.
    const auto named = [&](Id layer, const QString& name) {
        steps.done(scratch.setLayerName(main, layer, name), "layer name");
        return layer;
    };

    // Added from the top down, each at the bottom of the stack.
    ids.textLayer =
        steps.id(scratch.addTextLayer(
                     main, model::schema::makeTextDocument(QStringLiteral("Title"), model::CharacterStyle()), bottom),
                 "text layer");
    named(ids.textLayer, QStringLiteral("Title"));
    ids.nullLayer = named(steps.id(scratch.addNullLayer(main, bottom), "null layer"), QStringLiteral("Controller"));
    ids.shapeLayer =
        steps.id(scratch.addShapeLayer(main,
                                       {filledShape(model::ShapeTypeRectangle, QStringLiteral("Rectangle 1"),
                                                    QPointF(400, 200), QColor(40, 160, 230))},
                                       QStringLiteral("Shape"), bottom),
                 "shape layer");
    ids.matteLayer = steps.id(scratch.addShapeLayer(main,
                                                    {filledShape(model::ShapeTypeEllipse, QStringLiteral("Ellipse 1"),
                                                                 QPointF(600, 600), QColor(Qt::white))},
                                                    QStringLiteral("Matte"), bottom),
                              "matte layer");
    ids.mattedLayer = named(steps.id(scratch.addSolidLayer(main, QStringLiteral("Red Solid"), QSize(1920, 1080),
                                                           QColor(200, 30, 30), bottom),
                                     "matted solid"),
                            QStringLiteral("Matted"));
    // The solid item is looked up from the new layer's source because addSolidLayer returns only
    // the layer id. If the lookup fails, solidItem stays 0 and the later layers made from it fail
    // as steps.
    if (const model::Layer* matted = scratch.snapshot().layerById(main, ids.mattedLayer))
        ids.solidItem = matted->source;
    const Id solid = ids.solidItem;
    ids.solidLayer =
        named(steps.id(scratch.addLayerFromItem(main, solid, bottom), "solid layer"), QStringLiteral("Solid"));
    ids.plainLayer = named(steps.id(scratch.addSolidLayer(main, QStringLiteral("Plain Solid"), QSize(400, 300),
                                                          QColor(30, 60, 200), bottom),
                                    "plain solid"),
                           QStringLiteral("Plain"));
    ids.lockedLayer =
        named(steps.id(scratch.addLayerFromItem(main, solid, bottom), "locked layer"), QStringLiteral("Locked"));
    ids.shyLayer = named(steps.id(scratch.addLayerFromItem(main, solid, bottom), "shy layer"), QStringLiteral("Shy"));
    ids.adjustmentLayer = steps.id(scratch.addAdjustmentLayer(main, bottom), "adjustment layer");
    ids.precompLayer = steps.id(scratch.addLayerFromItem(main, ids.precompItem, bottom), "precomposition layer");
    ids.footageLayer = steps.id(scratch.addLayerFromItem(main, ids.footageItem, bottom), "footage layer");
    ids.audioLayer = steps.id(scratch.addLayerFromItem(main, ids.audioItem, bottom), "audio layer");

    // This layer lives in Pre, not Main, so it is renamed with setLayerName directly instead of
    // through named, which always targets Main.
    ids.precompInnerLayer = steps.id(scratch.addLayerFromItem(ids.precompItem, solid, bottom), "layer inside Pre");
    steps.done(scratch.setLayerName(ids.precompItem, ids.precompInnerLayer, QStringLiteral("Inner")), "layer name");

    // Parent and child are existing layers under other names: Controller and Shape.
    ids.parentLayer = ids.nullLayer;
    ids.parentedLayer = ids.shapeLayer;
    // The Controller's position is set before Shape is parented to it, so the null is already at
    // (480, 270) when the parenting happens.
    steps.done(scratch.setValue({main, ids.nullLayer, QStringLiteral("transform.position")}, QPointF(480, 270)),
               "Controller position");
    steps.done(scratch.setLayerParent(main, ids.parentedLayer, ids.parentLayer, true, 0.0), "parent");

    steps.done(scratch.setLayerTrackMatte(main, ids.mattedLayer, model::TrackMatteTypeAlpha, ids.matteLayer),
               "track matte");
    steps.done(scratch.setLayerSwitch(main, ids.matteLayer, model::LayerSwitchVideo, false), "matte video off");

    ids.expressionLayer = ids.textLayer;
    ids.expressionPath = QStringLiteral("transform.position");
    ids.expressionSourceLayer = ids.nullLayer;
    ids.expressionSourcePath = QStringLiteral("transform.position");
    // The expression finds its source by the name "Controller", so it depends on the rename done
    // through named above.
    steps.done(scratch.setExpression({main, ids.expressionLayer, ids.expressionPath},
                                     QStringLiteral("thisComp.layer(\"Controller\").transform.position")),
               "expression");

    steps.done(scratch.setKeyframes({main, ids.plainLayer, QStringLiteral("transform.position")},
                                    {key(1.0, QPointF(300, 300)), key(4.0, QPointF(1500, 700))}),
               "position keys");
    steps.done(scratch.setKeyframes({main, ids.plainLayer, QStringLiteral("transform.opacity")},
                                    {key(1.0, 100.0), key(4.0, 25.0)}),
               "opacity keys");

    steps.done(scratch.setLayerSwitch(main, ids.shyLayer, model::LayerSwitchShy, true), "shy");
    steps.done(scratch.setLayerSwitch(main, ids.lockedLayer, model::LayerSwitchLocked, true), "lock");

    // Any recorded failure stops the build here, before the target project is touched.
    if (!steps.message().isEmpty())
        return fail(steps.message());
    // A single reset replaces the target's content with the finished snapshot.
    project.reset(scratch.snapshot());
    // out is written only on success, so a caller's earlier ids survive a failed build.
    if (out)
        *out = ids;
    return true;
}

} // namespace qv::test
