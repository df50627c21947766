// The session's list of compositions to render to files, and the runs that render them on a thread of their own.
#pragma once

#include "model/id.h"
#include "model/project_data.h"
#include "services/op_result.h"
#include "services/render_item.h"
#include "services/render_settings.h"
#include "services/resolution.h"

#include <QImage>
#include <QJsonArray>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>

namespace qv::model {
class ChangeSet;
class Project;
} // namespace qv::model

namespace qv::services {

class FootageManager;
class PreviewEngine;
class TaskManager;

// Sent while an item renders.
struct RenderProgress
{
    model::Id itemId = 0;
    qint64 framesDone = 0;
    qint64 frameCount = 0;
    double fps = 0.0;
    // Seconds since the item's render began.
    double elapsed = 0.0;
    // Estimated seconds left.
    double remaining = 0.0;
};

// What one run did.
struct QueueReport
{
    int done = 0;
    int failed = 0;
    int stopped = 0;
    // Items a stop left unreached.
    int queued = 0;
    int skipped = 0;
    double seconds = 0.0;
    // Every item the run reached, in run order.
    QList<model::Id> items;
};

// What rendering one item came to.
struct Outcome
{
    RenderStatus status = StatusFailed;
    QString outputPath;
    QStringList log;
    qint64 framesTotal = 0;
    qint64 framesDone = 0;
    double elapsedSeconds = 0.0;
    QDateTime started;
    QDateTime finished;
};

// The item's output path template expanded against the snapshot; time is the render's start (null: none).
QString itemOutputPath(const RenderItem& item, const model::ProjectSnapshot& snapshot, const QString& folder,
                       const QString& projectName, const QDateTime& time);
// Why the item cannot render now; empty when it can. Creates and removes one temporary file; any thread.
QStringList renderProblems(const RenderItem& item, const model::ProjectSnapshot& snapshot, const QString& outputPath);
bool checkOutputFolder(const QString& outputPath, QString* error);
bool compositionHasAudio(const model::ProjectSnapshot& snapshot, model::Id composition, int depth);

// Lives on its owner's thread; every operation is called there and every signal is emitted there.
class RenderQueue : public QObject
{
    Q_OBJECT

public:
    // footage, preview and tasks may be null; without a preview engine the queue cannot render.
    RenderQueue(model::Project* project, FootageManager* footage, PreviewEngine* preview, TaskManager* tasks,
                QObject* parent = nullptr);
    ~RenderQueue() override;

    const QList<RenderItem>& items() const;
    const RenderItem* item(model::Id id) const;
    model::Id insertItem(const RenderItem& item, int index = -1);
    model::Id addComposition(model::Id comp, const QString& moduleTemplate = QString(),
                             const QString& fileName = QString());
    model::Id duplicateItem(model::Id id);
    bool removeItem(model::Id id);
    bool moveItem(model::Id id, int index);
    bool setOutputModule(model::Id id, const OutputModule& module);
    bool setOutput(model::Id id, const QString& path, ConflictPolicy conflict);
    bool setRenderSettings(model::Id id, const RenderSettings& settings);
    bool setStatus(model::Id id, RenderStatus status);
    void clear();
    bool isModified() const;
    void setClean();
    void setProjectPath(const QString& path);
    QString defaultOutputFolder() const;
    // What output paths call the project: its file's base name, or "Untitled" before it was saved.
    QString projectName() const;
    QString resolvedOutputPath(const RenderItem& item) const;
    RenderRange renderRange(const RenderItem& item) const;
    QStringList checkItem(const RenderItem& item) const;
    QStringList itemProblems(model::Id id) const;
    QJsonArray toJson() const;
    // False, and nothing changed, while a run is going on.
    bool loadJson(const QJsonArray& array, QStringList* warnings = nullptr);

    OpResult start();
    void pause();
    void resume();
    void stop();
    bool isRunning() const;
    bool isPaused() const;
    void shutdown();
    // Console program: a nested event loop until the run ends or timeoutMs passes (negative: no limit).
    bool waitForFinished(int timeoutMs);

    // Renders one frame and writes it as PNG, JPEG or TIFF in the background; the answer comes with frameSaved.
    OpResult saveFrame(qint64 composition, double time, const QString& path, bool alpha, Resolution resolution);

signals:
    void itemsChanged();
    void itemChanged(qv::model::Id itemId);
    void queueStarted(int itemCount);
    void itemStarted(qv::model::Id itemId, const QString& outputPath);
    void itemProgress(const qv::services::RenderProgress& progress);
    void itemPreview(qv::model::Id itemId, qlonglong frame, const QImage& thumbnail);
    void itemFinished(qv::model::Id itemId, qv::services::RenderStatus status);
    void queueFinished(const qv::services::QueueReport& report);
    void pausedChanged(bool paused);
    void frameSaved(const QString& path, bool ok, const QString& message);

private:
    class Private;
    friend class Private;
    std::unique_ptr<Private> d;

    // Lets tests stand in for the rendering of one item, to drive the run machinery without encoding.
    using RunItemOverride = std::function<Outcome(Private& d, const RenderItem& item, int index, int count)>;
    friend void setRunItemOverride(RenderQueue& queue, RunItemOverride hook);
};

} // namespace qv::services

Q_DECLARE_METATYPE(qv::services::RenderProgress)
Q_DECLARE_METATYPE(qv::services::QueueReport)
