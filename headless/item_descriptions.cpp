/*
 * Builds JSON descriptions of project items. describeItem writes the common fields and then the
 * fields that the item's type adds. Footage goes through addFootage, which derives a frame count
 * with footageFrames. appendItemDescriptions looks each id up in a snapshot and appends that
 * item's description, optionally marked as already in the project.
 */
#include "headless/item_descriptions.h"

#include "headless/descriptions.h"
#include "model/color.h"
#include "model/composition.h"
#include "model/item.h"
#include "model/project_data.h"
#include "model/vocabulary.h"

#include <QDir>
#include <QJsonArray>

#include <algorithm>
#include <cmath>

namespace qv::headless {

namespace {

// The count is floor(numerator × duration / denominator), with small epsilons so that a duration
// lying on a frame boundary is not rounded down by floating error. For example, a rate of
// 30000/1001 with a duration of 10.01 gives 300300 / 1001 = 300 frames. A zero denominator gives
// 0.
qint64 footageFrames(const model::FrameRate& rate, double duration)
{
    if (rate.denominator == 0)
        return 0;
    const double frames = std::floor(double(rate.numerator) * (duration + 1e-9) / double(rate.denominator) + 1e-6);
    // Clamped before converting, so a broken record cannot overflow the count.
    return qint64(std::clamp(std::isfinite(frames) ? frames : 0.0, 0.0, 9.0e15));
}

void addFootage(QJsonObject& json, const model::ItemFootage& footage)
{
    // Only video and sequence footage report "frameRate" and "frames". Stills and audio do not.
    const bool moving = footage.kind == model::FootageKindVideo || footage.kind == model::FootageKindSequence;
    json.insert(QStringLiteral("kind"), model::nameOf(model::footageKindNames(), footage.kind));
    json.insert(QStringLiteral("path"), QDir::toNativeSeparators(footage.path));
    // Width and height are written for every non-audio kind, and for audio-kind footage only when
    // it also has video.
    if (footage.hasVideo || footage.kind != model::FootageKindAudio) {
        json.insert(QStringLiteral("width"), footage.width);
        json.insert(QStringLiteral("height"), footage.height);
    }
    const double duration = model::footageDuration(footage);
    if (moving) {
        // An overriding frame rate replaces the detected one in both the reported rate and the
        // frame count.
        const model::FrameRate& rate = footage.frameRateOverridden ? footage.frameRateOverride : footage.frameRate;
        json.insert(QStringLiteral("frameRate"), frameRateToJson(rate));
        json.insert(QStringLiteral("frames"), footageFrames(rate, duration));
    }
    // Stills carry no "duration"; every other kind does.
    if (footage.kind != model::FootageKindStill)
        json.insert(QStringLiteral("duration"), secondsValue(duration));
    json.insert(QStringLiteral("hasAudio"), footage.hasAudio);
    if (footage.hasAudio) {
        json.insert(QStringLiteral("audioChannels"), footage.audioChannels);
        json.insert(QStringLiteral("audioSampleRate"), footage.audioSampleRate);
    }
    json.insert(QStringLiteral("hasAlpha"), footage.hasAlpha);
    // "missing" takes precedence. The unreadable fields appear only for footage that is present
    // and has a non-empty reason text.
    if (footage.missing)
        json.insert(QStringLiteral("missing"), true);
    else if (!footage.unreadable.isEmpty()) {
        json.insert(QStringLiteral("unreadable"), true);
        json.insert(QStringLiteral("unreadableReason"), footage.unreadable);
    }
}

} // namespace

QJsonObject describeItem(const model::ProjectSnapshot& snapshot, const model::Item& item)
{
    QJsonObject json{{QStringLiteral("id"), qint64(item.id)},
                     {QStringLiteral("name"), item.name},
                     {QStringLiteral("type"), model::nameOf(model::itemTypeNames(), item.type)}};
    // "folder" appears only for items with a non-zero parent, and "usedByLayers" is written for
    // every type except folders.
    if (item.parent != 0)
        json.insert(QStringLiteral("folder"), qint64(item.parent));
    if (item.type != model::ItemTypeFolder)
        json.insert(QStringLiteral("usedByLayers"), snapshot.itemUseCount(item.id));

    switch (item.type) {
    case model::ItemTypeFootage:
        addFootage(json, item.footage);
        break;
    case model::ItemTypeSolid:
        json.insert(QStringLiteral("width"), item.solidSize.width());
        json.insert(QStringLiteral("height"), item.solidSize.height());
        json.insert(QStringLiteral("color"), model::formatColor(item.solidColor));
        break;
    case model::ItemTypeComposition:
        // A composition item with no composition object gets only the common fields.
        if (const model::Composition* c = item.composition.get()) {
            json.insert(QStringLiteral("width"), c->size.width());
            json.insert(QStringLiteral("height"), c->size.height());
            json.insert(QStringLiteral("frameRate"), frameRateToJson(c->frameRate));
            json.insert(QStringLiteral("duration"), secondsValue(c->duration));
            json.insert(QStringLiteral("layers"), c->layers.size());
        }
        break;
    default:
        break;
    }
    return json;
}

void appendItemDescriptions(const model::ProjectSnapshot& snapshot, const QList<model::Id>& itemIds, QJsonArray& target,
                            bool alreadyInProject)
{
    // Ids are described in the order given. Ids the snapshot lacks are skipped silently, so the
    // target can gain fewer entries than there are ids.
    for (const model::Id id : itemIds) {
        const model::Item* item = snapshot.itemById(id);
        if (!item)
            continue;
        QJsonObject json = describeItem(snapshot, *item);
        if (alreadyInProject)
            json.insert(QStringLiteral("alreadyInProject"), true);
        target.append(json);
    }
}

} // namespace qv::headless
