// The console program's session: one project without windows, driven by named JSON tools.
#pragma once

#include "model/id.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

class QJsonValue;

namespace qv::model {
class Project;
struct Composition;
struct Item;
struct Layer;
} // namespace qv::model

namespace qv::services {
class Session;
} // namespace qv::services

namespace qv::headless {

// Lives on the main thread; tool calls never overlap.
class Session
{
public:
    struct Result
    {
        // The answer; empty when the tool failed.
        QJsonObject value;
        // Empty on success, else the complete message for the caller.
        QString error;

        bool ok() const { return error.isEmpty(); }
        // An empty message becomes "Failed.".
        static Result failure(const QString& message);
    };

    using ToolBody = std::function<Result()>;
    // Empty text when every step succeeded, else why the batch failed.
    using BatchBody = std::function<QString()>;
    using ProgressHandler = std::function<void(double fraction, const QString& message)>;

    enum class UndoDirection { Back, Forward };

    // Turns auto-save off in this program's settings before the service session exists.
    Session();
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    services::Session* services() const;
    model::Project* project() const;

    // Every tool goes through here: the argument check, then the tool. render_frame, render_contact_sheet and
    // batch are answered by the MCP server.
    Result call(const QString& tool, const QJsonObject& arguments);

    // Project tools.
    Result projectInfo();
    Result newProject();
    Result openProject(const QJsonObject& arguments);
    Result saveProject(const QJsonObject& arguments);
    Result listItems(const QJsonObject& arguments);
    Result undoRedo(const QJsonObject& arguments, UndoDirection direction);
    Result importFootage(const QJsonObject& arguments);
    // Composition, marker and work-area tools.
    Result createComposition(const QJsonObject& arguments);
    Result modifyComposition(const QJsonObject& arguments);
    Result addMarkers(const QJsonObject& arguments);
    Result setWorkArea(const QJsonObject& arguments);
    // Layer tools.
    Result addLayers(const QJsonObject& arguments);
    Result modifyLayers(const QJsonObject& arguments);
    Result deleteLayers(const QJsonObject& arguments);
    Result duplicateLayers(const QJsonObject& arguments);
    Result arrangeLayers(const QJsonObject& arguments);
    Result precompose(const QJsonObject& arguments);
    // Property, effect and mask tools.
    Result getProperties(const QJsonObject& arguments);
    Result setProperties(const QJsonObject& arguments);
    Result addEffects(const QJsonObject& arguments);
    Result modifyEffects(const QJsonObject& arguments);
    Result listEffects(const QJsonObject& arguments);
    Result addMasks(const QJsonObject& arguments);
    // Rendering.
    Result renderVideo(const QJsonObject& arguments);

    // Pictures for the MCP server: render_frame and render_contact_sheet.
    // PictureResult (headless/picture_result.h) is named here without its definition, which needs QImage.
    struct PictureResult renderFrame(const QJsonObject& arguments);
    struct PictureResult renderContactSheet(const QJsonObject& arguments);

    // Item descriptions of list_items and import_footage.

    // Lookups over the current project; see headless/lookups.h.
    model::Id resolveComposition(const QJsonValue& value, QString* error) const;
    model::Id resolveItem(const QJsonValue& value, QString* error) const;
    model::Id resolveLayer(model::Id comp, const QJsonValue& value, QString* error) const;
    QList<model::Id> resolveLayers(model::Id comp, const QJsonValue& value, QString* error) const;

    // Descriptions over the current project; see headless/descriptions.h.
    QJsonObject describeComposition(const model::Item& item, bool detailed) const;
    QJsonObject describeLayer(const model::Composition& composition, const model::Layer& layer, bool detailed) const;

    // One history entry under the label when the body changed something and succeeded; nothing when it failed.
    // Inside an open batch it only deepens it.
    Result runUndoStep(const QString& label, const ToolBody& body);
    // Runs the body as one undo step, then the work it deferred; "after_commit" holds the deferred answers.
    Result batch(const QString& label, const BatchBody& body);
    // 1 while a batch body runs.
    int batchDepth() const { return m_batchDepth; }
    // A batch body runs, or the project has an edit open: the tools that cannot be part of one refuse.
    bool isInBatch() const;
    // Work to run once the running batch has committed its edits.
    void deferAfterCommit(ToolBody body);

    // An empty handler clears it.
    void setProgressHandler(ProgressHandler handler);
    void reportProgress(double fraction, const QString& message) const;

    // The project file named on the command line that does not exist yet; save_project writes there.
    QString pendingPath() const { return m_pendingPath; }
    void setPendingPath(const QString& path) { m_pendingPath = path; }
    // How long render_video waits for the render queue.
    int renderWaitLimitMs() const { return m_renderWaitLimitMs; }
    void setRenderWaitLimitMs(int milliseconds) { m_renderWaitLimitMs = milliseconds; }

private:
    // Project and import tool helpers.

    // Composition, marker and work-area tool helpers.

    // Property tool steps.

    // Effect and mask tool steps.

    // render_video helpers.

    // Picture helpers.

    std::unique_ptr<services::Session> m_services;
    ProgressHandler m_progress;
    QString m_pendingPath;
    int m_renderWaitLimitMs = 7200000;
    int m_batchDepth = 0;
    QList<ToolBody> m_afterCommit;
};

} // namespace qv::headless
