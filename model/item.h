// Project items: folders, footage, solids and compositions.
#pragma once

#include "model/frame_rate.h"
#include "model/id.h"
#include "model/vocabulary.h"

#include <QColor>
#include <QJsonObject>
#include <QSize>
#include <QString>

#include <memory>

namespace qv::model {

struct Composition;

// What is known about a footage file and how it is interpreted.
struct ItemFootage
{
    FootageKind kind = FootageKindStill;
    QString path;
    QString relativePath;
    int width = 0;
    int height = 0;
    double duration = 0.0;
    FrameRate frameRate;
    bool hasVideo = false;
    bool hasAudio = false;
    bool hasAlpha = false;
    int audioChannels = 0;
    int audioSampleRate = 0;
    int sequenceFrameCount = 0;
    bool frameRateOverridden = false;
    FrameRate frameRateOverride;
    AlphaMode alphaMode = AlphaModeStraight;
    QColor matteColor{Qt::black};
    int loopCount = 1;
    double startTimecode = 0.0;
    bool missing = false;
    // Why the file at path, though present, cannot be read; empty when it can or was not checked. A fact about the
    // disk found at run time: never written to the project file.
    QString unreadable;
    // The identity of the file as last probed (size in bytes, -1 when unknown; modification time in milliseconds
    // since the epoch): a file replaced under the same name is told apart by it. Never written to the project file.
    qint64 fileSize = -1;
    qint64 fileModified = 0;

    friend bool operator==(const ItemFootage&, const ItemFootage&) = default;
};

// Copies what a probe of the file tells (kind, size, length, rates, streams, identity), not the user's
// interpretation nor the path.
void copyProbedFacts(ItemFootage& to, const ItemFootage& from);

// The playing length in seconds: interpreted rate and loops applied.
double footageDuration(const ItemFootage& footage);

// One project item: folder, footage, solid or composition.
struct Item
{
    Id id = 0;
    ItemType type = ItemTypeFolder;
    QString name;
    int label = 0;
    QString comment;
    Id parent = 0;
    ItemFootage footage;
    QSize solidSize;
    QColor solidColor{Qt::black};
    std::shared_ptr<const Composition> composition;
    QJsonObject extra;
};

} // namespace qv::model
